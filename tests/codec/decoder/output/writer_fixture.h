// A DecoderInfo with its output cursor over a caller buffer, as the decoder set-up places it for a
// whole-image decode, and the expected bytes of the YUV layouts built from full-resolution planes.
#ifndef ORVANE_TESTS_CODEC_DECODER_OUTPUT_WRITER_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_OUTPUT_WRITER_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/image_util/lm_types.h"

namespace writer_test {

inline int Half(int v) { return (v + 1) / 2; }

inline bool IsRgb(int type) {
  return type == LM_COLOR_RGB565 || type == LM_COLOR_RGB565_ALT || type == LM_COLOR_ARGB8888 ||
         type == LM_COLOR_RGBA8888 || type == LM_COLOR_BGRA8888;
}
inline int BytesPerPixel(int type) {
  return (type == LM_COLOR_RGB565 || type == LM_COLOR_RGB565_ALT) ? 2 : 4;
}

// Bytes of a whole w x h buffer of the type.
inline size_t BufferBytes(int type, int w, int h) {
  const size_t plane = static_cast<size_t>(w) * h;
  switch (type) {
    case LM_COLOR_YUV420: return plane + 2 * static_cast<size_t>(Half(w)) * Half(h);
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return plane + static_cast<size_t>((w + 1) & ~1) * Half(h);
    case LM_COLOR_YUV422: return plane + 2 * static_cast<size_t>(Half(w)) * h;
    case LM_COLOR_YUV440: return plane + 2 * static_cast<size_t>(w) * Half(h);
    case LM_COLOR_YUV444: return 3 * plane;
    case LM_COLOR_YUYV: return static_cast<size_t>((2 * w + 3) & ~3) * h;
    case LM_COLOR_GRAY: return plane;
    default: return plane * BytesPerPixel(type);
  }
}

// One decode's writer state over `buffer` (the image is w x h; rotated types get an h x w buffer for
// the quarter turns). rotation: 0, 4, 8, 12.
class Target {
 public:
  Target(int type, int w, int h, int rotation = 0) : w_(w), h_(h) {
    buffer.assign(BufferBytes(type, w, h) + 64, 0x33);  // a guard band after the buffer
    // The caller's buffer the writers check their rows against: without the guard band.
    dec.outputBegin = buffer.data();
    dec.outputEnd = buffer.data() + BufferBytes(type, w, h);
    dec.decInfo = &info;
    // A sampling of one-block MCUs (8 samples wide at full scale).
    dec.maxHSamp = 1;
    dec.outputType = type;
    dec.outputWidth = static_cast<uint32_t>(w);
    dec.outputHeight = static_cast<uint32_t>(h);
    dec.rotation = rotation;
    info.regionWidth = w;
    info.regionHeight = h;
    const int turn = rotation >> 2;
    const int bufferW = (turn & 1) ? h : w;
    dec.bufferWidth = static_cast<uint32_t>(bufferW);
    dec.bufferHeight = static_cast<uint32_t>((turn & 1) ? w : h);
    dec.yccRowCells = cells_;
    for (int c = 0; c < 3; ++c) cells_[c] = &cellRows_[c];
    uint8_t* b = buffer.data();
    const size_t plane = static_cast<size_t>(w) * h;
    dec.pixelStep = 1;
    dec.rowStep = w;
    dec.rowStart = b;
    switch (type) {
      case LM_COLOR_YUV420:
        dec.planeU = b + plane;
        dec.planeV = b + plane + static_cast<size_t>(Half(w)) * Half(h);
        break;
      case LM_COLOR_NV21:
        dec.planeV = b + plane;
        dec.planeU = b + plane;  // the interleaved row: the writers store both bytes through planeU
        break;
      case LM_COLOR_NV12:
        dec.planeU = b + plane;
        dec.planeV = b + plane + 1;
        break;
      case LM_COLOR_YUV422:
        dec.planeU = b + plane;
        dec.planeV = b + plane + static_cast<size_t>(Half(w)) * h;
        break;
      case LM_COLOR_YUV440:
        dec.planeU = b + plane;
        dec.planeV = b + plane + static_cast<size_t>(w) * Half(h);
        break;
      case LM_COLOR_YUV444:
        dec.planeU = b + plane;
        dec.planeV = b + 2 * plane;
        break;
      case LM_COLOR_YUYV:
        dec.planeU = b + 1;
        dec.planeV = b + 3;
        break;
      default:
        if (IsRgb(type)) PlaceRotated(type, turn, bufferW);
        break;
    }
  }
  // The rows of an exact-size window decode: they start at the window's cut (codec/decoder/window.h).
  void ExactWindow(int regionX, int alignIndex) {
    dec.oneToOne = 1;
    info.regionMode = 1;
    info.regionX = regionX;
    dec.alignIndex = alignIndex;
  }

  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // The buffer without its guard band, and whether the guard band is intact.
  std::vector<uint8_t> Image() const { return std::vector<uint8_t>(buffer.begin(), buffer.end() - 64); }
  bool GuardIntact() const {
    for (size_t i = buffer.size() - 64; i < buffer.size(); ++i) {
      if (buffer[i] != 0x33) return false;
    }
    return true;
  }

  DecoderInfo dec = {};
  DecInfo info = {};
  std::vector<uint8_t> buffer;

 private:
  // The start corner and steps of the 2- and 4-byte types: pixel steps of 1, bufferWidth, -1 and
  // -bufferWidth pixels (times 4 in bytes for the 4-byte types).
  void PlaceRotated(int type, int turn, int bufferW) {
    const int bpp = BytesPerPixel(type);
    const int unit = bpp == 2 ? 1 : 4;
    int64_t start = 0;
    switch (turn) {
      case 0:
        dec.pixelStep = unit;
        dec.rowStep = bpp * bufferW;
        break;
      case 1:  // 90 degrees clockwise: source row y is buffer column h - 1 - y, walking down
        dec.pixelStep = unit * bufferW;
        dec.rowStep = -bpp;
        start = static_cast<int64_t>(bpp) * (h_ - 1);
        break;
      case 2:  // 180 degrees: from the last pixel backwards
        dec.pixelStep = -unit;
        dec.rowStep = -bpp * bufferW;
        start = static_cast<int64_t>(bpp) * (static_cast<int64_t>(bufferW) * (h_ - 1) + w_ - 1);
        break;
      default:  // 270 degrees: source row y is buffer column y, walking up
        dec.pixelStep = -unit * bufferW;
        dec.rowStep = bpp;
        start = static_cast<int64_t>(bpp) * bufferW * (w_ - 1);
        break;
    }
    dec.rowStart = buffer.data() + start;
  }

  int w_, h_;
  uint8_t* cellRows_[3] = {nullptr, nullptr, nullptr};
  uint8_t** cells_[3];
};

// Full-resolution planes of an image (w x h samples each).
struct FullPlanes {
  int w = 0, h = 0;
  std::vector<uint8_t> y, cb, cr;
  uint8_t Y(int x, int r) const { return y[static_cast<size_t>(r) * w + x]; }
  uint8_t Cb(int x, int r) const { return cb[static_cast<size_t>(r) * w + x]; }
  uint8_t Cr(int x, int r) const { return cr[static_cast<size_t>(r) * w + x]; }
};

// The bytes a YUV output type holds for these planes: chroma point-sampled at the even column (and
// the even row for the vertically halved types); the guard value 0x33 where the layout has padding.
inline std::vector<uint8_t> ExpectedYuv(int type, const FullPlanes& p) {
  const int w = p.w, h = p.h;
  std::vector<uint8_t> out(BufferBytes(type, w, h), 0x33);
  const size_t plane = static_cast<size_t>(w) * h;
  if (type != LM_COLOR_YUYV) memcpy(out.data(), p.y.data(), plane);
  switch (type) {
    case LM_COLOR_YUV420:
      for (int j = 0; j < Half(h); ++j) {
        for (int i = 0; i < Half(w); ++i) {
          out[plane + static_cast<size_t>(j) * Half(w) + i] = p.Cb(2 * i, 2 * j);
          out[plane + static_cast<size_t>(Half(w)) * Half(h) + static_cast<size_t>(j) * Half(w) + i] =
              p.Cr(2 * i, 2 * j);
        }
      }
      break;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: {
      const size_t stride = static_cast<size_t>((w + 1) & ~1);
      for (int j = 0; j < Half(h); ++j) {
        for (int i = 0; i < Half(w); ++i) {
          const uint8_t u = p.Cb(2 * i, 2 * j), v = p.Cr(2 * i, 2 * j);
          out[plane + j * stride + 2 * i] = type == LM_COLOR_NV21 ? v : u;
          out[plane + j * stride + 2 * i + 1] = type == LM_COLOR_NV21 ? u : v;
        }
      }
      break;
    }
    case LM_COLOR_YUV422:
      for (int r = 0; r < h; ++r) {
        for (int i = 0; i < Half(w); ++i) {
          out[plane + static_cast<size_t>(r) * Half(w) + i] = p.Cb(2 * i, r);
          out[plane + static_cast<size_t>(Half(w)) * h + static_cast<size_t>(r) * Half(w) + i] = p.Cr(2 * i, r);
        }
      }
      break;
    case LM_COLOR_YUV440:
      for (int j = 0; j < Half(h); ++j) {
        for (int x = 0; x < w; ++x) {
          out[plane + static_cast<size_t>(j) * w + x] = p.Cb(x, 2 * j);
          out[plane + static_cast<size_t>(w) * Half(h) + static_cast<size_t>(j) * w + x] = p.Cr(x, 2 * j);
        }
      }
      break;
    case LM_COLOR_YUV444:
      memcpy(out.data() + plane, p.cb.data(), plane);
      memcpy(out.data() + 2 * plane, p.cr.data(), plane);
      break;
    case LM_COLOR_YUYV: {
      const size_t stride = static_cast<size_t>((2 * w + 3) & ~3);
      for (int r = 0; r < h; ++r) {
        uint8_t* row = out.data() + r * stride;
        for (int i = 0; i < Half(w); ++i) {
          const int x0 = 2 * i, x1 = 2 * i + 1 < w ? 2 * i + 1 : 2 * i;
          row[4 * i] = p.Y(x0, r);
          row[4 * i + 1] = p.Cb(x0, r);
          row[4 * i + 2] = p.Y(x1, r);
          row[4 * i + 3] = p.Cr(x0, r);
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// The reference image rotated into the writers' buffer: pixel (x, y) of a w x h image of `bpp`-byte
// pixels goes where the rotation code puts it.
inline std::vector<uint8_t> Rotate(const std::vector<uint8_t>& src, int w, int h, int bpp, int rotation) {
  const int turn = rotation >> 2;
  const int bw = (turn & 1) ? h : w;
  std::vector<uint8_t> out(src.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      if (turn == 1) {
        dx = h - 1 - y;
        dy = x;
      } else if (turn == 2) {
        dx = w - 1 - x;
        dy = h - 1 - y;
      } else if (turn == 3) {
        dx = y;
        dy = w - 1 - x;
      }
      memcpy(&out[(static_cast<size_t>(dy) * bw + dx) * bpp], &src[(static_cast<size_t>(y) * w + x) * bpp], bpp);
    }
  }
  return out;
}

}  // namespace writer_test

#endif
