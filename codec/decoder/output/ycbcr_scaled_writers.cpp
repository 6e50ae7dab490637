// The YCbCr row writers of scaled decodes: the sum writer (one sampleSum word per pixel, four-point
// averages) and the two centre-rule writers (one source column per output column).
#include "codec/decoder/output/ycbcr_writers.h"

#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

struct Ycc3 {
  uint8_t y, cb, cr;
};

// The truncated averages of a sampleSum word: each 10-bit field divided by four.
inline Ycc3 Average(uint32_t word) {
  return Ycc3{static_cast<uint8_t>(word >> 22), static_cast<uint8_t>((word >> 12) & 0xFF),
              static_cast<uint8_t>((word >> 2) & 0xFF)};
}

// Places RGB pixel k of the current row for types 0, 7 and 8 (the caller has checked the type).
inline void PlaceRgb(DecoderInfo* dec, int32_t k, const Ycc3& s) {
  const Rgb p = YccToRgb(s.y, s.cb, s.cr);
  if (dec->outputType == LM_COLOR_RGB565) {
    Store565(PixelAt(dec->rowStart, dec->pixelStep, k, 2), p.r, p.g, p.b);
  } else {
    Store4(PixelAt(dec->rowStart, dec->pixelStep, k, 1), dec->outputType, p.r, p.g, p.b);
  }
}

// Chroma sample j of an I420 / NV21 / NV12 row (U and V rows for type 2, V, U or U, V byte pairs in the
// interleaved row for 18 and 19) and of a 4:2:2 planar row (type 3).
inline void PlaceChroma(DecoderInfo* dec, int32_t j, uint8_t cb, uint8_t cr) {
  const int32_t type = dec->outputType;
  if (type == LM_COLOR_YUV420 || type == LM_COLOR_YUV422) {
    dec->planeU[j] = cb;
    dec->planeV[j] = cr;
  } else if (type == LM_COLOR_NV21) {
    dec->planeU[2 * j] = cr;
    dec->planeU[2 * j + 1] = cb;
  } else {
    dec->planeU[2 * j] = cb;
    dec->planeU[2 * j + 1] = cr;
  }
}

// Cursor advance after a chroma row of types 2, 18 and 19 for a luma stride.
inline void AdvanceHalfChroma(DecoderInfo* dec, int32_t stride) {
  if (dec->outputType == LM_COLOR_YUV420) {
    dec->planeU += HalfChromaStride(stride);
    dec->planeV += HalfChromaStride(stride);
  } else {
    dec->planeU += SemiPlanarChromaStride(stride);
  }
}

// The centre rule: output column k (0 <= k < n) takes the source column c with
// 0 <= floor(w / 2) + k * w - c * n < n. Walks the source columns once, keeping that value; with
// `repeat` every output column whose centre falls in a column is emitted (enlarging), otherwise at most
// one per source column (shrinking). emit(k, c) is called in order of k.
template <typename Emit>
void CentreWalk(int32_t w, int32_t n, bool repeat, Emit emit) {
  if (w <= 0 || n <= 0) return;
  int64_t t = w / 2;
  int32_t k = 0;
  for (int32_t c = 0; c < w && k < n; ++c) {
    while (k < n && t >= 0 && t < n) {
      emit(k, c);
      ++k;
      t += w;
      if (!repeat) break;
    }
    t -= n;
  }
}

void CentreRow(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t w, bool repeat) {
  const int32_t type = dec->outputType;
  const int32_t n = dec->cropWidth;
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      CentreWalk(w, n, repeat, [&](int32_t k, int32_t c) { PlaceRgb(dec, k, Ycc3{y[c], cb[c], cr[c]}); });
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
    case LM_COLOR_YUV422: {
      uint8_t* luma = dec->rowStart;
      CentreWalk(w, n, repeat, [&](int32_t k, int32_t c) { luma[k] = y[c]; });
      const bool planar422 = type == LM_COLOR_YUV422;
      if (planar422 || evenRow) {
        CentreWalk(w, (n + 1) >> 1, repeat, [&](int32_t k, int32_t c) { PlaceChroma(dec, k, cb[c], cr[c]); });
      }
      if (planar422) {
        dec->rowStart += dec->bufferWidth;
        dec->planeU += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
        dec->planeV += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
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
  const int32_t type = dec->outputType;
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  const int32_t pairs = (width + 1) / 2;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) PlaceRgb(dec, k, Average(sums[k]));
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
      dec->rowStart += dec->bufferWidth;
      dec->planeU += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
      dec->planeV += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
      break;
    case LM_COLOR_YUV444:
      for (int32_t k = 0; k < width; ++k) {
        const Ycc3 s = Average(sums[k]);
        dec->rowStart[k] = s.y;
        dec->planeU[k] = s.cb;
        dec->planeV[k] = s.cr;
      }
      dec->rowStart += dec->bufferWidth;
      dec->planeU += dec->bufferWidth;
      dec->planeV += dec->bufferWidth;
      break;
    case LM_COLOR_YUYV: {
      uint8_t* out = dec->rowStart;
      int32_t j = 0;
      for (; 2 * j + 1 < width; ++j) {
        const Ycc3 a = Average(sums[2 * j]);
        out[4 * j] = a.y;
        out[4 * j + 1] = a.cb;
        out[4 * j + 2] = Average(sums[2 * j + 1]).y;
        out[4 * j + 3] = a.cr;
      }
      if (width & 1) {
        const Ycc3 a = Average(sums[width - 1]);
        out[4 * j] = a.y;
        out[4 * j + 1] = a.cb;
        out[4 * j + 2] = a.y;
        out[4 * j + 3] = a.cr;
      }
      dec->rowStart += YuyvStride(dec->bufferWidth);
      break;
    }
    default:
      break;  // not a type of this writer: only the row count advances
  }
  dec->rowsWritten += 1;
}

void KESPJ_FastYcbcrWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t sourceWidth) {
  CentreRow(dec, y, cb, cr, sourceWidth, false);
}

void KESPJ_FastYcbcrUpscaleWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                       int32_t sourceWidth) {
  CentreRow(dec, y, cb, cr, sourceWidth, true);
}
