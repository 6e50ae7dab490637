// The scaled row driver: a simple main controller over the reduced-scale iMCU-row decoders.
//
// After an iMCU row is decoded its row groups (rowGroupCtr stepping by scaleStep, a group being vSamp
// scaled rows) go to the output step one call at a time; once they are out the pointer set flips and the
// next call decodes the next iMCU row. At the DC-only scales one call gives one output row, so the group
// completes after its first row.
#include "codec/decoder/rows/row_driver_scaled.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/rows/row_pointers.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/rows/second_scan.h"
#include "codec/decoder/upsample/upsample.h"

namespace {

constexpr int32_t M = 8;  // row groups of a full-size iMCU row

// contextState of the simple machine: the status of the decode that filled the current row group.
enum : uint8_t { kDecodeGoesOn = 0, kDecodeEnded = 1 };

using decoder_rows::CheckHookPasses;
using decoder_rows::SetBottomPointers;
using decoder_rows::SetWraparoundPointers;

bool Usable(const DecoderInfo* dec) {
  return dec != nullptr && dec->coefController != nullptr && decoder_rows::BuffersUsable(dec);
}

// The region-map road: the decoder runs while the window is not passed (and always for the window that
// ends at the image's bottom or at sample sizes above 7); the row counters advance either way, and a
// decoder that finds the window done ends the decode. Below 1/8 the rows are the partial road's whole
// DC-only rows, restarted from the map's first record.
int RegionMapRow(DecoderInfo* dec, uint8_t*** rows) {
  if (dec->scaleIndex >= KESPJ_SCALE_DC_FIRST) return KESPJ_PartialDecodeSingleiMcu_resize(dec, rows);
  const DecInfo* info = dec->decInfo;
  const int64_t bottom = static_cast<int64_t>(info->regionY) + info->regionHeight;
  if (static_cast<int64_t>(dec->outputRow) < bottom || bottom == static_cast<int64_t>(dec->outputHeight) ||
      info->sampleSize > 7) {
    if (dec->coefController->decodeRow == nullptr) return STEP_FAIL;
    const int status = dec->coefController->decodeRow(dec, rows);
    if (status == ROW_FAIL || status == STEP_FAIL || status == ROW_END) return status;
    return KESPJ_FinishIMcuRow(dec);
  }
  return ROW_DONE;
}

// The ends of a window decode found before its next iMCU row is decoded: its last row is out, or the
// region converters wrote all of it.
bool WindowEnded(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t bottom = static_cast<int64_t>(info->regionY) + info->regionHeight;
  if (dec->windowRows >= info->regionHeight) return true;
  if (dec->oneToOne != 0) return static_cast<int64_t>(dec->outputRow) > bottom - 1;
  if (info->sampleSize >= 9) return static_cast<int64_t>(dec->outputRow) > (info->sampleSize / 8) * bottom - 1;
  return false;
}

}  // namespace

namespace {

// The simple machine: when no row group is pending, the check hook and `work` on the current pointer set
// (an iMCU row decoded, skipped or ended), then the row groups of the row to `output` one call at a time.
template <typename Work>
int SimpleMachine(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, const char* name,
                  Work work, void (*output)(DecoderInfo*, uint8_t**, uint32_t*, uint32_t)) {
  if (!Usable(dec) || rowsOut == nullptr) {
    LJPEG_LOG_FAIL_AS(name);
    return STEP_FAIL;
  }
  MainController* mc = dec->mainController;
  DecInfo* info = dec->decInfo;
  if (mc->rowGroupReady == 0) {
    if (!CheckHookPasses(dec)) {
      LJPEG_LOG_FAIL_AS(name);
      return STEP_FAIL;
    }
    dec->mcuRow = mc->iMcuRowsDone;
    uint8_t*** rows = mc->rowPointerSets[mc->bufferIndex & 1];
    const int32_t inputBefore = dec->inputRow;
    const int32_t mcuRowBefore = dec->mcuRow;
    const int status = work(rows);
    if (status == ROW_FAIL || status == STEP_FAIL) {
      LJPEG_LOG_FAIL_AS(name);
      return STEP_FAIL;
    }
    // A window end found before anything was decoded: no row group to output.
    if (status == ROW_END && dec->inputRow == inputBefore && dec->mcuRow == mcuRowBefore) return ROW_END;
    mc->contextState = status == ROW_END ? kDecodeEnded : kDecodeGoesOn;
    mc->rowGroupReady = 1;
    mc->iMcuRowsDone += 1;
    mc->rowGroupsAvail = M - 1;
    mc->rowGroupCtr = 0;
    if (static_cast<uint32_t>(mc->iMcuRowsDone) == dec->iMcuRows) SetBottomPointers(dec);
  }
  output(dec, outRows, rowsOut, rowLimit);
  const bool dcOnly = dec->scaleIndex > KESPJ_SCALE_EIGHTH && (info == nullptr || info->midPointCount == 0);
  if (dcOnly) {
    // One output row per iMCU-row call: the group is complete, and the next one is taken from its start.
    dec->upsampler->nextRow = dec->maxVSamp;
  } else if (mc->rowGroupCtr < mc->rowGroupsAvail) {
    return 0;
  }
  if (mc->iMcuRowsDone == 1) SetWraparoundPointers(dec);
  mc->rowGroupReady = 0;
  mc->rowGroupCtr = M + 1;
  mc->rowGroupsAvail = M + 2;
  mc->bufferIndex ^= 1;
  if (mc->contextState == kDecodeEnded || static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows)) {
    return ROW_END;
  }
  return ROW_DONE;
}

}  // namespace

int KESPJ_ProcessData_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return SimpleMachine(
      dec, outRows, rowsOut, rowLimit, __func__,
      [dec](uint8_t*** rows) {
        const DecInfo* info = dec->decInfo;
        if (dec->regionReadMode != REGION_RECORDS_WRITTEN && info != nullptr) {
          return KESPJ_DecodeBothScans(dec, rows, RegionMapRow);
        }
        if (info != nullptr && info->regionMode != 0) {
          if (WindowEnded(dec)) return static_cast<int>(ROW_END);
          return KESPJ_DecodeBothScans(dec, rows, KESPJ_PartialDecodeSingleiMcu_resize);
        }
        return KESPJ_DecodeBothScans(dec, rows, KESPJ_DecodeSingleiMcu_resize);
      },
      KESPJ_SetupUpsample);
}

int KESPJ_DriveScaledRows(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, const char* name,
                          IMcuRowFn decodeRow) {
  return SimpleMachine(
      dec, outRows, rowsOut, rowLimit, name, [dec, decodeRow](uint8_t*** rows) { return decodeRow(dec, rows); },
      KESPJ_SetupUpsample);
}

int KESPJ_ProcessDataSkipRow(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int) {
  return SimpleMachine(
      dec, outRows, rowsOut, rowLimit, __func__,
      [dec](uint8_t*** rows) {
        return dec->scaleIndex != KESPJ_SCALE_FULL ? KESPJ_DecodeSingleiMcu_resize(dec, rows)
                                                    : KESPJ_DecodeSingleiMcu(dec, rows);
      },
      KESPJ_SkipRowUpsample);
}

int KESPJ_ProcessDataMCU_resize(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int skip) {
  if (dec == nullptr || rowsOut == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  int status = STEP_FAIL;
  do {
    dec->skipWrite = skip != 0 ? 1 : 0;
    status = SimpleMachine(
        dec, outRows, rowsOut, rowLimit, __func__,
        [dec, skip](uint8_t*** rows) {
          return skip != 0 ? KESPJ_SkipSingleiMcu(dec) : KESPJ_DecodeSingleiMcu_resize(dec, rows);
        },
        KESPJ_SetupUpsample);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + static_cast<int16_t>(*rowsOut));
    *rowsOut = 0;
  } while (status != STEP_FAIL && status != ROW_END && dec->mainController->rowGroupReady == 1);
  dec->skipWrite = 0;
  return status;
}

int KESPJ_DecodeScaledRowsAboveCrop(DecoderInfo* dec) {
  return KESPJ_PumpRowsAboveCrop(dec, KESPJ_ProcessData_resize);
}

int KESPJ_DecodeScaledRows(DecoderInfo* dec, int64_t endRow) {
  if (dec == nullptr || dec->decInfo == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  int64_t end = dec->cropSourceHeight;
  if (endRow < end) end = endRow;
  return KESPJ_PumpRows(dec->decInfo, dec, KESPJ_ProcessData_resize, end, __func__);
}

int KESPJ_DecodeSequentialScaled(DecInfo* info, DecoderInfo* dec) {
  if (info == nullptr || dec == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (KESPJ_DecodeScaledRowsAboveCrop(dec) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int64_t endRow = dec->imageHeight;
  if (dec->prescanMode != PRESCAN_NONE) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  return KESPJ_DecodeScaledRows(dec, endRow);
}
