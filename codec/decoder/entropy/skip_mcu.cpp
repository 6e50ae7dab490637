// Skipping MCU decoders: KESPJ_SkipMcu and the pre-scan decoder KESPJ_DecodeMcuScan.
//
// A block is passed in two phases. The DC difference is decoded as the full decoder does and added to
// the component's predictor at once. The AC data is passed with the AcSkipTable: each look-up of the
// next D bits consumes the whole symbols that begin there (codes and value bits) and advances the
// zigzag index; a first code longer than D bits is decoded through maxCode. An entry may run past the
// block (its last symbols then belong to the next block's DC code): it is given back and the block is
// finished one symbol at a time. A table entry is only taken when every bit it consumes is held, so the
// bit count never goes below zero and every step can be given back from the bit buffer.
#include "codec/decoder/entropy/skip_mcu.h"

#include "codec/base/dec_record.h"
#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/fast_reader.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/restart_markers.h"
#include "codec/decoder/entropy/sequential_mcu.h"
#include "codec/decoder/kernels.h"

namespace {

constexpr int kFastRefillAt = 31;  // 4-byte fast refill when 31 or fewer bits are held
constexpr int kLongCode = -1;      // a code that matches nothing within 16 bits

// How a pass over one MCU ended before its state was stored.
enum class Pass { kDone, kFail, kLongCode };

class SkipReader {
 public:
  SkipReader(DecoderInfo* dec, bool fast) : dec_(dec), fast_(fast) { KESPJ_LoadCursor(dec, &cur_); }

  BitCursor& cursor() { return cur_; }
  bool fast() const { return fast_; }
  // The rest of the MCU reads byte by byte (the fast pass ran short of buffered bytes).
  void LeaveFastPath() { fast_ = false; }
  bool failed() const { return failed_; }

  // The refill before a code: slow path below 57 bits without an unread marker, fast path a 4-byte
  // refill at 31 bits or fewer. false when the input failed or ended.
  bool CodeRefill() {
    if (fast_) {
      if (cur_.bitsLeft > kFastRefillAt) return true;
      if (KESPJ_FastRefillFits(&cur_, 4)) {
        KESPJ_FastRefill(&cur_, 4);
        return true;
      }
      fast_ = false;  // too few bytes buffered for a fast refill: the rest of the MCU reads byte by byte
    }
    if (cur_.bitsLeft >= BIT_READER_FILL_BITS || dec_->unreadMarker != 0) return true;
    return KESPJ_FillBits(dec_, &cur_, 0) == FILL_OK;
  }

  // The skip loop's refill: slow path only when fewer than `width` bits are held.
  bool WindowRefill(int width) {
    if (fast_) return CodeRefill();
    if (cur_.bitsLeft >= width || dec_->unreadMarker != 0) return true;
    return KESPJ_FillBits(dec_, &cur_, 0) == FILL_OK;
  }

  // Makes `n` (0..16) bits available; zero bits stand in where the data stops at a marker.
  bool Need(int n) {
    if (cur_.bitsLeft >= n) return true;
    if (fast_) {
      if (KESPJ_FastRefillFits(&cur_, 2)) {
        KESPJ_FastRefill(&cur_, 2);
        if (cur_.bitsLeft < n) KESPJ_FastZeroBits(&cur_);
        return true;
      }
      fast_ = false;
    }
    return KESPJ_FillBits(dec_, &cur_, n) == FILL_OK;
  }

  bool Drop(int n) {
    if (n <= 0) return true;
    if (!Need(n)) return false;
    cur_.bitsLeft -= n;
    return true;
  }

  // The next bit of a code search. A code may need more bits than the refill before it left (the skip
  // loop refills below the window width only): the bits are read on, and zero bits stand in only where
  // the data stops at a marker. A failed read leaves failed() set.
  int Bit() {
    if (cur_.bitsLeft <= 0 && !Need(1)) {
      failed_ = true;
      ZeroBits();
    }
    cur_.bitsLeft -= 1;
    return static_cast<int>(KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft) & 1);
  }

  // Canonical code search from length `l` with the first `l` bits `c` already taken.
  int Search(const DerivedHuffTable* table, int32_t c, int l) {
    while (l < 17 && c > table->maxCode[l]) {
      c = (c << 1) | Bit();
      ++l;
    }
    if (l > 16 || table->rawTable == nullptr) return kLongCode;
    const int32_t index = c + table->valOffset[l];
    if (index < 0 || index > 255) return kLongCode;
    return table->rawTable->symbols[index];
  }

  // The next symbol (the caller has refilled), or kLongCode.
  int Symbol(const DerivedHuffTable* table) {
    if (cur_.bitsLeft >= 8) {
      const int32_t e = table->lookup[KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - 8) & 0xFF];
      if (e < HUFF_LOOKUP_LONG) {
        cur_.bitsLeft -= e >> 8;
        return e & 0xFF;
      }
      int32_t c = static_cast<int32_t>(KESPJ_ShiftRight(cur_.bitBuffer, cur_.bitsLeft - 8) & 0xFF);
      cur_.bitsLeft -= 8;
      return Search(table, c, 8);
    }
    return Search(table, Bit(), 1);
  }

 private:
  void ZeroBits() {
    if (fast_) {
      KESPJ_FastZeroBits(&cur_);
    } else {
      KESPJ_SupplyZeroBits(dec_, &cur_);
    }
  }

  DecoderInfo* dec_;
  bool fast_;
  bool failed_ = false;
  BitCursor cur_;
};

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void CountDownRestart(HuffDecoderState* st) {
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
}

// Advance of a single AC symbol in the skip loop.
int SymbolAdvance(int symbol) { return symbol == 0 ? ACSKIP_EOB : (symbol >> 4) + 1; }

// Passes the AC data of one block.
Pass SkipAc(SkipReader* r, const DerivedHuffTable* table, const uint16_t* skip, int width) {
  BitCursor& cur = r->cursor();
  const uint32_t mask = (1u << width) - 1u;
  int i = 0;
  bool lastWasTable = false;
  int lastBits = 0;
  int lastAdvance = 0;
  while (i < 63) {
    int symbol = -2;  // -2: no single symbol this step
    if (skip != nullptr) {
      if (!r->WindowRefill(width)) return Pass::kFail;
      if (cur.bitsLeft >= width) {
        const uint32_t w = static_cast<uint32_t>(KESPJ_ShiftRight(cur.bitBuffer, cur.bitsLeft - width)) & mask;
        const uint16_t t = skip[w];
        if (t != 0 && (t & 255) <= cur.bitsLeft) {
          cur.bitsLeft -= t & 255;
          i += t >> 8;
          lastWasTable = true;
          lastBits = t & 255;
          lastAdvance = t >> 8;
          if (r->fast() && cur.bitsLeft >= width && i <= 62) {
            const uint32_t w2 =
                static_cast<uint32_t>(KESPJ_ShiftRight(cur.bitBuffer, cur.bitsLeft - width)) & mask;
            const uint16_t t2 = skip[w2];
            if (t2 != 0 && (t2 & 255) <= cur.bitsLeft) {
              cur.bitsLeft -= t2 & 255;
              i += t2 >> 8;
              lastBits = t2 & 255;
              lastAdvance = t2 >> 8;
            }
          }
          continue;
        }
        if (t == 0) {
          cur.bitsLeft -= width;
          symbol = r->Search(table, static_cast<int32_t>(w), width);
          if (r->failed()) return Pass::kFail;
          if (symbol == kLongCode) return Pass::kLongCode;
        }
      }
      if (symbol == -2) {
        // Fewer bits than the window (the data stops at a marker) or an entry whose value bits are not
        // all held: one symbol on its own.
        symbol = r->Symbol(table);
        if (r->failed()) return Pass::kFail;
        if (symbol == kLongCode) return Pass::kLongCode;
      }
    } else {
      if (!r->CodeRefill()) return Pass::kFail;
      symbol = r->Symbol(table);
      if (r->failed()) return Pass::kFail;
      if (symbol == kLongCode) return Pass::kLongCode;
    }
    if (r->failed() || !r->Drop(symbol & 15)) return Pass::kFail;
    i += SymbolAdvance(symbol);
    lastWasTable = false;
    lastBits = symbol & 15;
    lastAdvance = 0;
  }
  if (i == 63 || (i >= ACSKIP_EOB && i <= ACSKIP_EOB + 61)) return Pass::kDone;
  // The last step ran past the block: give it back and finish symbol by symbol.
  cur.bitsLeft += lastBits;
  if (lastWasTable) i -= lastAdvance;
  while (i < 63) {
    if (!r->CodeRefill()) return Pass::kFail;
    const int symbol = r->Symbol(table);
    if (r->failed()) return Pass::kFail;
    if (symbol == kLongCode || symbol == 0) {
      i += 1;
      continue;
    }
    if (!r->Drop(symbol & 15)) return Pass::kFail;
    i += (symbol >> 4) + 1;
  }
  return Pass::kDone;
}

// The skip loop of one block on the fast path (fast_reader.h): the same steps as SkipAc with every
// table entry and code taken from at least 32 held bits, so that none runs past them. The last step is
// kept in the form of a table entry (bits in the low byte, advance above), a single symbol as its value
// bits with no advance, so that giving it back is the same for both.
//
// With a table, each refill is followed by two look-ups: an entry takes at most `width` (at most 16) of
// the 32 or more bits held, which leaves at least 16 for the second. A first code longer than the width
// is searched after a refill of its own (the code and its value bits take up to 31 bits). kWidth is the
// width when it is known at compile time (0: `width`).
template <int kWidth>
inline __attribute__((always_inline)) Pass FastSkipAcTable(FastReader* r, const DerivedHuffTable* table,
                                                           const uint16_t* skip, int width) {
  const int d = kWidth != 0 ? kWidth : width;
  int i = 0;
  uint32_t last = 0;
  for (;;) {
    r->FillWide();
    // Both look-ups read a top-aligned copy of the held bits (one shift per entry on the chain from
    // look-up to look-up); the reader takes the bits after them.
    uint64_t top = r->Top();
    const uint32_t t = skip[top >> (64 - d)];
    if (__builtin_expect(t != 0, 1)) {
      const int first = static_cast<int>(t & 255);
      i += static_cast<int>(t >> 8);
      last = t;
      if (i >= 63) {
        r->Drop(first);
        break;
      }
      top <<= first;
      const uint32_t t2 = skip[top >> (64 - d)];
      if (__builtin_expect(t2 != 0, 1)) {
        r->Drop(first + static_cast<int>(t2 & 255));
        i += static_cast<int>(t2 >> 8);
        last = t2;
        if (i >= 63) break;
        continue;
      }
      r->Drop(first);
      r->Fill();
    }
    const int symbol = r->CodeFrom(table, static_cast<int32_t>(r->Peek(d)), d);
    if (symbol == FAST_READER_NO_CODE) return Pass::kLongCode;
    r->Drop(symbol & 15);
    i += SymbolAdvance(symbol);
    last = static_cast<uint32_t>(symbol & 15);
    if (i >= 63) break;
  }
  if (i == 63 || (i >= ACSKIP_EOB && i <= ACSKIP_EOB + 61)) return Pass::kDone;
  r->GiveBack(static_cast<int>(last & 255));
  i -= static_cast<int>(last >> 8);
  while (i < 63) {
    r->Fill();
    const int symbol = r->Code(table);
    if (symbol == FAST_READER_NO_CODE || symbol == 0) {
      i += 1;
      continue;
    }
    r->Drop(symbol & 15);
    i += (symbol >> 4) + 1;
  }
  return Pass::kDone;
}

// The same without a table: one symbol at a time (a last symbol that runs past the block gives its
// value bits back).
inline __attribute__((always_inline)) Pass FastSkipAcSymbols(FastReader* r, const DerivedHuffTable* table) {
  int i = 0;
  int last = 0;
  while (i < 63) {
    r->Fill();
    const int symbol = r->Code(table);
    if (symbol == FAST_READER_NO_CODE) return Pass::kLongCode;
    r->Drop(symbol & 15);
    i += SymbolAdvance(symbol);
    last = symbol & 15;
  }
  if (i != 63 && !(i >= ACSKIP_EOB && i <= ACSKIP_EOB + 61)) r->GiveBack(last);
  return Pass::kDone;
}

// The blocks of the MCU on the fast path, the DC predictors updated as each block is passed (and each
// block's DC difference put in `differences` when given). kDone with `from` the block the byte-by-byte
// pass goes on from (the block count when all are passed), or kLongCode. kWidth as FastSkipAcTable's.
template <int kWidth>
Pass FastPassBlocksOf(DecoderInfo* dec, BitCursor* cursor, int width, int32_t* differences, int* from) {
  HuffDecoderState* st = dec->huffState;
  FastReader r(*cursor);
  int b = 0;
  for (; b < dec->blocksInMcu && r.RoomForBlock(); ++b) {
    const int c = dec->mcuMembership[b] & 3;
    r.Fill();
    const int symbol = r.Code(st->blockDc[b]);
    const int size = symbol == FAST_READER_NO_CODE ? 0 : symbol & 15;
    const int32_t difference = size > 0 ? r.Value(size) : 0;
    st->lastDc[c] = WrapAdd(st->lastDc[c], difference);
    if (differences != nullptr) differences[b] = difference;
    const uint16_t* skip = width != 0 ? st->blockSkip[b] : nullptr;
    const Pass pass = skip != nullptr ? FastSkipAcTable<kWidth>(&r, st->blockAc[b], skip, width)
                                      : FastSkipAcSymbols(&r, st->blockAc[b]);
    if (pass != Pass::kDone) return pass;
  }
  r.Store(cursor);
  *from = b;
  return Pass::kDone;
}

Pass FastPassBlocks(DecoderInfo* dec, BitCursor* cursor, int width, int32_t* differences, int* from) {
  switch (width) {
    case KESP_LOOKAHEAD_BITS:
      return FastPassBlocksOf<KESP_LOOKAHEAD_BITS>(dec, cursor, width, differences, from);
    case KESP_LOOKAHEAD_BITS_LARGE:
      return FastPassBlocksOf<KESP_LOOKAHEAD_BITS_LARGE>(dec, cursor, width, differences, from);
    default:
      return FastPassBlocksOf<0>(dec, cursor, width, differences, from);
  }
}

bool Usable(const DecoderInfo* dec) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return false;
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU) return false;
  const HuffDecoderState* st = dec->huffState;
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    if (st->blockDc[b] == nullptr || st->blockAc[b] == nullptr) return false;
  }
  return true;
}

// Skip width D of the tables: the DecInfo's look-ahead bits.
int SkipWidth(const DecoderInfo* dec) {
  const int d = dec->decInfo != nullptr ? dec->decInfo->lookAheadBits : 0;
  return d >= ACSKIP_MIN_BITS && d <= ACSKIP_MAX_BITS ? d : 0;
}

// Steps 4 to 6 shared by the skipping decoders: pass every block and store the reader. The fast path
// serves when `fastAllowed` and the window holds enough; `differences`, when given, receives each block's
// DC difference.
Pass PassBlocks(DecoderInfo* dec, bool fastAllowed = true, int32_t* differences = nullptr) {
  HuffDecoderState* st = dec->huffState;
  const bool fast = fastAllowed &&
                    dec->streamBuffer->bytesLeft >=
                        MCU_FAST_BYTES_PER_BLOCK * static_cast<int32_t>(dec->blocksInMcu) &&
                    dec->unreadMarker == 0;
  SkipReader reader(dec, fast);
  const int width = SkipWidth(dec);
  int from = 0;
  if (fast) {
    const Pass pass = FastPassBlocks(dec, &reader.cursor(), width, differences, &from);
    if (pass != Pass::kDone) return pass;
    reader.LeaveFastPath();
  }
  for (int b = from; b < dec->blocksInMcu; ++b) {
    const int c = dec->mcuMembership[b] & 3;
    if (!reader.CodeRefill()) return Pass::kFail;
    int size = reader.Symbol(st->blockDc[b]);
    if (reader.failed()) return Pass::kFail;
    if (size == kLongCode) size = 0;
    size &= 15;
    int32_t difference = 0;
    if (size > 0) {
      if (!reader.Need(size)) return Pass::kFail;
      const uint32_t bits = KESPJ_GetBits(dec, &reader.cursor(), size);
      difference = KESPJ_ExtendValue(bits, size);
      st->lastDc[c] = WrapAdd(st->lastDc[c], difference);
    }
    if (differences != nullptr) differences[b] = difference;
    const uint16_t* skip = width != 0 ? st->blockSkip[b] : nullptr;
    const Pass pass = SkipAc(&reader, st->blockAc[b], skip, width);
    if (pass != Pass::kDone) return pass;
  }
  KESPJ_StoreCursor(dec, &reader.cursor());
  CountDownRestart(st);
  return Pass::kDone;
}

int ResultOf(Pass pass) { return pass == Pass::kFail ? 0 : 1; }

}  // namespace

int KESPJ_SkipMcu(DecoderInfo* dec, int16_t** /*blocks*/) {
  if (!Usable(dec)) return 0;
  HuffDecoderState* st = dec->huffState;
  if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) return 0;
  if (dec->restartInterval > 0 && dec->decInfo != nullptr && dec->decInfo->skipByRestart != 0) {
    const int jump = KESPJ_SkipMcuUsingRST(dec);
    if (jump == 1 || jump == 2) return 1;
  }
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  return ResultOf(PassBlocks(dec));
}

int KESPJ_DecodeMcuScan(DecoderInfo* dec, int16_t** /*blocks*/, int leaveIncomplete) {
  if (!Usable(dec)) return 0;
  HuffDecoderState* st = dec->huffState;
  if (dec->restartInterval > 0 && st->restartsToGo == 0 && !KESPJ_ProcessRestartMarker(dec)) return 0;
  McuPositionRecord* rec = nullptr;
  if (KESPJ_IsRecordColumn(dec)) {
    rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr) return 0;  // the table does not cover this MCU
    const uint8_t before = rec->flags;
    KESPJ_WriteMcuRecord(dec, rec);
    uint8_t flags = static_cast<uint8_t>(before | MCU_RECORD_FAST_PATH);
    if (st->insufficientData) flags |= MCU_RECORD_INSUFFICIENT;
    rec->flags = flags;
  }
  Pass pass = Pass::kDone;
  if (st->insufficientData) {
    CountDownRestart(st);
  } else {
    pass = PassBlocks(dec);
  }
  if (pass == Pass::kDone && rec != nullptr && leaveIncomplete == 0) rec->flags |= MCU_RECORD_COMPLETE;
  return ResultOf(pass);
}

int KESPJ_PassMcuForDc(DecoderInfo* dec, int slowOnly, int32_t* differences) {
  if (!Usable(dec)) return 0;
  const Pass pass = PassBlocks(dec, slowOnly == 0, differences);
  return pass == Pass::kDone ? 1 : (pass == Pass::kLongCode ? -1 : 0);
}
