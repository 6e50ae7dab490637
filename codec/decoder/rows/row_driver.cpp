// Row drivers: the context machine of the main controller over the iMCU-row decoders.
//
// The sample rows of a component hold M + 2 row groups (M = 8 per iMCU row, a group being vSamp rows);
// the two pointer sets see them shifted so that, while one iMCU row is output, the last group of the row
// before is still at hand above it and the next iMCU row can be decoded without overwriting it. The last
// group of every iMCU row is postponed until the next row is decoded (it needs the row below).
#include "codec/decoder/rows/row_driver.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/row_pointers.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/rows/second_scan.h"
#include "codec/decoder/upsample/upsample.h"

namespace {

constexpr int32_t M = KESPJ_ROW_GROUPS_PER_IMCU;

using decoder_rows::CheckHookPasses;
using decoder_rows::SetBottomPointers;
using decoder_rows::SetWraparoundPointers;

bool Usable(const DecoderInfo* dec) { return decoder_rows::BuffersUsable(dec); }

// Status of the iMCU row just output: the end once every iMCU row is decoded.
int DecodeStatus(const DecoderInfo* dec) {
  return static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows) ? ROW_END : ROW_DONE;
}

// The context machine over the decoded iMCU row.
int RunContext(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  MainController* mc = dec->mainController;
  switch (mc->contextState) {
    case CTX_POSTPONED:
      KESPJ_SetupUpsample(dec, outRows, rowsOut, rowLimit);
      if (mc->rowGroupCtr < mc->rowGroupsAvail) return 0;
      mc->contextState = CTX_PREPARE;
      if (*rowsOut >= rowLimit) return 0;
      [[fallthrough]];
    case CTX_PREPARE:
      mc->rowGroupCtr = 0;
      mc->rowGroupsAvail = M - 1;
      if (static_cast<uint32_t>(mc->iMcuRowsDone) == dec->iMcuRows) SetBottomPointers(dec);
      mc->contextState = CTX_PROCESS;
      [[fallthrough]];
    case CTX_PROCESS:
    default:
      mc->contextState = CTX_PROCESS;
      KESPJ_SetupUpsample(dec, outRows, rowsOut, rowLimit);
      if (mc->rowGroupCtr < mc->rowGroupsAvail) return 0;
      if (mc->iMcuRowsDone == 1) SetWraparoundPointers(dec);
      mc->rowGroupReady = 0;
      mc->rowGroupCtr = M + 1;
      mc->rowGroupsAvail = M + 2;
      mc->bufferIndex ^= 1;
      mc->contextState = CTX_POSTPONED;
      return DecodeStatus(dec);
  }
}

// What the iMCU-row work of a driver did: decoded the row, passed it without decoding, or failed.
enum class RowWork { kDecoded, kSkipped, kFail };

// The common head with the given iMCU-row work: nothing while a decoded row group is pending.
template <typename Work>
int Drive(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, const char* name, Work work) {
  if (!Usable(dec) || rowsOut == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return STEP_FAIL;
  }
  MainController* mc = dec->mainController;
  if (mc->rowGroupReady == 0) {
    if (!CheckHookPasses(dec)) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
      return STEP_FAIL;
    }
    const RowWork done = work(mc->rowPointerSets[mc->bufferIndex & 1]);
    if (done == RowWork::kFail) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
      return STEP_FAIL;
    }
    mc->rowGroupReady = 1;
    mc->iMcuRowsDone += 1;
  }
  return RunContext(dec, outRows, rowsOut, rowLimit);
}

// The region decoder of a record, which locates its records by the iMCU row the driver stands at.
int RegionRow(DecoderInfo* dec, uint8_t*** rows) {
  dec->mcuRow = dec->mainController->iMcuRowsDone;
  const CoefController* cc = dec->coefController;
  if (cc == nullptr || cc->decodeRow == nullptr) return STEP_FAIL;
  return cc->decodeRow(dec, rows);
}

RowWork FromStatus(int status) {
  return status == ROW_FAIL || status == STEP_FAIL ? RowWork::kFail : RowWork::kDecoded;
}

}  // namespace

int KESPJ_ProcessData(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return Drive(dec, outRows, rowsOut, rowLimit, __func__,
               [dec](uint8_t*** rows) { return FromStatus(KESPJ_DecodeBothScans(dec, rows, KESPJ_DecodeSingleiMcu)); });
}

int KESPJ_DriveContextRows(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit,
                           const char* name, IMcuRowFn decodeRow) {
  return Drive(dec, outRows, rowsOut, rowLimit, name,
               [dec, decodeRow](uint8_t*** rows) { return FromStatus(decodeRow(dec, rows)); });
}

int KESPJ_ProcessDataRegion(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  return Drive(dec, outRows, rowsOut, rowLimit, __func__, [dec](uint8_t*** rows) {
    const DecInfo* info = dec->decInfo;
    const int64_t bottom = info != nullptr ? static_cast<int64_t>(info->regionY) + info->regionHeight : INT32_MAX;
    if (static_cast<int64_t>(dec->outputRow) >= bottom) return RowWork::kSkipped;
    dec->mcuRow = dec->mainController->iMcuRowsDone;
    return FromStatus(KESPJ_DecodeBothScans(dec, rows, RegionRow));
  });
}

int KESPJ_ProcessDataPartial(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  if (dec != nullptr && dec->decInfo != nullptr) {
    const DecInfo* info = dec->decInfo;
    const int64_t bottom = static_cast<int64_t>(info->regionY) + info->regionHeight;
    const bool pastBottom = dec->oneToOne != 0 && static_cast<int64_t>(dec->outputRow) > bottom;
    if (dec->windowRows >= info->regionHeight || pastBottom) {
      return ROW_END;
    }
  }
  // Every iMCU row the window's rows need is decoded, its last one too: a row passed without decoding
  // would hand the window the sample rows of no data.
  return Drive(dec, outRows, rowsOut, rowLimit, __func__, [dec](uint8_t*** rows) {
    const DecInfo* info = dec->decInfo;
    if (info != nullptr && info->cropEncoder != nullptr) return FromStatus(KESPJ_CropDecodeNEncodeSingleiMcu(dec));
    return FromStatus(KESPJ_DecodeBothScans(dec, rows, KESPJ_PartialDecodeSingleiMcu));
  });
}

int KESPJ_ProcessMCU(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit, int skip) {
  if (dec == nullptr || rowsOut == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  int status = STEP_FAIL;
  do {
    dec->skipWrite = skip != 0 ? 1 : 0;
    status = Drive(dec, outRows, rowsOut, rowLimit, __func__, [dec, skip](uint8_t*** rows) {
      return FromStatus(skip != 0 ? KESPJ_SkipSingleiMcu(dec) : KESPJ_DecodeSingleiMcu(dec, rows));
    });
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + static_cast<int16_t>(*rowsOut));
    *rowsOut = 0;
  } while (status != STEP_FAIL && status != ROW_END && dec->mainController->rowGroupReady == 1);
  dec->skipWrite = 0;
  return status;
}

int KESPJ_Decode_Dualcore_1to1(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* dec, int rowLimit) {
  if (info == nullptr || dec == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  RowDriverFn driver = KESPJ_ProcessData;
  int64_t endRow = rowLimit;
  if (dec->regionReadMode != REGION_RECORDS_WRITTEN) {
    driver = KESPJ_ProcessDataRegion;
    const int32_t mcuHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;
    const int32_t firstRow = info->regionY > 0 ? info->regionY / mcuHeight : 0;
    dec->outputRow = static_cast<uint16_t>(mcuHeight * firstRow);
    dec->mainController->iMcuRowsDone = firstRow;
    endRow = static_cast<int64_t>(info->regionY) + info->regionHeight;
    if (endRow > rowLimit) endRow = rowLimit;
  } else if (info->regionMode != 0 || info->cropEncoder != nullptr) {
    // A crop encoder without a window re-codes the whole picture, on the window road that feeds it.
    driver = KESPJ_ProcessDataPartial;
  }
  return KESPJ_PumpRows(info, dec, driver, endRow, __func__);
}
