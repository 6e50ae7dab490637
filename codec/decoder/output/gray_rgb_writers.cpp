// Exact-size writers and converters of greyscale and RGB frames.
//
// The converters hand every source row to the exact-size writers when the decode is exact size; their
// shrinking and enlarging rules are not written yet, so a decode that is not exact size writes no
// pixels through them.
#include "codec/decoder/output/gray_rgb_writers.h"

#include "codec/decoder/kernels.h"
#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

namespace {

// Leading samples the grey writer skips: the mask is indexed by the DecInfo's sampleSize in a decoder
// built from a region map, by alignIndex in a region decode, and nothing is skipped otherwise.
int32_t GraySkip(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return 0;
  if (dec->regionReadMode != 0) return info->regionX & AlignMask(info->sampleSize);
  if (info->regionMode != 0) return info->regionX & AlignMask(dec->alignIndex);
  return 0;
}

void AdvanceChromaAfterEvenRow(DecoderInfo* dec) {
  if (dec->outputType == LM_COLOR_YUV420) {
    dec->planeU += HalfChromaStride(dec->rowStep);
    dec->planeV += HalfChromaStride(dec->rowStep);
  } else {
    dec->planeU += SemiPlanarChromaStride(dec->rowStep);
  }
}

// Writes the chroma of ceil(width / 2) pairs of an I420, NV21 or NV12 row; chroma(j) gives pair j.
template <typename ChromaOf>
void WritePairs(DecoderInfo* dec, int32_t width, ChromaOf chroma) {
  const int32_t pairs = (width + 1) / 2;
  const bool vFirst = dec->outputType == LM_COLOR_NV21;
  for (int32_t j = 0; j < pairs; ++j) {
    const Ycc c = chroma(j);
    if (dec->outputType == LM_COLOR_YUV420) {
      dec->planeU[j] = c.cb;
      dec->planeV[j] = c.cr;
    } else {
      dec->planeU[2 * j] = vFirst ? c.cr : c.cb;
      dec->planeU[2 * j + 1] = vFirst ? c.cb : c.cr;
    }
  }
}

// YUYV row: per pair Y0, Cb, Y1, Cr with the chroma of the even pixel; an odd last pixel repeats its Y.
template <typename PixelOf>
void WriteYuyv(DecoderInfo* dec, int32_t width, PixelOf pixel) {
  uint8_t* out = dec->rowStart;
  int32_t j = 0;
  for (; 2 * j + 1 < width; ++j) {
    const Ycc a = pixel(2 * j);
    out[4 * j] = a.y;
    out[4 * j + 1] = a.cb;
    out[4 * j + 2] = pixel(2 * j + 1).y;
    out[4 * j + 3] = a.cr;
  }
  if (width & 1) {
    const Ycc a = pixel(width - 1);
    out[4 * j] = a.y;
    out[4 * j + 1] = a.cb;
    out[4 * j + 2] = a.y;
    out[4 * j + 3] = a.cr;
  }
  dec->rowStart += YuyvStride(dec->bufferWidth);
  dec->planeU = dec->rowStart + 1;
  dec->planeV = dec->rowStart + 3;
}

void PlaceRgb(DecoderInfo* dec, int32_t k, uint8_t r, uint8_t g, uint8_t b) {
  if (dec->outputType == LM_COLOR_RGB565 || dec->outputType == LM_COLOR_RGB565_ALT) {
    Store565(PixelAt(dec->rowStart, dec->pixelStep, k, 2), r, g, b);
  } else {
    Store4(PixelAt(dec->rowStart, dec->pixelStep, k, 1), dec->outputType, r, g, b);
  }
}

}  // namespace

void KESPJ_GrayWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, int32_t width) {
  if (width < 0) width = 0;
  const int32_t s = GraySkip(dec);
  const int32_t odd = dec->decInfo != nullptr ? (dec->decInfo->regionX & 1) : 0;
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
      memcpy(dec->rowStart, y + s + odd, n);
      const DecInfo* info = dec->decInfo;
      const int32_t step = (info != nullptr && info->regionWidth > 0) ? info->regionWidth
                                                                      : static_cast<int32_t>(dec->bufferWidth);
      dec->rowStart += step;
      break;
    }
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      memcpy(dec->rowStart, y + s + odd, n);
      if ((dec->rowsWritten & 1) == 0) {
        if (dec->outputType == LM_COLOR_YUV420) {
          memset(dec->planeU, 128, static_cast<size_t>(half));
          memset(dec->planeV, 128, static_cast<size_t>(half));
        } else {
          memset(dec->planeU, 128, 2 * static_cast<size_t>(half));
        }
        AdvanceChromaAfterEvenRow(dec);
      }
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV422:
      memcpy(dec->rowStart, y + s, n);
      memset(dec->planeU, 128, static_cast<size_t>(half));
      memset(dec->planeV, 128, static_cast<size_t>(half));
      dec->rowStart += dec->bufferWidth;
      dec->planeU += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
      dec->planeV += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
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
  const int32_t regionX = RegionX(dec);
  const int32_t s = RegionSkip(dec);
  const int32_t odd = regionX & 1;
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: {
      const int32_t from = s + odd;
      for (int32_t k = 0; k < width; ++k) PlaceRgb(dec, k, r[from + k], g[from + k], b[from + k]);
      dec->rowStart += dec->rowStep;
      break;
    }
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = RgbToYcc(r[s + k], g[s + k], b[s + k]).y;
      if ((dec->rowsWritten & 1) == 0) {
        WritePairs(dec, width, [&](int32_t j) { return RgbToYcc(r[s + 2 * j], g[s + 2 * j], b[s + 2 * j]); });
        AdvanceChromaAfterEvenRow(dec);
      }
      dec->rowStart += dec->rowStep;
      break;
    }
    case LM_COLOR_YUV422: {
      const int32_t half = (width + 1) / 2;
      for (int32_t k = 0; k < width; ++k) dec->rowStart[k] = RgbToYcc(r[k], g[k], b[k]).y;
      for (int32_t j = 0; j < half; ++j) {
        const Ycc c = RgbToYcc(r[2 * j], g[2 * j], b[2 * j]);
        dec->planeU[j] = c.cb;
        dec->planeV[j] = c.cr;
      }
      dec->rowStart += dec->bufferWidth;
      dec->planeU += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
      dec->planeV += HalfChromaStride(static_cast<int32_t>(dec->bufferWidth));
      break;
    }
    case LM_COLOR_YUYV:
      WriteYuyv(dec, width, [&](int32_t k) { return RgbToYcc(r[k], g[k], b[k]); });
      break;
    default:
      break;
  }
  dec->rowsWritten += 1;
}

namespace {

uint8_t* const* ComponentRows(const DecoderInfo* dec, int c) {
  const Upsampler* up = dec->upsampler;
  return up != nullptr ? up->colorRows[c] : nullptr;
}

}  // namespace

void KESPJ_DoGrayConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  if (dec == nullptr) return;
  uint8_t* const* rows = ComponentRows(dec, 0);
  for (int32_t i = 0; i < rowCount; ++i) {
    if (dec->oneToOne != 0 && rows != nullptr) {
      KESPJ_GrayWriteOutput1to1(dec, rows[dec->upsampler->nextRow + i] + dec->cropX, dec->cropSourceWidth);
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}

void KESPJ_DoRgbConvert(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t rowCount) {
  if (dec == nullptr) return;
  uint8_t* const* r = ComponentRows(dec, 0);
  uint8_t* const* g = ComponentRows(dec, 1);
  uint8_t* const* b = ComponentRows(dec, 2);
  for (int32_t i = 0; i < rowCount; ++i) {
    if (dec->oneToOne != 0 && r != nullptr && g != nullptr && b != nullptr) {
      const int32_t row = dec->upsampler->nextRow + i;
      KESPJ_RGBWriteOutput1to1(dec, r[row] + dec->cropX, g[row] + dec->cropX, b[row] + dec->cropX,
                               dec->cropSourceWidth);
    }
    dec->sourceRow += 1;
  }
  dec->converterBusy = 0;
}
