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

// The region gate of the four-point path: written only from output row regionY on and for at most
// regionHeight rows.
bool RegionRowWanted(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr || dec->cropSourceHeight <= 0) return false;
  const int64_t r = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
  return r >= info->regionY && dec->windowRows < info->regionHeight;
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

// The four-point shrink of a region decode over the scaled rows, advanced by the region column skip.
void RegionShrink(DecoderInfo* dec, const YccRows& rows) {
  const DecInfo* info = dec->decInfo;
  const int32_t lead = info != nullptr ? (info->regionX & McuAlignMask[dec->alignIndex]) : 0;
  const int32_t n = static_cast<int32_t>(dec->outputWidth);
  ShrinkRow(dec, dec->sourceRow, dec->scaledWidth, dec->scaledHeight, n, static_cast<int32_t>(dec->outputHeight),
            UnitOf(rows, lead), [dec, n](const uint32_t* row) {
              if (!RegionRowWanted(dec)) return;
              KESPJ_YcbcrWriteOutput(dec, row, n);
              dec->windowRows += 1;
            });
}

void Partial(DecoderInfo* dec, int32_t rowCount) {
  if (dec == nullptr) return;
  for (int32_t i = 0; i < rowCount; ++i) {
    YccRows rows;
    if (RowsOf(dec, i, &rows) && dec->decInfo != nullptr) {
      if (dec->oneToOne != 0) {
        RegionExact(dec, rows);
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

void KESPJ_DoYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) { Partial(dec, rowCount); }

void KESPJ_DoFastYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  Partial(dec, rowCount);
}
