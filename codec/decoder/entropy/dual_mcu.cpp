// The two-thread DC hand-over decoders: the scan workers' record writer, the decoding thread's DC and
// passing decoders with the synchronisation search, and the restore from a record.
#include "codec/decoder/entropy/dual_mcu.h"

#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/skip_mcu.h"

namespace {

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

void CountDownRestart(HuffDecoderState* st) {
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
}

bool ReaderUsable(const DecoderInfo* dec) {
  return dec != nullptr && dec->huffState != nullptr && dec->streamBuffer != nullptr && dec->inputIO != nullptr &&
         dec->blocksInMcu <= KESPJ_MAX_BLOCKS_IN_MCU;
}

// The record array of the slot in use, or null.
DualMcuRecord* ArrayOf(const DecoderInfo* dec) {
  if (dec->dualRecords == nullptr || dec->dualSlot < 0 || dec->dualSlot >= 20) return nullptr;
  return dec->dualRecords[dec->dualSlot];
}

// The decoding thread's search, when it is on and the column is a record column.
void SearchIfDue(DecoderInfo* dec) {
  if (dec->dualState == DUAL_STATE_SEARCH && KESPJ_IsRecordColumn(dec)) KESPJ_SearchDualRecords(dec);
}

// The MCU pass of the decoding thread's decoders: 1 passed (`differences` filled when given), 0 failure;
// a long code in the AC data gives 1 with nothing stored.
int PassOwnMcu(DecoderInfo* dec, int slowOnly, int32_t* differences, bool* passed) {
  *passed = false;
  HuffDecoderState* st = dec->huffState;
  if (st->insufficientData) {
    CountDownRestart(st);
    return 1;
  }
  const int pass = KESPJ_PassMcuForDc(dec, slowOnly, differences);
  if (pass == 0) return 0;
  *passed = pass > 0;
  return 1;
}

}  // namespace

int KESPJ_DecodeMcuDualDecodeDC(DecoderInfo* dec, int16_t** /*blocks*/, int /*markComplete*/) {
  if (!ReaderUsable(dec)) return 0;
  DualMcuRecord* records = ArrayOf(dec);
  if (records == nullptr || dec->dualCount < 0 || dec->dualCount >= dec->dualCapacity) return 0;
  HuffDecoderState* st = dec->huffState;
  const bool outAtStart = st->insufficientData != 0;
  int32_t differences[KESPJ_MAX_BLOCKS_IN_MCU] = {};
  if (outAtStart) {
    CountDownRestart(st);
  } else {
    const int pass = KESPJ_PassMcuForDc(dec, 0, differences);
    if (pass == 0) return 0;
    if (pass < 0) return 1;  // a code longer than 16 bits: no record
  }
  DualMcuRecord* rec = &records[dec->dualCount];
  rec->inputPosition = static_cast<uint32_t>(static_cast<uint64_t>(dec->inputIO->position));
  rec->unreadMarker = dec->unreadMarker;
  rec->bitBuffer = st->bitBuffer;
  rec->eobRun = 0;
  rec->bytesAvailable = dec->streamBuffer->bytesLeft;
  rec->restartsToGo = Low16(st->restartsToGo);
  rec->nextRestart = dec->markerState != nullptr ? dec->markerState->nextRestart : 0;
  rec->bitsLeft = st->bitsLeft;
  uint8_t flags = DUAL_RECORD_WRITTEN;
  if (outAtStart) flags |= DUAL_RECORD_OUT_OF_DATA;
  if (st->insufficientData) flags |= DUAL_RECORD_OUT_AFTER;
  rec->flags = flags;
  for (int b = 0; b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) rec->dcDifferences[b] = Low16(differences[b]);
  dec->dualCount += 1;
  return dec->dualCount < dec->dualCapacity ? 1 : 0;
}

void KESPJ_SearchDualRecords(DecoderInfo* dec) {
  const DualMcuRecord* records = ArrayOf(dec);
  const int32_t count = dec->dualCount;
  int32_t l = dec->dualCursor;
  auto end = [dec, count]() {
    dec->dualCursor = count;
    dec->dualSync = DUAL_SYNC_COMPARE;
    dec->dualState = DUAL_STATE_IDLE;
  };
  if (records == nullptr || !ReaderUsable(dec) || l < 0 || l >= count) {
    end();
    return;
  }
  // Steps only to records below the count; reaching it ends the search.
  auto step = [&l, count, &end]() {
    if (l + 1 < count) {
      ++l;
      return true;
    }
    end();
    return false;
  };
  const HuffDecoderState* st = dec->huffState;
  const uint64_t P = static_cast<uint64_t>(dec->inputIO->position);
  const int64_t L = dec->streamBuffer->bytesLeft;
  const int32_t B = st->bitsLeft;
  const uint64_t here = P + static_cast<uint64_t>(L);
  auto there = [records](int32_t i) {
    return static_cast<uint64_t>(records[i].inputPosition) + static_cast<uint64_t>(static_cast<int64_t>(records[i].bytesAvailable));
  };

  // Records of earlier chunks are behind the reader.
  while (P > records[l].inputPosition) {
    if (!step()) return;
  }
  dec->dualCursor = l;
  if (P != records[l].inputPosition) return;
  // Records behind the reader in the same chunk.
  if (L < records[l].bytesAvailable && here < there(l)) {
    if (!step()) return;
    while (here < there(l)) {
      if (!step()) return;
    }
    dec->dualCursor = l;
  }
  // Records that hold more bits at the same byte are behind the reader too.
  while (B < records[l].bitsLeft) {
    if (here != there(l)) return;
    if (!step()) return;
    dec->dualCursor = l;
  }
  const DualMcuRecord& r = records[l];
  const bool match = B == r.bitsLeft && here == there(l) && P == r.inputPosition && st->bitBuffer == r.bitBuffer &&
                     dec->unreadMarker == r.unreadMarker;
  if (!match) return;
  // The reader stands where the worker stood after its MCU l: the MCU decoded now is the worker's l + 1,
  // and the row routines take record l + 2 for the next one.
  if (static_cast<uint32_t>(l) + static_cast<uint32_t>(dec->mcusPerRow) < static_cast<uint32_t>(count)) {
    dec->dualSync = DUAL_SYNC_TAKE;
    dec->dualState = DUAL_STATE_IDLE;
    dec->dualCursor = l + 2;
    dec->dualRestartOffset = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) -
                                                  static_cast<uint32_t>(static_cast<int32_t>(r.restartsToGo)));
  } else {
    dec->dualSync = DUAL_SYNC_COMPARE;
    dec->dualState = DUAL_STATE_IDLE;
    dec->dualCursor = l;
  }
}

int KESPJ_DecodeMcu_8to1_dual(DecoderInfo* dec, int16_t** blocks) {
  if (!ReaderUsable(dec) || blocks == nullptr) return 0;
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    if (blocks[b] == nullptr) return 0;
  }
  if (dec->entropyStateTable != nullptr && dec->regionReadMode == REGION_RECORDS_WRITTEN && KESPJ_IsRecordColumn(dec)) {
    McuPositionRecord* rec = KESPJ_LocateMcuRecord(dec);
    if (rec == nullptr) return 0;
    KESPJ_WriteMcuRecord(dec, rec);
    rec->flags |= MCU_RECORD_FAST_PATH;
  }
  SearchIfDue(dec);
  HuffDecoderState* st = dec->huffState;
  int32_t dc[4] = {st->lastDc[0], st->lastDc[1], st->lastDc[2], st->lastDc[3]};
  int32_t differences[KESPJ_MAX_BLOCKS_IN_MCU] = {};
  bool passed = false;
  if (!PassOwnMcu(dec, 0, differences, &passed)) return 0;
  if (!passed) return 1;
  for (int b = 0; b < dec->blocksInMcu; ++b) {
    const int c = dec->mcuMembership[b] & 3;
    dc[c] = WrapAdd(dc[c], differences[b]);
    blocks[b][0] = Low16(dc[c]);
  }
  return 1;
}

int KESPJ_DecodeMcu_skip_dual(DecoderInfo* dec, int16_t** /*blocks*/) {
  if (!ReaderUsable(dec)) return 0;
  SearchIfDue(dec);
  bool passed = false;
  return PassOwnMcu(dec, 1, nullptr, &passed);
}

int KESPJ_SkipMcuDual(DecoderInfo* dec, int16_t** /*blocks*/) {
  if (!ReaderUsable(dec)) return 0;
  bool passed = false;
  return PassOwnMcu(dec, 1, nullptr, &passed);
}

int KESPJ_RestoreFromDualRecord(DecoderInfo* dec, const DualMcuRecord* rec) {
  if (!ReaderUsable(dec) || rec == nullptr) return 0;
  HuffDecoderState* st = dec->huffState;
  McuPositionRecord position{};
  position.inputPosition = rec->inputPosition;
  position.unreadMarker = rec->unreadMarker;
  position.bitBuffer = rec->bitBuffer;
  position.bytesAvailable = rec->bytesAvailable;
  position.restartsToGo = static_cast<uint16_t>(WrapAdd(rec->restartsToGo, dec->dualRestartOffset));
  position.nextRestart = rec->nextRestart;
  position.bitsLeft = rec->bitsLeft;
  position.flags = static_cast<uint8_t>(MCU_RECORD_COMPLETE | MCU_RECORD_FAST_PATH |
                                        ((rec->flags & DUAL_RECORD_OUT_AFTER) != 0 ? MCU_RECORD_INSUFFICIENT : 0));
  const int32_t dc[4] = {st->lastDc[0], st->lastDc[1], st->lastDc[2], st->lastDc[3]};
  const int32_t restarts = WrapAdd(rec->restartsToGo, dec->dualRestartOffset);
  if (!KESPJ_RestoreMcuRecord(dec, &position)) return 0;
  for (int c = 0; c < 4; ++c) st->lastDc[c] = dc[c];
  st->restartsToGo = restarts;
  return 1;
}
