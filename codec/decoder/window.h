// Where the rows of a window decode start.
//
// A window decode (the DecInfo's regionX, regionY, regionWidth, regionHeight, in output pixels of the
// decode) does not transform the columns left of its window: the sample rows of every component start
// at the window's cut, an MCU boundary at or left of regionX, and the writers skip regionX - cut samples
// of every row (the skip), so that pixel k of a window row is output column regionX + k. The row
// decoders, the upsampler set-up and every writer family take the cut and the skip from here, so they
// always agree.
//
// The cut is a multiple of the alignment unit U: the lowest common multiple of the writers' alignment
// span (McuAlignMask[alignIndex] + 1) and the MCU width at the decode's scale (maxHSamp blocks of the
// scaled block size), so that the cut of every component falls on one of its block edges. Where the
// span is a multiple of the MCU width, as for every sampling whose MCU is a power of two pixels wide
// at the span the set-up chose, the skip is regionX AND McuAlignMask[alignIndex].
//
// Window decodes whose rows are not exact-size block rows (resampled outputs, the DC-only scales) keep
// whole rows: their cut is 0.
#ifndef ORVANE_CODEC_DECODER_WINDOW_H
#define ORVANE_CODEC_DECODER_WINDOW_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

// True when the decode's sample rows start at the window's cut: an exact-size output at a scale that
// keeps block rows (1/1 to 1/8 and 3/8).
inline bool KESPJ_WindowRowsAreCut(const DecoderInfo* dec) {
  return dec->oneToOne != 0 && dec->scaleIndex >= KESPJ_SCALE_FULL && dec->scaleIndex <= KESPJ_SCALE_EIGHTH;
}

// The width of one MCU in samples of the first component at the decode's scale.
inline int64_t KESPJ_ScaledMcuWidth(const DecoderInfo* dec) {
  const int64_t maxH = dec->maxHSamp > 0 ? dec->maxHSamp : 1;
  if (dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS) return 3 * maxH;
  const int index = dec->scaleIndex >= 0 && dec->scaleIndex <= KESPJ_SCALE_EIGHTH ? dec->scaleIndex : 0;
  return (8 >> index) * maxH;
}

// The alignment unit U of the cut (see above).
inline int64_t KESPJ_WindowUnit(const DecoderInfo* dec) {
  const int32_t index = dec->alignIndex;
  const int64_t span = (index >= 0 && index < KESPJ_ALIGN_MASKS ? McuAlignMask[index] : 0) + 1;
  const int64_t mcu = KESPJ_ScaledMcuWidth(dec);
  int64_t a = span, b = mcu;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return span / a * mcu;
}

// Full-size pixels one MCU of the current scan spans across: the frame's MCU width for an interleaved
// scan, one block of its component for a scan of one component (8 pixels of the luma of a 4:2:0 frame
// whose first scan holds the luma alone).
inline int64_t KESPJ_ScanMcuPixelWidth(const DecoderInfo* dec) {
  const ComponentInfo* first = dec->scanComponents[0];
  const int64_t frameWidth = dec->mcuPixelWidth > 0 ? dec->mcuPixelWidth : 8;
  if (first == nullptr || first->hSamp == 0 || first->mcuWidth <= 0 || dec->maxHSamp == 0) return frameWidth;
  return static_cast<int64_t>(first->mcuWidth) * 8 * dec->maxHSamp / first->hSamp;
}

// regionX of the decode (0 outside windows and for negative values).
inline int64_t KESPJ_WindowX(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  return info != nullptr && info->regionX > 0 ? info->regionX : 0;
}

// The first output column of the decode's sample rows (the cut), in samples of the first component.
inline int64_t KESPJ_WindowCut(const DecoderInfo* dec) {
  if (!KESPJ_WindowRowsAreCut(dec)) return 0;
  const int64_t x = KESPJ_WindowX(dec);
  return x - x % KESPJ_WindowUnit(dec);
}

// Samples of every row before the window's first column: regionX - cut.
inline int32_t KESPJ_WindowSkip(const DecoderInfo* dec) {
  return static_cast<int32_t>(KESPJ_WindowX(dec) - KESPJ_WindowCut(dec));
}

#endif
