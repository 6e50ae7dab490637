// Row writers of greyscale and RGB frames: exact size (byte rows) and sums (sampleSum words of the
// four-point converters).
#include "codec/decoder/output/gray_rgb_writers.h"

#include "codec/decoder/kernels.h"
#include "codec/decoder/output/output_bounds.h"
#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

// Writes the chroma of ceil(width / 2) pairs of an I420, NV21 or NV12 row; chroma(j) gives pair j.
template <typename ChromaOf>
void WritePairs(DecoderInfo* dec, int32_t width, ChromaOf chroma) {
  const int32_t pairs = (width + 1) / 2;
  for (int32_t j = 0; j < pairs; ++j) {
    const Ycc c = chroma(j);
    PlaceChroma(dec, j, c.cb, c.cr);
  }
}

// The neutral chroma (128) of a grey row of `half` pairs: on the even rows of I420, NV21 and NV12, with
// the chroma cursor advanced after it.
void NeutralChromaOnEvenRow(DecoderInfo* dec, int32_t half) {
  if ((dec->rowsWritten & 1) != 0) return;
  if (dec->outputType == LM_COLOR_YUV420) {
    memset(dec->planeU, 128, static_cast<size_t>(half));
    memset(dec->planeV, 128, static_cast<size_t>(half));
  } else {
    memset(dec->planeU, 128, 2 * static_cast<size_t>(half));
  }
  AdvanceHalfChroma(dec, dec->rowStep);
}

// The neutral chroma of a grey 4:2:2 row of `half` samples per plane, then the cursor advance.
void NeutralChroma422Row(DecoderInfo* dec, int32_t half) {
  memset(dec->planeU, 128, static_cast<size_t>(half));
  memset(dec->planeV, 128, static_cast<size_t>(half));
  AdvancePlanar422Row(dec);
}

// YUYV row: per pair Y0, Cb, Y1, Cr with the chroma of the even pixel; an odd last pixel repeats its Y.
template <typename PixelOf>
void WriteYuyv(DecoderInfo* dec, int32_t width, PixelOf pixel) {
  WriteYuyvPixels(dec->rowStart, width, pixel);
  dec->rowStart += YuyvStride(dec->bufferWidth);
  dec->planeU = dec->rowStart + 1;
  dec->planeV = dec->rowStart + 3;
}

}  // namespace

void KESPJ_GrayWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  // Sample s + k of a row is pixel k of the output row (window column regionX + k).
  const int32_t s = RegionSkip(dec);
  const size_t n = static_cast<size_t>(width);
  const int32_t half = (width + 1) / 2;
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) PlaceRgb(dec, k, y[s + k], y[s + k], y[s + k]);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_GRAY: {
      memcpy(dec->rowStart, y + s, n);
      const DecInfo* info = dec->decInfo;
      const int32_t step = (info != nullptr && info->regionWidth > 0) ? info->regionWidth
                                                                      : static_cast<int32_t>(dec->bufferWidth);
      dec->rowStart += step;
      break;
    }
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      memcpy(dec->rowStart, y + s, n);
      NeutralChromaOnEvenRow(dec, half);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV422:
      memcpy(dec->rowStart, y + s, n);
      NeutralChroma422Row(dec, half);
      break;
    case LM_COLOR_YUYV:
      WriteYuyv(dec, width, [&](int32_t k) { return Ycc{y[s + k], 128, 128}; });
      break;
    default:
      break;
  }
  dec->rowsWritten += 1;
}

void KESPJ_RGBWriteOutput1to1(DecoderInfo* dec, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                              int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  // Sample s + k of a row is pixel k of the output row (window column regionX + k) for every type.
  const int32_t s = RegionSkip(dec);
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) PlaceRgb(dec, k, r[s + k], g[s + k], b[s + k]);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = RgbToYcc(r[s + k], g[s + k], b[s + k]).y;
      if ((dec->rowsWritten & 1) == 0) {
        WritePairs(dec, width, [&](int32_t j) { return RgbToYcc(r[s + 2 * j], g[s + 2 * j], b[s + 2 * j]); });
        AdvanceHalfChroma(dec, dec->rowStep);
      }
      dec->rowStart += dec->rowStep;
      break;
    }
    case LM_COLOR_YUV422: {
      const int32_t half = (width + 1) / 2;
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = RgbToYcc(r[s + k], g[s + k], b[s + k]).y;
      for (int32_t j = 0; j < half; ++j) {
        const Ycc c = RgbToYcc(r[s + 2 * j], g[s + 2 * j], b[s + 2 * j]);
        dec->planeU[j] = c.cb;
        dec->planeV[j] = c.cr;
      }
      AdvancePlanar422Row(dec);
      break;
    }
    case LM_COLOR_YUYV:
      WriteYuyv(dec, width, [&](int32_t k) { return RgbToYcc(r[s + k], g[s + k], b[s + k]); });
      break;
    default:
      break;
  }
  dec->rowsWritten += 1;
}

void KESPJ_GrayWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  const int32_t half = (width + 1) / 2;
  auto grey = [&](int32_t k) { return static_cast<uint8_t>(sums[k] >> 22); };
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) {
        const uint8_t v = grey(k);
        PlaceRgb(dec, k, v, v, v);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_GRAY:
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = grey(k);
      dec->rowStart += dec->bufferWidth;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = grey(k);
      NeutralChromaOnEvenRow(dec, half);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV422:
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = grey(k);
      NeutralChroma422Row(dec, half);
      break;
    case LM_COLOR_YUYV:
      WriteYuyv(dec, width, [&](int32_t k) { return Ycc{grey(k), 128, 128}; });
      break;
    default:
      break;
  }
  dec->rowsWritten += 1;
}

void KESPJ_RGBWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width) {
  if (width < 0) width = 0;
  if (!RowFits(dec, width)) {
    dec->rowsWritten += 1;
    return;
  }
  auto rgb = [&](int32_t k, uint8_t* r, uint8_t* g, uint8_t* b) {
    const uint32_t w = sums[k];
    *r = static_cast<uint8_t>(w >> 22);
    *g = static_cast<uint8_t>((w >> 12) & 0xFF);
    *b = static_cast<uint8_t>((w >> 2) & 0xFF);
  };
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      for (int32_t k = 0; k < width; ++k) {
        uint8_t r, g, b;
        rgb(k, &r, &g, &b);
        PlaceRgb(dec, k, r, g, b);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      auto ycc = [&](int32_t k) {
        uint8_t r, g, b;
        rgb(k, &r, &g, &b);
        return RgbToYcc(r, g, b);
      };
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = ycc(k).y;
      if ((dec->rowsWritten & 1) == 0) {
        WritePairs(dec, width, [&](int32_t j) { return ycc(2 * j); });
        AdvanceHalfChroma(dec, dec->rowStep);
      }
      dec->rowStart += dec->rowStep;
      break;
    }
    default:
      break;
  }
  dec->rowsWritten += 1;
}
