// The second scan of a non-interleaved frame: the same iMCU-row decoder on the second decoder, in step
// with the first.
#include "codec/decoder/rows/second_scan.h"

#include "codec/base/ljpeg_log.h"

namespace {

bool Failed(int status) { return status == ROW_FAIL || status == STEP_FAIL; }

}  // namespace

int KESPJ_DecodeBothScans(DecoderInfo* dec, uint8_t*** rows, IMcuRowFn decodeRow) {
  DecoderInfo* second = dec->secondDecoder;
  const uint16_t outputRow = dec->outputRow;
  const int32_t rowGroups = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : 0;
  const int32_t inputRow = dec->inputRow;
  const int32_t mcuRow = dec->mcuRow;
  const int32_t outputIMcuRow = dec->outputIMcuRow;
  const int32_t windowRows = dec->windowRows;
  const int status = decodeRow(dec, rows);
  if (second == nullptr || Failed(status)) return status;
  // An end found before anything was decoded (the window's bottom is passed): nothing for the second scan.
  if (dec->inputRow == inputRow && dec->mcuRow == mcuRow) return status;
  second->outputRow = outputRow;
  if (second->mainController != nullptr) second->mainController->iMcuRowsDone = rowGroups;
  second->windowRows = windowRows;
  if (dec->regionReadMode != REGION_RECORDS_WRITTEN) {
    // A window over a region map starts at the window's first iMCU row, where the drivers place the
    // first decoder only: the second one resumes at the same row from its own records.
    second->inputRow = inputRow;
    second->mcuRow = mcuRow;
    second->outputIMcuRow = outputIMcuRow;
  }
  const int secondStatus = decodeRow(second, rows);
  if (Failed(secondStatus)) return secondStatus;
  // The second scan ends early where its data runs out near the bottom: so does the image.
  if (secondStatus == ROW_END) return ROW_END;
  if (status == ROW_DONE && (second->inputRow != dec->inputRow || second->mcuRow != dec->mcuRow)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  return status;
}
