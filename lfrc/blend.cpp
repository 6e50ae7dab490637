// blend_imgs: the weighted blend of two frames, plane by plane, as one OpenCV matrix expression.
#include <opencv2/core.hpp>

#include "lfrc/lfrc_native.h"

namespace orvanelib {

LImage* blend_imgs(LImage* a, LImage* b, LImage* out, float alpha) {
  if (a == nullptr || b == nullptr || out == nullptr) return out;
  if (a->width != b->width || a->width != out->width || a->height != b->height || a->height != out->height) {
    return out;
  }
  if (a->width < 1 || a->height < 1) return out;
  if (!(alpha >= 0.0f)) alpha = 0.0f;  // also NaN
  if (alpha > 1.0f) alpha = 1.0f;

  const bool wide = a->format == LIMAGE_FORMAT_YUV420SP_16;
  const int depth = wide ? CV_16U : CV_8U;
  const uint64_t bps = wide ? 2 : 1;
  for (int i = 0; i < 4; ++i) {
    if (a->planes[i] == nullptr || b->planes[i] == nullptr || out->planes[i] == nullptr) continue;
    const int rows = i == 0 ? a->height : a->height / 2;
    const int cols = a->width;
    const uint64_t need = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * bps;
    if (rows < 1 || a->sizes[i] < need || b->sizes[i] < need || out->sizes[i] < need) continue;
    cv::Mat ma(rows, cols, depth, a->planes[i]);
    cv::Mat mb(rows, cols, depth, b->planes[i]);
    cv::Mat mo(rows, cols, depth, out->planes[i]);
    if (alpha == 0.5f) {
      mo = (ma + mb) / 2;
    } else {
      mo = ma * (1.0 - alpha) + mb * static_cast<double>(alpha);
    }
    if (mo.data != out->planes[i]) {  // the expression always writes in place; keep the buffer if not
      cv::Mat dst(rows, cols, depth, out->planes[i]);
      mo.copyTo(dst);
    }
  }
  return out;
}

}  // namespace orvanelib
