// Supersampling resize of packed four- and three-byte pixels (truncated quarters per byte), the keep-ratio
// placement of four-byte pictures on a canvas, and the nearest-neighbour resize of four-byte pixels.
#include <stdlib.h>
#include <string.h>

#include "image_util/resize_core.h"
#include "lumvo/image_util/resize.h"

namespace lmresize {
namespace {

// Scales packed pixels in one pass or in bands of source rows, places scaled pictures on a larger
// canvas, and picks nearest pixels. Four-byte supersampling requests are checked and turned into a
// Job4, from which FillBand makes a band record and RunPackedBand streams its rows. The band path
// fills only the first record and uses the planning callbacks to move the source position on by a
// band. The destination is cleared before any band runs, because row contributions are added to
// it. Three-byte and nearest resizes use a single pass of their own.
constexpr int kPoolThreads = 4;
// Compared with the source height, not the destination: 1023 source rows take the single pass,
// 1024 the band path.
constexpr int32_t kBandThresholdRows = 1024;

// The luma-like plane of a packed band: bytesPerPixel 4 (words) or 3.
PlaneGeom PackedGeom(const resize_supersample_band& b, int bytesPerPixel) {
  PlaneGeom g;
  // Widened to 64 bits before the sizes are tripled below, as 3 * srcW can pass the 32-bit range.
  const int64_t srcW = b.srcWidth, srcH = b.srcHeight;
  // srcStride counts pixels, so it is scaled to bytes here.
  g.srcStride = static_cast<size_t>(b.srcStride) * bytesPerPixel;
  // The quarter and three-quarter points are floored: a width of 10 gives 2 and 7.
  g.q1w = srcW >> 2;
  g.q3w = (3 * srcW) >> 2;
  g.stepW = srcW;
  g.gw = b.dstWidth;
  g.q1h = srcH >> 2;
  g.q3h = (3 * srcH) >> 2;
  g.stepH = srcH;
  g.gh = b.dstHeight;
  g.outCols = b.dstWidth;
  // A destination step spans the whole canvas row: offset 10, width 100 and skip 18 make 128
  // pixels, or 512 bytes at four per pixel. Without the margins, the next row would not start in
  // the same column.
  g.dstStride = (static_cast<size_t>(b.canvasOffsetX) + static_cast<size_t>(b.dstWidth) +
                 static_cast<size_t>(b.canvasRowSkip)) *
                bytesPerPixel;
  // Moves to the left edge of the picture; a null destination stays null instead of becoming a
  // small bogus address.
  g.dst = b.dst == nullptr ? nullptr : b.dst + static_cast<size_t>(b.canvasOffsetX) * bytesPerPixel;
  g.acc = nullptr;
  return g;
}

void RunPackedBand(resize_supersample_band* b, Rule rule, int bytesPerPixel) {
  if (b == nullptr) return;
  // A band without a destination skips the pixel work but is still marked done; only a null band
  // returns without that.
  if (b->dst != nullptr) {
    const PlaneGeom g = PackedGeom(*b, bytesPerPixel);
    Stream(rule, bytesPerPixel, g, &b->luma, b->srcY + b->srcLumaOffset, b->lumaRows, true);
  }
  MarkDone(b);
}

// Advances the band's position by bandRows using the sizes in geo, with no source pointer, so no
// pixels are read. The position and the byte offset must move by the same number of rows, or the
// band would start on the wrong source row.
void PlanPacked(const resize_supersample_band& geo, resize_supersample_band* b) {
  if (b == nullptr || geo.srcHeight < 1 || geo.dstHeight < 1) return;
  // A full band that would pass the end of the source is given no rows, and its position and
  // offset stay put: 2000 rows done plus 1000 exceeds a height of 2500. The sum is 64-bit so that
  // it cannot wrap.
  if (static_cast<int64_t>(b->luma.rowsDone) + b->bandRows > geo.srcHeight) {
    b->lumaRows = 0;
    return;
  }
  const PlaneGeom g = PackedGeom(geo, 4);
  Stream(Rule::kQuarters4, 4, g, &b->luma, nullptr, b->bandRows, false);
  b->lumaRows = b->bandRows;
  b->srcLumaOffset += static_cast<size_t>(b->bandRows) * g.srcStride;
}

void PlanRgba(resize_supersample_band* b) {
  lumvo_resize_rgba8888_get_pos(b->srcWidth, b->srcHeight, b->dstWidth, b->dstHeight, b);
}
void PlanRgbaKeepRatio(resize_supersample_band* b) {
  // The canvas width is rebuilt from its three parts, and the planner subtracts two of them again
  // to recover the same skip. The canvas height is ignored there, so 0 will do.
  lumvo_resize_rgba8888_get_pos_keep_ratio(b->srcWidth, b->srcHeight, b->dstWidth, b->dstHeight,
                                           b->canvasOffsetX + b->dstWidth + b->canvasRowSkip, 0, b);
}
// These two wrappers only adapt the typed band tasks to the void pointer form.
void TaskRgba(void* arg) { _resize_rgba8888_tp(static_cast<resize_supersample_band*>(arg)); }
void TaskRgbaKeepRatio(void* arg) { _resize_rgba8888_keep_ratio_tp(static_cast<resize_supersample_band*>(arg)); }

// A checked four-byte resize: the picture (dstW x dstH) goes to dst, whose rows are canvasW pixels apart,
// starting canvasOffsetX pixels into each row.
struct Job4 {
  const uint8_t* src;
  int32_t srcW, srcH, stride;
  uint8_t* dst;  // first pixel of the canvas row that receives picture row 0
  int32_t dstW, dstH;
  int32_t offsetX, rowSkip;
  bool keepRatio;
  size_t zeroBytes;  // bytes of dst to clear before the resize (0: already cleared)
};

void FillBand(const Job4& j, resize_supersample_band* b) {
  // Zeroing first leaves the source offset at 0, so the band begins at the first source row.
  memset(b, 0, sizeof(*b));
  b->srcWidth = j.srcW;
  b->srcHeight = j.srcH;
  b->srcStride = j.stride;
  b->srcSliceHeight = j.srcH;
  b->dstWidth = j.dstW;
  b->dstHeight = j.dstH;
  b->srcY = j.src;
  b->dst = j.dst;
  b->canvasOffsetX = j.offsetX;
  b->canvasRowSkip = j.rowSkip;
  // The geometry is derived from the band itself, so its sizes, offset and skip must be set before
  // this line.
  const PlaneGeom g = PackedGeom(*b, 4);
  InitPos(g, &b->luma);
  b->lumaRows = j.srcH;
}

void RunSingle4(const Job4& j) {
  // For keep-ratio jobs zeroBytes is 0 and this does nothing, since KeepRatio4 has already cleared
  // the canvas.
  memset(j.dst, 0, j.zeroBytes);
  resize_supersample_band b;
  FillBand(j, &b);
  RunPackedBand(&b, Rule::kQuarters4, 4);
}

// The band form.
void RunBands4(const Job4& j) {
  int32_t bandRows = 0, count = 0;
  PlanBands(j.srcH, j.dstH, &bandRows, &count);
  // With fewer than two bands, or when no pool can be had, the job runs whole in the calling
  // thread with the same rule.
  if (count < 2) return RunSingle4(j);
  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  if (pool == nullptr) return RunSingle4(j);
  // calloc leaves every entry null; only entry 0 is filled in this function.
  auto bands = static_cast<resize_supersample_band**>(calloc(static_cast<size_t>(count), sizeof(void*)));
  if (bands == nullptr) {
    LMRESIZE_LOG("arg malloc failed!");
    lm_threadpool_free(pool, 1);
    return;
  }
  bands[0] = static_cast<resize_supersample_band*>(malloc(sizeof(resize_supersample_band)));
  if (bands[0] == nullptr) {
    LMRESIZE_LOG("arg[0] malloc failed!");
    lm_threadpool_free(pool, 1);
    free(bands);
    return;
  }
  FillBand(j, bands[0]);
  bands[0]->bandRows = bandRows;
  // Must come before RunBands: clearing once workers have begun would erase contributions already
  // added.
  memset(j.dst, 0, j.zeroBytes);
  BandOps ops;
  ops.task = j.keepRatio ? _resize_rgba8888_keep_ratio_tp : _resize_rgba8888_tp;
  ops.poolTask = j.keepRatio ? TaskRgbaKeepRatio : TaskRgba;
  ops.plan = j.keepRatio ? PlanRgbaKeepRatio : PlanRgba;
  ops.chromaRowsTotal = 0;
  RunBands(pool, bands, count, ops);
  FreeBands(bands, count);
}

bool CheckPacked(const uint8_t* src, const uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                 int bytesPerPixel) {
  if (src == nullptr || dst == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return false;
  // A negative product refuses the request, so both byte sizes are vetted before callers multiply
  // them as size_t.
  return CheckedProduct(CheckedProduct(srcW, srcH), bytesPerPixel) >= 0 &&
         CheckedProduct(CheckedProduct(dstW, dstH), bytesPerPixel) >= 0;
}

void Resize4(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
             bool threaded) {
  if (!CheckPacked(src, dst, srcW, srcH, dstW, dstH, 4)) return;
  // Source rows are tightly packed and the picture fills its destination, so offset and skip are 0
  // and the whole output is cleared.
  const Job4 j{src, srcW, srcH, srcW, dst, dstW, dstH, 0, 0, false,
               static_cast<size_t>(dstW) * static_cast<size_t>(dstH) * 4};
  if (threaded)
    RunBands4(j);
  else
    RunSingle4(j);
}

// Checks a keep-ratio request and cuts the picture at the canvas: where it passes the canvas, the source
// is cut in proportion and the cut sizes are written back into info. False: nothing to do at all.
bool ClipKeepRatio(const uint8_t* src, int32_t srcW, int32_t srcH, LmTransformInfo* info, Job4* j) {
  if (src == nullptr || info == nullptr || info->dst == nullptr || srcW < 1 || srcH < 1) return false;
  LmTransformInfo& in = *info;
  // An offset equal to the canvas size is accepted. It leaves no room for the picture, and the
  // caller then only clears the canvas.
  if (in.scaledWidth < 1 || in.scaledHeight < 1 || in.canvasWidth < 1 || in.canvasHeight < 1 ||
      in.offsetX < 0 || in.offsetY < 0 || in.offsetX > in.canvasWidth || in.offsetY > in.canvasHeight)
    return false;
  // A source stride below 1 stands for tightly packed rows.
  const int32_t stride = in.srcStride < 1 ? srcW : in.srcStride;
  if (stride < srcW || CheckedProduct(CheckedProduct(stride, srcH), 4) < 0 ||
      CheckedProduct(CheckedProduct(in.canvasWidth, in.canvasHeight), 4) < 0)
    return false;

  int32_t cutW = srcW, cutH = srcH;
  if (static_cast<int64_t>(in.offsetX) + in.scaledWidth > in.canvasWidth) {
    const int32_t room = in.canvasWidth - in.offsetX;
    // The cut is computed before scaledWidth is overwritten, as it needs the old value. Canvas
    // 100, offset 60, scaled width 80 and source width 160 leave room 40 and cut the source to 80.
    // Truncation can bring it to 0, which KeepRatio4 tests for. The stride keeps its full length,
    // since source rows stay where they are.
    cutW = static_cast<int32_t>(static_cast<double>(room) / in.scaledWidth * srcW);
    in.srcWidth = cutW;
    in.scaledWidth = room;
  }
  if (static_cast<int64_t>(in.offsetY) + in.scaledHeight > in.canvasHeight) {
    const int32_t room = in.canvasHeight - in.offsetY;
    cutH = static_cast<int32_t>(static_cast<double>(room) / in.scaledHeight * srcH);
    in.srcHeight = cutH;
    in.scaledHeight = room;
  }
  // Only the vertical offset goes into the job's dst; the horizontal one is passed as offsetX and
  // added by PackedGeom, so adding it here would count it twice.
  const size_t canvasRow = static_cast<size_t>(in.canvasWidth) * 4;
  *j = Job4{src,
            cutW,
            cutH,
            stride,
            in.dst + static_cast<size_t>(in.offsetY) * canvasRow,
            in.scaledWidth,
            in.scaledHeight,
            in.offsetX,
            in.canvasWidth - in.offsetX - in.scaledWidth,
            true,
            0};
  return true;
}

void KeepRatio4(const uint8_t* src, int32_t srcW, int32_t srcH, LmTransformInfo* info, bool threaded) {
  Job4 j;
  if (!ClipKeepRatio(src, srcW, srcH, info, &j)) return;
  // The canvas is cleared before the empty-picture test, so a picture cut down to nothing still
  // leaves a blank canvas.
  memset(info->dst, 0, static_cast<size_t>(info->canvasWidth) * static_cast<size_t>(info->canvasHeight) * 4);
  if (j.srcW < 1 || j.srcH < 1 || j.dstW < 1 || j.dstH < 1) return;
  if (threaded)
    RunBands4(j);
  else
    RunSingle4(j);
}

}  // namespace
}  // namespace lmresize

extern "C" {

void lumvo_resize_rgba8888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                           int32_t dstH) {
  if (srcH >= lmresize::kBandThresholdRows)
    lumvo_resize_rgba8888_tps(src, dst, srcW, srcH, dstW, dstH);
  else
    lumvo_resize_rgba8888_sg(src, dst, srcW, srcH, dstW, dstH);
}

void lumvo_resize_rgba8888_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                              int32_t dstH) {
  lmresize::Resize4(src, dst, srcW, srcH, dstW, dstH, false);
}

void lumvo_resize_rgba8888_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                               int32_t dstH) {
  lmresize::Resize4(src, dst, srcW, srcH, dstW, dstH, true);
}

void _resize_rgba8888_tp(resize_supersample_band* band) {
  lmresize::RunPackedBand(band, lmresize::Rule::kQuarters4, 4);
}

void _resize_rgba8888_keep_ratio_tp(resize_supersample_band* band) {
  lmresize::RunPackedBand(band, lmresize::Rule::kQuarters4, 4);
}

void lumvo_resize_rgba8888_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                   resize_supersample_band* band) {
  if (band == nullptr) return;
  // Works on a copy, so the sizes passed in steer the planning while the band's own size fields
  // stay unchanged.
  resize_supersample_band geo = *band;
  geo.srcWidth = srcW;
  geo.srcHeight = srcH;
  geo.dstWidth = dstW;
  geo.dstHeight = dstH;
  lmresize::PlanPacked(geo, band);
}

void lumvo_resize_rgba8888_get_pos_keep_ratio(int32_t srcW, int32_t srcH, int32_t scaledW, int32_t scaledH,
                                              int32_t canvasW, int32_t canvasH, resize_supersample_band* band) {
  (void)srcW;
  (void)scaledW;
  (void)canvasH;
  if (band == nullptr) return;
  // Widths come from the band, not from the arguments; only the heights and the right-hand skip
  // are replaced.
  resize_supersample_band geo = *band;
  geo.srcHeight = srcH;
  geo.dstHeight = scaledH;
  geo.canvasRowSkip = canvasW - band->canvasOffsetX - band->dstWidth;
  lmresize::PlanPacked(geo, band);
}

void lumvo_resize_rgba8888_keep_ratio(const uint8_t* src, int32_t srcW, int32_t srcH, LmTransformInfo* info) {
  if (srcH >= lmresize::kBandThresholdRows)
    lumvo_resize_rgba_keep_ratio_tps(src, srcW, srcH, info);
  else
    lumvo_resize_rgba_keep_ratio_sg(src, srcW, srcH, info);
}

void lumvo_resize_rgba_keep_ratio_sg(const uint8_t* src, int32_t srcW, int32_t srcH, LmTransformInfo* info) {
  lmresize::KeepRatio4(src, srcW, srcH, info, false);
}

void lumvo_resize_rgba_keep_ratio_tps(const uint8_t* src, int32_t srcW, int32_t srcH, LmTransformInfo* info) {
  lmresize::KeepRatio4(src, srcW, srcH, info, true);
}

void lumvo_resize_rgb888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                         int32_t dstH) {
  if (!lmresize::CheckPacked(src, dst, srcW, srcH, dstW, dstH, 3)) return;
  // The quarters are added to the output, so it has to start at zero.
  memset(dst, 0, static_cast<size_t>(dstW) * static_cast<size_t>(dstH) * 3);
  resize_supersample_band b;
  memset(&b, 0, sizeof(b));
  b.srcWidth = srcW;
  b.srcHeight = srcH;
  b.srcStride = srcW;
  b.dstWidth = dstW;
  b.dstHeight = dstH;
  b.srcY = src;
  b.dst = dst;
  const lmresize::PlaneGeom g = lmresize::PackedGeom(b, 3);
  lmresize::InitPos(g, &b.luma);
  // All source rows go through in one call, with no band offset or completion mark.
  lmresize::Stream(lmresize::Rule::kQuarters3, 3, g, &b.luma, src, srcH, true);
}

void lumvo_resize_nearest_rgba8888(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                                   int32_t dstH) {
  if (!lmresize::CheckPacked(src, dst, srcW, srcH, dstW, dstH, 4)) return;
  // Pixel centres: destination x samples source floor((x + 0.5) * srcW / dstW), in integers.
  const int64_t sw = srcW, sh = srcH, dw = dstW, dh = dstH;
  for (int64_t y = 0; y < dh; ++y) {
    // For heights 4 to 2 this picks rows 1 and 3. As 2y + 1 is below 2 * dh, the result stays
    // below sh, and with 32-bit sizes the product fits in 64 bits.
    const int64_t sy = ((2 * y + 1) * sh) / (2 * dh);
    const uint8_t* srow = src + static_cast<size_t>(sy * sw) * 4;
    uint8_t* drow = dst + static_cast<size_t>(y * dw) * 4;
    for (int64_t x = 0; x < dw; ++x) {
      // Widths 3 to 5 give columns 0, 0, 1, 2, 2.
      const int64_t sx = ((2 * x + 1) * sw) / (2 * dw);
      // Each destination pixel is overwritten whole, so no clearing is needed beforehand.
      memcpy(drow + x * 4, srow + sx * 4, 4);
    }
  }
}

}  // extern "C"
