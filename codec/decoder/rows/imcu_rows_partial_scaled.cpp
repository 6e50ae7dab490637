// The window (partial) iMCU-row decoders of the reduced scales and their dispatcher: rows wholly above
// the window are only entropy-skipped, the others decoded with the whole-image member's decoders and
// inverse DCTs and cut to the window's columns (codec/decoder/window.h), so that a window's samples are
// the same samples of the whole decode. The decode ends once the window's last row is out.
#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/scaled_rows.h"

namespace {

// The window's first scaled row and the scaled row after its last, in the rows the iMCU-row decoders
// produce: the window's own rows for an exact-size output, else the source rows under it.
struct ScaledRows {
  int64_t first, end;
};

ScaledRows WindowRows(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  ScaledRows rows{0, INT32_MAX};
  if (info == nullptr) return rows;
  const int64_t top = info->regionY > 0 ? info->regionY : 0;
  const int64_t bottom = top + (info->regionHeight > 0 ? info->regionHeight : 0);
  if (dec->oneToOne != 0 || dec->cropHeight <= 0) {
    rows.first = top;
    rows.end = bottom;
  } else {
    const int64_t src = dec->cropSourceHeight, out = dec->cropHeight;
    rows.first = top * src / out;
    rows.end = (bottom * src + out - 1) / out;
  }
  return rows;
}

// The window needs no more rows: its last row is out, or the region converters wrote all of it.
bool WindowDone(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return false;
  if (dec->windowRows >= info->regionHeight) return true;
  return static_cast<int64_t>(dec->outputRow) >= WindowRows(dec).end;
}

// A strip's first MCU row starts at its first MCU and gives no output; the later rows are whole.
int32_t StripFirstColumn(DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const bool first = info != nullptr && info->startMcu > 0 && static_cast<int64_t>(dec->outputRow) == info->regionY;
  dec->skipOutput = first ? 1 : 0;
  return first ? info->startMcu : 0;
}

}  // namespace

int KESPJ_PartialDecodeSingleiMcuResizeNto1(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn mainDecoder,
                                            McuDecodeFn recordDecoder, int (* /*indexGetter*/)(void),
                                            IdctFn (* /*idctGetter*/)(void), int fullBlock, int scaledBlock,
                                            int /*rowShift*/, int /*columnStep*/, int /*leftMask*/,
                                            int /*clearBytes*/) {
  if (dec == nullptr || dec->decInfo == nullptr || mainDecoder == nullptr || fullBlock != 8 ||
      (scaledBlock != 4 && scaledBlock != 2 && scaledBlock != 1 && scaledBlock != 3)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  // A row that lies before the partner thread's hand-over point is the partner's.
  if (KESPJ_LookUpOtherThread(dec) == HANDOVER_NOT_YET) {
    dec->mcuRow += 1;
    return ROW_DONE;
  }
  if (WindowDone(dec)) return ROW_END;
  KESPJ_ScaledPartial partial;
  partial.firstRow = WindowRows(dec).first;
  partial.firstColumn = StripFirstColumn(dec);
  partial.recordDecoder = recordDecoder;
  return KESPJ_ScaledPartialRow(dec, rows, scaledBlock, mainDecoder, partial, __func__);
}

int KESPJ_PartialDecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn /*mainDecoder*/,
                                              McuDecodeFn /*recordDecoder*/, int (* /*indexGetter*/)(void),
                                              IdctFn (* /*idctGetter*/)(void), int /*fullBlock*/,
                                              int /*scaledBlock*/, int /*rowShift*/, int /*columnStep*/,
                                              int /*leftMask*/, int /*clearBytes*/) {
  if (dec == nullptr || dec->decInfo == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (WindowDone(dec)) return ROW_END;
  // The DC-only rows are whole rows of the whole-image member (the writers skip to the window's first
  // column); on a region map the first row of the decode starts from the map's first record.
  const bool fromMap = dec->regionReadMode != REGION_RECORDS_WRITTEN && dec->mainController != nullptr &&
                       dec->mainController->iMcuRowsDone == 0;
  return KESPJ_DcOnlyRow(dec, rows, fromMap ? KESPJ_DecodeMcu_8to1Region : nullptr);
}

int KESPJ_PartialDecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows) {
  return KESPJ_PartialDecodeSingleiMcuResizeNto1(dec, rows, KESPJ_DecodeMcu_8to1, KESPJ_DecodeMcu_8to1Region,
                                                 KESPJ_GetDctMethodIndexFirst, KESPJ_GetDctMethod8to1, 8, 1, 1, 1,
                                                 -2, 0);
}

int KESPJ_PartialDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->coefController == nullptr || dec->decInfo == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecInfo* info = dec->decInfo;
  if (info->partialMode != 0) processMidPoint(dec);
  const PartialRowFn partialRow = dec->coefController->partialRow != nullptr
                                      ? dec->coefController->partialRow
                                      : KESPJ_PartialDecodeSingleiMcuResizeNto1;
  const int32_t blockBytes = dec->blocksInMcu * 128;
  const bool threeEighths = dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS;
  int status = STEP_FAIL;
  switch (dec->scaleIndex) {
    case KESPJ_SCALE_HALF:
      status = partialRow(dec, rows, KESPJ_DecodeMcu_2to1, KESPJ_DecodeMcu_2to1, KESPJ_GetDctMethodIndexFirst,
                          KESPJ_GetDctMethod2to1, 8, 4, 2, 4, -8, blockBytes);
      break;
    case KESPJ_SCALE_QUARTER:
      status = partialRow(dec, rows, KESPJ_DecodeMcu_4to1, KESPJ_DecodeMcu_4to1, KESPJ_GetDctMethodIndexFirst,
                          KESPJ_GetDctMethod4to1, 8, 2, 1, 2, -4, blockBytes);
      break;
    case KESPJ_SCALE_EIGHTH:
      if (dec->se == 0) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      // At 3/8 the 3x3 kernel's block size (its decoder comes from the set-up).
      status = partialRow(dec, rows, KESPJ_DecodeMcu_8to1, KESPJ_DecodeMcu_8to1Region, KESPJ_GetDctMethodIndexFirst,
                          KESPJ_GetDctMethod8to1, 8, threeEighths ? 3 : 1, 1, 1, -2, threeEighths ? blockBytes : 0);
      break;
    case KESPJ_SCALE_SIXTEENTH:
    case KESPJ_SCALE_THIRTY_SECOND:
    case KESPJ_SCALE_SIXTY_FOURTH:
      if (info->sampleSize == 0) info->sampleSize = 1 << dec->scaleIndex;
      if (dec->se == 0) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      status = KESPJ_PartialDecodeSingleiMcuResizeMore16(dec, rows, KESPJ_DecodeMcu_8to1, KESPJ_DecodeMcu_8to1,
                                                         KESPJ_GetDctMethodIndexFirst, KESPJ_GetDctMethod8to1, 8, 1,
                                                         1, 1, -2, 0);
      break;
    default:
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
  }
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}
