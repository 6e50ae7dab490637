// Bilinear resize with Q12 weights from single-precision mapping tables: whole images on one thread
// or in bands on a private pool, repeated halving for large reductions, and the strip resampler.
#include "lumvo/image_util/bilinear.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "common/log.h"
#include "lumvo/image_util/lm_threadpool.h"

// Resizes packed four-byte, planar and semi-planar 4:2:0 images by turning each output coordinate
// into a source index and a 12-bit fraction, then blending up to four neighbouring samples. A
// whole-image call checks its arguments into a plan, builds the tables, clears the canvas and
// hands row ranges to the band job, either one for everything or several through a thread pool.
// Large reductions first pass through shrinking temporaries. The strip calls keep one band record
// with its tables between calls and give each strip its own buffer. Every path ends in the same
// row loop, which works with absolute output rows.
#define LMRESIZE_LOG(...) ORV_LOG_INFO("LMRESIZE", __VA_ARGS__)

namespace {

// The pool is created and freed within a single lm_bilinear call, so this is the cost of each
// banded resize, not a process-wide setting.
constexpr int kPoolThreads = 4;
// Outputs with fewer rows than this are resized on the calling thread, without creating a pool.
constexpr int32_t kBandMinOutputRows = 1024;

// The layout decides how chroma is walked: two separate planes, one plane of byte pairs, or no
// chroma at all because a pixel is four bytes together.
enum class Kind { kNone, kPlanar, kInterleaved, kPacked4 };

// The types that share a kind differ only in the order of their chroma or colour channels. The
// resize treats channels alike and writes them back in the order it found them, so that order
// needs no case of its own.
Kind KindOf(LmColorType type) {
  switch (type) {
    case LM_COLOR_YUV420:
    case LM_COLOR_YV12: return Kind::kPlanar;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return Kind::kInterleaved;
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: return Kind::kPacked4;
    default: return Kind::kNone;
  }
}

// For the 4:2:0 kinds this counts plane 0 only; chroma sizes are worked out separately from Half
// and EvenUp.
int BytesPerPixel(Kind kind) { return kind == Kind::kPacked4 ? 4 : 1; }

// Chroma dimensions round up so that an odd last row or column still has its sample: 5 luma
// columns need 3 chroma columns.
size_t Half(size_t v) { return (v + 1) >> 1; }
// Byte width of an interleaved chroma row: 5 luma columns need 3 pairs, hence 6 bytes. It equals 2
// * Half(v).
size_t EvenUp(size_t v) { return (v + 1) & ~static_cast<size_t>(1); }

// The four mapping tables of one resize and its border counts.
struct Tables {
  // The tables are heap blocks released by FreeTables, except in resize_bilinear_init, where the
  // band record takes the pointers over.
  int32_t* xIndex = nullptr;
  int32_t* xFrac = nullptr;
  int32_t* yIndex = nullptr;
  int32_t* yFrac = nullptr;
  // Number of trailing output columns that take their left sample unblended; borderRows is the
  // same for rows and the upper sample.
  int32_t borderCols = 0;
  int32_t borderRows = 0;
};

// Accepts partly filled tables, since free ignores null, and resets the record so that a second
// call does nothing.
void FreeTables(Tables* t) {
  free(t->xIndex);
  free(t->xFrac);
  free(t->yIndex);
  free(t->yFrac);
  *t = Tables();
}

// index[i] = trunc(r * i), frac[i] = trunc((r * i - index[i]) * 4096), all in single precision; the
// border count is the number of entries from the first one whose index is src - 2.
int32_t FillAxis(int32_t src, int32_t dst, int32_t* index, int32_t* frac) {
  // The mapping starts at the corner, with no half-pixel shift: output 0 always reads source 0. At
  // exactly 2:1 the indexes are 0, 2, 4 and so on with fraction 0, so such a pass keeps every
  // second sample.
  const float r = static_cast<float>(src) / static_cast<float>(dst);
  int32_t first = -1;
  for (int32_t i = 0; i < dst; ++i) {
    const float p = r * static_cast<float>(i);
    int32_t idx = static_cast<int32_t>(p);
    const float f = (p - static_cast<float>(idx)) * 4096.0f;
    // The fraction stays within 0..4095, so the opposite weight 4096 - frac is never zero.
    frac[i] = std::min(static_cast<int32_t>(f), 4095);
    idx = std::min(idx, src - 1);  // never past the source, whatever the rounding
    index[i] = idx;
    if (first < 0 && idx == src - 2) first = i;
  }
  // From 4 to 8 samples the indexes are 0 0 1 1 2 2 3 3; index 2 first appears at position 4, so
  // the count is 4. If no entry hits src - 2, as with a source of one sample or many large
  // reductions, the count is 0 and the edge tests in RunRows alone prevent a read past the end.
  return first < 0 ? 0 : dst - first;
}

// The tables cover the full scaled size even when the canvas shows only part of it, so cutting the
// output leaves the scale unchanged. On failure nothing stays allocated and t is empty.
bool MakeTables(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, Tables* t) {
  *t = Tables();
  t->xIndex = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(dstW)));
  t->xFrac = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(dstW)));
  t->yIndex = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(dstH)));
  t->yFrac = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(dstH)));
  if (!t->xIndex || !t->xFrac || !t->yIndex || !t->yFrac) {
    FreeTables(t);
    return false;
  }
  t->borderCols = FillAxis(srcW, dstW, t->xIndex, t->xFrac);
  t->borderRows = FillAxis(srcH, dstH, t->yIndex, t->yFrac);
  return true;
}

// One channel: p points at p00; right and down are the byte distances to p01 and p10. A weight of 0
// leaves its samples unread.
inline uint8_t Mix(const uint8_t* p, size_t right, size_t down, uint32_t fx, uint32_t fy) {
  // The four weights add up to 4096 * 4096 = 2^24, so the sum is at most 255 * 2^24 and fits in 32
  // bits; the shift by 24 then truncates. With fx = 2048, fy = 0 and samples 100 and 201 the
  // result is 150.
  const uint32_t gx = 4096 - fx, gy = 4096 - fy;
  uint32_t sum = gy * gx * p[0];
  if (fx != 0) sum += gy * fx * p[right];
  if (fy != 0) {
    sum += fy * gx * p[down];
    if (fx != 0) sum += fy * fx * p[down + right];
  }
  return static_cast<uint8_t>(sum >> 24);
}

// Everything one pass over output rows needs.
struct Pass {
  Kind kind;
  int bpp;
  int32_t srcW, srcH;           // mapping source size
  const uint8_t* s0;            // source plane 0
  size_t s0Stride;              // bytes
  const uint8_t* sc[2];         // source chroma planes (interleaved: sc[0] only)
  size_t scStride[2];
  uint8_t* d0;                  // output pixel (0, 0) of the written area
  size_t d0Stride;
  uint8_t* dc[2];               // output chroma (0, 0) of the written area
  size_t dcStride;
  int32_t cols;                 // columns written
  int32_t rows;                 // rows of the written area (border rows are its last borderRows)
  int32_t borderCols, borderRows;
  int32_t baseRow;              // output row written at d0 (chroma row 0 at dc)
  const int32_t *xIndex, *xFrac, *yIndex, *yFrac;
};

// Writes output rows [j0, j1), clamped to the written area. Each row depends only on the pass and
// its own number, so disjoint ranges can run in any order or at the same time.
void RunRows(const Pass& p, int32_t j0, int32_t j1) {
  const int32_t srcCW = static_cast<int32_t>(Half(static_cast<size_t>(p.srcW)));
  const int32_t srcCH = static_cast<int32_t>(Half(static_cast<size_t>(p.srcH)));
  const size_t bpp = static_cast<size_t>(p.bpp);
  j0 = std::max(j0, 0);
  j1 = std::min(j1, p.rows);
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = p.yIndex[j];
    uint32_t fy = static_cast<uint32_t>(p.yFrac[j]);
    // A zero weight makes Mix skip the row below, which does not exist for the last source row.
    // Border rows are flattened in the same way although their next row may exist.
    if (j >= p.rows - p.borderRows || y + 1 >= p.srcH) fy = 0;
    const uint8_t* row = p.s0 + static_cast<size_t>(y) * p.s0Stride;
    // The tables are indexed by the absolute row j, while the output address counts from baseRow;
    // a strip therefore maps like the whole image but starts at its own buffer's first row.
    uint8_t* out = p.d0 + static_cast<size_t>(j - p.baseRow) * p.d0Stride;
    // One chroma row belongs to two luma rows and is written on the even one, so bands that meet
    // at an odd row still never write the same chroma row.
    const bool chroma = p.kind != Kind::kPacked4 && (j & 1) == 0;
    // Chroma has no tables of its own. It halves the luma index and reuses the luma fraction:
    // source row 5 with fraction 1024 reads chroma row 2 with fraction 1024.
    const int32_t cy = y >> 1;
    // The halved plane can run out earlier than luma: with 6 source rows, row 4 still has a luma
    // row below it, but its chroma row 2 is the last of 3.
    const uint32_t fyc = cy + 1 < srcCH ? fy : 0;
    const size_t outChromaRow = static_cast<size_t>((j - p.baseRow) / 2) * p.dcStride;
    for (int32_t i = 0; i < p.cols; ++i) {
      const int32_t x = p.xIndex[i];
      uint32_t fx = static_cast<uint32_t>(p.xFrac[i]);
      if (i >= p.cols - p.borderCols || x + 1 >= p.srcW) fx = 0;
      const uint8_t* s = row + static_cast<size_t>(x) * bpp;
      for (size_t c = 0; c < bpp; ++c) out[static_cast<size_t>(i) * bpp + c] = Mix(s + c, bpp, p.s0Stride, fx, fy);
      // Only even columns produce chroma, and a packed image never gets past this point.
      if (!chroma || (i & 1) != 0) continue;
      const int32_t cx = x >> 1;
      const uint32_t fxc = cx + 1 < srcCW ? fx : 0;
      if (p.kind == Kind::kPlanar) {
        for (int k = 0; k < 2; ++k) {
          const uint8_t* cs = p.sc[k] + static_cast<size_t>(cy) * p.scStride[k] + static_cast<size_t>(cx);
          p.dc[k][outChromaRow + static_cast<size_t>(i / 2)] = Mix(cs, 1, p.scStride[k], fxc, fyc);
        }
      } else {
        const uint8_t* cs = p.sc[0] + static_cast<size_t>(cy) * p.scStride[0] + 2 * static_cast<size_t>(cx);
        // Here i is even, so the pair for columns i and i + 1 starts at byte i of the chroma row.
        uint8_t* cd = p.dc[0] + outChromaRow + static_cast<size_t>(i);
        // The right neighbour of an interleaved sample is two bytes away, because the byte next to
        // it belongs to the other channel.
        cd[0] = Mix(cs, 2, p.scStride[0], fxc, fyc);
        cd[1] = Mix(cs + 1, 2, p.scStride[0], fxc, fyc);
      }
    }
  }
}

// A band record whose source and mapping tables are all present.
bool BandHasTables(const resize_bilinear_band* b) {
  // Only pointers are checked here; sizes, kind and row range are left to the two band jobs.
  return b != nullptr && b->src != nullptr && b->out != nullptr && b->xIndex != nullptr && b->yIndex != nullptr &&
         b->xFrac != nullptr && b->yFrac != nullptr;
}

// The pass fields a band record gives as they stand: kind, bytes per pixel, mapping source size, plane
// 0, written columns and rows, border counts and tables. Strides, chroma planes and the base row are
// the caller's.
Pass PassOfBand(const resize_bilinear_band* b, Kind kind) {
  Pass p;
  p.kind = kind;
  p.bpp = b->bytesPerPixel;
  p.srcW = b->srcWidth;
  p.srcH = b->srcHeight;
  p.s0 = b->src;
  p.cols = b->dstWidth;
  p.rows = b->dstHeight;
  p.borderCols = b->borderCols;
  // Border rows are judged by the absolute output row, so that bands and strips give the bytes of the
  // single-thread pass.
  p.borderRows = b->borderRows;
  p.xIndex = b->xIndex;
  p.xFrac = b->xFrac;
  p.yIndex = b->yIndex;
  p.yFrac = b->yFrac;
  return p;
}

// Geometry of one whole-image resize (arguments or descriptor).
struct Plan {
  // The source size comes from the descriptor when there is one, but the scaled size always comes
  // from the call's arguments. The canvas may be larger or smaller than the scaled image placed on
  // it.
  Kind kind;
  LmColorType type;
  int bpp;
  int32_t srcW, srcH, srcStride, srcSlice;
  int32_t canvasW, canvasH, offX, offY;
  int32_t cols, rows;  // written area (may be 0)
  bool cut;
};

// Checks the arguments and fills plan; false (after the zero-size log where it applies) when nothing
// may be written.
bool MakePlan(const uint8_t* src, const uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
              LmColorType type, const LmTransformInfo* info, Plan* plan) {
  // The size arguments must be positive even when a descriptor replaces the source size.
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) {
    LMRESIZE_LOG("wdt : %d, hgt : %d, reWdt : %d, reHgt : %d", srcW, srcH, dstW, dstH);
    return false;
  }
  if (src == nullptr || dst == nullptr) return false;
  Plan& p = *plan;
  if (info == nullptr) {
    p.type = type;
    p.srcW = p.srcStride = srcW;
    p.srcH = p.srcSlice = srcH;
    p.canvasW = dstW;
    p.canvasH = dstH;
    p.offX = p.offY = 0;
  } else {
    p.type = info->srcType;
    p.srcW = info->srcWidth;
    p.srcH = info->srcHeight;
    p.srcStride = info->srcStride;
    p.srcSlice = info->srcSliceHeight;
    p.canvasW = info->canvasWidth;
    p.canvasH = info->canvasHeight;
    p.offX = info->offsetX;
    p.offY = info->offsetY;
    if (p.srcW < 1 || p.srcH < 1 || p.srcStride < p.srcW || p.canvasW < 1 || p.canvasH < 1 || p.offX < 0 ||
        p.offY < 0)
      return false;
  }
  p.kind = KindOf(p.type);
  if (p.kind == Kind::kNone) return false;
  if (info != nullptr) {
    // With a descriptor, chroma is read through its own pointers, while plane 0 is still read from
    // the src argument.
    if (p.kind == Kind::kPlanar && (info->srcU == nullptr || info->srcV == nullptr)) return false;
    if (p.kind == Kind::kInterleaved && info->srcChroma == nullptr) return false;
  }
  p.bpp = BytesPerPixel(p.kind);
  // Only the part of the scaled image that lands on the canvas is written. 600 scaled rows at
  // offset 100 on a canvas of 500 rows leave 400 rows and set cut.
  p.rows = static_cast<int32_t>(std::min<int64_t>(dstH, static_cast<int64_t>(p.canvasH) - p.offY));
  p.cols = static_cast<int32_t>(std::min<int64_t>(dstW, static_cast<int64_t>(p.canvasW) - p.offX));
  // An offset beyond the canvas gives a negative count, which becomes an empty area: the canvas is
  // still cleared, but no pixel is drawn.
  p.rows = std::max(p.rows, 0);
  p.cols = std::max(p.cols, 0);
  p.cut = p.rows < dstH || p.cols < dstW;
  return true;
}

// The whole canvas is overwritten, not just the margin, so dst must hold a complete canvas and its
// old content does not survive.
void ClearCanvas(const Plan& p, uint8_t* dst) {
  const size_t area = static_cast<size_t>(p.canvasW) * static_cast<size_t>(p.canvasH);
  if (p.kind == Kind::kPacked4) {
    memset(dst, 0, area * 4);
    return;
  }
  memset(dst, 0, area);
  // Luma 0 with chroma 128 is black. The size fits both chroma layouts: a 5x3 canvas has 6 * 2 =
  // 12 chroma bytes, either two rows of three pairs or two planes of 3x2.
  memset(dst + area, 128, EvenUp(static_cast<size_t>(p.canvasW)) * Half(static_cast<size_t>(p.canvasH)));
}

// A band record of a whole-image resize (rows [first, end) of the written area).
void FillWholeBand(const Plan& p, const Tables& t, const uint8_t* src, uint8_t* dst, const LmTransformInfo* info,
                   int32_t first, int32_t end, resize_bilinear_band* b) {
  // The zeroed record also leaves the plane strides at 0; _lm_bilinear_tp does not read them and
  // works from srcRowBytes.
  memset(b, 0, sizeof(*b));
  b->desc = info;
  b->srcWidth = p.srcW;
  b->srcHeight = p.srcH;
  b->dstWidth = p.cols;
  b->dstHeight = p.rows;
  b->src = src;
  b->out = dst;
  b->colorType = p.type;
  b->xFrac = t.xFrac;
  b->yFrac = t.yFrac;
  b->xIndex = t.xIndex;
  b->yIndex = t.yIndex;
  b->firstRow = first;
  // The range is half open and may be empty when a cut area ends before the band starts; RunRows
  // then does nothing.
  b->endRow = end;
  b->rowCount = end - first;
  b->outPitch = p.canvasW;
  b->srcRowBytes = p.srcStride * p.bpp;
  b->bytesPerPixel = p.bpp;
  // On a cut area the last columns are blended like the others, and RunRows still drops the weight
  // where x + 1 would leave the source.
  b->borderCols = p.cut ? 0 : t.borderCols;
  // Every band carries the border rows of the whole written area: rows are judged by their absolute
  // number, so that bands give the bytes of the single-thread pass.
  b->borderRows = t.borderRows;
}

void ResizeSingle(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                  LmColorType type, const LmTransformInfo* info) {
  Plan plan;
  if (!MakePlan(src, dst, srcW, srcH, dstW, dstH, type, info, &plan)) return;
  Tables t;
  if (!MakeTables(plan.srcW, plan.srcH, dstW, dstH, &t)) {
    LMRESIZE_LOG("[%s:%d]\n", "lm_bilinear_sg", 10726);
    return;
  }
  // Clearing waits until the tables exist, so a failed allocation leaves dst as it was.
  ClearCanvas(plan, dst);
  resize_bilinear_band band;
  FillWholeBand(plan, t, src, dst, info, 0, plan.rows, &band);
  _lm_bilinear_tp(&band);
  FreeTables(&t);
}

}  // namespace

extern "C" {

// Takes a plain pointer so that the thread pool can run it as a task. It only reads the record, so
// bands may share tables, source and destination. A record with missing pointers or a mismatched
// pixel size is ignored.
void _lm_bilinear_tp(void* arg) {
  const resize_bilinear_band* b = static_cast<const resize_bilinear_band*>(arg);
  if (!BandHasTables(b)) return;
  const LmTransformInfo* info = b->desc;
  const Kind kind = KindOf(b->colorType);
  if (kind == Kind::kNone || b->srcWidth < 1 || b->srcHeight < 1 || b->outPitch < 1 || b->bytesPerPixel != BytesPerPixel(kind))
    return;
  Pass p = PassOfBand(b, kind);
  p.s0Stride = static_cast<size_t>(b->srcRowBytes);
  const size_t stride = static_cast<size_t>(b->srcRowBytes) / static_cast<size_t>(p.bpp);  // pixels
  const size_t canvasW = static_cast<size_t>(b->outPitch);
  const size_t canvasH = info != nullptr ? static_cast<size_t>(info->canvasHeight) : static_cast<size_t>(b->dstHeight);
  const size_t offX = info != nullptr ? static_cast<size_t>(info->offsetX) : 0;
  const size_t offY = info != nullptr ? static_cast<size_t>(info->offsetY) : 0;
  if (info == nullptr) {
    const uint8_t* c = b->src + stride * static_cast<size_t>(b->srcHeight);  // slice height = source height
    p.sc[0] = c;
    // Without a descriptor the source is one packed block: plane 0, the first chroma plane, then
    // the second, with no padding between them.
    p.sc[1] = c + Half(static_cast<size_t>(b->srcHeight)) * Half(stride);
  } else {
    p.sc[0] = kind == Kind::kPlanar ? info->srcU : info->srcChroma;
    p.sc[1] = info->srcV;
  }
  p.scStride[0] = p.scStride[1] = kind == Kind::kPlanar ? Half(stride) : EvenUp(stride);
  // out points at the start of the canvas, so the offset is applied here, once for plane 0 and in
  // halved form for chroma.
  p.d0 = b->out + (offY * canvasW + offX) * static_cast<size_t>(p.bpp);
  p.d0Stride = canvasW * static_cast<size_t>(p.bpp);
  uint8_t* chroma = b->out + canvasW * canvasH;
  if (kind == Kind::kPlanar) {
    p.dcStride = Half(canvasW);
    p.dc[0] = chroma + (offY >> 1) * p.dcStride + (offX >> 1);
    p.dc[1] = p.dc[0] + Half(canvasW) * Half(canvasH);
  } else {
    p.dcStride = EvenUp(canvasW);
    // An odd offset is rounded down to the start of its pair: offset 5 begins at byte 4, the same
    // chroma column 2 that the planar branch gets from 5 >> 1.
    p.dc[0] = chroma + (offY >> 1) * p.dcStride + (offX & ~static_cast<size_t>(1));
    p.dc[1] = nullptr;
  }
  p.baseRow = 0;
  RunRows(p, b->firstRow, b->endRow);
}

void lm_bilinear_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                    LmColorType type, const LmTransformInfo* info) {
  ResizeSingle(src, dst, srcW, srcH, dstW, dstH, type, info);
}

void lm_bilinear(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                 LmColorType type, const LmTransformInfo* info) {
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) {
    LMRESIZE_LOG("wdt : %d, hgt : %d, reWdt : %d, reHgt : %d", srcW, srcH, dstW, dstH);
    return;
  }
  // Bands of b >= 32 rows, b a doubling of the integer reduction.
  int32_t b = std::max(srcH / dstH, 1);
  while (b < 32) b *= 2;
  // The count is rounded to the nearest band, and the last band absorbs the difference. From 2160
  // to 1080 rows the reduction 2 doubles up to b = 32 and n = 1096 / 32 = 34; the last band covers
  // rows 1056 to 1080, only 24 of them.
  const int32_t n = (dstH + b / 2) / b;
  if (dstH < kBandMinOutputRows || n < 2) {
    ResizeSingle(src, dst, srcW, srcH, dstW, dstH, type, info);
    return;
  }
  Plan plan;
  // Arguments are checked before the pool is created, so a rejected call starts no threads.
  if (!MakePlan(src, dst, srcW, srcH, dstW, dstH, type, info, &plan)) return;
  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  if (pool == nullptr) {
    // Without a pool the same image is produced on the calling thread.
    ResizeSingle(src, dst, srcW, srcH, dstW, dstH, type, info);
    return;
  }
  Tables t;
  if (!MakeTables(plan.srcW, plan.srcH, dstW, dstH, &t)) {
    LMRESIZE_LOG("[%s:%d]\n", "lm_bilinear", 12717);
    lm_threadpool_free(pool, 1);
    return;
  }
  ClearCanvas(plan, dst);
  resize_bilinear_band* bands = static_cast<resize_bilinear_band*>(calloc(static_cast<size_t>(n), sizeof(*bands)));
  if (bands == nullptr) {
    LMRESIZE_LOG("arg malloc failed!");
    lm_threadpool_free(pool, 1);
    FreeTables(&t);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t first = std::min(k * b, plan.rows);
    // The last band runs to the end of the written area whatever its length, so rounding n down
    // loses no rows.
    const int32_t end = k + 1 < n ? std::min((k + 1) * b, plan.rows) : plan.rows;
    FillWholeBand(plan, t, src, dst, info, first, end, &bands[k]);
  }
  // Every record exists before the first is queued; a band the pool refuses runs here.
  for (int32_t k = 0; k < n; ++k)
    if (lm_threadpool_add_task(pool, _lm_bilinear_tp, &bands[k], 0) != 1) _lm_bilinear_tp(&bands[k]);
  lm_threadpool_run_pending(pool, 0);  // helps, then frees the pool with waiting
  // Tasks read the records and tables through plain pointers, so both may be freed only after the
  // pool has finished.
  free(bands);
  FreeTables(&t);
}

void lm_bilinear_ex(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                    LmColorType type, const LmTransformInfo* info) {
  // Enlargements, judged by area in 64 bits so that the products cannot overflow, and invalid
  // arguments go straight to lm_bilinear, which does the logging and rejecting.
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1 || src == nullptr || dst == nullptr ||
      static_cast<int64_t>(srcW) * srcH < static_cast<int64_t>(dstW) * dstH) {
    lm_bilinear(src, dst, srcW, srcH, dstW, dstH, type, info);
    return;
  }
  // The smaller of the two reductions sets the number of steps, so neither axis is shrunk below
  // its final size: 4000x3000 to 400x200 gives min(15, 10) = 10.
  const int32_t r = std::min(srcH / dstH, srcW / dstW);
  const LmColorType effType = info != nullptr ? info->srcType : type;
  const Kind kind = KindOf(effType);
  // The whole source as it lies in memory: stride x slice height with a descriptor.
  const int32_t W = info != nullptr ? info->srcStride : srcW;
  const int32_t H = info != nullptr ? info->srcSliceHeight : srcH;
  if (r < 4 || kind == Kind::kNone || W < 2 || H < 2) {
    lm_bilinear(src, dst, srcW, srcH, dstW, dstH, type, info);
    return;
  }
  // Temporaries for the halved images, sized from the memory layout (stride x slice height).
  const size_t tempSize = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  // Two buffers are needed because each step reads the previous result while writing the next. If
  // either is missing, the resize is done in one direct step instead.
  uint8_t* temp[2] = {static_cast<uint8_t*>(malloc(tempSize)), static_cast<uint8_t*>(malloc(tempSize))};
  if (temp[0] == nullptr || temp[1] == nullptr) {
    free(temp[0]);
    free(temp[1]);
    lm_bilinear(src, dst, srcW, srcH, dstW, dstH, type, info);
    return;
  }
  // Planes of a packed intermediate image of w x h.
  auto planesOf = [kind](const uint8_t* base, int32_t w, int32_t h, LmTransformInfo* d) {
    d->src = base;
    const uint8_t* c = base + static_cast<size_t>(w) * static_cast<size_t>(h);
    d->srcChroma = kind == Kind::kInterleaved ? c : nullptr;
    d->srcU = kind == Kind::kPlanar ? c : nullptr;
    d->srcV = kind == Kind::kPlanar ? c + Half(static_cast<size_t>(w)) * Half(static_cast<size_t>(h)) : nullptr;
  };
  const int32_t half = r / 2;
  const uint8_t* cur = src;
  int32_t curW = W, curH = H;
  int32_t d = 2;
  int which = 0;
  for (;;) {
    // Sizes are always taken from the original W and H rather than from the previous step, so
    // rounding does not build up.
    const int32_t nextW = W / d, nextH = H / d;
    uint8_t* target = temp[which];
    if (info == nullptr) {
      lm_bilinear(cur, target, curW, curH, nextW, nextH, type, nullptr);
    } else {
      LmTransformInfo step;
      memset(&step, 0, sizeof(step));
      // Only the first step reads the caller's planes, which may lie anywhere; later steps read a
      // packed temporary.
      if (cur == src) {
        step.src = info->src;
        step.srcChroma = info->srcChroma;
        step.srcU = info->srcU;
        step.srcV = info->srcV;
      } else {
        planesOf(cur, curW, curH, &step);
      }
      // The steps shrink the full stride and slice height, padding included. The offset stays 0
      // from the memset, since placement on the caller's canvas belongs to the last resize.
      step.srcWidth = step.srcStride = curW;
      step.srcHeight = step.srcSliceHeight = curH;
      step.srcType = info->srcType;
      step.dst = target;
      step.scaledWidth = step.canvasWidth = nextW;
      step.scaledHeight = step.canvasHeight = nextH;
      step.dstType = info->dstType;
      lm_bilinear(cur, target, curW, curH, nextW, nextH, type, &step);
    }
    cur = target;
    curW = nextW;
    curH = nextH;
    which ^= 1;
    // Stops at the first power of two that is at least half of r. For r = 10, half is 5 and d goes
    // 2, 4, 8, leaving a ratio of 1.25. d stays below r, so the last resize never has to enlarge.
    if (d >= half) break;
    d *= 2;
  }
  if (info == nullptr) {
    lm_bilinear(cur, dst, srcW / d, srcH / d, dstW, dstH, type, nullptr);
  } else {
    // Keeps the caller's canvas and offsets but reads from the last temporary. The divided width
    // leaves out the shrunken padding: width 4000 in stride 4096 with d = 4 maps 1000 of 1024
    // columns.
    LmTransformInfo last = *info;
    planesOf(cur, curW, curH, &last);
    last.srcStride = curW;
    last.srcSliceHeight = curH;
    last.srcWidth = info->srcWidth / d;
    last.srcHeight = info->srcHeight / d;
    lm_bilinear(cur, dst, srcW / d, srcH / d, dstW, dstH, type, &last);
  }
  free(temp[0]);
  free(temp[1]);
}

// Prepares a record for strip-wise output. Only planes[0] is used, with chroma expected directly
// behind it in memory, and the source is not copied, so it must outlive the processing.
resize_bilinear_band* resize_bilinear_init(const uint8_t* const* planes, int32_t srcW, int32_t srcH, int32_t dstW,
                                           int32_t dstH, int32_t rowsPerStrip, LmColorType type) {
  const Kind kind = KindOf(type);
  if (planes == nullptr || kind == Kind::kNone || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return nullptr;
  Tables t;
  if (!MakeTables(srcW, srcH, dstW, dstH, &t)) {
    LMRESIZE_LOG("[%s:%d]\n", "resize_bilinear_init", 12991);
    return nullptr;
  }
  resize_bilinear_band* b = static_cast<resize_bilinear_band*>(calloc(1, sizeof(resize_bilinear_band)));
  if (b == nullptr) {
    FreeTables(&t);
    return nullptr;
  }
  const int bpp = BytesPerPixel(kind);
  b->srcWidth = srcW;
  b->srcHeight = srcH;
  b->dstWidth = dstW;
  b->dstHeight = dstH;
  b->src = planes[0];
  b->colorType = type;
  b->xRatio = static_cast<float>(srcW) / static_cast<float>(dstW);
  b->yRatio = static_cast<float>(srcH) / static_cast<float>(dstH);
  // Ownership of the four tables passes to the record here, which is why they are not freed on
  // success.
  b->xFrac = t.xFrac;
  b->yFrac = t.yFrac;
  b->xIndex = t.xIndex;
  b->yIndex = t.yIndex;
  // firstRow and endRow are still 0 from calloc, so resize_bilinear_process does nothing until the
  // caller sets a row range.
  b->rowCount = rowsPerStrip;
  b->outPitch = dstW;
  b->srcRowBytes = srcW * bpp;
  b->bytesPerPixel = bpp;
  b->borderCols = t.borderCols;
  b->borderRows = t.borderRows;
  return b;
}

// Renders rows [firstRow, endRow) of the record held in plane[0] into a newly allocated buffer.
// The caller moves the range between calls; the tables and source stay the same.
void resize_bilinear_process(resize_strip_handle* handle) {
  if (handle == nullptr || handle->plane[0] == nullptr) return;
  resize_bilinear_band* b = static_cast<resize_bilinear_band*>(handle->plane[0]);
  // Clearing the pointer first means a refused range or failed allocation reads back as null
  // rather than as the previous strip. The previous buffer is not freed here and belongs to
  // whoever fetched it.
  b->out = nullptr;
  const int32_t rows = b->endRow - b->firstRow;
  if (b->firstRow < 0 || rows < 1 || b->endRow > b->dstHeight || b->outPitch < b->dstWidth || b->dstWidth < 1)
    return;
  b->rowCount = rows;
  // The strip is laid out with outPitch pixels per row: rows of plane 0, then ceil(rows/2) chroma rows.
  const size_t pitch = static_cast<size_t>(b->outPitch);
  const size_t r = static_cast<size_t>(rows);
  // For pitch 640 and 17 rows this is 640 * 17 + 18 * 320 = 16640 bytes, which fits two planes of
  // 320x9 as well as nine interleaved rows of 640.
  const size_t size = b->bytesPerPixel == 4 ? pitch * r * 4 : pitch * r + EvenUp(r) * Half(pitch);
  b->out = static_cast<uint8_t*>(malloc(size));
  if (b->out == nullptr) return;
  _lm_bilinear_block_tp(b);
}

// Returns the buffer of the latest strip without giving up the record's pointer, so repeated calls
// return the same address until the next strip is processed.
uint8_t* _resize_bilinear_get_output_buff(resize_strip_handle* handle) {
  if (handle == nullptr || handle->plane[0] == nullptr) return nullptr;
  return static_cast<resize_bilinear_band*>(handle->plane[0])->out;
}

// Counterpart of _lm_bilinear_tp for a buffer that holds only the requested rows. There is no
// canvas or offset: the first requested row lands at the start of out.
void _lm_bilinear_block_tp(void* arg) {
  const resize_bilinear_band* b = static_cast<const resize_bilinear_band*>(arg);
  if (!BandHasTables(b)) return;
  const LmTransformInfo* desc = b->desc;
  const Kind kind = KindOf(desc != nullptr ? desc->srcType : b->colorType);
  if (kind == Kind::kNone || b->bytesPerPixel != BytesPerPixel(kind) || b->srcWidth < 1 || b->srcHeight < 1 ||
      b->outPitch < b->dstWidth || b->firstRow < 0 || b->endRow <= b->firstRow)
    return;
  // Rows past the scaled height are not drawn, but r keeps the requested count because the chroma
  // position in the buffer depends on it.
  const int32_t endRow = std::min(b->endRow, b->dstHeight);
  const size_t r = static_cast<size_t>(b->endRow - b->firstRow);
  Pass p = PassOfBand(b, kind);
  const size_t rowBytes = static_cast<size_t>(b->srcRowBytes);
  // The separate plane strides count only with a descriptor, and a stride of 0 means it is derived
  // from srcRowBytes.
  p.s0Stride = desc != nullptr && b->srcStride0 != 0 ? static_cast<size_t>(b->srcStride0) : rowBytes;
  const size_t derived = kind == Kind::kPlanar ? Half(rowBytes) : EvenUp(rowBytes);
  if (desc != nullptr) {
    p.sc[0] = kind == Kind::kPlanar ? desc->srcU : desc->srcChroma;
    p.sc[1] = desc->srcV;
    p.scStride[0] = b->srcStride1 != 0 ? static_cast<size_t>(b->srcStride1) : derived;
    p.scStride[1] = b->srcStride2 != 0 ? static_cast<size_t>(b->srcStride2) : derived;
    if (kind != Kind::kPacked4 && (p.sc[0] == nullptr || (kind == Kind::kPlanar && p.sc[1] == nullptr))) return;
  } else {
    const uint8_t* c = b->src + rowBytes * static_cast<size_t>(b->srcHeight);
    p.sc[0] = c;
    p.sc[1] = c + Half(static_cast<size_t>(b->srcHeight)) * Half(rowBytes);
    p.scStride[0] = p.scStride[1] = derived;
  }
  const size_t pitch = static_cast<size_t>(b->outPitch);
  p.d0 = b->out;
  p.d0Stride = pitch * static_cast<size_t>(p.bpp);
  // Chroma follows the strip's own r rows rather than the full image height, matching the size
  // resize_bilinear_process allocates.
  uint8_t* chroma = b->out + pitch * r;
  if (kind == Kind::kPlanar) {
    p.dcStride = Half(pitch);
    p.dc[0] = chroma;
    p.dc[1] = chroma + Half(pitch) * Half(r);
  } else {
    p.dcStride = EvenUp(pitch);
    p.dc[0] = chroma;
    p.dc[1] = nullptr;
  }
  // Makes RunRows write relative to the strip: with firstRow 32, row 34 goes to luma row 2 and
  // chroma row 1 while still using table entry 34.
  p.baseRow = b->firstRow;
  RunRows(p, b->firstRow, endRow);
}

}  // extern "C"
