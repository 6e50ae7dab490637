// Progressive MCU decoders: DC and AC first passes, DC and AC refinements, and the combined forms.
#include "codec/decoder/entropy/progressive_mcu.h"

#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/restart_markers.h"

namespace {

constexpr int kRefillBelow = BIT_READER_FILL_BITS;  // refill before a symbol when 56 or fewer bits are held
constexpr int kMaxNewNonZero = 64;

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// v << al in 32 bits (al is at most 13 for a valid scan; larger counts give 0).
int32_t ShiftUp(int32_t v, int al) {
  if (al < 0 || al > 31) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(v) << al);
}

void CountDownRestart(HuffDecoderState* st) {
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
}

// Working copy of the reader while one MCU is decoded; stored back only when the MCU is done.
class ProgReader {
 public:
  explicit ProgReader(DecoderInfo* dec) : dec_(dec) { KESPJ_LoadCursor(dec, &cur_); }

  // Before a symbol: refill to 57 bits unless more than 56 are held or a marker is unread.
  bool BeforeSymbol() {
    if (cur_.bitsLeft >= kRefillBelow || dec_->unreadMarker != 0) return true;
    return KESPJ_FillBits(dec_, &cur_, 0) == FILL_OK;
  }

  // The next symbol (look-ahead with 8 or more bits held, else the bit-by-bit search; zero bits past
  // a marker).
  int Symbol(const DerivedHuffTable* table) { return KESPJ_DecodeSymbol(dec_, &cur_, table); }

  // The next n (0..16) bits unsigned, refilling first when fewer are held.
  bool Bits(int n, uint32_t* v) {
    if (n <= 0) {
      *v = 0;
      return true;
    }
    if (cur_.bitsLeft < n && KESPJ_FillBits(dec_, &cur_, n) != FILL_OK) return false;
    *v = KESPJ_GetBits(dec_, &cur_, n);
    return true;
  }

  bool Bit(int* bit) {
    uint32_t v = 0;
    if (!Bits(1, &v)) return false;
    *bit = static_cast<int>(v);
    return true;
  }

  void Store() { KESPJ_StoreCursor(dec_, &cur_); }

 private:
  DecoderInfo* dec_;
  BitCursor cur_;
};

// The records a decoder reads; `blocks` block pointers must be there, with a DC (dc) and AC (ac) table
// each.
bool Usable(const DecoderInfo* dec, int16_t* const* blocks, int count, bool dc, bool ac) {
  if (dec == nullptr || blocks == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) {
    return false;
  }
  if (dec->blocksInMcu < 1 || dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU || count > dec->blocksInMcu) return false;
  // The band must lie inside the block (positions are looked up up to Se + 15 and Se + 1).
  if (dec->ss < 0 || dec->se > 63 || dec->ss > dec->se + 1 || dec->al < 0 || dec->al > 15) return false;
  const HuffDecoderState* st = dec->huffState;
  for (int b = 0; b < count; ++b) {
    if (blocks[b] == nullptr) return false;
    if (dc && st->blockDc[b] == nullptr) return false;
    if (ac && st->blockAc[b] == nullptr) return false;
  }
  return true;
}

// Restart processing and the insufficient-data test at the start of an MCU. -1 goes on to the blocks;
// otherwise the MCU's result. A restart also clears every DC predictor and the end-of-band run: neither
// crosses a restart boundary.
int Prologue(DecoderInfo* dec, bool testInsufficient) {
  HuffDecoderState* st = dec->huffState;
  if (dec->restartInterval > 0 && st->restartsToGo == 0) {
    if (!KESPJ_ProcessRestartMarker(dec)) return 0;
    for (int c = 0; c < 4; ++c) st->lastDc[c] = 0;
    dec->eobRun = 0;
  }
  if (testInsufficient && st->insufficientData != 0) {
    CountDownRestart(st);
    return 1;
  }
  return -1;
}

// One block's DC first pass with the block's predictor.
bool DecodeDcFirst(DecoderInfo* dec, ProgReader* rd, const DerivedHuffTable* table, int16_t* block,
                   int32_t* predictor) {
  if (!rd->BeforeSymbol()) return false;
  const int s = rd->Symbol(table);
  uint32_t v = 0;
  if (!rd->Bits(s, &v)) return false;
  const int32_t diff = s == 0 ? 0 : KESPJ_ExtendValue(v, s);
  *predictor = WrapAdd(*predictor, diff);
  block[0] = Low16(ShiftUp(*predictor, dec->al));
  return true;
}

// One block's AC first pass over positions start..Se. An end-of-band symbol sets the run to its length
// minus one (this block is the first of it).
bool DecodeAcFirst(DecoderInfo* dec, ProgReader* rd, const DerivedHuffTable* table, int16_t* block, int start) {
  const int se = dec->se;
  if (start > se) return true;
  int k = start;
  for (;;) {
    if (!rd->BeforeSymbol()) return false;
    const int s = rd->Symbol(table);
    const int r = s >> 4;
    const int z = s & 15;
    if (z != 0) {
      k += r;
      uint32_t v = 0;
      if (!rd->Bits(z, &v)) return false;
      block[KESPJ_NATURAL_ORDER[k]] = Low16(ShiftUp(KESPJ_ExtendValue(v, z), dec->al));
    } else if (r == 15) {
      k += 15;
    } else {
      int32_t run = 1 << r;
      if (r > 0) {
        uint32_t extra = 0;
        if (!rd->Bits(r, &extra)) return false;
        run += static_cast<int32_t>(extra);
      }
      dec->eobRun = run - 1;
      return true;
    }
    if (k >= se) return true;
    ++k;
  }
}

// Applies a correction bit to a coefficient that is already non-zero.
void Correct(int16_t* coef, int bit, int32_t p1, int32_t m1) {
  if (bit == 0 || (*coef & p1) != 0) return;
  *coef = Low16(*coef >= 0 ? *coef + p1 : *coef + m1);
}

// One block's AC refinement with `table`. Newly non-zero positions go to `fresh` (count in *freshCount);
// false on a read failure (the caller sets them back to 0).
bool RefineAcBlock(DecoderInfo* dec, ProgReader* rd, const DerivedHuffTable* table, int16_t* block,
                   uint8_t* fresh, int* freshCount) {
  const int se = dec->se;
  const int32_t p1 = ShiftUp(1, dec->al);
  const int32_t m1 = ShiftUp(-1, dec->al);
  int k = dec->ss;
  if (dec->eobRun == 0 && k <= se) {
    for (;;) {
      if (!rd->BeforeSymbol()) return false;
      const int s = rd->Symbol(table);
      int r = s >> 4;
      const int z = s & 15;
      int32_t value = 0;
      if (z != 0) {
        int bit = 0;
        if (!rd->Bit(&bit)) return false;
        value = bit ? p1 : m1;
      } else if (r != 15) {
        int32_t run = 1 << r;
        if (r > 0) {
          uint32_t extra = 0;
          if (!rd->Bits(r, &extra)) return false;
          run += static_cast<int32_t>(extra);
        }
        dec->eobRun = run;
        break;
      }
      // Pass r zero positions (correcting the non-zero ones on the way) and stop on the next zero one.
      while (k <= se) {
        int16_t* coef = block + KESPJ_NATURAL_ORDER[k];
        if (*coef != 0) {
          int bit = 0;
          if (!rd->Bit(&bit)) return false;
          Correct(coef, bit, p1, m1);
        } else {
          if (r == 0) break;
          --r;
        }
        ++k;
      }
      if (value != 0) {
        const int pos = KESPJ_NATURAL_ORDER[k];
        block[pos] = Low16(value);
        if (*freshCount < kMaxNewNonZero) fresh[(*freshCount)++] = static_cast<uint8_t>(pos);
      }
      if (k >= se) break;
      ++k;
    }
  }
  if (dec->eobRun > 0) {
    for (; k <= se; ++k) {
      int16_t* coef = block + KESPJ_NATURAL_ORDER[k];
      if (*coef == 0) continue;
      int bit = 0;
      if (!rd->Bit(&bit)) return false;
      Correct(coef, bit, p1, m1);
    }
    dec->eobRun -= 1;
  }
  return true;
}

void ClearFresh(int16_t* block, const uint8_t* fresh, int count) {
  for (int i = 0; i < count; ++i) block[fresh[i]] = 0;
}

}  // namespace

int KESPJ_ProgDecodeMcu_DC(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks, dec != nullptr ? dec->blocksInMcu : 0, true, false)) return 0;
  const int early = Prologue(dec, true);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  ProgReader rd(dec);
  int32_t lastDc[4] = {st->lastDc[0], st->lastDc[1], st->lastDc[2], st->lastDc[3]};
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    if (!DecodeDcFirst(dec, &rd, st->blockDc[b], blocks[b], &lastDc[dec->mcuMembership[b] & 3])) return 0;
  }
  rd.Store();
  for (int c = 0; c < 4; ++c) st->lastDc[c] = lastDc[c];
  CountDownRestart(st);
  return 1;
}

int KESPJ_ProgDecodeMcu_AC(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks, 1, false, true)) return 0;
  const int early = Prologue(dec, true);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  if (dec->eobRun > 0) {
    dec->eobRun -= 1;  // the block lies inside an end-of-band run
  } else {
    ProgReader rd(dec);
    if (!DecodeAcFirst(dec, &rd, st->blockAc[0], blocks[0], dec->ss)) return 0;
    rd.Store();
  }
  CountDownRestart(st);
  return 1;
}

int KESPJ_ProgDecodeMcuRefine_DC(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks, dec != nullptr ? dec->blocksInMcu : 0, false, false)) return 0;
  const int early = Prologue(dec, false);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  ProgReader rd(dec);
  const int32_t p1 = ShiftUp(1, dec->al);
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    int bit = 0;
    if (!rd.Bit(&bit)) return 0;
    if (bit) blocks[b][0] = Low16(blocks[b][0] | p1);
  }
  rd.Store();
  CountDownRestart(st);
  return 1;
}

int KESPJ_ProgDecodeMcuRefine_AC(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks, 1, false, true)) return 0;
  const int early = Prologue(dec, true);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  ProgReader rd(dec);
  uint8_t fresh[kMaxNewNonZero];
  int freshCount = 0;
  if (!RefineAcBlock(dec, &rd, st->blockAc[0], blocks[0], fresh, &freshCount)) {
    ClearFresh(blocks[0], fresh, freshCount);
    return 0;
  }
  rd.Store();
  CountDownRestart(st);
  return 1;
}

int KESPJ_ProgDecodeMcu(DecoderInfo* dec, int16_t** blocks) {
  const int count = dec != nullptr ? dec->blocksInMcu : 0;
  if (!Usable(dec, blocks, count, dec != nullptr && dec->ss == 0, dec != nullptr && dec->se > 0)) return 0;
  const int early = Prologue(dec, true);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  ProgReader rd(dec);
  int32_t lastDc[4] = {st->lastDc[0], st->lastDc[1], st->lastDc[2], st->lastDc[3]};
  for (int b = 0; b < count; ++b) {
    if (dec->eobRun > 0) {
      dec->eobRun -= 1;
      continue;
    }
    int start = dec->ss;
    if (start == 0) {
      if (!DecodeDcFirst(dec, &rd, st->blockDc[b], blocks[b], &lastDc[dec->mcuMembership[b] & 3])) return 0;
      start = 1;
    }
    if (start <= dec->se && !DecodeAcFirst(dec, &rd, st->blockAc[b], blocks[b], start)) return 0;
  }
  rd.Store();
  for (int c = 0; c < 4; ++c) st->lastDc[c] = lastDc[c];
  CountDownRestart(st);
  return 1;
}

int KESPJ_ProgDecodeMcuRefine(DecoderInfo* dec, int16_t** blocks) {
  const int count = dec != nullptr ? dec->blocksInMcu : 0;
  const bool dcPass = dec != nullptr && dec->ss == 0;
  if (!Usable(dec, blocks, count, false, !dcPass)) return 0;
  const int early = Prologue(dec, true);
  if (early >= 0) return early;
  HuffDecoderState* st = dec->huffState;
  if (dcPass) {
    ProgReader rd(dec);
    const int32_t p1 = ShiftUp(1, dec->al);
    for (int b = 0; b < count; ++b) {
      int bit = 0;
      if (!rd.Bit(&bit)) return 0;
      if (bit) blocks[b][0] = Low16(blocks[b][0] | p1);
    }
    rd.Store();
  } else {
    for (int b = 0; b < count; ++b) {
      // Each block's reader state is stored once the block is done.
      ProgReader rd(dec);
      uint8_t fresh[kMaxNewNonZero];
      int freshCount = 0;
      if (!RefineAcBlock(dec, &rd, st->blockAc[b], blocks[b], fresh, &freshCount)) {
        ClearFresh(blocks[b], fresh, freshCount);
        return 0;
      }
      rd.Store();
    }
  }
  CountDownRestart(st);
  return 1;
}
