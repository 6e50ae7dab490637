// LImage: construction, (re)allocation by the frame-size rule, copying, plane access; the format hook and
// lmemcpy.
#include <cstring>
#include <new>

#include "lfrc/limage_pool.h"

namespace orvanelib {

namespace {

uint8_t* allocBytes(uint64_t n) {
  if (n == 0) return nullptr;
  return new (std::nothrow) uint8_t[n];
}

// Allocates the two planes of formats 1, 2 and 8 by the size rule; other formats (or sizes that cannot be
// held) get no planes.
void allocatePlanes(LImage* f) {
  FrameSizes s = frameSizes(f->width, f->height, f->format);
  if (!s.ok) return;
  uint8_t* luma = allocBytes(s.luma);
  uint8_t* chroma = allocBytes(s.chroma);
  if (!luma || !chroma) {
    delete[] luma;
    delete[] chroma;
    return;
  }
  f->planes[0] = luma;
  f->planes[1] = chroma;
  f->sizes[0] = s.luma;
  f->sizes[1] = s.chroma;
}

}  // namespace

bool isPlanarFormat(int format) {
  return format == LIMAGE_FORMAT_YUV420SP || format == LIMAGE_FORMAT_YUV420SP_ALT ||
         format == LIMAGE_FORMAT_YUV420SP_16;
}

int bytesPerSample(int format) { return format == LIMAGE_FORMAT_YUV420SP_16 ? 2 : 1; }

FrameSizes frameSizes(int width, int height, int format) {
  FrameSizes s{false, 0, 0};
  if (!isPlanarFormat(format) || width < 1 || height < 1) return s;
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  const uint64_t bps = static_cast<uint64_t>(bytesPerSample(format));
  s.luma = w * h * bps;  // at most 2^62: no overflow
  if (s.luma > kMaxLumaBytes) return FrameSizes{false, 0, 0};
  s.chroma = ((w + 1) & ~uint64_t{1}) * ((h + 1) >> 1) * bps;
  s.ok = true;
  return s;
}

LImage::LImage()
    : width(0),
      height(0),
      timestamp(0),
      format(0),
      compressed(0),
      reserved(-1.0),
      eos(false),
      planes{nullptr, nullptr, nullptr, nullptr},
      sizes{0, 0, 0, 0},
      jpegData(nullptr),
      jpegSize(0) {}

LImage::LImage(int w, int h, LImageFormat f, bool allocate) : LImage() {
  width = w;
  height = h;
  format = f;
  if (allocate) allocatePlanes(this);
}

LImage::~LImage() { clearBufferData(true, true); }

void LImage::init(int w, int h, LImageFormat f, bool reallocate) {
  width = w;
  height = h;
  format = f;
  if (reallocate) {
    clearBufferData(true, true);
    allocatePlanes(this);
  }
}

void LImage::clearBufferData(bool clearPlanes, bool clearJpeg) {
  if (clearPlanes) {
    for (int i = 0; i < 4; ++i) {
      delete[] planes[i];
      planes[i] = nullptr;
      sizes[i] = 0;
    }
  }
  if (clearJpeg) {
    delete[] jpegData;
    jpegData = nullptr;
    jpegSize = 0;
  }
}

void LImage::reset() {
  width = 0;
  height = 0;
  timestamp = 0;
  format = 0;
  compressed = 0;
  reserved = 0.0;
  eos = false;
  for (int i = 0; i < 4; ++i) {
    planes[i] = nullptr;
    sizes[i] = 0;
  }
  jpegData = nullptr;
  jpegSize = 0;
}

bool LImage::isValid() const {
  return planes[0] != nullptr && sizes[0] != 0 && width >= 1 && height >= 1 && format != 0;
}

uint8_t* LImage::getPlane(LPlane plane) const {
  if (planes[0] == nullptr || !isPlanarFormat(format)) return nullptr;
  if (plane == LPLANE_Y) return planes[0];
  if (planes[1] == nullptr) return nullptr;
  if (plane == LPLANE_CHROMA1) return planes[1] + bytesPerSample(format);
  return planes[1];
}

void LImage::clone(const LImage* src, LImage* dst, int mode) {
  if (src == nullptr || dst == nullptr || src == dst) return;
  dst->width = src->width;
  dst->height = src->height;
  dst->timestamp = src->timestamp;
  dst->format = src->format;
  dst->compressed = src->compressed;
  dst->eos = src->eos;

  if (mode & 4) {  // share: both frames point to the same buffers
    for (int i = 0; i < 4; ++i) {
      dst->planes[i] = src->planes[i];
      dst->sizes[i] = src->sizes[i];
    }
    dst->jpegData = src->jpegData;
    dst->jpegSize = src->jpegSize;
    return;
  }

  if (src->jpegData != nullptr && src->jpegSize != 0) {
    dst->clearBufferData(false, true);
    dst->jpegData = allocBytes(src->jpegSize);
    if (dst->jpegData != nullptr) {
      std::memcpy(dst->jpegData, src->jpegData, src->jpegSize);
      dst->jpegSize = src->jpegSize;
    }
    return;
  }

  if (!src->isValid() || mode < 1) return;
  for (int i = 0; i < 4; ++i) {
    if (src->sizes[i] != dst->sizes[i]) mode |= 1;
  }
  if (!isPlanarFormat(src->format)) return;

  if (mode & 1) {
    for (int i = 0; i < 4; ++i) {
      delete[] dst->planes[i];
      dst->planes[i] = allocBytes(src->sizes[i]);
      dst->sizes[i] = dst->planes[i] != nullptr ? src->sizes[i] : 0;
    }
  }
  if (mode & 2) {
    for (int i = 0; i < 4; ++i) {
      if (src->sizes[i] == 0 || src->planes[i] == nullptr || dst->planes[i] == nullptr) continue;
      std::memcpy(dst->planes[i], src->planes[i], src->sizes[i] < dst->sizes[i] ? src->sizes[i] : dst->sizes[i]);
    }
  }
}

void ColorFormatUtil::convertTo(void*, void*, int, int, LImageFormat, LImageFormat) {}

void lmemcpy(void* dst, void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(d + i, s + i, 8);
  for (; i < n; ++i) d[i] = s[i];
}

}  // namespace orvanelib
