// Sequential MCU decoders of the reduced DCT scales: KESPJ_DecodeMcu_2to1, _4to1, _8to1 and their
// region twins (declared with their slot in codec/decoder/kernels.h).
//
// A reduced inverse DCT reads only the low-frequency corner of a block, so these decoders store the DC
// value and the AC symbols that start at a small zigzag index (18 or below at 1/2, 4 or below at 1/4,
// none at 1/8) and pass over the rest of the block with the AcSkipTable of the block's AC table: one
// look-up at the next D bits takes every whole symbol that starts inside the window. A look-up whose
// symbols would run past the end of the block (into the next block's DC code) is not taken; the block
// is then finished symbol by symbol, so the next block always starts at its first bit.
//
// Paths: the fast path reads the StreamBuffer window directly with the 4-byte refill (chosen when 128
// bytes per block are buffered and no marker is unread, also in scans with a restart interval); a fast
// refill whose worst case is not buffered moves the rest of the MCU to the slow path, which refills
// byte by byte through the bit reader.
#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/fast_reader.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/restart_markers.h"
#include "codec/decoder/entropy/sequential_mcu.h"
#include "codec/decoder/kernels.h"

namespace {

constexpr int kRefillAt = 31;          // both paths refill when 31 or fewer bits are held
constexpr int kLongCodeBits = 17;      // a code search reads at most 17 bits
constexpr int kBlockEnd = 63;          // last zigzag index
constexpr int kEobFirst = ACSKIP_EOB;  // an end of block after a coefficient at index 61 or below
constexpr int kEobLast = ACSKIP_EOB + 61;

// Last zigzag index after which no further symbol is stored: 1/2 stores symbols starting at 18 or
// below, 1/4 at 4 or below; -1 stores no AC coefficient (1/8).
enum StoreLimit : int { kStore2to1 = 17, kStore4to1 = 3, kStoreDcOnly = -1 };

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

void CountDownRestart(HuffDecoderState* st) {
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
}

// The working copy of the reader for one MCU. A method that returns false has met a read failure; the
// MCU then fails and nothing is stored.
class ScaledReader {
 public:
  ScaledReader(DecoderInfo* dec, bool fast) : dec_(dec), fast_(fast) { KESPJ_LoadCursor(dec, &cur_); }

  const BitCursor& cursor() const { return cur_; }
  BitCursor* mutableCursor() { return &cur_; }
  int32_t bitsLeft() const { return cur_.bitsLeft; }

  // Refill when 31 or fewer bits are held: 4 bytes on the fast path, to 57 or more (or up to a marker)
  // on the slow path.
  bool Refill() {
    if (cur_.bitsLeft > kRefillAt) return true;
    if (fast_) {
      if (KESPJ_FastRefillFits(&cur_, 4)) {
        KESPJ_FastRefill(&cur_, 4);
        return true;
      }
      fast_ = false;
    }
    if (dec_->unreadMarker != 0) return true;
    return KESPJ_FillBits(dec_, &cur_, 0) == FILL_OK;
  }

  int Symbol(const DerivedHuffTable* table) {
    if (cur_.bitsLeft < kLongCodeBits) {
      const bool shortCode =
          cur_.bitsLeft >= 8 &&
          table->lookup[KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - 8) & 0xFF] < HUFF_LOOKUP_LONG;
      // The data stops at a marker: zero bits once the held ones cannot end the code (the slow path's
      // bit reader supplies them itself and sets the insufficient-data flag).
      if (!shortCode && fast_) KESPJ_FastZeroBits(&cur_);
    }
    return KESPJ_DecodeSymbol(dec_, &cur_, table);
  }

  // s value bits (0..16) as an unsigned number.
  bool Bits(int s, uint32_t* bits) {
    *bits = 0;
    if (s <= 0) return true;
    if (cur_.bitsLeft < s) {
      if (fast_) {
        KESPJ_FastZeroBits(&cur_);
      } else if (KESPJ_FillBits(dec_, &cur_, s) != FILL_OK) {
        return false;
      }
    }
    *bits = KESPJ_GetBits(dec_, &cur_, s);
    return true;
  }

  // One AcSkipTable step at the next `width` bits, taken only when at least `width` + 16 bits are held
  // (the value bits of the last symbol may reach 15 bits past the window). 0 when no step is possible.
  uint16_t PeekSkip(const uint16_t* skip, int width) const {
    if (skip == nullptr || cur_.bitsLeft < width + 16) return 0;
    const uint32_t w = static_cast<uint32_t>(KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - width)) &
                       ((1u << width) - 1u);
    return skip[w];
  }
  void Drop(int bits) { cur_.bitsLeft -= bits; }

 private:
  DecoderInfo* dec_;
  bool fast_;
  BitCursor cur_;
};

// Passes the AC data of a block from zigzag index i on (i < 63). false on a read failure.
bool SkipRest(ScaledReader* reader, const DerivedHuffTable* ac, const uint16_t* skip, int width, int i) {
  while (i < kBlockEnd) {
    if (!reader->Refill()) return false;
    const uint16_t t = reader->PeekSkip(skip, width);
    if (t != 0) {
      const int next = i + (t >> 8);
      if (next == kBlockEnd || (next >= kEobFirst && next <= kEobLast)) {
        reader->Drop(t & 0xFF);
        return true;
      }
      if (next < kBlockEnd) {
        reader->Drop(t & 0xFF);
        i = next;
        continue;
      }
      // The step would run past the block: finish it symbol by symbol.
    }
    const int symbol = reader->Symbol(ac);
    uint32_t ignored = 0;
    if (!reader->Bits(symbol & 15, &ignored)) return false;
    if (symbol == 0) return true;  // end of block
    i += (symbol >> 4) + 1;
  }
  return true;
}

// ---- the fast path of whole blocks ----
//
// The same steps as DecodeBlocks and SkipRest with the reader in locals (fast_reader.h): a block is
// started on this path only while its worst case is buffered, so every refill is the 4-byte fast refill
// and every code and table entry is taken from at least 32 held bits. A code that matches nothing is
// symbol 0, as on the byte-by-byte path.

inline int FastSymbol(FastReader* r, const DerivedHuffTable* table) {
  const int symbol = r->Code(table);
  return symbol == FAST_READER_NO_CODE ? 0 : symbol;
}

inline void FastSkipRest(FastReader* r, const DerivedHuffTable* ac, const uint16_t* skip, int width, int i) {
  while (i < kBlockEnd) {
    r->Fill();
    if (skip != nullptr) {
      const uint32_t t = skip[r->Peek(width)];
      if (t != 0) {
        const int next = i + static_cast<int>(t >> 8);
        if (next == kBlockEnd || (next >= kEobFirst && next <= kEobLast)) {
          r->Drop(static_cast<int>(t & 0xFF));
          return;
        }
        if (next < kBlockEnd) {
          r->Drop(static_cast<int>(t & 0xFF));
          i = next;
          continue;
        }
      }
    }
    const int symbol = FastSymbol(r, ac);
    r->Drop(symbol & 15);
    if (symbol == 0) return;
    i += (symbol >> 4) + 1;
  }
}

// The blocks of the MCU from the first on, while each one's worst case is buffered; the block the
// byte-by-byte reader goes on from. The cursor and the DC predictors follow the blocks decoded.
int FastBlocks(DecoderInfo* dec, int16_t** blocks, BitCursor* cursor, int storeLimit, const uint16_t* const* skips,
               int width) {
  HuffDecoderState* st = dec->huffState;
  FastReader r(*cursor);
  int b = 0;
  for (; b < dec->blocksInMcu && r.RoomForBlock(); ++b) {
    int16_t* block = blocks[b];
    const int c = dec->mcuMembership[b] & 3;
    const DerivedHuffTable* ac = st->blockAc[b];
    r.Fill();
    const int dcSize = FastSymbol(&r, st->blockDc[b]) & 15;
    if (dcSize != 0) st->lastDc[c] = WrapAdd(st->lastDc[c], r.Value(dcSize));
    block[0] = Low16(st->lastDc[c]);
    int p = 0;
    bool endOfBlock = false;
    if (storeLimit >= 0) {
      for (int k = 1;; k = p + 1) {
        r.Fill();
        const int symbol = FastSymbol(&r, ac);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size != 0) {
          p = k + run;
          block[KESPJ_NATURAL_ORDER[p]] = Low16(r.Value(size));
        } else if (run == 15) {
          p = k + 15;
        } else {
          endOfBlock = true;
          break;
        }
        if (p > storeLimit) break;
      }
    }
    if (!endOfBlock && p < kBlockEnd) FastSkipRest(&r, ac, skips[b], width, p);
  }
  r.Store(cursor);
  return b;
}

// The blocks of one MCU; stores the reader state, the DC predictors and the count-down of restarts when
// every block is done. 1, or 0 on a read failure.
int DecodeBlocks(DecoderInfo* dec, int16_t** blocks, bool fast, int storeLimit) {
  HuffDecoderState* st = dec->huffState;
  const int width = dec->decInfo != nullptr ? dec->decInfo->lookAheadBits : 0;
  const bool widthUsable = width >= ACSKIP_MIN_BITS && width <= ACSKIP_MAX_BITS;
  ScaledReader reader(dec, fast);
  int from = 0;
  if (fast) {
    const uint16_t* skips[KESPJ_MAX_BLOCKS_IN_MCU];
    for (int b = 0; b < dec->blocksInMcu; ++b) skips[b] = widthUsable ? st->blockSkip[b] : nullptr;
    from = FastBlocks(dec, blocks, reader.mutableCursor(), storeLimit, skips, width);
  }
  for (int b = from; b < dec->blocksInMcu; ++b) {
    int16_t* block = blocks[b];
    const int c = dec->mcuMembership[b] & 3;
    const DerivedHuffTable* dc = st->blockDc[b];
    const DerivedHuffTable* ac = st->blockAc[b];
    const uint16_t* skip = widthUsable ? st->blockSkip[b] : nullptr;

    if (!reader.Refill()) return 0;
    const int dcSize = reader.Symbol(dc) & 15;
    uint32_t bits = 0;
    if (!reader.Bits(dcSize, &bits)) return 0;
    // The predictor moves block by block.
    st->lastDc[c] = WrapAdd(st->lastDc[c], KESPJ_ExtendValue(bits, dcSize));
    block[0] = Low16(st->lastDc[c]);

    int p = 0;
    bool endOfBlock = false;
    if (storeLimit >= 0) {
      int k = 1;
      for (;;) {
        if (!reader.Refill()) return 0;
        const int symbol = reader.Symbol(ac);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size != 0) {
          p = k + run;
          if (!reader.Bits(size, &bits)) return 0;
          block[KESPJ_NATURAL_ORDER[p]] = Low16(KESPJ_ExtendValue(bits, size));
        } else if (run == 15) {
          p = k + 15;
        } else {
          endOfBlock = true;  // end of block (or a code that matches nothing)
          break;
        }
        if (p > storeLimit) break;
        k = p + 1;
      }
    }
    if (!endOfBlock && p < kBlockEnd && !SkipRest(&reader, ac, skip, width, p)) return 0;
  }
  KESPJ_StoreCursor(dec, &reader.cursor());
  CountDownRestart(st);
  return 1;
}

bool Usable(const DecoderInfo* dec, int16_t* const* blocks) {
  if (dec == nullptr || blocks == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) {
    return false;
  }
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU) return false;
  const HuffDecoderState* st = dec->huffState;
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    if (blocks[b] == nullptr || st->blockDc[b] == nullptr || st->blockAc[b] == nullptr) return false;
  }
  return true;
}

bool FastPathFits(const DecoderInfo* dec) {
  return dec->streamBuffer->bytesLeft >= MCU_FAST_BYTES_PER_BLOCK * static_cast<int32_t>(dec->blocksInMcu) &&
         dec->unreadMarker == 0;
}

// The plain decoders: restart, the record of a record column while the table is filled, the
// insufficient-data test, then the blocks.
int DecodePlain(DecoderInfo* dec, int16_t** blocks, int storeLimit) {
  if (!Usable(dec, blocks)) return 0;
  HuffDecoderState* st = dec->huffState;
  if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) return 0;
  if (dec->entropyStateTable != nullptr && dec->regionReadMode == REGION_RECORDS_WRITTEN && KESPJ_IsRecordColumn(dec)) {
    McuPositionRecord* rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr) return 0;
    KESPJ_WriteMcuRecord(dec, rec);
    rec->flags |= MCU_RECORD_FAST_PATH;
  }
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  return DecodeBlocks(dec, blocks, FastPathFits(dec), storeLimit);
}

// The reader already stands where the record was written (it decoded straight on to this record
// column without reading another chunk).
bool AlreadyAtRecord(const DecoderInfo* dec, const McuPositionRecord* rec) {
  const InputIO* io = dec->inputIO;
  const HuffDecoderState* st = dec->huffState;
  if (io == nullptr || dec->chunkPosition != rec->inputPosition) return false;
  if ((st->bitsLeft - rec->bitsLeft) % 8 != 0) return false;
  const int64_t here = static_cast<int64_t>(dec->chunkPosition) + st->bitsLeft / 8 + dec->streamBuffer->bytesLeft;
  const int64_t there = io->position + rec->bitsLeft / 8 + rec->bytesAvailable;
  return here == there;
}

enum RestoreForm { kRestoreAny, kRestoreInPlace };

// The region twins: at a record column the reader is restored from the complete record (after the
// in-place test of the 1/2 twin only the predictors and restart state are taken); elsewhere the restart
// step runs as usual. `needFastFlag`: at a record column the fast path also needs the record's flag 2.
int DecodeRegion(DecoderInfo* dec, int16_t** blocks, int storeLimit, RestoreForm form, bool needFastFlag) {
  if (!Usable(dec, blocks)) return 0;
  HuffDecoderState* st = dec->huffState;
  bool fastAllowed = true;
  if (KESPJ_IsRecordColumn(dec)) {
    const McuPositionRecord* rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr || (rec->flags & MCU_RECORD_COMPLETE) == 0) return 0;
    if (form == kRestoreInPlace && AlreadyAtRecord(dec, rec)) {
      for (int c = 0; c < 4; ++c) st->lastDc[c] = rec->lastDc[c];
      st->restartsToGo = static_cast<int16_t>(rec->restartsToGo);
      dec->unreadMarker = rec->unreadMarker;
      if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>(rec->nextRestart & 7);
      if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) return 0;
    } else if (!KESPJ_RestoreMcuRecord(dec, rec)) {
      return 0;
    }
    if (needFastFlag) fastAllowed = (rec->flags & MCU_RECORD_FAST_PATH) != 0;
  } else if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) {
    return 0;
  }
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  return DecodeBlocks(dec, blocks, fastAllowed && FastPathFits(dec), storeLimit);
}

}  // namespace

int KESPJ_DecodeMcu_2to1(DecoderInfo* dec, int16_t** blocks) { return DecodePlain(dec, blocks, kStore2to1); }
int KESPJ_DecodeMcu_4to1(DecoderInfo* dec, int16_t** blocks) { return DecodePlain(dec, blocks, kStore4to1); }
int KESPJ_DecodeMcu_8to1(DecoderInfo* dec, int16_t** blocks) { return DecodePlain(dec, blocks, kStoreDcOnly); }

int KESPJ_DecodeMcu_2to1Region(DecoderInfo* dec, int16_t** blocks) {
  return DecodeRegion(dec, blocks, kStore2to1, kRestoreInPlace, false);
}
int KESPJ_DecodeMcu_4to1Region(DecoderInfo* dec, int16_t** blocks) {
  return DecodeRegion(dec, blocks, kStore4to1, kRestoreAny, true);
}
int KESPJ_DecodeMcu_8to1Region(DecoderInfo* dec, int16_t** blocks) {
  return DecodeRegion(dec, blocks, kStoreDcOnly, kRestoreAny, false);
}
