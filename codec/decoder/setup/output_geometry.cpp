// Output geometry and scale choice of one decode.
#include "codec/decoder/setup/output_geometry.h"

#include <string.h>

#include <algorithm>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/setup/second_decoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// x + 0.5 truncated, in double precision.
uint32_t RoundHalf(double x) { return static_cast<uint32_t>(x + 0.5); }

uint32_t ClampToInt32(uint64_t v) { return v > INT32_MAX ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(v); }

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

int64_t Half(int64_t v) { return (v + 1) >> 1; }

bool Progressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

// The scale index for an output of `target` samples along a side of `size` samples.
int ScaleFor(uint32_t size, uint32_t target, bool tryDcScales) {
  if (tryDcScales) {
    for (int k = KESPJ_SCALE_MAX; k >= KESPJ_SCALE_DC_FIRST; --k) {
      if (RoundHalf(static_cast<double>(size) / (1 << k)) >= target) return k;
    }
  }
  for (int k = KESPJ_SCALE_EIGHTH; k >= 1; --k) {
    if (RoundHalf(static_cast<double>(size) / (1 << k)) >= target) return k;
  }
  return KESPJ_SCALE_FULL;
}

// The caller's buffer, of the output type: as large as the request, or for a window decode as large as
// the window. The parts of a whole-image decode (strips, pool jobs) write through an
// output pointer into the caller's whole buffer, which their DecInfo names in parallelOutput.
void SetOutputBounds(const DecInfo* info, const DecodeRequest* req, DecoderInfo* dec) {
  uint8_t* base = static_cast<uint8_t*>(info->parallelOutput != nullptr ? info->parallelOutput : req->outputBuffer);
  uint64_t width = dec->bufferWidth;
  uint64_t height = dec->bufferHeight;
  if (info->regionMode != 0 && info->subDecoder == 0 && info->regionWidth > 0 && info->regionHeight > 0) {
    // The window is in output pixels of the decode at its sample size.
    width = static_cast<uint64_t>(info->regionWidth);
    height = static_cast<uint64_t>(info->regionHeight);
  }
  const uint64_t bytes = KESPJ_OutputBufferBytes(dec->outputType, width, height);
  dec->outputBegin = base;
  dec->outputEnd = base != nullptr ? base + bytes : nullptr;
  dec->outputOverrun = 0;
}

}  // namespace

uint64_t KESPJ_OutputBufferBytes(int type, uint64_t width, uint64_t height) {
  const uint64_t pixels = width * height;
  const uint64_t halfW = (width + 1) / 2;
  const uint64_t halfH = (height + 1) / 2;
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
      return 2 * pixels;
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      return 4 * pixels;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      return pixels + 2 * halfW * halfH;
    case LM_COLOR_YUV422:
      return pixels + 2 * halfW * height;
    case LM_COLOR_YUV440:
      return pixels + 2 * width * halfH;
    case LM_COLOR_YUV444:
      return 3 * pixels;
    case LM_COLOR_YUYV:
      return 4 * halfW * height;
    case LM_COLOR_GRAY:
      return pixels;
    default:
      return 0;
  }
}

int KESPJ_ChooseOutputGeometry(DecInfo* info, DecodeRequest* req, DecoderInfo* dec, int regionForm) {
  const uint32_t w = dec->imageWidth;
  const uint32_t h = dec->imageHeight;
  if (w == 0 || h == 0) {  // every rule below divides by the frame size
    LJPEG_LOG_FAIL();
    return 0;
  }
  const int fit = info->decOptions & DEC_OPT_FIT_MASK;
  dec->rotation = info->decOptions & DEC_OPT_ROTATE_MASK;
  const bool quarterTurn = (dec->rotation & DEC_OPT_ROTATE_90) != 0;
  const bool progressive = Progressive(dec);
  const int sample = info->sampleSize;
  const uint32_t callerW = req->requestWidth;
  const uint32_t callerH = req->requestHeight;

  // Output size from the request.
  uint32_t rw = callerW;
  uint32_t rh = callerH;
  uint32_t ow = 0;
  uint32_t oh = 0;
  bool atSampleSize = false;
  if (sample > 0) {
    if (dec->decMode == DEC_MODE_THUMBNAIL && info->imageWidth <= callerW && info->imageHeight <= callerH) {
      rw = info->imageWidth;
      rh = info->imageHeight;
    }
    ow = rw != 0 ? rw : RoundHalf(static_cast<double>(w) / sample);
    oh = rh != 0 ? rh : RoundHalf(static_cast<double>(h) / sample);
    // A side left to the sample size is requested (and buffered) at its derived size.
    rw = ow;
    rh = oh;
    dec->bufferWidth = rw;
    dec->bufferHeight = rh;
    // A request of the image's own size at the sample size is that size: it keeps the image's aspect
    // ratio by construction, and the fit below would only round a side away from the scaled image.
    atSampleSize = ow == RoundHalf(static_cast<double>(w) / sample) && oh == RoundHalf(static_cast<double>(h) / sample);
    if (quarterTurn && (regionForm != 0 || oh >= rw || ow >= rh)) std::swap(rw, rh);
    if (quarterTurn && !atSampleSize) {
      atSampleSize = ow == RoundHalf(static_cast<double>(h) / sample) && oh == RoundHalf(static_cast<double>(w) / sample);
    }
  } else {
    // A zero request means the image (and a buffer of its size); a larger one keeps its buffer, in
    // which the image is placed. A quarter turn's request is the rotated buffer: it is compared with
    // the image after the exchange, so that the output never exceeds the buffer it is turned into.
    if (quarterTurn) std::swap(rw, rh);
    if (rw == 0) rw = w;
    if (rh == 0) rh = h;
    dec->bufferWidth = quarterTurn ? rh : rw;
    dec->bufferHeight = quarterTurn ? rw : rh;
    ow = std::min(rw, w);
    oh = std::min(rh, h);
  }
  SetOutputBounds(info, req, dec);

  // Fit.
  dec->scaleFactor = KESPJ_SCALE_FACTOR_ONE;
  dec->oneToOne = 0;
  bool wholeImage = false;  // the request covers the image: no reduction
  if (rw >= w && rh >= h) {
    if (fit == DEC_OPT_FIT_EXACT) {
      ow = rw;
      oh = rh;
      dec->oneToOne = (rw == w && rh == h) ? 1 : 0;
    } else {
      dec->oneToOne = 1;
    }
    wholeImage = true;
  } else {
    const uint64_t w64 = w, h64 = h, rw64 = rw, rh64 = rh;
    const bool otherAspect = rh64 != rw64 * h64 / w64 || rw64 != w64 * rh64 / h64;
    if (fit != DEC_OPT_FIT_EXACT && !atSampleSize && (otherAspect || rw > w || rh > h)) {
      const uint32_t wfit = ClampToInt32(CeilDiv(w64 * rh64, h64));
      const uint32_t hfit = ClampToInt32(CeilDiv(h64 * rw64, w64));
      if (fit == DEC_OPT_FIT_COVER) {
        if (rw < w) {
          ow = rw;
          oh = hfit;
          if (hfit < rh) {
            ow = wfit;
            oh = rh;
          }
        } else if (oh < rh) {
          ow = wfit;
          oh = rh;
        }
        if (ow > w || oh > h) {
          ow = w;
          oh = h;
        }
      } else {
        if (rw < w) {
          ow = rw;
          oh = hfit;
        }
        if (rh < oh) {
          ow = wfit;
          oh = rh;
        }
      }
    } else {
      ow = rw;
      oh = rh;
    }
  }
  if (oh == 0) oh = 1;
  if (ow == 0) ow = 1;

  // Scale index.
  int index = KESPJ_SCALE_FULL;
  if (!wholeImage) {
    const bool widthLimited = static_cast<uint64_t>(oh) * w <= static_cast<uint64_t>(ow) * h;
    index = widthLimited ? ScaleFor(w, ow, ow > 64) : ScaleFor(h, oh, h > 64);
  }
  switch (dec->decMode) {
    case 4:
      index = KESPJ_SCALE_EIGHTH;
      dec->oneToOne = 0;
      break;
    case 2:
    case 3:
      if (index == (dec->decMode == 2 ? 1 : 0)) {
        if (!progressive) {
          index = KESPJ_SCALE_EIGHTH;  // 3/8
          dec->scaleFactor = KESPJ_SCALE_FACTOR_THREE_EIGHTHS;
        } else {
          index = KESPJ_SCALE_HALF;
          dec->oneToOne = 0;
        }
      } else {
        index += 1;
      }
      break;
    default:
      break;
  }
  if (sample > 0 && quarterTurn && oh < callerW && ow < callerH) {
    std::swap(req->requestWidth, req->requestHeight);
  }
  if (index > KESPJ_SCALE_MAX) index = KESPJ_SCALE_MAX;
  if (index >= KESPJ_SCALE_DC_FIRST && (progressive || dec->componentCount > 3)) index = KESPJ_SCALE_EIGHTH;
  if (progressive) info->midPointMode = 0;
  dec->scaleIndex = index;

  // Scaled source size.
  const int f = dec->scaleFactor;
  uint32_t sw = w * f;
  uint32_t sh = h * f;
  if (index != 0) {
    sw = RoundHalf(static_cast<double>(w) * f / (1 << index));
    sh = RoundHalf(static_cast<double>(h) * f / (1 << index));
  }
  if (sw == ow + 1) sw = ow;
  if (sh == oh + 1) sh = oh;
  dec->scaledWidth = static_cast<uint16_t>(sw);
  dec->scaledHeight = static_cast<uint16_t>(sh);
  dec->outputWidth = ow;
  dec->outputHeight = oh;

  dec->partialMode = 0;
  if (info->nonInterleaved == NON_INTERLEAVED_NONE && !progressive && dec->firstScanComponents >= 0 &&
      dec->firstScanComponents < dec->componentCount) {
    info->nonInterleaved = NON_INTERLEAVED_FRAME;
  }

  dec->blockScaledSize[0] = 8;
  dec->blockScaledSize[1] = 8;
  if (ow == sw && oh == sh) {
    dec->oneToOne = 1;
    if (ow > 7) {
      const uint32_t d = index <= KESPJ_SCALE_EIGHTH ? (1u << index) : std::max(1u, w / ow);
      int32_t v = d > 8 ? 1 : static_cast<int32_t>(8 / d);
      if (f == 3) v = 3;  // the 3/8 kernel writes 3x3 samples per block
      for (int i = 0; i < 4; ++i) dec->blockScaledSize[i] = v;
    }
  }

  // Centre-crop window.
  dec->cropSourceWidth = static_cast<int32_t>(sw);
  dec->cropSourceHeight = static_cast<int32_t>(sh);
  dec->cropWidth = static_cast<int32_t>(ow);
  dec->cropHeight = static_cast<int32_t>(oh);
  dec->cropX = 0;
  dec->cropY = 0;
  dec->scaleStep = f == 3 ? 3 : (1 << index);
  if (fit == DEC_OPT_FIT_COVER) {
    if (rw < ow) {
      dec->cropWidth = static_cast<int32_t>(rw);
      dec->cropSourceWidth = static_cast<int32_t>(CeilDiv(static_cast<uint64_t>(sw) * rw, ow));
      dec->cropX = (static_cast<int32_t>(sw) - dec->cropSourceWidth) >> 1;
    }
    if (rh < oh) {
      dec->cropHeight = static_cast<int32_t>(rh);
      dec->cropSourceHeight = static_cast<int32_t>(CeilDiv(static_cast<uint64_t>(sh) * rh, oh));
      dec->cropY = (static_cast<int32_t>(sh) - dec->cropSourceHeight) >> 1;
    }
    // The exact-size writers write whole scaled rows, which a crop window narrower or lower than the
    // output would carry past the buffer: a cropped decode takes the resampling converters, which read
    // the window.
    if (dec->cropWidth < static_cast<int32_t>(ow) || dec->cropHeight < static_cast<int32_t>(oh)) dec->oneToOne = 0;
  }
  return 1;
}

int KESPJ_PlaceOutput(DecInfo* info, DecodeRequest* req, DecoderInfo* dec) {
  const uint32_t w = dec->imageWidth;
  const uint32_t h = dec->imageHeight;
  const int64_t ow = dec->outputWidth;
  const int64_t oh = dec->outputHeight;
  req->imageWidth = w;
  req->imageHeight = h;
  info->decodeWidth = static_cast<uint32_t>(ow);
  info->decodeHeight = static_cast<uint32_t>(oh);

  const int fit = info->decOptions & DEC_OPT_FIT_MASK;
  const bool quarterTurn = (dec->rotation & DEC_OPT_ROTATE_90) != 0;
  // Only the 2- and 4-byte writers turn the image; the planar, packed-YUV and grey writers write it
  // as decoded, so for them a quarter-turned buffer is the same number of pixels in the image's
  // orientation (the window the set-up derived from it is taken that way too).
  const int t = dec->outputType;
  const bool writersTurn = t == LM_COLOR_RGB565 || t == LM_COLOR_RGB565_ALT || t == LM_COLOR_ARGB8888 ||
                           t == LM_COLOR_RGBA8888 || t == LM_COLOR_BGRA8888;
  const bool turned = quarterTurn && writersTurn;
  // A window decode that is not a strip of a whole-image decode writes into a buffer of the window's
  // size (turned with the output): every plane and row of it is placed there, nothing is centred.
  const bool windowBuffer = info->regionMode != 0 && info->subDecoder == 0 && info->regionWidth > 0 &&
                            info->regionHeight > 0;
  uint32_t extentX = static_cast<uint32_t>(windowBuffer ? info->regionWidth : dec->cropWidth);
  uint32_t extentY = static_cast<uint32_t>(windowBuffer ? info->regionHeight : dec->cropHeight);
  if (turned) std::swap(extentX, extentY);
  int64_t offX = 0;
  int64_t offY = 0;
  if (windowBuffer) {
    dec->bufferWidth = extentX;
    dec->bufferHeight = extentY;
  } else if (fit == DEC_OPT_FIT_BUFFER_IS_OUTPUT) {
    // The buffer holds the output as written: turned, it is oh pixels wide and ow high.
    dec->bufferWidth = static_cast<uint32_t>(turned ? oh : ow);
    dec->bufferHeight = static_cast<uint32_t>(turned ? ow : oh);
  } else if (quarterTurn && !writersTurn && info->regionMode == 0 && info->subDecoder == 0) {
    std::swap(dec->bufferWidth, dec->bufferHeight);
  }
  if (!windowBuffer && fit != DEC_OPT_FIT_BUFFER_IS_OUTPUT && fit != DEC_OPT_FIT_AT_ORIGIN) {
    // Centred; a buffer smaller than the output is filled from its origin.
    if (dec->bufferWidth > extentX) offX = (dec->bufferWidth - extentX) >> 1;
    if (dec->bufferHeight > extentY) offY = (dec->bufferHeight - extentY) >> 1;
  }

  const int64_t B = dec->bufferWidth;
  const int64_t bufferH = dec->bufferHeight;
  const int64_t RW = info->regionWidth;
  const int64_t RH = info->regionHeight;
  const bool region = info->regionMode != 0;
  const bool strip = info->subDecoder != 0;
  const bool placed = dec->prescanMode == PRESCAN_NONE;
  const bool resumed = info->currentMidPoint != nullptr || info->parallelJobs != nullptr;
  const int64_t sample = info->sampleSize > 0 ? info->sampleSize : 1;
  const int64_t stripRows = static_cast<int64_t>(dec->maxVSamp) * 8 / sample;  // rows of one MCU row
  const int turn = dec->rotation >> 2;

  bool hasRows = true;
  int64_t start = 0;
  int64_t u = -1;
  int64_t v = -1;
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: {
      const int64_t bpp = (dec->outputType == LM_COLOR_RGB565 || dec->outputType == LM_COLOR_RGB565_ALT) ? 2 : 4;
      if (bpp == 2) {
        start = region ? 0 : (B * offY + offX) * 2;
      } else {
        start = (B * (resumed ? info->regionY : offY) + offX) * 4;
        if (info->startMcu != 0) start += stripRows * B * 4;
      }
      const int64_t writtenW = windowBuffer ? RW : dec->cropWidth;
      const int64_t writtenH = windowBuffer ? RH : dec->cropHeight;
      // pixelStep counts pixels for the 2-byte types and bytes for the 4-byte types.
      const int64_t unit = bpp == 2 ? 1 : 4;
      switch (turn) {
        case 0:
          dec->pixelStep = static_cast<int32_t>(unit);
          dec->rowStep = static_cast<int32_t>(region ? bpp * RW : bpp * B);
          break;
        // The turned start corners lie at the far side of what is written: the crop window, which is
        // the output itself unless a cover fit crops it.
        case 1:
          dec->pixelStep = static_cast<int32_t>(unit * B);
          dec->rowStep = static_cast<int32_t>(-bpp);
          start += bpp * writtenH - bpp;
          break;
        case 2:
          dec->pixelStep = static_cast<int32_t>(-unit);
          dec->rowStep = static_cast<int32_t>(-bpp * B);
          start += bpp * (B * (writtenH - 1) + writtenW) - bpp;
          break;
        default:
          dec->pixelStep = static_cast<int32_t>(-unit * B);
          dec->rowStep = static_cast<int32_t>(bpp);
          start += (bpp * writtenW - bpp) * B;
          break;
      }
      break;
    }
    case LM_COLOR_YUV420: {
      if (strip) {
        u = B * bufferH;
        v = u + Half(B) * Half(bufferH);
        if (info->startMcu != 0) {
          start += stripRows * B;
          u += (8 / sample) * Half(RW);
          v += (8 / sample) * Half(RW);
        }
        if (placed) {
          const int64_t y = region ? info->regionY : offY;
          start += offX + y * B;
          u += (y >> 1) * Half(B) + offX / 2;
          v += (y >> 1) * Half(B) + offX / 2;
        }
      } else {
        u = RW * RH;
        v = u + Half(RW) * Half(RH);
        if (placed) {
          const int64_t y = resumed ? info->regionY : offY;
          start += offX + y * RW;
          u += (y >> 1) * Half(RW) + offX / 2;
          v += (y >> 1) * Half(RW) + offX / 2;
        }
      }
      dec->pixelStep = 1;
      dec->rowStep = static_cast<int32_t>(region ? RW : B);
      break;
    }
    case LM_COLOR_YUV422:
    case LM_COLOR_YUV440: {
      u = B * bufferH;
      const bool halfWidth = dec->outputType == LM_COLOR_YUV422;
      v = u + (halfWidth ? bufferH * Half(B) : B * Half(bufferH));
      const int64_t y = strip ? info->regionY : offY;
      start += offX + B * y;
      // 4:2:2 chroma rows are half as wide as the luma rows, 4:4:0 chroma rows as wide but one per pair.
      const int64_t move = halfWidth ? Half(B) * y + offX / 2 : B * (y >> 1) + offX;
      u += move;
      v += move;
      break;
    }
    case LM_COLOR_YUV444: {
      const int64_t plane = strip ? B * bufferH : RW * RH;
      u = plane;
      v = 2 * plane;
      if (placed) {
        const int64_t y = strip || resumed ? info->regionY : offY;
        const int64_t move = y * (strip ? B : RW) + offX;
        start += move;
        u += move;
        v += move;
      }
      break;
    }
    case LM_COLOR_YUYV: {
      v = 3;
      u = 1;
      if (placed) {
        const int64_t y = strip || resumed ? info->regionY : offY;
        const int64_t move = y * 4 * Half(B) + 2 * ((offX + 1) & ~static_cast<int64_t>(1));
        start += move;
        u += move;
        v += move;
      }
      break;
    }
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      int64_t chroma = strip ? B * bufferH : RW * RH;
      if (strip && info->startMcu != 0) {
        start += stripRows * B;
        chroma += (8 / sample) * 2 * Half(B);
      }
      if (placed) {
        const int64_t y = strip || resumed ? info->regionY : offY;
        const int64_t L = strip ? B : RW;
        start += offX + y * L;
        chroma += ((L + 1) & ~static_cast<int64_t>(1)) * (y >> 1) + offX;
      }
      // The pair base is the same for both: the writers put V first for NV21, U first for NV12.
      u = chroma;
      v = chroma + 1;
      dec->pixelStep = 1;
      dec->rowStep = static_cast<int32_t>(region ? RW : B);
      break;
    }
    case LM_COLOR_GRAY:
      // One byte per pixel, placed exactly like the luma plane of I420 (strips, regions, resumed
      // decodes), the rows being regionWidth long as the grey writer moves them.
      if (strip) {
        if (info->startMcu != 0) start += stripRows * B;
        if (placed) start += offX + (region ? info->regionY : offY) * B;
      } else if (placed) {
        start += offX + (resumed ? info->regionY : offY) * RW;
      }
      dec->pixelStep = 1;
      dec->rowStep = static_cast<int32_t>(region ? RW : B);
      break;
    default:
      hasRows = false;  // no writer places its rows here
      break;
  }
  uint8_t* buffer = static_cast<uint8_t*>(req->outputBuffer);
  if (hasRows && buffer != nullptr) {
    dec->rowStart = buffer + start;
    dec->planeU = u >= 0 ? buffer + u : nullptr;
    dec->planeV = v >= 0 ? buffer + v : nullptr;
  }

  if (!dec->oneToOne) {
    if (ow > static_cast<int64_t>(0x3FFFFFF0)) {  // one accumulator word per output pixel in 32-bit sizes
      LJPEG_LOG_FAIL();
      return 0;
    }
    for (int i = 0; i < 2; ++i) {
      if (dec->accumRows[i] != nullptr) KESP_FakeFree(dec->accumRows[i]);
      const uint32_t bytes = static_cast<uint32_t>(ow) * 4u;
      dec->accumRows[i] = static_cast<uint32_t*>(KESP_FakeMalloc(dec, bytes));
      if (dec->accumRows[i] == nullptr) {
        LJPEG_LOG_FAIL();
        return 0;
      }
      memset(dec->accumRows[i], 0, bytes);
    }
  } else {
    info->imageWidth = w;
    info->imageHeight = h;
  }
  dec->rowPhase = 0;
  // The writers place the crop window's rows and no more: a scaled source one row larger than the
  // output (taken as the output size) or rows past a crop window would otherwise reach past the buffer.
  dec->rowLimit = dec->cropHeight;
  dec->quarterRow = static_cast<int32_t>(h >> 2);
  dec->threeQuarterRow = static_cast<int32_t>((3 * h) >> 2);
  return 1;
}
