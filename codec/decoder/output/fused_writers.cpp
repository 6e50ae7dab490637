// Fused exact-size writers: one family per chroma sampling (4:2:0, H2V1, H1V2, 4:4:4), each with a
// writer for the YUV outputs (I420, NV21, NV12) and one each for RGB565, RGBA8888 and BGRA8888. They
// read the inverse-DCT output rows directly: one chroma sample serves every pixel of its cell.
//
// Column addressing, with skip the window's leading samples (codec/decoder/window.h): luma pixel x is
// sample skip + x (output column regionX + x); its chroma is sample (skip + x) / 2 of half-width chroma
// rows (4:2:0, H2V1) or skip + x of full-width ones (H1V2, 4:4:4). The YUV writers' chroma cell j takes
// the chroma of its first pixel, 2j.
#include <stdlib.h>
#include <string.h>

#include "codec/decoder/kernel_table.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/output_bounds.h"
#include "codec/decoder/output/ycbcr_rows.h"
#include "codec/decoder/output/ycbcr_writers.h"
#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

enum Family { k420, kH2V1, kH1V2, k444 };
enum RgbKind { k565, kRgba, kBgra };

constexpr bool HalfChroma(Family f) { return f == k420 || f == kH2V1; }
constexpr bool TwoRows(Family f) { return f == k420 || f == kH1V2; }

struct Window {
  int32_t top;     // regionY
  int32_t height;  // regionHeight
};

Window WindowOf(const DecoderInfo* dec) {
  if (dec->decInfo == nullptr) return Window{0, INT32_MAX};
  return Window{dec->decInfo->regionY, dec->decInfo->regionHeight};
}

// True when the call's first row is the window's last row (the window ends on the pair's first row).
bool LastCallOnFirstRow(const DecoderInfo* dec, const Window& w) {
  return static_cast<int64_t>(dec->outputRow) + 1 == static_cast<int64_t>(w.top) + w.height;
}

template <RgbKind kKind>
void StorePixel(uint8_t* rowBase, int32_t pixelStep, int32_t x, const Rgb& p) {
  if (kKind == k565) {
    Store565(PixelAt(rowBase, pixelStep, x, 2), p.r, p.g, p.b);
  } else {
    Store4(PixelAt(rowBase, pixelStep, x, 1), kKind == kRgba ? LM_COLOR_RGBA8888 : LM_COLOR_BGRA8888, p.r, p.g,
           p.b);
  }
}

// The chroma sample of luma sample i.
template <Family kF>
constexpr int32_t ChromaIndex(int32_t i) {
  return HalfChroma(kF) ? i / 2 : i;
}

// Pixels first..first+count-1 of one output row: pixel x from luma sample skip + x and its chroma.
template <Family kF, RgbKind kKind>
void ScalarPixels(uint8_t* rowBase, int32_t pixelStep, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                  int32_t skip, int32_t first, int32_t count) {
  for (int32_t x = first; x < first + count; ++x) {
    const int32_t c = ChromaIndex<kF>(skip + x);
    StorePixel<kKind>(rowBase, pixelStep, x, YccToRgb(luma[skip + x], cb[c], cr[c]));
  }
}

// Where the vector body of a 4-byte row starts after the scalar prologue of a region row: the pixel
// and its chroma sample. The half-width routines pair luma samples 2i and 2i + 1 with chroma sample i:
// their body starts on an even luma sample.
struct BodyStart {
  int32_t pixel;
  int32_t chroma;
};

template <Family kF>
BodyStart StartOfBody(const DecoderInfo* dec, int32_t skip, int32_t width) {
  int32_t n = 0;
  if (skip > 0) {
    n = PrologueLength(dec, skip, width);
    if (HalfChroma(kF) && ((skip + n) & 1) != 0 && n < width) ++n;
  }
  return BodyStart{n, ChromaIndex<kF>(skip + n)};
}

template <Family kF, RgbKind kKind>
void RgbRow(DecoderInfo* dec, uint8_t* rowBase, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
            int32_t width) {
  const int32_t skip = RegionSkip(dec);
  if (kKind == k565 || dec->pixelStep != 4) {
    ScalarPixels<kF, kKind>(rowBase, dec->pixelStep, luma, cb, cr, skip, 0, width);
    return;
  }
  const BodyStart body = StartOfBody<kF>(dec, skip, width);
  ScalarPixels<kF, kKind>(rowBase, 4, luma, cb, cr, skip, 0, body.pixel);
  const int32_t n = body.pixel;
  if (width - n <= 0) return;
  uint8_t* localCells[3];
  uint8_t** cells[3] = {&localCells[0], &localCells[1], &localCells[2]};
  uint8_t*** rows = dec->yccRowCells != nullptr ? dec->yccRowCells : cells;
  rows[0][0] = const_cast<uint8_t*>(luma + skip + n);
  rows[1][0] = const_cast<uint8_t*>(cb + body.chroma);
  rows[2][0] = const_cast<uint8_t*>(cr + body.chroma);
  uint8_t* out = rowBase + 4 * static_cast<ptrdiff_t>(n);
  YccRowFn fn;
  if (HalfChroma(kF)) {
    fn = kKind == kRgba ? dec_kernels().ycbcr_h2v1_to_rgba8888 : dec_kernels().ycbcr_h2v1_to_bgra8888;
  } else {
    fn = kKind == kRgba ? dec_kernels().ycbcr_to_rgba8888 : dec_kernels().ycbcr_to_bgra8888;
  }
  fn(static_cast<uint32_t>(width - n), rows, 0, &out, 1);
}

// Both rows of a 4:2:0 pair into 4-byte pixels: the prologue of each row as RgbRow's, the bodies in one
// call that computes the chroma terms once for both rows.
template <RgbKind kKind>
void RgbRowPair(DecoderInfo* dec, uint8_t* first, uint8_t* second, const uint8_t* y, const uint8_t* yNext,
                const uint8_t* cb, const uint8_t* cr, int32_t width) {
  const int32_t skip = RegionSkip(dec);
  const BodyStart body = StartOfBody<k420>(dec, skip, width);
  ScalarPixels<k420, kKind>(first, 4, y, cb, cr, skip, 0, body.pixel);
  ScalarPixels<k420, kKind>(second, 4, yNext, cb, cr, skip, 0, body.pixel);
  const int32_t n = body.pixel;
  if (width - n <= 0) return;
  const YccRowPairFn fn = kKind == kRgba ? dec_kernels().ycbcr_h2v2_to_rgba8888 : dec_kernels().ycbcr_h2v2_to_bgra8888;
  fn(static_cast<uint32_t>(width - n), y + skip + n, yNext + skip + n, cb + body.chroma, cr + body.chroma,
     first + 4 * static_cast<ptrdiff_t>(n), second + 4 * static_cast<ptrdiff_t>(n));
}

// One output row from `first`, or two when `second` is given (sharing the chroma rows), at the cursor;
// the cursor and the row count advance past them.
template <Family kF, RgbKind kKind>
void WriteRows(DecoderInfo* dec, const uint8_t* first, const uint8_t* second, const uint8_t* cb, const uint8_t* cr,
               int32_t width) {
  const int32_t written = second != nullptr ? 2 : 1;
  if (RowFits(dec, width, written, false)) {
    uint8_t* next = dec->rowStart + dec->rowStep;
    if (second != nullptr && kF == k420 && kKind != k565 && dec->pixelStep == 4) {
      RgbRowPair<kKind>(dec, dec->rowStart, next, first, second, cb, cr, width);
    } else {
      RgbRow<kF, kKind>(dec, dec->rowStart, first, cb, cr, width);
      if (second != nullptr) RgbRow<kF, kKind>(dec, next, second, cb, cr, width);
    }
    dec->rowStart += static_cast<ptrdiff_t>(dec->rowStep) * written;
  }
  dec->rowsWritten += written;
}

// The first row of a 4:2:0 pair at the cursor, the second converted with it into `ahead`.
template <RgbKind kKind>
bool WriteRowAhead(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb, const uint8_t* cr,
                   int32_t width, uint8_t* ahead) {
  if (dec->pixelStep != 4 || RegionSkip(dec) != 0) {
    WriteRows<k420, kKind>(dec, y, nullptr, cb, cr, width);
    return false;
  }
  const bool fits = RowFits(dec, width);
  if (fits) {
    RgbRowPair<kKind>(dec, dec->rowStart, ahead, y, yNext, cb, cr, width);
    dec->rowStart += dec->rowStep;
  }
  dec->rowsWritten += 1;
  return fits;
}

template <Family kF, RgbKind kKind>
void FusedRgb(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb, const uint8_t* cr,
              int32_t width) {
  if (width < 0) width = 0;
  // The rows of this call: the pair's second row alone when the window starts there, its first row
  // alone when the window ends there.
  const uint8_t* first = y;
  const uint8_t* second = nullptr;
  if (TwoRows(kF)) {
    const Window w = WindowOf(dec);
    if (w.top > static_cast<int32_t>(dec->outputRow)) {
      first = yNext;
    } else if (!LastCallOnFirstRow(dec, w)) {
      second = yNext;
    }
  }
  WriteRows<kF, kKind>(dec, first, second, cb, cr, width);
}

bool YuvType(int32_t type) {
  return type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12;
}

// One chroma row of ceil(width / 2) pairs, pair j from sample c0 + j x step, in the type's layout.
void ChromaRow(DecoderInfo* dec, const uint8_t* cb, const uint8_t* cr, int32_t c0, int32_t step, int32_t width) {
  const int32_t pairs = (width + 1) / 2;
  const int32_t type = dec->outputType;
  if (type == LM_COLOR_YUV420) {
    for (int32_t j = 0; j < pairs; ++j) {
      dec->planeU[j] = cb[c0 + step * j];
      dec->planeV[j] = cr[c0 + step * j];
    }
  } else {
    const bool vFirst = type == LM_COLOR_NV21;
    for (int32_t j = 0; j < pairs; ++j) {
      const uint8_t u = cb[c0 + step * j];
      const uint8_t v = cr[c0 + step * j];
      dec->planeU[2 * j] = vFirst ? v : u;
      dec->planeU[2 * j + 1] = vFirst ? u : v;
    }
  }
  AdvanceHalfChroma(dec, dec->rowStep);
}

// The general form handed a type other than I420, NV21 or NV12 (which the set-up does not install it
// for): rather than write nothing, the rows of the call go through the exact-size row writer, which
// writes every type the converter path writes, half-width chroma doubled by replication. The rows
// written follow the window edges of the RGB writers.
template <Family kF>
void FusedThroughRowWriter(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                           const uint8_t* cr, int32_t width) {
  const uint8_t* rows[2] = {y, yNext};
  int32_t first = 0;
  int32_t count = 1;
  if (TwoRows(kF)) {
    const Window w = WindowOf(dec);
    if (w.top > static_cast<int32_t>(dec->outputRow)) {
      first = 1;
    } else if (!LastCallOnFirstRow(dec, w)) {
      count = 2;
    }
  }
  const uint8_t* cbRow = cb;
  const uint8_t* crRow = cr;
  uint8_t* expanded = nullptr;
  if (HalfChroma(kF)) {
    // Full-resolution chroma for every sample index the row writer reads (below skip + width).
    const size_t n = static_cast<size_t>(RegionSkip(dec)) + static_cast<size_t>(width);
    expanded = static_cast<uint8_t*>(malloc(2 * n));
    if (expanded == nullptr) {
      dec->rowsWritten += count;  // no memory: the rows are counted as the driver expects
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      expanded[i] = cb[i / 2];
      expanded[n + i] = cr[i / 2];
    }
    cbRow = expanded;
    crRow = expanded + n;
  }
  for (int32_t r = first; r < first + count; ++r) KESPJ_YcbcrWriteOutput1to1(dec, rows[r], cbRow, crRow, width);
  free(expanded);
}

template <Family kF>
void FusedYuv(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb, const uint8_t* cr,
              int32_t width) {
  if (width < 0) width = 0;
  if (!YuvType(dec->outputType)) {
    FusedThroughRowWriter<kF>(dec, y, yNext, cb, cr, width);
    return;
  }
  const int32_t skip = RegionSkip(dec);
  const int32_t lumaStart = skip;
  const int32_t chroma0 = ChromaIndex<kF>(skip);
  const int32_t chromaStep = HalfChroma(kF) ? 1 : 2;
  const size_t n = static_cast<size_t>(width);

  if (!TwoRows(kF)) {
    if (RowFits(dec, width)) {
      memcpy(dec->rowStart, y + lumaStart, n);
      if ((dec->rowsWritten & 1) == 0) ChromaRow(dec, cb, cr, chroma0, chromaStep, width);
      dec->rowStart += dec->rowStep;
    }
    dec->rowsWritten += 1;
    return;
  }

  const Window w = WindowOf(dec);
  const bool last = LastCallOnFirstRow(dec, w);
  // The window starts on the pair's second row: that row is the first output row, with the chroma. It
  // ends on the pair's first row: that row alone (with the chroma when it is an even row).
  const bool startsOnSecond = (w.top & 1) != 0 && dec->rowsWritten == 0;
  const bool endsOnFirstOfOdd = !startsOnSecond && last && (w.top & 1) != 0;
  const int32_t rows = startsOnSecond || last ? 1 : 2;
  const bool chroma = !endsOnFirstOfOdd;
  if (RowFits(dec, width, rows, chroma)) {
    memcpy(dec->rowStart, (startsOnSecond ? yNext : y) + lumaStart, n);
    if (rows == 2) memcpy(dec->rowStart + dec->rowStep, yNext + lumaStart, n);
    if (chroma) ChromaRow(dec, cb, cr, chroma0, chromaStep, width);
    dec->rowStart += startsOnSecond ? dec->rowStep : 2 * static_cast<ptrdiff_t>(dec->rowStep);
  }
  dec->rowsWritten += 2;
}

}  // namespace

#define ORV_FUSED_FAMILY(name, family)                                                                         \
  void KESPJ_YcbcrWriteOutput1to1_##name(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext,            \
                                         const uint8_t* cb, const uint8_t* cr, int32_t width) {               \
    FusedYuv<family>(dec, y, yNext, cb, cr, width);                                                            \
  }                                                                                                            \
  void KESPJ_YcbcrWriteOutput1to1_##name##_toRGB565(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, \
                                                    const uint8_t* cb, const uint8_t* cr, int32_t width) {    \
    FusedRgb<family, k565>(dec, y, yNext, cb, cr, width);                                                      \
  }                                                                                                            \
  void KESPJ_YcbcrWriteOutput1to1_##name##_toRGBA8888(DecoderInfo* dec, const uint8_t* y,                     \
                                                      const uint8_t* yNext, const uint8_t* cb,                \
                                                      const uint8_t* cr, int32_t width) {                     \
    FusedRgb<family, kRgba>(dec, y, yNext, cb, cr, width);                                                     \
  }                                                                                                            \
  void KESPJ_YcbcrWriteOutput1to1_##name##_toBGRA8888(DecoderInfo* dec, const uint8_t* y,                     \
                                                      const uint8_t* yNext, const uint8_t* cb,                \
                                                      const uint8_t* cr, int32_t width) {                     \
    FusedRgb<family, kBgra>(dec, y, yNext, cb, cr, width);                                                     \
  }

ORV_FUSED_FAMILY(YUV420, k420)
ORV_FUSED_FAMILY(YUV422_H2V1, kH2V1)
ORV_FUSED_FAMILY(YUV422_H1V2, kH1V2)
ORV_FUSED_FAMILY(YUV444, k444)
#undef ORV_FUSED_FAMILY

void KESPJ_YcbcrWriteHalfChromaRows(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                                    const uint8_t* cr, int32_t width) {
  if (width < 0) width = 0;
  if (dec->outputType == LM_COLOR_BGRA8888) {
    WriteRows<k420, kBgra>(dec, y, yNext, cb, cr, width);
  } else {
    WriteRows<k420, kRgba>(dec, y, yNext, cb, cr, width);
  }
}

bool KESPJ_YcbcrWriteHalfChromaRowAhead(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                                        const uint8_t* cr, int32_t width, uint8_t* ahead) {
  if (width < 0) width = 0;
  return dec->outputType == LM_COLOR_BGRA8888 ? WriteRowAhead<kBgra>(dec, y, yNext, cb, cr, width, ahead)
                                              : WriteRowAhead<kRgba>(dec, y, yNext, cb, cr, width, ahead);
}

void KESPJ_WriteConvertedRow(DecoderInfo* dec, const uint8_t* pixels, int32_t width) {
  if (width < 0) width = 0;
  if (RowFits(dec, width)) {
    memcpy(dec->rowStart, pixels, 4 * static_cast<size_t>(width));
    dec->rowStart += dec->rowStep;
  }
  dec->rowsWritten += 1;
}

// The writer of a decode that feeds the crop encoder: the window's blocks go to the encoder, and no
// pixel is written.
void KESPJ_YcbcrWriteOutput1to1_NULL(DecoderInfo*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                     int32_t) {}
