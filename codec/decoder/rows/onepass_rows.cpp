// The one-pass iMCU-row decoders: the slot-driven forms of the whole-image, region-map and window
// (partial) decoders. Every MCU decoder comes from the record's slots (mcuDecodeMain, mcuDecodeLastCol,
// mcuDecodeLastRow, and mcuDecodeRegion for the first MCU of an MCU row on a region map) and the block
// size from the decode's scale: full-size rows are decoded here, the reduced block scales (1/2, 1/4,
// 1/8, 3/8) by the scaled members' rows over the same slots. The DC-only scales have no inverse DCT
// slots and are refused.
//
// No set-up path installs them. A caller that does fills the slots as the scan set-up fills them at
// the scale (at full size: the full-size decoder in the main slot, in the edge slots where the image is
// off the MCU grid, and the region decoder), puts the member in the CoefController's decodeRow, and
// reaches it through a dispatcher: the members advance mcuRow only, and the dispatcher advances inputRow
// and outputIMcuRow and starts the next iMCU row (KESPJ_RegionDecodeSingleiMcu_resize does both for
// any decodeRow; the scaled row driver's dispatchers do it on their roads).
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/scaled_rows.h"

namespace {

bool FullSize(const DecoderInfo* dec) { return dec->scaleIndex == KESPJ_SCALE_FULL; }

// The record can run a one-pass member: its slots are filled (the region slot on a region map) and the
// scale has inverse DCT slots; at full size the record holds what a full-size row decoder reads (the
// scaled rows check their own).
bool Ready(const DecoderInfo* dec, uint8_t*** rows, bool region) {
  if (dec == nullptr || dec->mcuDecodeMain == nullptr || dec->mcuDecodeLastCol == nullptr ||
      dec->mcuDecodeLastRow == nullptr || (region && dec->mcuDecodeRegion == nullptr)) {
    return false;
  }
  if (dec->scaleIndex < KESPJ_SCALE_FULL || dec->scaleIndex > KESPJ_SCALE_EIGHTH) return false;
  return !FullSize(dec) || KESPJ_IMcuRowUsable(dec, rows) != 0;
}

int64_t PixelHeight(const DecoderInfo* dec) { return dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8; }

// The iMCU row being decoded, as the row drivers count it.
int64_t RowIndex(const DecoderInfo* dec) {
  return dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
}

// The first row whose blocks are transformed: one iMCU row above a window (the rows an output step may
// look at above the window's first row), 0 without one.
int64_t FirstTransformedRow(const DecoderInfo* dec, int64_t regionY) {
  const int64_t pixelHeight = PixelHeight(dec);
  const int64_t first = pixelHeight * ((regionY - pixelHeight) / pixelHeight);
  return first > 0 ? first : 0;
}

// The decoders of one MCU row from the slots: the columns before the frame's last MCU column, and that
// column. In the last MCU row the last-row decoder serves, and for the whole row when it differs from
// the main one (the height is off the MCU grid); the last column keeps its decoder otherwise, which
// keeps the coefficients its edge transform reads where the width is off the grid.
struct RowDecoders {
  McuDecodeFn before, last;
};

RowDecoders DecodersOfRow(const DecoderInfo* dec) {
  if (static_cast<int64_t>(dec->mcuRow) + 1 < static_cast<int64_t>(dec->iMcuRows)) {
    return {dec->mcuDecodeMain, dec->mcuDecodeLastCol};
  }
  if (dec->mcuDecodeLastRow != dec->mcuDecodeMain) return {dec->mcuDecodeLastRow, dec->mcuDecodeLastRow};
  return {dec->mcuDecodeLastRow, dec->mcuDecodeLastCol};
}

// One full-size iMCU row over the MCU loop: columns from `firstColumn` while `inWindow` holds, each MCU
// with `decoderFor(column)`; with `transform` its blocks go through the full-size inverse DCT, cut to
// the window's columns up to `rightEdge` with `windowCut`. ROW_DONE with mcuRow advanced, or ROW_FAIL.
template <typename InWindow, typename DecoderFor>
int FullSizeRow(DecoderInfo* dec, uint8_t*** rows, int32_t firstColumn, InWindow inWindow, DecoderFor decoderFor,
                bool transform, int64_t rightEdge, bool windowCut, const char* name) {
  const bool decoded = KESPJ_DecodeMcuRows(dec, firstColumn, inWindow, decoderFor, [&](int32_t c, int32_t y) {
    if (transform) KESPJ_TransformMcu(dec, rows, c, y, rightEdge, windowCut);
  });
  if (!decoded) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// Every column from 0 with the row's decoders (rows above a window passed with the skipping decoder).
int FullSizeAllColumns(DecoderInfo* dec, uint8_t*** rows, bool skip, bool transform, int64_t rightEdge,
                       bool windowCut, const char* name) {
  const RowDecoders use = skip ? RowDecoders{KESPJ_SkipMcu, KESPJ_SkipMcu} : DecodersOfRow(dec);
  const int32_t lastColumn = KESPJ_LastFrameMcuColumn(dec);
  return FullSizeRow(
      dec, rows, 0, KESPJ_AllColumns, [use, lastColumn](int32_t c) { return c >= lastColumn ? use.last : use.before; },
      transform, rightEdge, windowCut, name);
}

// The whole image at full size: as KESPJ_DecodeSingleiMcu, with the slots' decoders.
int WholeFullSize(DecoderInfo* dec, uint8_t*** rows, const char* name) {
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t regionHeight = info != nullptr ? info->regionHeight : INT32_MAX;
  if (dec->cropSourceHeight > 0) {
    const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
    if (outRow > regionY + regionHeight) return ROW_END;
  }
  const bool skip = regionY != 0 && RowIndex(dec) * PixelHeight(dec) < regionY;
  const bool transform = static_cast<int64_t>(dec->outputRow) >= FirstTransformedRow(dec, regionY);
  return FullSizeAllColumns(dec, rows, skip, transform, 0, false, name);
}

// A window over a region map at full size: as KESPJ_RegionDecodeSingleiMcu (the window's MCU columns
// from the record column at or before its cut, written from the cut), with the region slot for the
// first MCU of every MCU row and the other slots after it; in a last MCU row off the MCU grid the
// last-row decoder starts the row and the full-size decoder follows.
int RegionFullSize(DecoderInfo* dec, uint8_t*** rows, const char* name) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr || dec->recordInterval < 1) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  const int64_t pixelHeight = PixelHeight(dec);
  const int64_t pixelWidth = dec->mcuPixelWidth > 0 ? dec->mcuPixelWidth : 8;
  const int64_t regionY = info->regionY;
  if (static_cast<int64_t>(dec->mcuRow) * pixelHeight >= regionY + info->regionHeight) return ROW_END;
  // Above the iMCU row where the window starts: nothing of it to decode.
  if (static_cast<int64_t>(dec->outputRow) < pixelHeight * (regionY / pixelHeight)) {
    dec->mcuRow += 1;
    return ROW_DONE;
  }
  const int64_t right = KESPJ_WindowX(dec) + info->regionWidth;
  const int32_t startColumn =
      static_cast<int32_t>(dec->recordInterval * ((KESPJ_WindowCut(dec) / pixelWidth) / dec->recordInterval));
  const int64_t firstWidth = dec->scanComponents[0]->mcuWidth > 0 ? dec->scanComponents[0]->mcuWidth : 1;

  const RowDecoders use = DecodersOfRow(dec);
  const bool edgeRow = static_cast<int64_t>(dec->mcuRow) + 1 >= static_cast<int64_t>(dec->iMcuRows) &&
                       dec->mcuDecodeLastRow != dec->mcuDecodeMain;
  const McuDecodeFn first = edgeRow ? use.before : dec->mcuDecodeRegion;
  const McuDecodeFn later = edgeRow ? KESPJ_DecodeMcu : use.before;
  const McuDecodeFn lastColumnDecoder = edgeRow ? KESPJ_DecodeMcu : use.last;
  const int32_t lastColumn = KESPJ_LastFrameMcuColumn(dec);
  return FullSizeRow(
      dec, rows, startColumn,
      [firstWidth, right](int32_t c) { return static_cast<int64_t>(c) * firstWidth * 8 < right; },
      [=](int32_t c) {
        if (c == startColumn) return first;
        return c >= lastColumn ? lastColumnDecoder : later;
      },
      true, right, true, name);
}

// A window or strip at full size: as KESPJ_PartialDecodeSingleiMcu (rows above the window's iMCU row
// passed with the skipping decoder, blocks transformed from one iMCU row above it and cut to its
// columns), with the slots' decoders.
int PartialFullSize(DecoderInfo* dec, uint8_t*** rows, const char* name) {
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info->regionY;
  const bool skip = regionY / PixelHeight(dec) > RowIndex(dec);
  const bool transform = static_cast<int64_t>(dec->outputRow) >= FirstTransformedRow(dec, regionY);
  return FullSizeAllColumns(dec, rows, skip, transform, KESPJ_WindowX(dec) + info->regionWidth, true, name);
}

// What the window road states of each reduced block scale: the inverse DCT getter, the scaled block
// size, the row shift, the column step and the left-edge mask (the dispatcher's table).
struct ScaledPartialForm {
  IdctFn (*idct)(void);
  int block, rowShift, columnStep, leftMask;
};

ScaledPartialForm PartialFormOf(const DecoderInfo* dec) {
  switch (dec->scaleIndex) {
    case KESPJ_SCALE_HALF: return {KESPJ_GetDctMethod2to1, 4, 2, 4, -8};
    case KESPJ_SCALE_QUARTER: return {KESPJ_GetDctMethod4to1, 2, 1, 2, -4};
    default: break;
  }
  const bool threeEighths = dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS;
  return {KESPJ_GetDctMethod8to1, threeEighths ? 3 : 1, 1, 1, -2};
}

}  // namespace

int KESPJ_DecompressOnepass(DecoderInfo* dec, uint8_t*** rows) {
  if (!Ready(dec, rows, false)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (!FullSize(dec)) return KESPJ_ScaledWholeRow(dec, rows, dec->mcuDecodeMain, __func__);
  return WholeFullSize(dec, rows, __func__);
}

int KESPJ_RegionDecompressOnepass(DecoderInfo* dec, uint8_t*** rows) {
  if (!Ready(dec, rows, true)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (!FullSize(dec)) return KESPJ_ScaledRegionRow(dec, rows, dec->mcuDecodeRegion, __func__);
  return RegionFullSize(dec, rows, __func__);
}

int KESPJ_PartialDecompressOnepass(DecoderInfo* dec, uint8_t*** rows) {
  if (!Ready(dec, rows, false) || dec->decInfo == nullptr || dec->components == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  DecInfo* info = dec->decInfo;
  // The window is written, or its last row is out.
  const bool pastBottom = dec->oneToOne != 0 && static_cast<int64_t>(dec->outputRow) >
                                                    static_cast<int64_t>(info->regionY) + info->regionHeight;
  if (dec->windowRows >= info->regionHeight || pastBottom) return ROW_END;
  // A job's child restores its mid-point first.
  if (info->partialMode != 0) processMidPoint(dec);
  if (!FullSize(dec)) {
    // The DC scan of a progressive frame is not served on the window road.
    if (dec->se == 0) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    // The scaled window member asks the two-thread partner and takes the scan workers' records itself.
    const ScaledPartialForm form = PartialFormOf(dec);
    const bool wholeBlocks = dec->scaleIndex != KESPJ_SCALE_EIGHTH || form.block == 3;
    return KESPJ_PartialDecodeSingleiMcuResizeNto1(dec, rows, dec->mcuDecodeMain, dec->mcuDecodeRegion,
                                                   KESPJ_GetDctMethodIndexFirst, form.idct, 8, form.block,
                                                   form.rowShift, form.columnStep, form.leftMask,
                                                   wholeBlocks ? dec->blocksInMcu * 128 : 0);
  }
  // A row that lies before the two-thread partner's hand-over point is the partner's.
  if (KESPJ_LookUpOtherThread(dec) == HANDOVER_NOT_YET) {
    dec->mcuRow += 1;
    return ROW_DONE;
  }
  return PartialFullSize(dec, rows, __func__);
}
