// The YCbCr row writers of scaled decodes: the sum writer (one sampleSum word per pixel, four-point
// averages) and the two centre-rule writers (one source column per output column).
#include "codec/decoder/output/ycbcr_writers.h"

#include "codec/decoder/output/output_bounds.h"
#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

// The truncated averages of a sampleSum word: each 10-bit field divided by four.
inline Ycc3 Average(uint32_t word) {
  return Ycc3{static_cast<uint8_t>(word >> 22), static_cast<uint8_t>((word >> 12) & 0xFF),
              static_cast<uint8_t>((word >> 2) & 0xFF)};
}

// Places the RGB conversion of s as pixel k of the current row for types 0, 7 and 8 (the caller has
// checked the type).
inline void PlaceYcc(DecoderInfo* dec, int32_t k, const Ycc3& s) {
  const Rgb p = YccToRgb(s.y, s.cb, s.cr);
  PlaceRgb(dec, k, p.r, p.g, p.b);
}

// The centre rule: output column k of n (0 <= k < n) takes the source column c of w under its centre,
// the one with 0 <= floor(w / 2) + k x w - c x n < n, that is c = (floor(w / 2) + k x w) / n. Shrinking
// gives every source column at most one output column, enlarging repeats columns.
inline int64_t CentreColumn(int64_t k, int64_t w, int64_t n) { return (w / 2 + k * w) / n; }

// One row of output columns first .. first + count - 1 of a centre-rule row of cropWidth pixels from
// source rows of w samples; the YUV types take chroma cell j of the row from the centre rule over the
// half-width row (cell (first + 2j) / 2 of it).
void CentreRow(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t w, int32_t first,
               int32_t count) {
  const int32_t type = dec->outputType;
  const int64_t n = dec->cropWidth;
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  if (w <= 0 || n <= 0 || first < 0 || count < 0) count = 0;
  if (!RowFits(dec, count)) {
    dec->rowsWritten += 1;
    return;
  }
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < count; ++k) {
        const int64_t c = CentreColumn(first + k, w, n);
        PlaceYcc(dec, k, Ycc3{y[c], cb[c], cr[c]});
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
    case LM_COLOR_YUV422: {
      uint8_t* luma = dec->rowStart;
      for (int32_t k = 0; k < count; ++k) luma[k] = y[CentreColumn(first + k, w, n)];
      const bool planar422 = type == LM_COLOR_YUV422;
      if (planar422 || evenRow) {
        const int64_t cells = (n + 1) >> 1;
        for (int32_t j = 0; j < (count + 1) / 2; ++j) {
          const int64_t c = CentreColumn((first + 2 * j) >> 1, w, cells);
          PlaceChroma(dec, j, cb[c], cr[c]);
        }
      }
      if (planar422) {
        AdvancePlanar422Row(dec);
      } else {
        // NV21 moves by rowStep like NV12 and I420: the set-up sets rowStep to 0 for the rows above a
        // centre-crop window, and a cursor moving by the buffer width there would leave the buffer.
        if (evenRow) AdvanceHalfChroma(dec, dec->rowStep);
        dec->rowStart += dec->rowStep;
      }
      break;
    }
    default:
      break;  // not a type of these writers: only the row count advances
  }
  dec->rowsWritten += 1;
}

}  // namespace

void KESPJ_YcbcrWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  const int32_t type = dec->outputType;
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  const int32_t pairs = (width + 1) / 2;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) PlaceYcc(dec, k, Average(sums[k]));
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = Average(sums[k]).y;
      if (evenRow) {
        for (int32_t j = 0; j < pairs; ++j) {
          const Ycc3 s = Average(sums[2 * j]);
          PlaceChroma(dec, j, s.cb, s.cr);
        }
        AdvanceHalfChroma(dec, dec->rowStep);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV422:
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = Average(sums[k]).y;
      for (int32_t j = 0; j < pairs; ++j) {
        const Ycc3 s = Average(sums[2 * j]);
        PlaceChroma(dec, j, s.cb, s.cr);
      }
      AdvancePlanar422Row(dec);
      break;
    case LM_COLOR_YUV444:
      for (int32_t k = 0; k < width; ++k) {
        const Ycc3 s = Average(sums[k]);
        dec->rowStart[k] = s.y;
        dec->planeU[k] = s.cb;
        dec->planeV[k] = s.cr;
      }
      AdvancePlanar444Row(dec);
      break;
    case LM_COLOR_YUYV:
      WriteYuyvPixels(dec->rowStart, width, [&](int32_t k) { return Average(sums[k]); });
      dec->rowStart += YuyvStride(dec->bufferWidth);
      break;
    default:
      break;  // not a type of this writer: only the row count advances
  }
  dec->rowsWritten += 1;
}

void KESPJ_FastYcbcrWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t sourceWidth) {
  CentreRow(dec, y, cb, cr, sourceWidth, 0, dec->cropWidth);
}

void KESPJ_FastYcbcrUpscaleWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                       int32_t sourceWidth) {
  CentreRow(dec, y, cb, cr, sourceWidth, 0, dec->cropWidth);
}

void KESPJ_FastYcbcrWriteWindow(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t sourceWidth, int32_t first, int32_t width) {
  if (static_cast<int64_t>(first) + width > dec->cropWidth) width = dec->cropWidth - first;
  CentreRow(dec, y, cb, cr, sourceWidth, first, width);
}
