// YCbCr converters of decodes that are not exact size: shrinking by the four-point rule (four_point.h)
// into the sum writer, shrinking and enlarging by the centre rule into the fast writers, enlarging by
// the four-point rule, and the region forms. One source row per call from the row driver.
//
// Geometry: the crop window cropSourceWidth x cropSourceHeight, starting cropX columns into each row,
// maps onto cropWidth x cropHeight output pixels (without a centre crop: the scaled size, 0 and the
// output size). The centre-rule shrink picks from the whole scaled row.
#include "codec/decoder/output/ycbcr_resample.h"

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/four_point.h"
#include "codec/decoder/output/ycbcr_writers.h"
#include "lumvo/codec/dec_info.h"

using namespace kespj_output;

namespace {

struct YccRows {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
};

bool RowsOf(const DecoderInfo* dec, int32_t r, YccRows* out) {
  const Upsampler* up = dec->upsampler;
  if (up == nullptr || up->colorRows[0] == nullptr || up->colorRows[1] == nullptr || up->colorRows[2] == nullptr) {
    return false;
  }
  const int32_t i = up->nextRow + r;
  out->y = up->colorRows[0][i];
  out->cb = up->colorRows[1][i];
  out->cr = up->colorRows[2][i];
  return out->y != nullptr && out->cb != nullptr && out->cr != nullptr;
}

inline uint32_t YccUnit(uint8_t y, uint8_t cb, uint8_t cr) {
  return (static_cast<uint32_t>(y) << 20) | (static_cast<uint32_t>(cb) << 10) | cr;
}

auto UnitOf(const YccRows& rows, int32_t lead) {
  const uint8_t* y = rows.y + lead;
  const uint8_t* cb = rows.cb + lead;
  const uint8_t* cr = rows.cr + lead;
  return [y, cb, cr](int32_t c) { return YccUnit(y[c], cb[c], cr[c]); };
}

// The centre-rule row test: source row r holds the vertical centre of an output row.
bool CentreRowSelected(int64_t r, int64_t h, int64_t m) {
  if (h <= 0 || m <= 0) return false;
  int64_t z = h / 2 - (r * m) % h;
  if (z < 0) z += h;
  return z < m;
}

bool InRegionRows(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return false;
  const int64_t row = dec->outputRow;
  return row >= info->regionY && row < static_cast<int64_t>(info->regionY) + info->regionHeight;
}

// The exact-size rows of a region decode (the writer applies the region column skip).
void RegionExact(DecoderInfo* dec, const YccRows& rows) {
  if (InRegionRows(dec)) KESPJ_YcbcrWriteOutput1to1(dec, rows.y, rows.cb, rows.cr, dec->decInfo->regionWidth);
}

// The four-point shrink of a resampled window: whole rows, the window's pixels of its rows.
void RegionShrink(DecoderInfo* dec, const YccRows& rows) {
  ShrinkWindowRow(dec, UnitOf(rows, dec->cropX),
                  [dec](const uint32_t* words, int32_t width) { KESPJ_YcbcrWriteOutput(dec, words, width); });
}

// The centre-rule shrink of a resampled window: the rows the whole-image fast converter selects, of each
// the window's pixels; windowRows counts them.
void RegionCentre(DecoderInfo* dec, const YccRows& rows) {
  const DecInfo* info = dec->decInfo;
  const int64_t h = dec->scaledHeight, m = dec->outputHeight;
  if (!CentreRowSelected(dec->sourceRow, h, m)) return;
  // The output row whose centre lies in this source row.
  const int64_t y = (static_cast<int64_t>(dec->sourceRow) * m - h / 2 + h - 1) / h;
  if (y < info->regionY || y >= static_cast<int64_t>(info->regionY) + info->regionHeight ||
      dec->windowRows >= info->regionHeight) {
    return;
  }
  KESPJ_FastYcbcrWriteWindow(dec, rows.y, rows.cb, rows.cr, dec->scaledWidth, info->regionX, info->regionWidth);
  dec->windowRows += 1;
}

// The 16.16 nearest sampling of a window (the DecInfo's regionResize): the next window row takes source
// row ((regionY + rowsWritten) x Ry) >> 16, window pixel k output column regionX + k and that column
// source column ((regionX + k) x Rx) >> 16, products in 64 bits.
void RegionNearest(DecoderInfo* dec, const YccRows& rows, bool fast) {
  const DecInfo* info = dec->decInfo;
  if (dec->outputWidth == 0 || dec->outputHeight == 0 || dec->accumRows[0] == nullptr) return;
  const uint64_t ry = (static_cast<uint64_t>(dec->scaledHeight) << 16) / dec->outputHeight;
  const uint64_t rx = (static_cast<uint64_t>(dec->scaledWidth) << 16) / dec->outputWidth;
  const int64_t top = info->regionY, bottom = top + info->regionHeight;
  const int64_t row = top + dec->rowsWritten;
  const int64_t source = static_cast<int64_t>((static_cast<uint64_t>(row) * ry) >> 16);
  if (source != dec->sourceRow || row >= bottom) return;
  const int64_t limit = static_cast<int64_t>((static_cast<uint64_t>(bottom) * ry) >> 16);
  if (info->sampleSize <= 8) {
    if (source < static_cast<int64_t>((static_cast<uint64_t>(top) * ry) >> 16) || source >= limit) return;
  } else if ((fast ? source : static_cast<int64_t>(dec->rowsWritten)) >= limit) {
    return;
  }
  const int64_t x = info->regionX > 0 ? info->regionX : 0;
  int64_t width = info->regionWidth;
  if (x + width > static_cast<int64_t>(dec->outputWidth)) width = static_cast<int64_t>(dec->outputWidth) - x;
  uint32_t* words = dec->accumRows[dec->accumRowIndex];
  for (int64_t k = 0; k < width; ++k) {
    const int64_t c = static_cast<int64_t>((static_cast<uint64_t>(x + k) * rx) >> 16);
    words[k] = (static_cast<uint32_t>(rows.y[c]) << 22) | (static_cast<uint32_t>(rows.cb[c]) << 12) |
               (static_cast<uint32_t>(rows.cr[c]) << 2);
  }
  if (width > 0) KESPJ_YcbcrWriteOutput(dec, words, static_cast<int32_t>(width));
}

void Partial(DecoderInfo* dec, int32_t rowCount, bool fast) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows) && dec->decInfo != nullptr) {
      if (dec->oneToOne != 0) {
        RegionExact(dec, rows);
      } else if (dec->decInfo->regionResize != 0) {
        RegionNearest(dec, rows, fast);
      } else if (fast) {
        RegionCentre(dec, rows);
      } else {
        RegionShrink(dec, rows);
      }
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

}  // namespace

void KESPJ_YcbcrShrinkFourPoint(DecoderInfo* dec, int32_t rowCount) {
  if (dec == nullptr) return;
  const int32_t n = dec->cropWidth;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows)) {
      ShrinkRow(dec, dec->sourceRow, dec->cropSourceWidth, dec->cropSourceHeight, n, dec->cropHeight,
                UnitOf(rows, dec->cropX), [dec, n](const uint32_t* row) { KESPJ_YcbcrWriteOutput(dec, row, n); });
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void KESPJ_YcbcrShrinkCentre(DecoderInfo* dec, int32_t rowCount) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows) && CentreRowSelected(dec->sourceRow, dec->scaledHeight, dec->outputHeight)) {
      KESPJ_FastYcbcrWriteOutput(dec, rows.y, rows.cb, rows.cr, dec->scaledWidth);
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void KESPJ_DoYcbcrToUpscaleRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  if (dec == nullptr) return;
  const int32_t n = dec->cropWidth;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows)) {
      // Every output row whose points fall in this source row is completed in this call.
      EnlargeRow(dec, dec->sourceRow, dec->cropSourceWidth, dec->cropSourceHeight, n, dec->cropHeight,
                 UnitOf(rows, dec->cropX), [dec, n](const uint32_t* row) { KESPJ_YcbcrWriteOutput(dec, row, n); });
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void KESPJ_DoFastYcbcrToUpscaleRgb(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  if (dec == nullptr) return;
  const int64_t h = dec->cropSourceHeight;
  const int64_t m = dec->cropHeight;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows) && h > 0 && m > 0) {
      int64_t z = h / 2 - (static_cast<int64_t>(dec->sourceRow) * m) % h;
      if (z < 0) z += h;
      const int32_t lead = dec->cropX;
      // One write per output row whose centre falls in this source row.
      for (; z < m; z += h) {
        KESPJ_FastYcbcrUpscaleWriteOutput(dec, rows.y + lead, rows.cb + lead, rows.cr + lead, dec->cropSourceWidth);
      }
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void KESPJ_DoYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Partial(dec, rowCount, false);
}

void KESPJ_DoFastYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Partial(dec, rowCount, true);
}
