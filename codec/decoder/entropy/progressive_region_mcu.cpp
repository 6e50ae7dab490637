// Pre-scan and region twins of the progressive passes.
#include "codec/decoder/entropy/progressive_region_mcu.h"

#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/progressive_mcu.h"

namespace {

// The pre-scan step: the slot's table, then the record of a record column.
bool RecordPosition(DecoderInfo* dec) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return false;
  if (!KESPJ_CreateScanStateTable(dec)) return false;
  McuPositionRecord* rec = KESPJ_LocateScanRecord(dec);
  // A null record is no failure: with an interval of 8, columns 1 to 7 have none and still decode.
  if (rec != nullptr) KESPJ_WriteScanRecord(dec, rec);
  return true;
}

// The region step: the slot's table must cover the row; a record column restores the reader.
bool RestorePosition(DecoderInfo* dec) {
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return false;
  const int slot = dec->stateTableSlot;
  if (slot < 0 || slot >= KESPJ_MAX_SCANS || dec->scanStateTables[slot] == nullptr) return false;
  // Tested at every column, so a row outside the table fails even where no record is due.
  if (dec->inputRow < 0 || static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows) ||
      dec->inputRow >= dec->stateTableRows[slot]) {
    return false;
  }
  // Without a positive interval, column 0 alone counts as a record column.
  const bool recordColumn = dec->recordInterval > 0 ? KESPJ_IsRecordColumn(dec) != 0 : dec->mcuColumn == 0;
  // The reader carries on from the MCU before, so a caller wanting column 13 at interval 8 has to
  // enter at column 8 and decode up to it.
  if (!recordColumn) return true;
  const McuPositionRecord* rec = KESPJ_LocateScanRecord(dec);
  // Here null is a failure, since the column is already known to need a record.
  return rec != nullptr && KESPJ_RestoreScanRecord(dec, rec) != 0;
}

}  // namespace

int KESPJ_ProgDecodeMcu_DCScan(DecoderInfo* dec, int16_t** blocks) {
  return RecordPosition(dec) ? KESPJ_ProgDecodeMcu_DC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcu_ACScan(DecoderInfo* dec, int16_t** blocks) {
  // Recording comes first because the pass changes the run: a pending run of 5 is recorded as 5,
  // then the pass lowers it to 4.
  return RecordPosition(dec) ? KESPJ_ProgDecodeMcu_AC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcuRefine_DCScan(DecoderInfo* dec, int16_t** blocks) {
  return RecordPosition(dec) ? KESPJ_ProgDecodeMcuRefine_DC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcuRefine_ACScan(DecoderInfo* dec, int16_t** blocks) {
  return RecordPosition(dec) ? KESPJ_ProgDecodeMcuRefine_AC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcu_DCRegion(DecoderInfo* dec, int16_t** blocks) {
  return RestorePosition(dec) ? KESPJ_ProgDecodeMcu_DC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcu_ACRegion(DecoderInfo* dec, int16_t** blocks) {
  return RestorePosition(dec) ? KESPJ_ProgDecodeMcu_AC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcuRefine_DCRegion(DecoderInfo* dec, int16_t** blocks) {
  return RestorePosition(dec) ? KESPJ_ProgDecodeMcuRefine_DC(dec, blocks) : 0;
}

int KESPJ_ProgDecodeMcuRefine_ACRegion(DecoderInfo* dec, int16_t** blocks) {
  // The pass reads one correction bit for each non-zero coefficient it goes by, so the block must
  // already hold what the earlier scans left there, or the reader falls out of step with the data.
  return RestorePosition(dec) ? KESPJ_ProgDecodeMcuRefine_AC(dec, blocks) : 0;
}
