// Two-thread mode of the 1/8 and DC-only rows: taking DC values from the scan workers' records.
#include "codec/decoder/rows/dual_rows.h"

#include "codec/decoder/entropy/dual_mcu.h"

namespace {

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

const DualMcuRecord* ArrayOf(const DecoderInfo* dec) {
  if (dec->dualRecords == nullptr || dec->dualSlot < 0 || dec->dualSlot >= 20) return nullptr;
  return dec->dualRecords[dec->dualSlot];
}

bool Synchronised(const DecoderInfo* dec) { return dec->dualSync == DUAL_SYNC_TAKE; }

// The DC values of the MCU from the record at dualCursor: each block's difference added to its
// component's predictor, which becomes the block's DC coefficient (blocks of an MCU the worker found past
// the end of the data stay 0, as the decoder leaves them).
void TakeRecord(DecoderInfo* dec, int16_t** blocks) {
  const DualMcuRecord& r = ArrayOf(dec)[dec->dualCursor];
  HuffDecoderState* st = dec->huffState;
  if ((r.flags & DUAL_RECORD_OUT_OF_DATA) == 0) {
    for (int b = 0; b < dec->blocksInMcu; ++b) {
      const int c = dec->mcuMembership[b] & 3;
      st->lastDc[c] = WrapAdd(st->lastDc[c], r.dcDifferences[b]);
      if (blocks != nullptr && blocks[b] != nullptr) blocks[b][0] = Low16(st->lastDc[c]);
    }
  }
  st->restartsToGo = static_cast<int32_t>(static_cast<uint32_t>(st->restartsToGo) - 1u);
  dec->dualCursor += 1;
}

bool RecordLeft(const DecoderInfo* dec) {
  return ArrayOf(dec) != nullptr && dec->dualCursor >= 1 && dec->dualCursor < dec->dualCount;
}

int DcFromRecords(DecoderInfo* dec, int16_t** blocks) {
  if (Synchronised(dec)) {
    if (RecordLeft(dec)) {
      TakeRecord(dec, blocks);
      return 1;
    }
    if (!KESPJ_LeaveDualRecords(dec)) return 0;
  }
  return KESPJ_DecodeMcu_8to1_dual(dec, blocks);
}

int SkipFromRecords(DecoderInfo* dec, int16_t** blocks) {
  if (Synchronised(dec)) {
    if (RecordLeft(dec)) {
      TakeRecord(dec, blocks);
      return 1;
    }
    if (!KESPJ_LeaveDualRecords(dec)) return 0;
  }
  return KESPJ_DecodeMcu_skip_dual(dec, blocks);
}

// An edge MCU decoded by `own` from the reader the previous record gives; its own record is passed over.
int EdgeFromRecords(DecoderInfo* dec, int16_t** blocks, McuDecodeFn own) {
  if (Synchronised(dec)) {
    if (RecordLeft(dec)) {
      if (!KESPJ_RestoreFromDualRecord(dec, &ArrayOf(dec)[dec->dualCursor - 1])) return 0;
      const int result = own(dec, blocks);
      dec->dualCursor += 1;
      return result;
    }
    if (!KESPJ_LeaveDualRecords(dec)) return 0;
  }
  return own(dec, blocks);
}

int FullEdgeFromRecords(DecoderInfo* dec, int16_t** blocks) { return EdgeFromRecords(dec, blocks, KESPJ_DecodeMcu); }

}  // namespace

bool KESPJ_DualRowsActive(const DecoderInfo* dec) { return dec->dualSync != 0 || dec->dualState != 0; }

McuDecodeFn KESPJ_DualDecoderFor(McuDecodeFn own) {
  if (own == KESPJ_DecodeMcu_8to1) return DcFromRecords;
  if (own == KESPJ_SkipMcu) return SkipFromRecords;
  if (own == KESPJ_DecodeMcu) return FullEdgeFromRecords;
  return own;
}

bool KESPJ_LeaveDualRecords(DecoderInfo* dec) {
  const DualMcuRecord* records = ArrayOf(dec);
  bool ok = true;
  if (records != nullptr && dec->dualCursor >= 1 && dec->dualCursor - 1 < dec->dualCount) {
    ok = KESPJ_RestoreFromDualRecord(dec, &records[dec->dualCursor - 1]) != 0;
  }
  dec->dualSlot = 0;
  dec->dualSync = DUAL_SYNC_ALONE;
  return ok;
}

bool KESPJ_DualRowCheck(DecoderInfo* dec) {
  if (!Synchronised(dec)) return true;
  if (static_cast<int64_t>(dec->dualCursor) + dec->mcusPerRow < dec->dualCount) return true;
  return KESPJ_LeaveDualRecords(dec);
}
