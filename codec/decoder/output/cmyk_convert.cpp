// Colour converters of CMYK and YCCK frames (slot 0 of the ColorConverter): exact size through the
// four-component writers, shrinking by the four-point rule into RGB sampleSum words for the RGB sum
// writer, and the region forms of both. One source row per call from the row driver; there is no
// enlarging form.
//
// Geometry: the crop window cropSourceWidth x cropSourceHeight, starting cropX columns into each row,
// maps onto cropWidth x cropHeight output pixels.
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/cmyk_writers.h"
#include "codec/decoder/output/four_point.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "lumvo/codec/dec_info.h"

using namespace kespj_output;

namespace {

enum Space { kCmyk, kYcck };

// The four sample rows of the current source row: component c's row at the Upsampler's row index + r.
bool FourRows(const DecoderInfo* dec, int32_t r, const uint8_t* out[4]) {
  const Upsampler* up = dec->upsampler;
  if (up == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    if (up->colorRows[i] == nullptr) return false;
    out[i] = up->colorRows[i][up->nextRow + r];
    if (out[i] == nullptr) return false;
  }
  return true;
}

inline uint32_t RgbWord(Rgb8 p) {
  return (static_cast<uint32_t>(p.r) << 20) | (static_cast<uint32_t>(p.g) << 10) | p.b;
}

bool InRegionRows(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return false;
  const int64_t row = dec->outputRow;
  return row >= info->regionY && row < static_cast<int64_t>(info->regionY) + info->regionHeight;
}

void WriteExact(DecoderInfo* dec, Space space, const uint8_t* const rows[4], int32_t offset, int32_t width) {
  if (space == kCmyk) {
    KESPJ_CMYKWriteOutput1to1(dec, rows[0] + offset, rows[1] + offset, rows[2] + offset, rows[3] + offset, width);
  } else {
    KESPJ_YCCKWriteOutput1to1(dec, rows[0] + offset, rows[1] + offset, rows[2] + offset, rows[3] + offset, width);
  }
}

void Convert(DecoderInfo* dec, int32_t rowCount, Space space, bool region) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    const uint8_t* rows[4];
    if (FourRows(dec, i, rows)) {
      if (dec->oneToOne != 0) {
        if (!region) {
          WriteExact(dec, space, rows, dec->cropX, dec->cropSourceWidth);
        } else if (InRegionRows(dec)) {
          // The region's exact-size rows go without the crop offset: the writer applies its column skip.
          WriteExact(dec, space, rows, 0, dec->decInfo->regionWidth);
        }
      } else {
        const int32_t lead = dec->cropX;
        const uint8_t* a = rows[0] + lead;
        const uint8_t* b = rows[1] + lead;
        const uint8_t* c = rows[2] + lead;
        const uint8_t* k = rows[3] + lead;
        auto unit = [=](int32_t x) {
          return RgbWord(space == kCmyk ? CmykToRgb(a[x], b[x], c[x], k[x]) : YcckToRgb(a[x], b[x], c[x], k[x]));
        };
        const int32_t n = dec->cropWidth;
        if (!region) {
          ShrinkRow(dec, dec->sourceRow, dec->cropSourceWidth, dec->cropSourceHeight, n, dec->cropHeight, unit,
                    [dec, n](const uint32_t* row) { KESPJ_RGBWriteOutput(dec, row, n); });
        } else {
          ShrinkWindowRow(dec, unit, [dec](const uint32_t* row, int32_t width) { KESPJ_RGBWriteOutput(dec, row, width); });
        }
      }
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

}  // namespace

void KESPJ_DoCMYKToRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, kCmyk, false);
}
void KESPJ_DoCMYKToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, kCmyk, true);
}
void KESPJ_DoYCCKToRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, kYcck, false);
}
void KESPJ_DoYCCKToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Convert(dec, rowCount, kYcck, true);
}
