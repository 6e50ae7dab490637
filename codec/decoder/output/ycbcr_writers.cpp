// The exact-size YCbCr row writer.
#include "codec/decoder/output/ycbcr_writers.h"

#include "codec/decoder/kernel_table.h"
#include "codec/decoder/output/output_bounds.h"
#include "codec/decoder/output/ycbcr_rows.h"
#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

// Converts `count` pixels from sample index `from` to pixels `first`.. of the current row, placed by
// the pixel step.
void ScalarRgb(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t from,
               int32_t first, int32_t count) {
  for (int32_t k = first; k < first + count; ++k) {
    const int32_t i = from + (k - first);
    const Rgb p = YccToRgb(y[i], cb[i], cr[i]);
    PlaceRgb(dec, k, p.r, p.g, p.b);
  }
}

YccRowFn VectorRoutine(int32_t type) {
  if (type == LM_COLOR_ARGB8888) return dec_kernels().ycbcr_to_argb8888;
  if (type == LM_COLOR_BGRA8888) return dec_kernels().ycbcr_to_bgra8888;
  return dec_kernels().ycbcr_to_rgba8888;
}

// Hands `count` contiguous pixels from sample index `from` to the type's vector routine, writing at
// pixel `first` of the current row.
void VectorRgb(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t from,
               int32_t first, int32_t count) {
  if (count <= 0) return;
  uint8_t* localCells[3];
  uint8_t** cells[3] = {&localCells[0], &localCells[1], &localCells[2]};
  uint8_t*** rows = dec->yccRowCells != nullptr ? dec->yccRowCells : cells;
  rows[0][0] = const_cast<uint8_t*>(y + from);
  rows[1][0] = const_cast<uint8_t*>(cb + from);
  rows[2][0] = const_cast<uint8_t*>(cr + from);
  uint8_t* out = dec->rowStart + 4 * static_cast<ptrdiff_t>(first);
  VectorRoutine(dec->outputType)(static_cast<uint32_t>(count), rows, 0, &out, 1);
}

}  // namespace

void KESPJ_YcbcrWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  const int32_t type = dec->outputType;
  // Sample skip + k of every row is pixel k of the output row (window column regionX + k); a chroma
  // cell of the YUV types takes the chroma of its first pixel.
  const int32_t skip = RegionSkip(dec);
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  const int32_t half = (width + 1) / 2;
  const uint8_t* ys = y + skip;
  const uint8_t* cbs = cb + skip;
  const uint8_t* crs = cr + skip;
  const size_t n = static_cast<size_t>(width);

  switch (type) {
    case LM_COLOR_RGB565:
      ScalarRgb(dec, y, cb, cr, skip, 0, width);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      if (dec->pixelStep == 4) {
        int32_t k = 0;
        if (skip > 0) {
          k = PrologueLength(dec, skip, width);
          ScalarRgb(dec, y, cb, cr, skip, 0, k);
        }
        VectorRgb(dec, y, cb, cr, skip + k, k, width - k);
      } else {
        ScalarRgb(dec, y, cb, cr, skip, 0, width);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      memcpy(dec->rowStart, ys, n);
      if (evenRow) {
        for (int32_t j = 0; j < half; ++j) PlaceChroma(dec, j, cbs[2 * j], crs[2 * j]);
        AdvanceHalfChroma(dec, dec->rowStep);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV440:
      memcpy(dec->rowStart, ys, n);
      if (evenRow) {
        memcpy(dec->planeU, cbs, n);
        memcpy(dec->planeV, crs, n);
        dec->planeU += dec->bufferWidth;
        dec->planeV += dec->bufferWidth;
      }
      dec->rowStart += dec->bufferWidth;
      break;
    case LM_COLOR_YUV422:
      memcpy(dec->rowStart, ys, n);
      for (int32_t j = 0; j < half; ++j) PlaceChroma(dec, j, cbs[2 * j], crs[2 * j]);
      AdvancePlanar422Row(dec);
      break;
    case LM_COLOR_YUV444:
      memcpy(dec->rowStart, ys, n);
      memcpy(dec->planeU, cbs, n);
      memcpy(dec->planeV, crs, n);
      AdvancePlanar444Row(dec);
      break;
    case LM_COLOR_YUYV:
      WriteYuyvPixels(dec->rowStart, width, [&](int32_t k) { return Ycc3{ys[k], cbs[k], crs[k]}; });
      dec->rowStart += YuyvStride(dec->bufferWidth);
      break;
    default:
      break;  // not a type of this writer: only the row count advances
  }
  dec->rowsWritten += 1;
}
