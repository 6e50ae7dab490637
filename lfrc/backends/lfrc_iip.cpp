// Luma fitting of the input preparation: a frame's luma plane brought to the network's 8-bit canvas.
#include "lfrc/backends/lfrc_iip.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <new>

#include "common/neon.h"

namespace orvanelib {
namespace {

// The scratch plane of the 16-bit road starts with a header holding its capacity, so that a larger frame
// than the one it was made for gets a new plane instead of overrunning it. The samples start after the
// header, which keeps them aligned.
constexpr size_t kScratchHeader = 16;

// Returns the sample area of a scratch block with room for count samples. A block made for 1000
// samples serves a later call for 800 as it is, while a call for 1200 replaces it. The contents of
// a replaced block are not carried over, and null means no plane could be had.
unsigned char* ScratchPlane(unsigned char** tmp, size_t count) {
  if (tmp == nullptr) return nullptr;
  if (*tmp != nullptr) {
    size_t capacity = 0;
    std::memcpy(&capacity, *tmp, sizeof capacity);
    if (capacity >= count) return *tmp + kScratchHeader;
    // The caller's pointer is cleared with the delete, so a failed allocation below leaves it null
    // rather than pointing at freed memory.
    delete[] *tmp;
    *tmp = nullptr;
  }
  // Without this bound, header plus count could wrap round to a small allocation.
  if (count > SIZE_MAX - kScratchHeader) return nullptr;
  unsigned char* block = new (std::nothrow) unsigned char[kScratchHeader + count];
  if (block == nullptr) return nullptr;
  // The header records the samples' room without the header itself, the same measure the capacity
  // test uses. The caller keeps the start of the block, since delete[] and the next header read
  // both need that address.
  std::memcpy(block, &count, sizeof count);
  *tmp = block;
  return block + kScratchHeader;
}

void ReduceToHighBytes(const unsigned char* src, unsigned char* dst, size_t count) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  // The source spans two bytes per sample and the target one, hence the factor of 2 on one side
  // only. The scalar loop can work in place when both start at the same address, because byte 2i +
  // 1 is read before byte i is written and lies ahead of it.
  const bool overlap = s < d + count && d < s + 2 * count;
  if (overlap) {
    HighBytes(src, dst, count);
  } else {
    HighBytes_neon(src, dst, count);
  }
}

}  // namespace

void HighBytes(const unsigned char* src, unsigned char* dst, size_t count) {
  // A sample 0x1234 is stored as 34 12, so the odd byte gives 0x12.
  for (size_t i = 0; i < count; ++i) dst[i] = src[2 * i + 1];
}

void HighBytes_neon(const unsigned char* src, unsigned char* dst, size_t count) {
  size_t i = 0;
  // Each step reads 32 bytes, and the bound keeps that within 2 * count. For 35 samples, two steps
  // handle 32 and the scalar loop the last 3.
  for (; i + 16 <= count; i += 16) {
    const uint8x16x2_t pairs = vld2q_u8(src + 2 * i);  // val[0] low bytes, val[1] high bytes
    vst1q_u8(dst + i, pairs.val[1]);
  }
  for (; i < count; ++i) dst[i] = src[2 * i + 1];
}

void applyCVHE(const unsigned char* src, unsigned char** dst, int width, int height) {
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) return;
  if (*dst == nullptr) {
    *dst = new (std::nothrow) unsigned char[static_cast<size_t>(width) * static_cast<size_t>(height)];
    if (*dst == nullptr) return;
  }
  cv::Mat source(height, width, CV_8UC1, const_cast<unsigned char*>(src));
  // The header wraps the caller's buffer. As its size and type already fit, equalizeHist writes
  // there instead of allocating, so a buffer passed in must hold width x height bytes.
  cv::Mat target(height, width, CV_8UC1, *dst);
  cv::equalizeHist(source, target);
}

void LfrcIIP::convertImageAuto(const unsigned char* src, int w, int h, LImageFormat format, unsigned char** tmp,
                               unsigned char** dst, int dstW, int dstH, int pad, bool, int) {
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0 || pad < 0 || pad >= dstH) {
    return;
  }
  const size_t dstBytes = static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
  if (*dst == nullptr) {
    *dst = new (std::nothrow) unsigned char[dstBytes]();  // zero-filled once, never cleared again
    if (*dst == nullptr) return;
  }
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // For a canvas of 512x288 with pad 18, only a 512x270 frame is exact. It is copied without
  // resizing, and the pad rows are not written on that path.
  const bool exact = w == dstW && h == dstH - pad;

  if (format == LIMAGE_FORMAT_YUV420SP_16) {
    // The high byte of each little-endian 16-bit sample.
    if (exact) {
      ReduceToHighBytes(src, *dst, count);
      return;
    }
    unsigned char* plane = ScratchPlane(tmp, count);
    if (plane == nullptr) return;
    ReduceToHighBytes(src, plane, count);
    convertImage(plane, w, h, *dst, dstW, dstH, pad, true, 2);
    return;
  }
  if (exact) {
    std::memcpy(*dst, src, count);
  } else {
    convertImage(src, w, h, *dst, dstW, dstH, pad, true, 2);
  }
}

void LfrcIIP::convertImage(const unsigned char* src, int w, int h, unsigned char* dst, int dstW, int dstH, int pad,
                           bool keepRatio, int padMode) {
  if (src == nullptr || dst == nullptr || w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0 || pad < 0 || pad >= dstH) {
    return;
  }
  const int areaH = dstH - pad;
  const float fx = static_cast<float>(dstW) / static_cast<float>(w);
  const float fy = static_cast<float>(areaH) / static_cast<float>(h);
  cv::Mat source(h, w, CV_8UC1, const_cast<unsigned char*>(src));
  cv::Mat canvas(dstH, dstW, CV_8UC1, dst);
  if (keepRatio) {
    // The smaller factor makes both sides fit. A 1920x1080 plane for 512 columns and 270 rows has
    // factors of about 0.267 and 0.25, so it becomes 480x270 and the 32 columns to its right keep
    // their contents.
    const float s = fy < fx ? fy : fx;
    const int tw = static_cast<int>(s * static_cast<float>(w));
    const int th = static_cast<int>(s * static_cast<float>(h));
    // A very flat plane can truncate to zero rows, and float rounding could exceed the area, which
    // cv::Rect views do not accept. In both cases dst stays untouched.
    if (tw < 1 || th < 1 || tw > dstW || th > areaH) return;
    cv::Mat target = canvas(cv::Rect(0, 0, tw, th));
    cv::resize(source, target, target.size(), s, s, cv::INTER_LINEAR_EXACT);
  } else {
    cv::Mat target = canvas(cv::Rect(0, 0, dstW, areaH));
    cv::resize(source, target, target.size(), fx, fy, cv::INTER_LINEAR_EXACT);
  }
  if (pad < 1 || padMode < 1) return;
  if (padMode == 2) {
    if (pad > areaH) return;  // nothing to mirror from
    // With 270 picture rows and pad 18, rows 252 to 269 are mirrored: row 270 repeats row 269 and
    // row 287 repeats row 252. The two ranges never share a row, given the test above.
    cv::Mat rows = canvas.rowRange(areaH - pad, areaH);
    cv::Mat padRows = canvas.rowRange(areaH, dstH);
    cv::flip(rows, padRows, 0);
  } else if (padMode == 1) {
    for (int r = areaH; r < dstH; ++r) {
      std::memcpy(dst + static_cast<size_t>(r) * dstW, dst + static_cast<size_t>(areaH - 1) * dstW,
                  static_cast<size_t>(dstW));
    }
  }
}

}  // namespace orvanelib
