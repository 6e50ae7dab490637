// Exact-size writers of CMYK and YCCK rows.
#include "codec/decoder/output/cmyk_writers.h"

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/output/gray_rgb_writers.h"
#include "codec/decoder/output/output_bounds.h"
#include "codec/decoder/output/ycc_pixel.h"
#include "lumvo/image_util/lm_types.h"

using namespace kespj_output;

namespace {

// Writes one row; pixel(i) converts the four samples at input index i. All four rows of a pixel are
// read at the same index, s + k for pixel k (s the window's leading samples, codec/decoder/window.h).
template <typename PixelOf>
void WriteRow(DecoderInfo* dec, int32_t width, PixelOf pixel) {
  // With a width of 0 the loops below write nothing, since (0 + 1) / 2 is also 0, but the row is
  // still counted.
  if (width < 0) width = 0;
  // A refused row leaves the output pointers in place yet is counted, which keeps the even/odd
  // chroma test below in step with the rows received.
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  // The skip shifts only the sample index; output pixels still start at index 0 of the row.
  const int32_t s = RegionSkip(dec);
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
      for (int32_t i = 0; i < width; ++i) {
        const Rgb8 p = pixel(s + i);
        Store565(PixelAt(dec->rowStart, dec->pixelStep, i, 2), p.r, p.g, p.b);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t i = 0; i < width; ++i) {
        const Rgb8 p = pixel(s + i);
        Store4(PixelAt(dec->rowStart, dec->pixelStep, i, 1), dec->outputType, p.r, p.g, p.b);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      const int32_t from = s;
      for (int32_t i = 0; i < width; ++i) {
        const Rgb8 p = pixel(from + i);
        dec->rowStart[i] = RgbToYcc(p.r, p.g, p.b).y;
      }
      // Chroma is written on even rows only, so one chroma row serves two luma rows and its
      // pointers move once per pair.
      if ((dec->rowsWritten & 1) == 0) {
        // Rounding up gives an odd last column its own chroma: width 5 makes 3 pairs, the last
        // read at from + 4, still inside the row.
        const int32_t pairs = (width + 1) / 2;
        for (int32_t j = 0; j < pairs; ++j) {
          // Chroma comes from the left pixel of each pair, without averaging its neighbours.
          const Rgb8 p = pixel(from + 2 * j);
          const Ycc c = RgbToYcc(p.r, p.g, p.b);
          if (dec->outputType == LM_COLOR_YUV420) {
            dec->planeU[j] = c.cb;
            dec->planeV[j] = c.cr;
          } else if (dec->outputType == LM_COLOR_NV21) {
            // Both interleaved layouts go through planeU alone; planeV is left untouched.
            dec->planeU[2 * j] = c.cr;
            dec->planeU[2 * j + 1] = c.cb;
          } else {
            dec->planeU[2 * j] = c.cb;
            dec->planeU[2 * j + 1] = c.cr;
          }
        }
        if (dec->outputType == LM_COLOR_YUV420) {
          dec->planeU += HalfChromaStride(dec->rowStep);
          dec->planeV += HalfChromaStride(dec->rowStep);
        } else {
          dec->planeU += SemiPlanarChromaStride(dec->rowStep);
        }
      }
      dec->rowStart += dec->rowStep;
      break;
    }
    default:
      break;
  }
  dec->rowsWritten += 1;
}

}  // namespace

void KESPJ_CMYKWriteOutput1to1(DecoderInfo* dec, const uint8_t* c, const uint8_t* m, const uint8_t* y,
                               const uint8_t* k, int32_t width) {
  if (dec == nullptr) return;
  // For example, c = 200 with k = 128 gives R = 25600 / 255 = 100.
  WriteRow(dec, width, [&](int32_t i) { return CmykToRgb(c[i], m[i], y[i], k[i]); });
}

void KESPJ_YCCKWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               const uint8_t* k, int32_t width) {
  if (dec == nullptr) return;
  // With cb = cr = 128 and k = 255, y = 0 gives the near-white 253, 254, 253.
  WriteRow(dec, width, [&](int32_t i) { return YcckToRgb(y[i], cb[i], cr[i], k[i]); });
}
