// Lanczos-3 resize: lookup table, kernels, the 7x7 window pass, banded plane resizers, whole-image and
// keep-ratio entries, and the strip resampler.
#include "lumvo/image_util/lanczos.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/log.h"
#include "lumvo/image_util/lm_threadpool.h"

#define LMRESIZE_LOG(...) ORV_LOG_INFO("LMRESIZE", __VA_ARGS__)

namespace {

// The table covers distances 0 up to 4 in steps of 0.00025, that is 4000 entries per source pixel.
// The filter ends at 3, but a tap can lie almost 4 away from the centre, so the last quarter holds
// the zeros for those taps.
constexpr int kLookupSize = 16000;
constexpr double kPi = 3.141592653589793;
constexpr int kPoolThreads = 4;
constexpr int kTaps = 7;

// Rounds up, so an odd luma size keeps its last chroma sample: 5 gives 3, 4 gives 2.
size_t Half(size_t v) { return (v + 1) >> 1; }
// Equals twice Half(v), the bytes of one row of both chroma components together: 5 gives 6, 4
// stays 4.
size_t EvenUp(size_t v) { return (v + 1) & ~static_cast<size_t>(1); }

// Normalised sinc. The early return avoids 0/0 at the centre, where the limit is 1.
double Sinc(double t) {
  if (fabs(t) < 0.00025) return 1.0;
  return sin(kPi * t) / (kPi * t);
}

void FillLookup(float* table) {
  // Repeated addition gathers rounding error, so entries can differ in their last bits from a
  // computed product; switching to the product could change output pixels.
  double x = 0.0;  // accumulated, not i * 0.00025
  for (int i = 0; i < kLookupSize; ++i) {
    table[i] = fabs(x) < 3.0 ? static_cast<float>(Sinc(x) * Sinc(x / 3.0)) : 0.0f;
    x += 0.00025;
  }
}

// The seven normalised weights of a centre c at scale s (s < 1: reducing).
void FillKernel(double c, double s, const float* lookup, lanczos_taps* taps) {
  // Tap k lies on source sample trunc(c) + k - 3, at distance f + 3 - k from the centre. For c =
  // 10.5 the distances run 3.5, 2.5, 1.5, 0.5, -0.5, -1.5, -2.5.
  const double f = c - trunc(c);
  double r[kTaps];
  for (int k = 0; k < kTaps; ++k) {
    double d = k == 3 ? f : f + static_cast<double>(3 - k);
    // Shrinking the distance stretches the filter when reducing: at s = 0.5 a tap 2 pixels away is
    // weighted as if it were 1 away. The window stays at seven samples however strong the
    // reduction is.
    if (s < 1.0) d *= s;
    // The filter is symmetric, so the absolute distance is enough. The cap keeps the index on the
    // last entry; a distance of 1.5 reads entry 6000.
    const double a = std::min(fabs(d * 4000.0), 15999.0);
    r[k] = static_cast<double>(lookup[static_cast<int>(a)]);
  }
  // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value. The
  // addition runs from tap 6 down to tap 0, and another order could alter the last bits.
  double sum = r[6] + 0.0;
  for (int k = 5; k >= 0; --k) sum += r[k];
  for (int k = 0; k < kTaps; ++k) taps->w[k] = r[k] / sum;
}

// The tables of one plane resize, owned together.
struct Tables {
  float* lookup = nullptr;
  lanczos_taps* xk = nullptr;
  lanczos_taps* yk = nullptr;
  int32_t* iu = nullptr;
  int32_t* iv = nullptr;
};

// Works on a partly filled set too, because free accepts null. The reset afterwards makes a second
// call harmless.
void FreeTables(Tables* t) {
  free(t->lookup);
  free(t->xk);
  free(t->yk);
  free(t->iu);
  free(t->iv);
  *t = Tables();
}

// Allocates and fills every table; false (all freed) on failure, with the log line of the missing
// table when log is set.
bool MakeTables(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, bool log, Tables* t) {
  *t = Tables();
  // The sizes must be at least 1; the callers check this, and the ratios below divide by them.
  const size_t w = static_cast<size_t>(dstW), h = static_cast<size_t>(dstH);
  t->iu = static_cast<int32_t*>(malloc(w * sizeof(int32_t)));
  t->iv = static_cast<int32_t*>(malloc(h * sizeof(int32_t)));
  t->lookup = static_cast<float*>(malloc(kLookupSize * sizeof(float)));
  t->yk = static_cast<lanczos_taps*>(malloc(h * sizeof(lanczos_taps)));
  t->xk = static_cast<lanczos_taps*>(malloc(w * sizeof(lanczos_taps)));
  // All five allocations are attempted before this test, and only the first missing table in this
  // order is named.
  const char* missing = !t->iu ? "iu is null"
                        : !t->iv ? "iv is null"
                        : !t->lookup ? "lookup fail"
                        : !t->xk ? "x_kernel is null"
                        : !t->yk ? "y_kernel is null" : nullptr;
  if (missing != nullptr) {
    if (log) LMRESIZE_LOG("%s", missing);
    FreeTables(t);
    return false;
  }
  FillLookup(t->lookup);
  // The scale is formed in float and then widened, while the centre step below is a double
  // quotient. The two are not exact reciprocals, and making them so could change the weights.
  const double sy = static_cast<double>(static_cast<float>(dstH) / static_cast<float>(srcH));
  const double sx = static_cast<double>(static_cast<float>(dstW) / static_cast<float>(srcW));
  const double ry = static_cast<double>(srcH) / static_cast<double>(dstH);
  for (int32_t j = 0; j < dstH; ++j) {
    // Output row j is centred on source row j * srcH / dstH with no half-pixel shift, so row 0
    // falls exactly on source row 0. Going from 8 rows to 4 gives centres 0, 2, 4 and 6.
    const double cy = ry * j;
    t->iv[j] = std::min(static_cast<int32_t>(floor(cy)), srcH - 1);
    FillKernel(cy, sy, t->lookup, &t->yk[j]);
  }
  const double rx = static_cast<double>(srcW) / static_cast<double>(dstW);
  // Column centres are accumulated, whereas row centres are multiplied out, so the two axes can
  // round differently for equal sizes.
  double cx = 0.0;
  for (int32_t i = 0; i < dstW; ++i) {
    // The cap keeps the index inside the row even if accumulated rounding lifts the centre to
    // srcW.
    t->iu[i] = std::min(static_cast<int32_t>(floor(cx)), srcW - 1);
    FillKernel(cx, sx, t->lookup, &t->xk[i]);
    cx += rx;
  }
  return true;
}

// Copies pointers only; ownership stays where it was.
void SetTables(const Tables& t, resize_lanczos_band* b) {
  b->lookup = t.lookup;
  b->x_kernel = t.xk;
  b->y_kernel = t.yk;
  b->iu = t.iu;
  b->iv = t.iv;
}

// Rows firstRow .. firstRow+rowCount-1 of band b, row firstRow at b->out; strides in bytes.
void ResampleRows(const resize_lanczos_band* b, size_t srcStride, size_t outStride) {
  // A band that fails one of these checks leaves the output untouched, and the caller gets no sign
  // of it.
  if (b == nullptr || b->src == nullptr || b->out == nullptr || b->lookup == nullptr || b->x_kernel == nullptr ||
      b->y_kernel == nullptr || b->iu == nullptr || b->iv == nullptr)
    return;
  if (b->srcWidth < 1 || b->srcHeight < 1 || b->dstWidth < 1 || b->dstHeight < 1 || b->bytesPerPixel < 1 ||
      b->bytesPerPixel > 4 || b->firstRow < 0)
    return;
  const size_t bpp = static_cast<size_t>(b->bytesPerPixel);
  const size_t sw = static_cast<size_t>(b->srcWidth);
  if (srcStride < sw * bpp || outStride < static_cast<size_t>(b->dstWidth) * bpp) return;
  // The sum is made in 64 bits so that a large rowCount cannot overflow before it is cut to the
  // image height. A zero or negative rowCount ends in the return below.
  const int32_t end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(b->firstRow) + b->rowCount, b->dstHeight));
  if (end <= b->firstRow) return;
  // Three extra pixels on each side let the column loop run without edge tests: the highest index
  // it reads is sw - 1 + 6, the last pixel of a padded row.
  const size_t winRow = (sw + 6) * bpp;
  uint8_t* window = static_cast<uint8_t*>(calloc(kTaps * winRow, 1));
  if (window == nullptr) return;
  for (int32_t j = b->firstRow; j < end; ++j) {
    // The seven source rows around the centre, each padded with three copies of its edge pixels.
    for (int r = 0; r < kTaps; ++r) {
      // Rows beyond the image repeat the edge row: for iv[j] = 0 the window holds source rows 0,
      // 0, 0, 0, 1, 2, 3.
      const int32_t sy = std::min(std::max(b->iv[j] + r - 3, 0), b->srcHeight - 1);
      const uint8_t* row = b->src + static_cast<size_t>(sy) * srcStride;
      uint8_t* w = window + static_cast<size_t>(r) * winRow;
      for (int k = 0; k < 3; ++k) memcpy(w + k * bpp, row, bpp);
      memcpy(w + 3 * bpp, row, sw * bpp);
      for (int k = 0; k < 3; ++k) memcpy(w + (3 + sw + k) * bpp, row + (sw - 1) * bpp, bpp);
    }
    const lanczos_taps& yk = b->y_kernel[j];
    uint8_t* out = b->out + static_cast<size_t>(j - b->firstRow) * outStride;
    for (int32_t i = 0; i < b->dstWidth; ++i) {
      const lanczos_taps& xk = b->x_kernel[i];
      // The left padding shifts columns by three, so starting at iu[i] in the window means
      // starting at iu[i] - 3 in the source. That puts tap 3 on the centre pixel.
      const size_t col = static_cast<size_t>(b->iu[i]) * bpp;
      for (size_t ch = 0; ch < bpp; ++ch) {
        double acc = 0.0;
        for (int r = 0; r < kTaps; ++r) {
          const uint8_t* w = window + static_cast<size_t>(r) * winRow + col + ch;
          // The 2-D weight is the product of the row and column weights, 49 terms per channel.
          // Each channel is filtered alone, alpha like the others.
          for (int k = 0; k < kTaps; ++k) acc += (yk.w[r] * xk.w[k]) * static_cast<double>(w[k * bpp]);
        }
        // Adding 0.5 before truncation rounds to nearest: 99.5 becomes 100. The filter's negative
        // lobes can push a sum below 0 or above 255, so the limits are tested before the cast,
        // which is undefined for values out of range.
        const double v = acc + 0.5;
        out[static_cast<size_t>(i) * bpp + ch] = v >= 255.0 ? 255 : (v <= 0.0 ? 0 : static_cast<uint8_t>(v));
      }
    }
  }
  free(window);
}

// One whole plane on the calling thread.
void ResizeSingle(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int32_t srcW,
                  int32_t srcH, int32_t dstW, int32_t dstH, int32_t bpp) {
  // Works directly with byte strides, so the band needs no descriptor. The zeroed record already
  // has firstRow 0. If the tables cannot be made, dst stays as it was and nothing is logged.
  Tables t;
  if (!MakeTables(srcW, srcH, dstW, dstH, false, &t)) return;
  resize_lanczos_band b;
  memset(&b, 0, sizeof(b));
  b.srcWidth = srcW;
  b.srcHeight = srcH;
  b.dstWidth = dstW;
  b.dstHeight = dstH;
  b.src = src;
  b.out = dst;
  b.bytesPerPixel = bpp;
  b.rowCount = dstH;
  SetTables(t, &b);
  ResampleRows(&b, srcStride, dstStride);
  FreeTables(&t);
}

// The banded plane resizer behind lumvo_resize_lanczos and lumvo_resize_lanczos2.
void ResizePlane(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                 int32_t bpp, const LmTransformInfo* info, const char* name, int lockLine) {
  if (src == nullptr || dst == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1 || bpp < 1 || bpp > 4) return;
  if (info != nullptr && (info->srcStride < srcW || info->canvasWidth < dstW)) return;
  // The descriptor counts strides in pixels; from here on they are bytes. Without a descriptor
  // both planes are tightly packed.
  const size_t srcStride = static_cast<size_t>(bpp) * static_cast<size_t>(info ? info->srcStride : srcW);
  const size_t pitch = static_cast<size_t>(bpp) * static_cast<size_t>(info ? info->canvasWidth : dstW);
  // A band has at least 32 output rows, or srcH / dstH rows if that is more. The count is rounded
  // to nearest, so the last band takes the remainder: dstH = 100 gives 3 bands of 32, 32 and 36
  // rows, dstH = 48 gives 32 and 16, and dstH = 47 gives one band, which runs on the calling
  // thread.
  const int32_t b = srcH / dstH > 32 ? srcH / dstH : 32;
  const int32_t n = (dstH + b / 2) / b;
  if (n < 2) {
    ResizeSingle(src, srcStride, dst, pitch, srcW, srcH, dstW, dstH, bpp);
    return;
  }
  Tables t;
  if (!MakeTables(srcW, srcH, dstW, dstH, true, &t)) return;
  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  if (pool == nullptr) {
    // The single-threaded path builds its own tables, so this set is released first.
    FreeTables(&t);
    ResizeSingle(src, srcStride, dst, pitch, srcW, srcH, dstW, dstH, bpp);
    return;
  }
  resize_lanczos_band* bands = static_cast<resize_lanczos_band*>(calloc(static_cast<size_t>(n), sizeof(*bands)));
  if (bands == nullptr) {
    LMRESIZE_LOG("arg malloc fail");
    lm_threadpool_free(pool, 1);
    FreeTables(&t);
    return;
  }
  // With a descriptor, dst points into a wider canvas whose other pixels must survive, so only a
  // packed destination is cleared.
  if (info == nullptr) memset(dst, 0, static_cast<size_t>(dstW) * static_cast<size_t>(bpp) * static_cast<size_t>(dstH));
  for (int32_t k = 0; k < n; ++k) {
    resize_lanczos_band& band = bands[k];
    band.srcWidth = srcW;
    band.srcHeight = srcH;
    band.dstWidth = dstW;
    band.dstHeight = dstH;
    band.src = src;
    band.bytesPerPixel = bpp;
    band.firstRow = k * b;
    band.rowCount = k + 1 < n ? b : dstH - k * b;
    // Each band writes its own rows and only reads the shared source and tables, so the bands need
    // no lock among themselves.
    band.out = dst + pitch * static_cast<size_t>(band.firstRow);
    band.desc = info;
    SetTables(t, &band);
  }
  // Every record exists before the first is queued; a band the pool refuses runs here.
  for (int32_t k = 0; k < n; ++k)
    if (lm_threadpool_add_task(pool, _resize_lanczos_tp, &bands[k], 0) != 1) _resize_lanczos_tp(&bands[k]);
  // The bands and tables are freed right after this call, so no task may still be using them when
  // it returns. name and lockLine serve only the log text.
  if (lm_threadpool_run_pending(pool, 1) == 0) LMRESIZE_LOG("[%s:%d]", name, lockLine);
  free(bands);
  FreeTables(&t);
}

// Checks of the whole-image entries; false after the log line of the first failed check.
bool CheckImageArgs(const char* name, int line, const void* src, const void* dst, int32_t srcW, int32_t srcH,
                    int32_t dstW, int32_t dstH, int32_t layout) {
  if (src == nullptr || dst == nullptr) {
    LMRESIZE_LOG("[%s:%d]\n", name, line);
    return false;
  }
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) {
    LMRESIZE_LOG("orgwdt : %d, orghgt : %d, scldwdt : %d, scldhgt : %d\n", srcW, srcH, dstW, dstH);
    return false;
  }
  // The unsigned cast lets one comparison reject negative values as well: -1 becomes 4294967295.
  if (static_cast<uint32_t>(layout) > 2) {
    LMRESIZE_LOG("type : %d\n", layout);
    return false;
  }
  return true;
}

// A packed image plane by plane through the given plane resizer.
template <typename PlaneFn>
void ResizeImage(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                 int32_t layout, PlaneFn plane) {
  // Layout 0 is one plane of 4-byte pixels, 1 is luma followed by two separate chroma planes, and
  // 2 is luma followed by one plane of 2-byte chroma pairs.
  if (layout == 0) {
    plane(src, dst, srcW, srcH, dstW, dstH, 4);
    return;
  }
  plane(src, dst, srcW, srcH, dstW, dstH, 1);
  const int32_t scw = static_cast<int32_t>(Half(static_cast<size_t>(srcW)));
  const int32_t sch = static_cast<int32_t>(Half(static_cast<size_t>(srcH)));
  const int32_t dcw = static_cast<int32_t>(Half(static_cast<size_t>(dstW)));
  const int32_t dch = static_cast<int32_t>(Half(static_cast<size_t>(dstH)));
  // Chroma follows luma without padding. A 5x3 image has 15 luma bytes and 3x2 chroma, so in
  // layout 1 the second chroma plane begins at byte 21.
  const uint8_t* sc = src + static_cast<size_t>(srcW) * static_cast<size_t>(srcH);
  uint8_t* dc = dst + static_cast<size_t>(dstW) * static_cast<size_t>(dstH);
  if (layout == 2) {
    plane(sc, dc, scw, sch, dcw, dch, 2);
    return;
  }
  plane(sc, dc, scw, sch, dcw, dch, 1);
  plane(sc + static_cast<size_t>(scw) * static_cast<size_t>(sch), dc + static_cast<size_t>(dcw) * static_cast<size_t>(dch),
        scw, sch, dcw, dch, 1);
}

// Resizes one plane (sw x sh, rows srcStridePx pixels apart) to dw x dh and places it at (ox, oy) of a
// planeW x planeH plane, clipped at its edges.
void PlacePlane(const uint8_t* src, int32_t sw, int32_t sh, int32_t srcStridePx, int32_t dw, int32_t dh, int32_t bpp,
                uint8_t* plane, int32_t planeW, int32_t planeH, int32_t ox, int32_t oy, const LmTransformInfo& base) {
  // ox and oy must not be negative; the caller has checked them. A picture wholly right of or
  // below the plane draws nothing.
  if (src == nullptr || ox >= planeW || oy >= planeH) return;
  LmTransformInfo d = base;
  d.srcStride = srcStridePx;
  const size_t px = static_cast<size_t>(bpp);
  if (static_cast<int64_t>(ox) + dw <= planeW && static_cast<int64_t>(oy) + dh <= planeH) {
    // Making the plane width the canvas width places successive output rows planeW pixels apart,
    // so the picture goes straight to its final position.
    d.canvasWidth = planeW;
    d.canvasHeight = planeH;
    lumvo_resize_lanczos2(src, plane + (static_cast<size_t>(oy) * planeW + ox) * px, sw, sh, dw, dh, bpp, &d);
    return;
  }
  // The picture overruns the plane: resize aside, then copy the part that lies on the plane.
  const size_t rowBytes = static_cast<size_t>(dw) * px;
  // The full picture is resized even though part of it is dropped, which keeps the scale
  // unchanged. If this allocation fails, the plane keeps its background.
  uint8_t* temp = static_cast<uint8_t*>(malloc(rowBytes * static_cast<size_t>(dh)));
  if (temp == nullptr) return;
  d.canvasWidth = dw;
  d.canvasHeight = dh;
  lumvo_resize_lanczos2(src, temp, sw, sh, dw, dh, bpp, &d);
  const size_t rows = static_cast<size_t>(std::min(dh, planeH - oy));
  // With planeW = 100, ox = 80 and dw = 40, only the first 20 columns are copied.
  const size_t cols = static_cast<size_t>(std::min(dw, planeW - ox));
  for (size_t y = 0; y < rows; ++y)
    memcpy(plane + ((static_cast<size_t>(oy) + y) * planeW + ox) * px, temp + y * rowBytes, cols * px);
  free(temp);
}

}  // namespace

extern "C" {

// The caller owns the table and releases it with free; the result is null when memory runs out.
float* create_lanczos_lookup(void) {
  float* table = static_cast<float*>(malloc(kLookupSize * sizeof(float)));
  if (table != nullptr) FillLookup(table);
  return table;
}

// Strides in LmImage are bytes and are passed on unscaled, unlike the pixel strides of
// LmTransformInfo. The work runs on the calling thread, and both images must have the same pixel
// size.
void LmTransformLanczos(const LmImage* src, const LmImage* dst) {
  if (!checkLmImage(src) || !checkLmImage(dst) || src->bytesPerPixel != dst->bytesPerPixel || src->bytesPerPixel > 4)
    return;
  ResizeSingle(src->data, static_cast<size_t>(src->stride), dst->data, static_cast<size_t>(dst->stride), src->width,
               src->height, dst->width, dst->height, src->bytesPerPixel);
}

void resizeLanczos(const uint8_t* src, int32_t srcW, int32_t srcH, uint8_t* dst, int32_t dstW, int32_t dstH,
                   int32_t bpp, const LmTransformInfo* info) {
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1 || bpp < 1) return;
  // Computed in 64 bits because LmImage holds a 32-bit stride: 600000000 pixels of 4 bytes would
  // be 2400000000, which is refused instead of wrapping.
  const int64_t srcStride = static_cast<int64_t>(bpp) * (info ? info->srcStride : srcW);
  const int64_t dstStride = static_cast<int64_t>(bpp) * (info ? info->canvasWidth : dstW);
  if (srcStride < 1 || srcStride > INT32_MAX || dstStride < 1 || dstStride > INT32_MAX) return;
  // The const_cast only satisfies the shared struct type; the source is never written.
  LmImage s = {srcW, srcH, static_cast<int32_t>(srcStride), bpp, const_cast<uint8_t*>(src)};
  LmImage d = {dstW, dstH, static_cast<int32_t>(dstStride), bpp, dst};
  LmTransformLanczos(&s, &d);
}

void lumvo_resize_lanczos(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                          int32_t bpp) {
  ResizePlane(src, dst, srcW, srcH, dstW, dstH, bpp, nullptr, "lumvo_resize_lanczos", 8979);
}

void lumvo_resize_lanczos2(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                           int32_t bpp, const LmTransformInfo* info) {
  ResizePlane(src, dst, srcW, srcH, dstW, dstH, bpp, info, "lumvo_resize_lanczos2", 9313);
}

void lumvo_lanczos(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                   int32_t layout) {
  if (!CheckImageArgs("lumvo_lanczos", 13142, src, dst, srcW, srcH, dstW, dstH, layout)) return;
  ResizeImage(src, dst, srcW, srcH, dstW, dstH, layout, lumvo_resize_lanczos);
}

// With a descriptor, pixels come from info->src and its chroma pointers; src then only has to be
// non-null. scaledW and scaledH give the picture size, while dst has the size of the canvas.
void lumvo_lanczos_keep_ratio(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t scaledW,
                              int32_t scaledH, int32_t layout, const LmTransformInfo* info) {
  if (!CheckImageArgs("lumvo_lanczos_keep_ratio", 13184, src, dst, srcW, srcH, scaledW, scaledH, layout)) return;
  if (info == nullptr) {
    ResizeImage(src, dst, srcW, srcH, scaledW, scaledH, layout,
                [](const uint8_t* s, uint8_t* d, int32_t sw, int32_t sh, int32_t dw, int32_t dh, int32_t bpp) {
                  lumvo_resize_lanczos2(s, d, sw, sh, dw, dh, bpp, nullptr);
                });
    return;
  }
  const int32_t cw = info->canvasWidth, ch = info->canvasHeight, ox = info->offsetX, oy = info->offsetY;
  // A negative offset would place pixels before the canvas.
  if (cw < 1 || ch < 1 || ox < 0 || oy < 0 || info->srcStride < srcW || info->src == nullptr) return;
  if (layout == 1 && (info->srcU == nullptr || info->srcV == nullptr)) return;
  if (layout == 2 && info->srcChroma == nullptr) return;
  const size_t area = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  if (layout == 0) {
    memset(dst, 0, area * 4);
    PlacePlane(info->src, srcW, srcH, info->srcStride, scaledW, scaledH, 4, dst, cw, ch, ox, oy, *info);
    return;
  }
  memset(dst, 0, area);
  // 128 is neutral chroma, so with luma 0 the uncovered canvas is black. The byte count fits both
  // chroma layouts: a 5x3 canvas needs 6 * 2 = 12 bytes.
  memset(dst + area, 128, EvenUp(static_cast<size_t>(cw)) * Half(static_cast<size_t>(ch)));
  PlacePlane(info->src, srcW, srcH, info->srcStride, scaledW, scaledH, 1, dst, cw, ch, ox, oy, *info);
  // Chroma: every size of the descriptor halved (rounding up), the offsets too.
  LmTransformInfo half = *info;
  half.srcSliceHeight = static_cast<int32_t>(Half(static_cast<size_t>(std::max(info->srcSliceHeight, 0))));
  half.canvasWidth = static_cast<int32_t>(Half(static_cast<size_t>(cw)));
  half.canvasHeight = static_cast<int32_t>(Half(static_cast<size_t>(ch)));
  const int32_t scw = static_cast<int32_t>(Half(static_cast<size_t>(srcW)));
  const int32_t sch = static_cast<int32_t>(Half(static_cast<size_t>(srcH)));
  const int32_t dcw = static_cast<int32_t>(Half(static_cast<size_t>(scaledW)));
  const int32_t dch = static_cast<int32_t>(Half(static_cast<size_t>(scaledH)));
  // Still counted in pixels: a luma stride of 640 gives 320, which for 2-byte pairs is again 640
  // bytes.
  const int32_t stride = static_cast<int32_t>(Half(static_cast<size_t>(info->srcStride)));
  const int32_t hx = static_cast<int32_t>(Half(static_cast<size_t>(ox)));
  const int32_t hy = static_cast<int32_t>(Half(static_cast<size_t>(oy)));
  uint8_t* chroma = dst + area;
  if (layout == 2) {
    PlacePlane(info->srcChroma, scw, sch, stride, dcw, dch, 2, chroma, half.canvasWidth, half.canvasHeight, hx, hy,
               half);
    return;
  }
  // The two chroma planes lie one after the other, each half.canvasWidth * half.canvasHeight
  // bytes, the first directly behind luma.
  PlacePlane(info->srcU, scw, sch, stride, dcw, dch, 1, chroma, half.canvasWidth, half.canvasHeight, hx, hy, half);
  PlacePlane(info->srcV, scw, sch, stride, dcw, dch, 1,
             chroma + static_cast<size_t>(half.canvasWidth) * static_cast<size_t>(half.canvasHeight),
             half.canvasWidth, half.canvasHeight, hx, hy, half);
}

// Unlike the bands of ResizePlane, this record holds the only pointers to its tables, so whoever
// releases it must free them too. The plane is borrowed. firstRow, desc, out and the strides start
// at zero or null, for the driver to set.
resize_lanczos_band* _resize_lanczos_init(const uint8_t* plane, int32_t srcW, int32_t srcH, int32_t dstW,
                                          int32_t dstH, int32_t rowCount, int32_t bpp) {
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1 || bpp < 1 || bpp > 4) return nullptr;
  resize_lanczos_band* b = static_cast<resize_lanczos_band*>(calloc(1, sizeof(resize_lanczos_band)));
  if (b == nullptr) return nullptr;
  Tables t;
  if (!MakeTables(srcW, srcH, dstW, dstH, false, &t)) {
    free(b);
    return nullptr;
  }
  b->srcWidth = srcW;
  b->srcHeight = srcH;
  b->dstWidth = dstW;
  b->dstHeight = dstH;
  b->src = plane;
  b->bytesPerPixel = bpp;
  b->rowCount = rowCount;
  SetTables(t, b);
  return b;
}

resize_strip_handle* resize_lanczos_init(const uint8_t* const* planes, int32_t srcW, int32_t srcH, int32_t dstW,
                                         int32_t dstH, int32_t rowsPerStrip, LmColorType type) {
  if (planes == nullptr) return nullptr;
  resize_strip_handle* h = static_cast<resize_strip_handle*>(calloc(1, sizeof(resize_strip_handle)));
  if (h == nullptr) return nullptr;
  // Widened before adding 1, since the sizes are not yet checked and INT32_MAX + 1 would overflow.
  const int32_t scw = static_cast<int32_t>((static_cast<int64_t>(srcW) + 1) >> 1);
  const int32_t sch = static_cast<int32_t>((static_cast<int64_t>(srcH) + 1) >> 1);
  const int32_t dcw = static_cast<int32_t>((static_cast<int64_t>(dstW) + 1) >> 1);
  const int32_t dch = static_cast<int32_t>((static_cast<int64_t>(dstH) + 1) >> 1);
  // A plane that cannot be set up stays null, and the handle is returned all the same; an unlisted
  // type leaves all planes null. resize_lanczos_process does nothing when plane 0 is null. planes
  // must hold as many entries as the type reads.
  switch (type) {
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      h->plane[0] = _resize_lanczos_init(planes[0], srcW, srcH, dstW, dstH, rowsPerStrip, 4);
      break;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      h->plane[0] = _resize_lanczos_init(planes[0], srcW, srcH, dstW, dstH, rowsPerStrip, 1);
      h->plane[1] = _resize_lanczos_init(planes[1], scw, sch, dcw, dch, rowsPerStrip / 2, 2);
      break;
    case LM_COLOR_YUV420:
      h->plane[0] = _resize_lanczos_init(planes[0], srcW, srcH, dstW, dstH, rowsPerStrip, 1);
      h->plane[1] = _resize_lanczos_init(planes[1], scw, sch, dcw, dch, rowsPerStrip / 2, 1);
      h->plane[2] = _resize_lanczos_init(planes[2], scw, sch, dcw, dch, rowsPerStrip / 2, 1);
      break;
    default:
      break;
  }
  return h;
}

void resize_lanczos_process(resize_strip_handle* handle) {
  if (handle == nullptr || handle->plane[0] == nullptr) return;
  resize_lanczos_band* b0 = static_cast<resize_lanczos_band*>(handle->plane[0]);
  // Dropped without being freed, so the caller must already have taken the previous strip. It also
  // makes the getter return null if this call fails early. firstRow is not advanced here; the
  // driver sets it for each strip.
  b0->out = nullptr;
  const LmTransformInfo* desc = b0->desc;
  if (b0->firstRow < 0 || b0->firstRow >= b0->dstHeight || b0->rowCount < 1) return;
  // The strip holds the rows the driver asked for (a merged last strip may have more than 16), never
  // rows past the image.
  const int32_t rows = std::min(b0->rowCount, b0->dstHeight - b0->firstRow);
  const int32_t pitchPx = desc != nullptr ? desc->canvasWidth : b0->dstWidth;
  if (pitchPx < b0->dstWidth) return;
  const size_t P = static_cast<size_t>(pitchPx), R = static_cast<size_t>(rows);
  // For P = 100 and R = 16, one-byte luma takes 1600 bytes and chroma 100 * 8 = 800, so the strip
  // has 2400.
  const size_t size = b0->bytesPerPixel == 4 ? P * R * 4 : P * R + EvenUp(P) * Half(R);
  uint8_t* strip = static_cast<uint8_t*>(malloc(size));
  if (strip == nullptr) return;
  b0->out = strip;
  b0->rowCount = rows;
  _resize_lanczos_tp2(b0, b0->srcStride0);
  if (desc == nullptr || b0->bytesPerPixel == 4) return;
  // Chroma: the strip's output chroma rows are firstRow/2 .. firstRow/2 + ceil(R/2) - 1, through a
  // descriptor with every size halved (rounding up).
  LmTransformInfo half = *desc;
  half.srcStride = static_cast<int32_t>(Half(static_cast<size_t>(std::max(desc->srcStride, 0))));
  half.srcSliceHeight = static_cast<int32_t>(Half(static_cast<size_t>(std::max(desc->srcSliceHeight, 0))));
  half.canvasWidth = static_cast<int32_t>(Half(P));
  half.canvasHeight = static_cast<int32_t>(Half(static_cast<size_t>(std::max(desc->canvasHeight, 0))));
  // Interleaved chroma uses only entry 1 and fills the whole chroma area; its plane[2] is null and
  // is skipped in the loop.
  uint8_t* chroma[3] = {nullptr, strip + P * R, strip + P * R + Half(P) * Half(R)};
  const int32_t strides[3] = {0, b0->srcStride1, b0->srcStride2};
  for (int k = 1; k < 3; ++k) {
    resize_lanczos_band* bk = static_cast<resize_lanczos_band*>(handle->plane[k]);
    if (bk == nullptr) continue;
    // Strips should begin on even luma rows: 16 rows from row 16 map to chroma rows 8 to 15,
    // whereas a start at 17 would also map to chroma row 8.
    bk->firstRow = b0->firstRow >> 1;
    bk->rowCount = static_cast<int32_t>(Half(R));
    bk->desc = &half;
    bk->out = chroma[k];
    _resize_lanczos_tp2(bk, strides[k]);
    // half lives only in this call, so the lasting descriptor is put back before the pointer would
    // dangle.
    bk->desc = desc;
  }
}

// Gives the strip of the latest process call, chroma included in the same allocation; the caller
// frees it.
uint8_t* _resize_lanczos_get_output_buff(resize_strip_handle* handle) {
  if (handle == nullptr || handle->plane[0] == nullptr) return nullptr;
  return static_cast<resize_lanczos_band*>(handle->plane[0])->out;
}

// Task form for the pool, also called directly for a band the pool refuses. It derives byte
// strides from the descriptor, or from the packed widths without one.
void _resize_lanczos_tp(void* arg) {
  const resize_lanczos_band* b = static_cast<const resize_lanczos_band*>(arg);
  if (b == nullptr || b->bytesPerPixel < 1) return;
  const size_t bpp = static_cast<size_t>(b->bytesPerPixel);
  if (b->desc != nullptr) {
    if (b->desc->srcStride < 1 || b->desc->canvasWidth < 1) return;
    ResampleRows(b, bpp * static_cast<size_t>(b->desc->srcStride), bpp * static_cast<size_t>(b->desc->canvasWidth));
  } else {
    ResampleRows(b, bpp * static_cast<size_t>(std::max(b->srcWidth, 0)), bpp * static_cast<size_t>(std::max(b->dstWidth, 0)));
  }
}

void _resize_lanczos_tp2(resize_lanczos_band* b, int32_t srcStride) {
  if (b == nullptr || b->bytesPerPixel < 1) return;
  const size_t bpp = static_cast<size_t>(b->bytesPerPixel);
  if (b->desc != nullptr) {
    // A positive srcStride is in bytes and wins over the descriptor's pixel stride; zero, the
    // value a fresh record has, falls back to the descriptor. Without a descriptor the argument is
    // ignored and rows are taken as packed.
    const size_t stride = srcStride > 0 ? static_cast<size_t>(srcStride)
                                        : bpp * static_cast<size_t>(std::max(b->desc->srcStride, 0));
    if (b->desc->canvasWidth < 1) return;
    ResampleRows(b, stride, bpp * static_cast<size_t>(b->desc->canvasWidth));
  } else {
    ResampleRows(b, bpp * static_cast<size_t>(std::max(b->srcWidth, 0)), bpp * static_cast<size_t>(std::max(b->dstWidth, 0)));
  }
}

}  // extern "C"
