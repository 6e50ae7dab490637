// YCbCr colour converters (slot 0 of the ColorConverter) of exact-size decodes: every upsampled
// source row goes to the exact-size writer with the scaled width.
//
// Their shrinking paths (the four-point rule of four_point.h into KESPJ_YcbcrWriteOutput, the centre
// rule into KESPJ_FastYcbcrWriteOutput) are in ycbcr_resample.cpp.
#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/os.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/ycbcr_resample.h"
#include "codec/decoder/output/ycbcr_writers.h"

namespace {

// The row a 4:2:0 pair's second row is converted into ahead of its call, `width` pixels: false (the
// rows then go one at a time) when it cannot be had.
bool AheadRowFor(DecoderInfo* dec, int32_t width) {
  Upsampler* up = dec->upsampler;
  const uint64_t need = 4 * static_cast<uint64_t>(width < 0 ? 0 : width) + 64;
  if (up->aheadRow != nullptr && up->aheadBytes >= need) return true;
  if (need > UINT32_MAX) return false;
  if (up->aheadRow != nullptr) KESP_FakeFree(up->aheadRow);
  up->aheadRow = static_cast<uint8_t*>(KESP_FakeMalloc(nullptr, static_cast<uint32_t>(need)));
  up->aheadBytes = up->aheadRow != nullptr ? static_cast<uint32_t>(need) : 0;
  return up->aheadRow != nullptr;
}

// Chroma rows at half width (Upsampler::halfChroma): row i of the group takes chroma row i / vExpand.
// The two rows of a 4:2:0 pair go out in one call when the call asks for both; a call for the first
// row alone converts the second with it, which the next call writes.
void ConvertHalfChroma(DecoderInfo* dec, int32_t rowCount) {
  Upsampler* up = dec->upsampler;
  const int32_t vx = up->vExpand[1] == 2 ? 2 : 1;
  const int32_t width = static_cast<int32_t>(dec->scaledWidth);
  for (int32_t r = 0; r < rowCount;) {
    const int32_t i = up->nextRow + r;
    const uint8_t* y = up->colorRows[0][i];
    const uint8_t* cb = up->colorRows[1][i / vx];
    const uint8_t* cr = up->colorRows[2][i / vx];
    const bool first = vx == 2 && (i & 1) == 0 && i + 1 < dec->maxVSamp && up->rowsToGo - r >= 2;
    int32_t n = 1;
    if (first && r + 1 < rowCount) {
      KESPJ_YcbcrWriteHalfChromaRows(dec, y, up->colorRows[0][i + 1], cb, cr, width);
      n = 2;
    } else if (first && AheadRowFor(dec, width)) {
      const uint8_t* next = up->colorRows[0][i + 1];
      const bool filled = KESPJ_YcbcrWriteHalfChromaRowAhead(dec, y, next, cb, cr, width, up->aheadRow);
      up->aheadLuma = filled ? next : nullptr;
      up->aheadWritten = dec->rowsWritten;
    } else if (up->aheadLuma != nullptr && up->aheadLuma == y && up->aheadWritten == dec->rowsWritten) {
      KESPJ_WriteConvertedRow(dec, up->aheadRow, width);
      up->aheadLuma = nullptr;
    } else {
      KESPJ_YcbcrWriteHalfChromaRows(dec, y, nullptr, cb, cr, width);
    }
    dec->sourceRow += n;
    r += n;
  }
}

void ConvertExact(DecoderInfo* dec, int32_t rowCount) {
  const Upsampler* up = dec->upsampler;
  if (up == nullptr || up->colorRows[0] == nullptr || up->colorRows[1] == nullptr || up->colorRows[2] == nullptr) {
    return;
  }
  if (up->halfChroma != 0) {
    ConvertHalfChroma(dec, rowCount);
    return;
  }
  for (int32_t r = 0; r < rowCount; ++r) {
    const int32_t i = up->nextRow + r;
    KESPJ_YcbcrWriteOutput1to1(dec, up->colorRows[0][i], up->colorRows[1][i], up->colorRows[2][i],
                               dec->scaledWidth);
    dec->sourceRow += 1;
  }
}

// Exact size here; the shrinking paths are in ycbcr_resample.cpp.
void Convert(DecoderInfo* dec, int32_t rowCount, void (*shrink)(DecoderInfo*, int32_t)) {
  if (dec == nullptr) return;
  if (dec->oneToOne != 0) {
    ConvertExact(dec, rowCount);
  } else {
    shrink(dec, rowCount);
  }
  dec->converterBusy = 0;
}

}  // namespace

void KESPJ_DoYcbcrToRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, KESPJ_YcbcrShrinkFourPoint);
}

void KESPJ_DoFastYcbcrToRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, KESPJ_YcbcrShrinkCentre);
}
