// Colour converters of greyscale and RGB frames (slot 0 of the ColorConverter): exact size, shrinking
// by the four-point rule, the region forms, and enlarging. One source row per call from the row driver.
//
// Geometry of every form: the crop window cropSourceWidth x cropSourceHeight, starting cropX columns
// into each row, maps onto cropWidth x cropHeight output pixels (without a centre crop these are the
// scaled size, 0 and the output size).
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/four_point.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "lumvo/codec/dec_info.h"

using namespace kespj_output;

namespace {

// The sample rows of the current source row: component c's row at the Upsampler's row index + r.
struct SourceRows {
  const uint8_t* c[3];
};

bool RowsOf(const DecoderInfo* dec, int components, int32_t r, SourceRows* out) {
  const Upsampler* up = dec->upsampler;
  if (up == nullptr) return false;
  for (int i = 0; i < components; ++i) {
    if (up->colorRows[i] == nullptr) return false;
    out->c[i] = up->colorRows[i][up->nextRow + r];
  }
  return true;
}

inline uint32_t GreyUnit(uint8_t y) { return (static_cast<uint32_t>(y) << 20) | (static_cast<uint32_t>(y) << 10) | y; }
inline uint32_t RgbUnit(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(r) << 20) | (static_cast<uint32_t>(g) << 10) | b;
}

enum Form { kWhole, kRegion, kEnlarge };

bool InRegionRows(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return false;
  const int64_t row = dec->outputRow;
  return row >= info->regionY && row < static_cast<int64_t>(info->regionY) + info->regionHeight;
}

template <typename Unit, typename Write>
void Resample(DecoderInfo* dec, Form form, Unit unit, Write write) {
  const int32_t w = dec->cropSourceWidth, h = dec->cropSourceHeight;
  const int32_t n = dec->cropWidth, m = dec->cropHeight;
  const int32_t r = dec->sourceRow;
  if (form == kEnlarge) {
    EnlargeRow(dec, r, w, h, n, m, unit, [&](const uint32_t* row) { write(row, n); });
  } else if (form == kWhole) {
    ShrinkRow(dec, r, w, h, n, m, unit, [&](const uint32_t* row) { write(row, n); });
  } else {
    ShrinkWindowRow(dec, unit, write);
  }
}

void GreyConvert(DecoderInfo* dec, int32_t rowCount, Form form) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    SourceRows rows;
    if (RowsOf(dec, 1, i, &rows)) {
      const uint8_t* y = rows.c[0] + dec->cropX;
      if (dec->oneToOne != 0 && form != kEnlarge) {
        if (form == kWhole) {
          KESPJ_GrayWriteOutput1to1(dec, y, dec->cropSourceWidth);
        } else if (InRegionRows(dec)) {
          KESPJ_GrayWriteOutput1to1(dec, y, dec->decInfo->regionWidth);
        }
      } else {
        Resample(dec, form, [y](int32_t c) { return GreyUnit(y[c]); },
                 [dec](const uint32_t* row, int32_t width) { KESPJ_GrayWriteOutput(dec, row, width); });
      }
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void RgbConvert(DecoderInfo* dec, int32_t rowCount, Form form) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    SourceRows rows;
    if (RowsOf(dec, 3, i, &rows)) {
      if (dec->oneToOne != 0 && form != kEnlarge) {
        if (form == kWhole) {
          KESPJ_RGBWriteOutput1to1(dec, rows.c[0] + dec->cropX, rows.c[1] + dec->cropX, rows.c[2] + dec->cropX,
                                   dec->cropSourceWidth);
        } else if (InRegionRows(dec)) {
          // The region's exact-size rows go without the crop offset: the writer applies its column skip.
          KESPJ_RGBWriteOutput1to1(dec, rows.c[0], rows.c[1], rows.c[2], dec->decInfo->regionWidth);
        }
      } else {
        const int32_t lead = dec->cropX;
        const uint8_t* r = rows.c[0] + lead;
        const uint8_t* g = rows.c[1] + lead;
        const uint8_t* b = rows.c[2] + lead;
        Resample(dec, form, [r, g, b](int32_t c) { return RgbUnit(r[c], g[c], b[c]); },
                 [dec](const uint32_t* row, int32_t width) { KESPJ_RGBWriteOutput(dec, row, width); });
      }
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

}  // namespace

void KESPJ_DoGrayConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) { GreyConvert(dec, rowCount, kWhole); }
void KESPJ_DoGrayConvert_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  GreyConvert(dec, rowCount, kRegion);
}
void KESPJ_DoGrayUpscaleConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  GreyConvert(dec, rowCount, kEnlarge);
}
void KESPJ_DoRgbConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) { RgbConvert(dec, rowCount, kWhole); }
void KESPJ_DoRgbConvert_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  RgbConvert(dec, rowCount, kRegion);
}
void KESPJ_DoRgbUpscaleConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  RgbConvert(dec, rowCount, kEnlarge);
}
