// Sequential full-size MCU decoders: KESPJ_DecodeMcu (records the reader state while a region map is
// filled), KESPJ_DecodeMcuRegion (restores the reader from the map at every record column) and
// KESPJ_DecodeMcu_1to1_dual (the scan's spectral bounds and end-of-band run applied).
#include "codec/decoder/entropy/sequential_mcu.h"

#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/fast_reader.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/restart_markers.h"
#include "codec/decoder/kernels.h"

namespace {

// Bits held below which the cycle refills: the slow refill brings 57 or more, the fast one adds 32.
constexpr int kSlowRefillBelow = BIT_READER_FILL_BITS;  // refill when 56 or fewer are held
constexpr int kFastRefillAt = 31;                       // 4-byte fast refill when 31 or fewer are held
constexpr int kLongCodeBits = 17;                       // a code search reads at most 17 bits

struct BlockRules {
  int symbolsPerCycle;  // 3: up to three symbols per refill check; 1: a refill check before every code
  int acStart;          // first zigzag index of the AC data
  int acEnd;            // last zigzag index of the AC data (63 for whole blocks)
  int dcShift;          // the DC value is stored shifted left by this many bits
  int untouched;        // leading blocks of the MCU left as they are (end-of-band run)
  int32_t* eobRun;      // receives eobRunAfter with the reader state, when not null
  int32_t eobRunAfter;
};

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

int16_t ShiftedDc(int32_t v, int shift) {
  if (shift >= 16) return 0;
  return Low16(static_cast<int32_t>(static_cast<uint32_t>(v) << shift));
}

void CountDownRestart(HuffDecoderState* st) {
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
}

// The decoder's working copy of the reader while one MCU is decoded, on the fast or the slow path. A
// method that returns false leaves in result() what the MCU decoder returns; nothing is stored then.
class McuReader {
 public:
  McuReader(DecoderInfo* dec, bool fast) : dec_(dec), fast_(fast) { KESPJ_LoadCursor(dec, &cur_); }

  const BitCursor& cursor() const { return cur_; }
  BitCursor* mutableCursor() { return &cur_; }
  int result() const { return result_; }
  // The rest of the MCU reads byte by byte (the fast decoder ran short of buffered bytes).
  void LeaveFastPath() { fast_ = false; }

  // The refill at the start of a DC code and of every AC cycle.
  bool CycleRefill() {
    if (fast_) {
      if (cur_.bitsLeft > kFastRefillAt) return true;
      if (KESPJ_FastRefillFits(&cur_, 4)) {
        KESPJ_FastRefill(&cur_, 4);
        return true;
      }
      fast_ = false;  // too few bytes buffered for a fast refill: the rest of the MCU reads byte by byte
    }
    if (cur_.bitsLeft > kSlowRefillBelow - 1 || dec_->unreadMarker != 0) return true;
    return Filled(KESPJ_FillBits(dec_, &cur_, 0));
  }

  // The refill before the second or third symbol of a cycle, whose first 8 bits are held: only a code
  // longer than 8 bits needs more.
  bool ExtraSymbolRefill(const DerivedHuffTable* table) {
    const int32_t e = table->lookup[KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - 8) & 0xFF];
    if (e < HUFF_LOOKUP_LONG) return true;
    if (fast_) {
      if (cur_.bitsLeft > kSlowRefillBelow - 1) return true;
      if (KESPJ_FastRefillFits(&cur_, 1)) {
        KESPJ_FastRefill(&cur_, 1);
        return true;
      }
      fast_ = false;
    }
    if (cur_.bitsLeft > 16 || dec_->unreadMarker != 0) return true;
    return Filled(KESPJ_FillBits(dec_, &cur_, 0));
  }

  int Symbol(const DerivedHuffTable* table) {
    if (fast_ && cur_.bitsLeft < kLongCodeBits) {
      // Only where the data stops at a marker: zero bits once the held ones cannot end the code.
      const bool shortCode =
          cur_.bitsLeft >= 8 &&
          table->lookup[KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - 8) & 0xFF] < HUFF_LOOKUP_LONG;
      if (!shortCode) KESPJ_FastZeroBits(&cur_);
    }
    return KESPJ_DecodeSymbol(dec_, &cur_, table);
  }

  // s value bits as a signed value. `extra`: the value of a cycle's second or third symbol, before which
  // the fast path tops the buffer up with two bytes.
  bool Value(int s, bool extra, int32_t* value) {
    if (s == 0) {
      *value = 0;
      return true;
    }
    if (fast_ && extra && cur_.bitsLeft <= 16) {
      if (KESPJ_FastRefillFits(&cur_, 2)) {
        KESPJ_FastRefill(&cur_, 2);
      } else {
        fast_ = false;
      }
    }
    if (fast_) {
      if (cur_.bitsLeft < s) KESPJ_FastZeroBits(&cur_);
    } else if (cur_.bitsLeft < s && !Filled(KESPJ_FillBits(dec_, &cur_, s))) {
      return false;
    }
    *value = KESPJ_ExtendValue(KESPJ_GetBits(dec_, &cur_, s), s);
    return true;
  }

 private:
  // Maps a slow refill's status to going on (true) or the MCU's result. A chunk read that gives nothing
  // fails the MCU, wherever the input stands and whatever the byte was needed for: the data is cut
  // short, and the caller decides what a truncated MCU becomes. (Counting such an MCU as done without
  // storing the reader would make every later MCU meet the same end and "succeed" with the same
  // partial blocks.)
  bool Filled(int status) {
    if (status == FILL_OK) return true;
    result_ = 0;
    return false;
  }

  DecoderInfo* dec_;
  bool fast_;
  BitCursor cur_;
  int result_ = 0;
};

// The records an MCU decoder needs; checked before anything is read or changed.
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
         dec->unreadMarker == 0 && dec->restartInterval <= 0;
}

// ---- the fast path of whole blocks ----
//
// Whole blocks (AC from index 1 to 63, DC unshifted) decoded straight from the window with the reader
// in locals (fast_reader.h). A block is started on this path only while enough bytes are buffered for
// its worst case; otherwise the byte-by-byte reader goes on from that block.

// Decodes the blocks of the MCU on the fast path. true when every block is done; false with `from` the
// block the byte-by-byte reader goes on from. The cursor and the DC predictors follow the blocks decoded
// either way.
bool FastWholeBlocks(DecoderInfo* dec, int16_t** blocks, BitCursor* cursor, int32_t lastDc[4], int* from) {
  const HuffDecoderState* st = dec->huffState;
  FastReader r(*cursor);
  int b = 0;
  for (; b < dec->blocksInMcu && r.RoomForBlock(); ++b) {
    int16_t* block = blocks[b];
    const DerivedHuffTable* ac = st->blockAc[b];
    r.Fill();
    const int dcSymbol = r.Code(st->blockDc[b]);
    const int dcSize = dcSymbol == FAST_READER_NO_CODE ? 0 : dcSymbol & 15;  // no code: a difference of 0
    const int c = dec->mcuMembership[b] & 3;
    if (dcSize != 0) lastDc[c] = WrapAdd(lastDc[c], r.Value(dcSize));
    block[0] = Low16(lastDc[c]);
    for (int k = 1;; ++k) {
      r.Fill();
      const int symbol = r.Code(ac);
      const int size = symbol & 15;
      const int run = symbol >> 4;
      if (symbol <= 0) break;  // end of block, or a code that matches nothing
      if (size != 0) {
        k += run;
        block[KESPJ_NATURAL_ORDER[k]] = Low16(r.Value(size));
      } else if (run == 15) {
        k += 15;
      } else {
        break;  // end of block
      }
      if (k >= 63) break;
    }
  }
  r.Store(cursor);
  *from = b;
  return b == dec->blocksInMcu;
}

bool WholeBlocks(const BlockRules& rules) {
  return rules.acStart == 1 && rules.acEnd == 63 && rules.dcShift == 0 && rules.untouched == 0 &&
         rules.eobRun == nullptr;
}

// Decodes the blocks of one MCU and, when all are done, stores the reader state, the DC predictors and
// the count-down of restarts. Returns the MCU decoder's result.
int DecodeBlocks(DecoderInfo* dec, int16_t** blocks, bool fast, const BlockRules& rules) {
  HuffDecoderState* st = dec->huffState;
  McuReader reader(dec, fast);
  int32_t lastDc[4] = {st->lastDc[0], st->lastDc[1], st->lastDc[2], st->lastDc[3]};
  int from = rules.untouched;
  if (fast && WholeBlocks(rules)) {
    FastWholeBlocks(dec, blocks, reader.mutableCursor(), lastDc, &from);
    reader.LeaveFastPath();
  }
  for (int b = from; b < dec->blocksInMcu; ++b) {
    int16_t* block = blocks[b];
    const int c = dec->mcuMembership[b] & 3;
    const DerivedHuffTable* dcTable = st->blockDc[b];
    const DerivedHuffTable* acTable = st->blockAc[b];

    if (!reader.CycleRefill()) return reader.result();
    const int dcSize = reader.Symbol(dcTable) & 15;
    int32_t diff = 0;
    if (!reader.Value(dcSize, false, &diff)) return reader.result();
    lastDc[c] = WrapAdd(lastDc[c], diff);
    block[0] = ShiftedDc(lastDc[c], rules.dcShift);

    if (rules.acStart > rules.acEnd) continue;
    int k = rules.acStart;
    bool done = false;
    while (!done) {
      if (!reader.CycleRefill()) return reader.result();
      for (int i = 0; i < rules.symbolsPerCycle && !done; ++i) {
        if (i > 0) {
          if (reader.cursor().bitsLeft < 9 || k > rules.acEnd - 1) break;
          if (!reader.ExtraSymbolRefill(acTable)) return reader.result();
        }
        const int symbol = reader.Symbol(acTable);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size != 0) {
          k += run;
          int32_t value = 0;
          if (!reader.Value(size, i > 0, &value)) return reader.result();
          block[KESPJ_NATURAL_ORDER[k]] = Low16(value);
        } else if (run == 15) {
          k += 15;
        } else {
          done = true;  // end of block (or a code that matches nothing)
          break;
        }
        if (k >= rules.acEnd) {
          done = true;
        } else {
          ++k;
        }
      }
    }
  }
  KESPJ_StoreCursor(dec, &reader.cursor());
  for (int c = 0; c < 4; ++c) st->lastDc[c] = lastDc[c];
  CountDownRestart(st);
  if (rules.eobRun != nullptr) *rules.eobRun = rules.eobRunAfter;
  return 1;
}

// Steps shared by KESPJ_DecodeMcu and KESPJ_DecodeMcu_1to1_dual before the blocks: restart processing,
// the record of a record column while a table is filled, the insufficient-data test. Returns -1 to go
// on to the blocks, or the MCU's result.
int BeforeBlocks(DecoderInfo* dec) {
  HuffDecoderState* st = dec->huffState;
  if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) return 0;
  if (dec->entropyStateTable != nullptr && dec->regionReadMode == REGION_RECORDS_WRITTEN && KESPJ_IsRecordColumn(dec)) {
    McuPositionRecord* rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr) return 0;
    KESPJ_WriteMcuRecord(dec, rec);
  }
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  return -1;
}

const BlockRules kWholeBlocks = {3, 1, 63, 0, 0, nullptr, 0};

}  // namespace

int KESPJ_DecodeMcu(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks)) return 0;
  const int early = BeforeBlocks(dec);
  if (early >= 0) return early;
  return DecodeBlocks(dec, blocks, FastPathFits(dec), kWholeBlocks);
}

int KESPJ_DecodeMcuRegion(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks)) return 0;
  HuffDecoderState* st = dec->huffState;
  bool fastAllowed = true;
  if (KESPJ_IsRecordColumn(dec)) {
    const McuPositionRecord* rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr || (rec->flags & MCU_RECORD_COMPLETE) == 0) return 0;
    if (!KESPJ_RestoreMcuRecord(dec, rec)) return 0;
    fastAllowed = (rec->flags & MCU_RECORD_FAST_PATH) != 0;
  } else if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) {
    return 0;
  }
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  const BlockRules rules = {1, 1, 63, 0, 0, nullptr, 0};
  return DecodeBlocks(dec, blocks, fastAllowed && FastPathFits(dec), rules);
}

int KESPJ_DecodeMcu_1to1_dual(DecoderInfo* dec, int16_t** blocks) {
  if (!Usable(dec, blocks)) return 0;
  const int early = BeforeBlocks(dec);
  if (early >= 0) return early;
  BlockRules rules = {1, 1, 63, 0, 0, nullptr, 0};
  rules.acStart = dec->ss < 0 ? 1 : (dec->ss > 62 ? 64 : dec->ss + 1);
  rules.acEnd = dec->se > 63 ? 63 : dec->se;
  rules.dcShift = dec->al < 0 ? 0 : (dec->al > 16 ? 16 : dec->al);
  const int32_t count = dec->blocksInMcu;
  const int32_t run = dec->eobRun;
  if (run > 0) {
    rules.untouched = run < count ? run : count;
    rules.eobRun = &dec->eobRun;  // the run is taken with the rest of the reader state
    rules.eobRunAfter = run > count ? run - count : 0;
  }
  return DecodeBlocks(dec, blocks, FastPathFits(dec), rules);
}
