// Fetchers of the planar, semi-planar and packed YUV inputs: copy (and de-interleave) one iMCU row of
// samples, extending each row to the padded width and the last image row downwards.
#include <cstring>

#include "codec/encoder/enc_fetch.h"

namespace {

void PadRow(uint8_t* row, int from, int to) {
  // The fill value is row[from - 1], so a row without samples is left untouched instead of reading
  // the byte before it.
  if (from <= 0 || from >= to) return;
  std::memset(row + from, row[from - 1], static_cast<size_t>(to - from));
}

// Repeats the last image row of a component down to its iMCU row height.
void PadDown(const EncComponentInfo* c, uint8_t** rows) {
  // Copies the padded width, so the rows must already be extended to the right when this runs.
  const size_t bytes = static_cast<size_t>(c->paddedWidth);
  // Each row copies the one above it, which needs lastIMcuRowSamples to be at least 1. With 5 real
  // rows of 8, rows 5, 6 and 7 all become row 4.
  for (int r = c->lastIMcuRowSamples; r < c->iMcuRowSamples; ++r) std::memcpy(rows[r], rows[r - 1], bytes);
}

// Reads lastIMcuRowSamples rows and leaves *plane at the row after them, so the next call carries
// on with the next iMCU row.
void CopyPlane(const EncComponentInfo* c, uint8_t** rows, uint8_t** plane, int32_t stride) {
  const uint8_t* p = *plane;
  for (int r = 0; r < c->lastIMcuRowSamples; ++r) {
    std::memcpy(rows[r], p, static_cast<size_t>(c->downsampledWidth));
    PadRow(rows[r], c->downsampledWidth, c->paddedWidth);
    p += stride;
  }
  *plane = const_cast<uint8_t*>(p);
  PadDown(c, rows);
}

// Splits interleaved chroma: Cb at u[2k], Cr at v[2k].
void SplitChroma(JEInfo* info) {
  const EncComponentInfo* cb = &info->componentInfo[1];
  const EncComponentInfo* cr = &info->componentInfo[2];
  uint8_t** cbRows = info->sampleBuffer->sampleRows[1];
  uint8_t** crRows = info->sampleBuffer->sampleRows[2];
  const uint8_t* u = info->planeU;
  const uint8_t* v = info->planeV;
  // The Cb width and row count drive both components, so Cr must have the same dimensions.
  const int n = cb->downsampledWidth;
  for (int r = 0; r < cb->lastIMcuRowSamples; ++r) {
    for (int k = 0; k < n; ++k) {
      cbRows[r][k] = u[2 * k];
      crRows[r][k] = v[2 * k];
    }
    PadRow(cbRows[r], n, cb->paddedWidth);
    PadRow(crRows[r], cr->downsampledWidth, cr->paddedWidth);
    u += info->strideU;
    // Both pointers walk the same interleaved rows, so v moves by strideU as well; strideV is not
    // read here.
    v += info->strideU;
  }
  info->planeU = const_cast<uint8_t*>(u);
  info->planeV = const_cast<uint8_t*>(v);
  PadDown(cb, cbRows);
  PadDown(cr, crRows);
}

}  // namespace

int __vek_jpeg_enc_get_raw_data(JEInfo* info) {
  // Holds the addresses of the plane pointers, so that CopyPlane advances them inside info itself.
  uint8_t** planes[3] = {&info->planeY, &info->planeU, &info->planeV};
  const int32_t strides[3] = {info->strideY, info->strideU, info->strideV};
  // A one-component image copies luma alone, and the bound of 3 keeps the index inside the two
  // local arrays.
  for (int c = 0; c < info->numComponents && c < 3; ++c)
    CopyPlane(&info->componentInfo[c], info->sampleBuffer->sampleRows[c], planes[c], strides[c]);
  return 1;
}

int __vek_jpeg_enc_get_raw_yuv420_nv21_data(JEInfo* info) {
  CopyPlane(&info->componentInfo[0], info->sampleBuffer->sampleRows[0], &info->planeY, info->strideY);
  // The chroma order lies in the plane pointers, not in this code: with Cr first in memory planeU
  // is planeV + 1, with Cb first planeV is planeU + 1.
  SplitChroma(info);
  return 1;
}

int __vek_jpeg_enc_get_raw_yuv420_nv12_data(JEInfo* info) {
  CopyPlane(&info->componentInfo[0], info->sampleBuffer->sampleRows[0], &info->planeY, info->strideY);
  SplitChroma(info);
  return 1;
}

// Stores a chroma row for every luma row, so the chroma components need as many rows as luma
// (4:2:2). Rows are taken as contiguous, without a stride.
int __vek_jpeg_enc_get_raw_yuyv_data(JEInfo* info) {
  const EncComponentInfo* y = &info->componentInfo[0];
  const EncComponentInfo* cb = &info->componentInfo[1];
  const EncComponentInfo* cr = &info->componentInfo[2];
  uint8_t** yRows = info->sampleBuffer->sampleRows[0];
  uint8_t** cbRows = info->sampleBuffer->sampleRows[1];
  uint8_t** crRows = info->sampleBuffer->sampleRows[2];
  const int w = info->width;
  const int pairs = (w + 1) / 2;  // an odd last pixel is read from its own pair
  // Width rounded up to even, two bytes per pixel: w = 5 gives 3 pairs and 12 bytes, the same as w
  // = 6. The luma row must therefore have room for 2 * pairs samples, one more than an odd width.
  const size_t rowBytes = 2 * static_cast<size_t>((w + 1) & ~1);
  const uint8_t* src = info->planeY;
  for (int r = 0; r < y->lastIMcuRowSamples; ++r) {
    const uint8_t* s = src;
    for (int k = 0; k < pairs; ++k, s += 4) {
      yRows[r][2 * k] = s[0];
      yRows[r][2 * k + 1] = s[2];
      cbRows[r][k] = s[1];
      crRows[r][k] = s[3];
    }
    // Beyond the last pair: its Y1 for luma, its chroma for Cb and Cr.
    const uint8_t lastY1 = yRows[r][2 * pairs - 1];
    if (2 * pairs < y->paddedWidth) std::memset(yRows[r] + 2 * pairs, lastY1, y->paddedWidth - 2 * pairs);
    PadRow(cbRows[r], pairs, cb->paddedWidth);
    PadRow(crRows[r], pairs, cr->paddedWidth);
    src += rowBytes;
  }
  // Keeps the three pointers at Y0, U and V of the next unread row; the loop above reads through
  // planeY.
  info->planeY = const_cast<uint8_t*>(src);
  info->planeU = info->planeY + 1;
  info->planeV = info->planeY + 3;
  PadDown(y, yRows);
  PadDown(cb, cbRows);
  PadDown(cr, crRows);
  return 1;
}

namespace {

// Packed Y0 U Y1 V rows of 2 x width bytes, read continuously: luma of every row, chroma of every row
// (4:2:2) or of the upper row of each pair (4:2:0).
int FetchPacked422(JEInfo* info, bool everyRow) {
  const int w = info->width;
  if (w < 2 || info->numComponents < 3) return 1;
  const EncComponentInfo* yc = &info->componentInfo[0];
  uint8_t** yRows = info->sampleBuffer->sampleRows[0];
  uint8_t** cbRows = info->sampleBuffer->sampleRows[1];
  uint8_t** crRows = info->sampleBuffer->sampleRows[2];
  const int pairs = w / 2;
  const uint8_t* src = info->pixels;
  for (int r = 0; r < yc->lastIMcuRowSamples; ++r) {
    // For 4:2:0, rows 0 and 2 fill chroma rows 0 and 1, while the U and V bytes of rows 1 and 3
    // are skipped.
    const bool chroma = everyRow || (r % 2 == 0);
    const int cr = everyRow ? r : r / 2;
    for (int k = 0; k < pairs; ++k, src += 4) {
      yRows[r][2 * k] = src[0];
      yRows[r][2 * k + 1] = src[2];
      if (chroma) {
        cbRows[cr][k] = src[1];
        crRows[cr][k] = src[3];
      }
    }
    // Steps over the pixel an odd width leaves after its last pair: w = 5 reads 8 bytes and skips
    // 2, which makes the 10 bytes of a row.
    src += 2 * (w - 2 * pairs);
  }
  info->pixels = const_cast<uint8_t*>(src);
  return 1;
}

}  // namespace

int __vek_jpeg_enc_get_raw_duskmoth422_data(JEInfo* info) { return FetchPacked422(info, false); }

int __vek_jpeg_enc_get_raw_duskmoth422_data_for_yuv422(JEInfo* info) { return FetchPacked422(info, true); }

// Each entry packs three 10-bit sums, Y from bit 20, U from bit 10 and V from bit 0. The shifts
// drop two more bits, a truncating division by 4: sums 400, 200 and 100 come out as 100, 50 and
// 25. The pointers in out are advanced, so a following call appends.
void __vek_jpeg_enc_write_yuv_to_yuv420(const uint32_t* sums, int32_t count, uint8_t** out, int32_t parity) {
  if (sums == nullptr || out == nullptr || count < 1) return;
  auto y = [](uint32_t s) { return static_cast<uint8_t>(s >> 22); };
  auto u = [](uint32_t s) { return static_cast<uint8_t>(s >> 12); };
  auto v = [](uint32_t s) { return static_cast<uint8_t>(s >> 2); };
  // Odd rows add luma alone, since the even row of the pair supplies the chroma.
  if (parity & 1) {
    for (int32_t i = 0; i < count; ++i) *out[0]++ = y(sums[i]);
    return;
  }
  int32_t i = 0;
  for (; i + 1 < count; i += 2) {
    *out[0]++ = y(sums[i]);
    *out[1]++ = u(sums[i]);
    *out[2]++ = v(sums[i]);
    *out[0]++ = y(sums[i + 1]);
  }
  // An unpaired last entry still gets its own chroma: count = 5 writes 5 Y, 3 U and 3 V.
  if (i < count) {
    *out[0]++ = y(sums[i]);
    *out[1]++ = u(sums[i]);
    *out[2]++ = v(sums[i]);
  }
}
