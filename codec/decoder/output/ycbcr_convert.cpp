// YCbCr colour converters (slot 0 of the ColorConverter) of exact-size decodes: every upsampled
// source row goes to the exact-size writer with the scaled width.
//
// Their shrinking paths (the four-point rule of four_point.h into KESPJ_YcbcrWriteOutput, the centre
// rule into KESPJ_FastYcbcrWriteOutput) are in ycbcr_resample.cpp.
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/ycbcr_resample.h"
#include "codec/decoder/output/ycbcr_writers.h"

namespace {

void ConvertExact(DecoderInfo* dec, int32_t rowCount) {
  const Upsampler* up = dec->upsampler;
  if (up == nullptr || up->colorRows[0] == nullptr || up->colorRows[1] == nullptr || up->colorRows[2] == nullptr) {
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
