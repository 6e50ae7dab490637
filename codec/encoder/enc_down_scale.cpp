// Four-point down-scaling of a packed Y0 U Y1 V image to I420, through rows of packed sums.
#include <stdint.h>

#include "codec/encoder/enc_log.h"
#include "common/numerator_walk.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

namespace {

// Pixel x of a packed row as Y << 20 | U << 10 | V (the chroma of its pair).
inline uint32_t PackedPixel(const uint8_t* row, int64_t x) {
  const uint8_t* pair = row + 4 * (x >> 1);
  return (static_cast<uint32_t>(row[2 * x]) << 20) | (static_cast<uint32_t>(pair[1]) << 10) | pair[3];
}

// The two samples of one source row at the 1/4 and 3/4 columns of each destination column, summed.
void SumRow(const uint8_t* row, int32_t srcW, int32_t dstW, uint32_t* out) {
  NumeratorWalk a(srcW >> 2, srcW, dstW), b((3 * static_cast<int64_t>(srcW)) >> 2, srcW, dstW);
  for (int32_t x = 0; x < dstW; ++x) {
    out[x] = PackedPixel(row, a.index) + PackedPixel(row, b.index);
    a.Advance();
    b.Advance();
  }
}

}  // namespace

void __vek_jpeg_enc_down_scale_yuv422(const uint8_t* source, int32_t srcW, int32_t srcH, int32_t, uint8_t* destination,
                                      int32_t dstW, int32_t dstH) {
  if (source == nullptr || destination == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
  uint32_t* sums = static_cast<uint32_t*>(LUMVOKESP_OsMalloc(2 * sizeof(uint32_t) * static_cast<size_t>(dstW)));
  if (sums == nullptr) {
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return;
  }
  uint32_t* upper = sums;        // the 1/4 row of the destination row
  uint32_t* lower = sums + dstW;  // the 3/4 row
  const size_t rowBytes = 2 * ((static_cast<size_t>(srcW) + 1) & ~size_t{1});
  const size_t lumaBytes = static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
  const size_t chromaBytes = static_cast<size_t>((dstW + 1) / 2) * static_cast<size_t>((dstH + 1) / 2);
  uint8_t* out[3] = {destination, destination + lumaBytes, destination + lumaBytes + chromaBytes};
  NumeratorWalk c(srcH >> 2, srcH, dstH), d((3 * static_cast<int64_t>(srcH)) >> 2, srcH, dstH);
  for (int32_t y = 0; y < dstH; ++y) {
    SumRow(source + static_cast<size_t>(c.index) * rowBytes, srcW, dstW, upper);
    SumRow(source + static_cast<size_t>(d.index) * rowBytes, srcW, dstW, lower);
    for (int32_t x = 0; x < dstW; ++x) upper[x] += lower[x];
    __vek_jpeg_enc_write_yuv_to_yuv420(upper, dstW, out, y & 1);
    c.Advance();
    d.Advance();
  }
  LUMVOKESP_OsFree(sums);
}
