// Four-point supersampling resize of 4:2:0 images: planar I420 and interleaved NV (either byte order),
// on the calling thread or split into bands of source rows on a private pool.
#include <stdlib.h>
#include <string.h>

#include "image_util/kernel_table.h"
#include "image_util/resize_core.h"
#include "lumvo/image_util/resize.h"

namespace lmresize {
namespace {

// Scales 4:2:0 images by combining four source points into each output sample, walking luma and
// chroma as separate planes. The exported functions build a Request for Resize, which checks it
// with Validate and then either runs the whole picture as one band in RunSingle or plans bands for
// a pool. RunBand streams source rows into the destination, a padded temporary or a word
// accumulator, and Finish then narrows the sums and copies or places the picture. Bands share
// those output buffers, so Finish may run only once the band work is done. An exact 2:1 mean
// request in RunSingle bypasses the streams.
constexpr int kPoolThreads = 4;

// Both NV kinds share one memory layout and differ in how samples are combined, so layout choices
// ask this and rule choices ask RuleOf.
bool IsNv(Kind k) { return k != Kind::kPlanar; }

// The planes of one band as the streaming engine sees them.
struct Setup420 {
  // The geometry describes whole planes. Where a band begins is kept apart from it, in the band's
  // positions and source offsets.
  PlaneGeom luma;
  PlaneGeom chroma[2];  // U and V (planar), or the interleaved plane alone
  int chromaPlanes;
};

// Output geometry: the padded grid when the result goes through the temporary, else the exact one
// (whose sizes are then multiples of 4).
struct OutGrid {
  int32_t padW, padH;
  // Doubles as the offset of the chroma data in the byte buffer and, for NV, in the word
  // accumulator.
  size_t lumaSize;  // bytes (words) of the luma plane of the output buffer
  int64_t chromaW, chromaH;  // chroma grid
};

// A padded 6x6 result gets an 8x8 grid with lumaSize 64 and 4x4 chroma. Validate lets only
// multiples of 4 go unpadded, so the halvings here lose nothing.
OutGrid GridOf(const resize_supersample_band& b) {
  OutGrid o;
  o.padW = b.padded ? RoundUp4(b.dstWidth) : b.dstWidth;
  o.padH = b.padded ? RoundUp4(b.dstHeight) : b.dstHeight;
  o.lumaSize = static_cast<size_t>(o.padW) * static_cast<size_t>(o.padH);
  o.chromaW = o.padW / 2;
  o.chromaH = o.padH / 2;
  return o;
}

// Works from the band's sizes, padded flag and buffer pointers alone, so Plan, FillBand and
// RunBand derive matching geometry. A band without buffers yet gets null targets, which is enough
// for setting up or advancing positions.
void MakeSetup(Kind kind, const resize_supersample_band& b, Setup420* s) {
  const OutGrid o = GridOf(b);
  const int64_t srcW = b.srcWidth, srcH = b.srcHeight, stride = b.srcStride;
  // Chroma sizes round up, so the last column or row of an odd-sized source keeps its chroma: srcW
  // 5 gives cw 3. The 64-bit types keep the products by 3 below from overflowing.
  const int64_t cw = (srcW + 1) >> 1, ch = (srcH + 1) >> 1;
  uint8_t* bytes = b.padded ? b.tempBuf : b.dst;

  PlaneGeom& l = s->luma;
  l.srcStride = static_cast<size_t>(stride);
  // The two sampling points lie a quarter and three quarters into the source span of an output
  // sample, held as numerators over gw. With srcW 8 and dstWidth 4 they start at 2/4 and 6/4 and
  // advance by 8/4, so output column x reads source columns 2x and 2x + 1.
  l.q1w = srcW >> 2;
  l.q3w = (3 * srcW) >> 2;
  l.stepW = srcW;
  l.gw = b.dstWidth;
  l.q1h = srcH >> 2;
  l.q3h = (3 * srcH) >> 2;
  l.stepH = srcH;
  l.gh = b.dstHeight;
  l.outCols = b.dstWidth;
  // Rows are padW apart although only dstWidth columns are produced; the columns in between keep
  // the zeros of the temporary.
  l.dstStride = static_cast<size_t>(o.padW);
  l.dst = bytes;
  l.acc = b.accBuf;

  // Starts as a copy of the luma geometry, so a field not overwritten below keeps its luma value.
  PlaneGeom c = l;
  // Same as ch >> 2: srcH 1081 gives ch 541, and both forms yield 135.
  c.q1h = (srcH + 1) >> 3;
  c.q3h = (3 * ch) >> 2;
  c.stepH = ch;
  c.gh = o.chromaH;
  c.outCols = static_cast<int32_t>(o.chromaW);
  if (!IsNv(kind)) {
    c.srcStride = static_cast<size_t>((stride + 1) >> 1);
    c.q1w = (srcW + 1) >> 3;
    c.q3w = (3 * cw) >> 2;
    c.stepW = cw;
    c.gw = o.chromaW;
    c.dstStride = static_cast<size_t>(o.chromaW);
    const size_t planeSize = static_cast<size_t>(o.chromaW * o.chromaH);
    s->chroma[0] = c;
    // U and V share sizes, steps and strides and differ only in where they are written, which is
    // why Plan can advance one position for both.
    s->chroma[1] = c;
    // The guards avoid arithmetic on a null pointer, since FillBand calls this before a temporary
    // is attached. U follows luma and V follows U, as CopyOut and PlaceOnCanvas expect.
    s->chroma[0].dst = bytes == nullptr ? nullptr : bytes + o.lumaSize;
    s->chroma[1].dst = bytes == nullptr ? nullptr : bytes + o.lumaSize + planeSize;
    s->chromaPlanes = 2;
  } else {
    // Counted in bytes: both bytes of a pair are sampled alike, so either byte order is served.
    const int64_t rowBytes = (srcW + 1) & ~int64_t{1};
    // An interleaved row holds whole pairs, so an odd stride is rounded up: 641 becomes 642.
    c.srcStride = static_cast<size_t>((stride + 1) & ~int64_t{1});
    // Equals rowBytes >> 2, because clearing the lowest bit does not change the result of the
    // shift.
    c.q1w = (srcW + 1) >> 2;
    c.q3w = (3 * rowBytes) >> 2;
    c.stepW = rowBytes;
    // The grid width counts bytes to match rowBytes, while outCols still counts pairs.
    c.gw = 2 * o.chromaW;
    c.dstStride = static_cast<size_t>(2 * o.chromaW);
    c.dst = bytes == nullptr ? nullptr : bytes + o.lumaSize;
    // The accumulator has the layout of the output buffer, so chroma sums start lumaSize words in.
    // That lets Finish narrow both planes in one pass.
    c.acc = b.accBuf == nullptr ? nullptr : b.accBuf + o.lumaSize;
    s->chroma[0] = c;
    s->chromaPlanes = 1;
  }
  // Luma of the mean kind has no byte target while streaming; its bytes appear when Finish narrows
  // the accumulator.
  if (kind == Kind::kNvMean) s->luma.dst = nullptr;
}

Rule RuleOf(Kind k) { return k == Kind::kNvMean ? Rule::kMean : Rule::kSplit; }

// Expects positions, row counts and offsets to be set already, by FillBand for a whole picture or
// by planning for one of several bands. The positions in the band are advanced, so a band cannot
// be run twice without resetting them.
void RunBand(Kind kind, resize_supersample_band* b) {
  if (b == nullptr) return;
  // The buffer that must exist depends on the kind: the accumulator for the mean rule, otherwise
  // whichever byte buffer MakeSetup picks as target.
  const bool haveTarget =
      kind == Kind::kNvMean ? b->accBuf != nullptr : (b->padded ? b->tempBuf != nullptr : b->dst != nullptr);
  if (haveTarget) {
    Setup420 s;
    MakeSetup(kind, *b, &s);
    const Rule rule = RuleOf(kind);
    Stream(rule, 1, s.luma, &b->luma, b->srcY + b->srcLumaOffset, b->lumaRows, true);
    if (s.chromaPlanes == 2) {
      // Streaming advances the position it is given. U therefore runs on a copy, so that V starts
      // from the same place.
      resize_supersample_pos u = b->chroma;
      Stream(rule, 1, s.chroma[0], &u, b->srcU + b->srcChromaOffset, b->chromaRows, true);
      Stream(rule, 1, s.chroma[1], &b->chroma, b->srcV + b->srcChromaOffset, b->chromaRows, true);
    } else {
      // For NV, srcU carries the interleaved plane, and the 2 makes a step cover both bytes of a
      // pair.
      Stream(rule, 2, s.chroma[0], &b->chroma, b->srcU + b->srcChromaOffset, b->chromaRows, true);
    }
  }
  // Reached without a target too, so a band that had nothing to do still counts as finished.
  MarkDone(b);
}

// Fixes how many source rows the band takes and moves its positions and offsets past them.
// Afterwards lumaRows and chromaRows give the size of the band, while the positions and offsets
// describe where the next one starts.
void Plan(Kind kind, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, resize_supersample_band* b) {
  if (b == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
  // The given sizes go into a copy, so the caller's band keeps its own size fields. Its stride and
  // padded flag still come from the band.
  resize_supersample_band geo = *b;
  geo.srcWidth = srcW;
  geo.srcHeight = srcH;
  geo.dstWidth = dstW;
  geo.dstHeight = dstH;
  Setup420 s;
  MakeSetup(kind, geo, &s);

  // A band that would run past the last source row gets no luma rows, and its luma position and
  // offset stay put. With srcH 1080, 1000 rows done and bandRows 270, the sum 1270 exceeds 1080.
  // The 64-bit sum cannot overflow.
  if (static_cast<int64_t>(b->luma.rowsDone) + b->bandRows > srcH) {
    b->lumaRows = 0;
  } else {
    // With a null source and the last argument false this only advances the position, so the rule
    // and the samples per step do not matter here.
    Stream(Rule::kSplit, 1, s.luma, &b->luma, nullptr, b->bandRows, false);
    b->lumaRows = b->bandRows;
    b->srcLumaOffset += static_cast<size_t>(b->bandRows) * s.luma.srcStride;
  }

  const int32_t chromaTotal = static_cast<int32_t>((static_cast<int64_t>(srcH) + 1) >> 1);
  // Clamped at 0, so a position already at the end plans no further chroma rows.
  const int32_t left = chromaTotal - b->chroma.rowsDone > 0 ? chromaTotal - b->chroma.rowsDone : 0;
  // The starting count is a quarter of bandRows, rounded up and capped by the rows left: bandRows
  // 10 gives 3. The loop below extends it as needed.
  const int32_t least = (b->bandRows + 3) >> 2;
  int32_t count = least < left ? least : left;
  Stream(Rule::kSplit, 1, s.chroma[0], &b->chroma, nullptr, count, false);
  // Go on until both pairs of streams stand on the same destination row: no chroma row is shared with
  // the next band.
  while (count < left && b->chroma.outTL != b->chroma.outBL) {
    // Single steps, because how many rows are needed depends on the scale. Two bands adding into
    // one destination row at the same time could lose each other's additions. The cap at left ends
    // the loop at the last chroma row.
    Stream(Rule::kSplit, 1, s.chroma[0], &b->chroma, nullptr, 1, false);
    ++count;
  }
  b->chromaRows = count;
  // Advanced by the same count as the position, so the two keep naming the same source row. For
  // planar input the one offset serves U and V.
  b->srcChromaOffset += static_cast<size_t>(count) * s.chroma[0].srcStride;
}

// Adapts the exported planning call to the one-argument form in BandOps, feeding the band its own
// sizes.
void PlanPlanar(resize_supersample_band* b) {
  lumvo_resize_yuv420_get_pos(b->srcWidth, b->srcHeight, b->dstWidth, b->dstHeight, b);
}
void PlanNv(resize_supersample_band* b) {
  lumvo_resize_nv21_get_pos(b->srcWidth, b->srcHeight, b->dstWidth, b->dstHeight, b);
}
// The pool passes its argument as void*, so these adapters restore the band type before entering
// the exported band functions.
void TaskPlanar(void* arg) { _resize_y_u_v_tp(static_cast<resize_supersample_band*>(arg)); }
void TaskNvSplit(void* arg) { _resize_y_nv21_tp(static_cast<resize_supersample_band*>(arg)); }
void TaskNvMean(void* arg) { _resize_nv21_tp(static_cast<resize_supersample_band*>(arg)); }

// The checked geometry of a request.
struct Plan420 {
  // With transform info this is the canvas, while dstW and dstH remain the size of the scaled
  // picture before it is cut.
  uint8_t* dst;  // packed destination, or the canvas
  int32_t dstW, dstH, stride;
  bool padded;
  size_t tempBytes, accWords, dstBytes;
};

// Fills p as it goes, so p is meaningful only when the result is true. Later steps rely on these
// checks for their size arithmetic and do not repeat them.
bool Validate(const Request& r, Plan420* p) {
  // Only planar input needs a third plane; NV requests carry null in c1.
  if (r.y == nullptr || r.c0 == nullptr || (!IsNv(r.kind) && r.c1 == nullptr)) return false;
  if (r.srcW < 1 || r.srcH < 1) return false;
  if (r.info != nullptr) {
    const LmTransformInfo& in = *r.info;
    // Nothing for a picture placed past the canvas or an empty one.
    if (in.offsetX > in.canvasWidth || in.scaledHeight == 0 || in.offsetY > in.canvasHeight) return false;
    if (in.dst == nullptr || in.canvasWidth < 1 || in.canvasHeight < 1 || in.offsetX < 0 || in.offsetY < 0)
      return false;
    // With info present, the target and output size come from it, and dst, dstW and dstH of the
    // request are ignored.
    p->dst = in.dst;
    p->dstW = in.scaledWidth;
    p->dstH = in.scaledHeight;
    // A srcStride below 1 means tightly packed rows.
    p->stride = in.srcStride < 1 ? r.srcW : in.srcStride;
    // Placement on a canvas reads from the temporary, so this route is padded even when both sizes
    // are multiples of 4.
    p->padded = true;
    // PlaceOnCanvas fills the whole canvas, so its size must be representable as well as that of
    // the picture.
    if (Size420(in.canvasWidth, in.canvasHeight) < 0) return false;
  } else {
    p->dst = r.dst;
    p->dstW = r.dstW;
    p->dstH = r.dstH;
    p->stride = r.srcW;
    // 640x360 is written directly; 640x362 goes through a 640x364 temporary.
    p->padded = (r.dstW % 4) != 0 || (r.dstH % 4) != 0;
  }
  if (p->dst == nullptr || p->dstW < 1 || p->dstH < 1 || p->stride < r.srcW) return false;
  const int64_t ch = (static_cast<int64_t>(r.srcH) + 1) >> 1;
  const int64_t chromaStride =
      IsNv(r.kind) ? (static_cast<int64_t>(p->stride) + 1) & ~int64_t{1} : (static_cast<int64_t>(p->stride) + 1) >> 1;
  // Source offsets are row counts times these strides, so both plane extents must be
  // representable.
  if (CheckedProduct(p->stride, r.srcH) < 0 || CheckedProduct(chromaStride, ch) < 0) return false;
  const int64_t dstBytes = Size420(p->dstW, p->dstH);
  if (dstBytes < 0) return false;
  p->dstBytes = static_cast<size_t>(dstBytes);
  const int64_t padBytes = CheckedProduct(RoundUp4(p->dstW), RoundUp4(p->dstH));
  if (padBytes < 0 || CheckedProduct(padBytes, 2) < 0) return false;
  // A 6x6 result has 64 padded luma samples, giving a temporary of 128 bytes. The 4:2:0 data fills
  // 96 of them, and the mean rule gets 96 accumulator words to match.
  p->tempBytes = p->padded ? static_cast<size_t>(padBytes) * 2 : 0;
  // The accumulator covers the 4:2:0 area of its layout: padded, or exact (then equal to dstBytes).
  p->accWords = r.kind == Kind::kNvMean ? (p->padded ? static_cast<size_t>(padBytes) * 3 / 2 : p->dstBytes) : 0;
  return true;
}

// Describes the whole picture as one band starting at row 0. RunSingle uses it as it is, and
// Resize uses it as the first band of a plan.
void FillBand(const Request& r, const Plan420& p, resize_supersample_band* b) {
  // Also clears bandRows, the source offsets and the buffer pointers, so callers set those after
  // this call.
  memset(b, 0, sizeof(*b));
  b->srcWidth = r.srcW;
  b->srcHeight = r.srcH;
  b->srcStride = p.stride;
  b->srcSliceHeight = r.info != nullptr && r.info->srcSliceHeight >= 1 ? r.info->srcSliceHeight : r.srcH;
  b->dstWidth = p.dstW;
  b->dstHeight = p.dstH;
  b->srcY = r.y;
  b->srcU = r.c0;
  b->srcV = r.c1;
  b->dst = p.dst;
  b->padded = p.padded ? 1 : 0;
  Setup420 s;
  // Needs the sizes, stride and padded flag from above; the positions are then initialized from
  // the resulting geometry.
  MakeSetup(r.kind, *b, &s);
  InitPos(s.luma, &b->luma);
  InitPos(s.chroma[0], &b->chroma);
  b->lumaRows = r.srcH;
  b->chromaRows = static_cast<int32_t>((static_cast<int64_t>(r.srcH) + 1) >> 1);
}

void CopyRows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t bytes, size_t rows) {
  for (size_t r = 0; r < rows; ++r) memcpy(dst + r * dstStride, src + r * srcStride, bytes);
}

// Copies the dstW x dstH picture out of the padded temporary into the packed destination.
void CopyOut(Kind kind, const Plan420& p, const uint8_t* temp) {
  const size_t w = static_cast<size_t>(p.dstW), h = static_cast<size_t>(p.dstH);
  // Must match GridOf, since the plane offsets and strides in the temporary follow from these two
  // values.
  const size_t padW = static_cast<size_t>(RoundUp4(p.dstW)), padH = static_cast<size_t>(RoundUp4(p.dstH));
  // For 5x3 the chroma is 3x2. An NV row copies 6 bytes out of a padded row of 8, and chroma
  // starts at byte 32 of the temporary.
  const size_t cw = (w + 1) >> 1, ch = (h + 1) >> 1;
  CopyRows(p.dst, w, temp, padW, w, h);
  const uint8_t* tc = temp + padW * padH;
  uint8_t* dc = p.dst + w * h;
  if (IsNv(kind)) {
    CopyRows(dc, 2 * cw, tc, padW, 2 * cw, ch);
  } else {
    CopyRows(dc, cw, tc, padW / 2, cw, ch);
    CopyRows(dc + cw * ch, cw, tc + (padW / 2) * (padH / 2), padW / 2, cw, ch);
  }
}

// Paints the canvas black and places the picture from the padded temporary on it, cut at the canvas.
void PlaceOnCanvas(Kind kind, const Plan420& p, const LmTransformInfo& in, const uint8_t* temp) {
  const size_t cW = static_cast<size_t>(in.canvasWidth), cH = static_cast<size_t>(in.canvasHeight);
  const size_t ccw = (cW + 1) >> 1, cch = (cH + 1) >> 1;
  uint8_t* canvas = in.dst;
  // Luma 0 with chroma 128 is black. The whole canvas is painted first, so what the picture does
  // not cover stays black.
  memset(canvas, 0, cW * cH);
  memset(canvas + cW * cH, 128, 2 * ccw * cch);

  const size_t padW = static_cast<size_t>(RoundUp4(p.dstW)), padH = static_cast<size_t>(RoundUp4(p.dstH));
  const size_t offX = static_cast<size_t>(in.offsetX), offY = static_cast<size_t>(in.offsetY);
  // Validate keeps each offset between 0 and the canvas size, so the unsigned subtractions cannot
  // wrap. A canvas 100 wide with offsetX 60 keeps 40 columns of an 80-wide picture; an offset
  // equal to the canvas size keeps none.
  const size_t rows = cH - offY < static_cast<size_t>(p.dstH) ? cH - offY : static_cast<size_t>(p.dstH);
  const size_t cols = cW - offX < static_cast<size_t>(p.dstW) ? cW - offX : static_cast<size_t>(p.dstW);
  CopyRows(canvas + offY * cW + offX, cW, temp, padW, cols, rows);

  // Odd offsets round up to the next chroma sample: offsetY 5 gives cy 3.
  const size_t cx = (offX + 1) >> 1, cy = (offY + 1) >> 1;
  const size_t wantRows = (rows + 1) >> 1, wantCols = (cols + 1) >> 1;
  // Offset and size both round up, so chroma needs its own cut. On a canvas 10 high with offsetY
  // 5, five luma rows want 3 chroma rows, but only 5 - 3 = 2 fit.
  const size_t crows = cy >= cch ? 0 : (wantRows < cch - cy ? wantRows : cch - cy);
  const size_t ccols = cx >= ccw ? 0 : (wantCols < ccw - cx ? wantCols : ccw - cx);
  const uint8_t* tc = temp + padW * padH;
  uint8_t* dc = canvas + cW * cH;
  if (IsNv(kind)) {
    CopyRows(dc + cy * 2 * ccw + 2 * cx, 2 * ccw, tc, padW, 2 * ccols, crows);
  } else {
    CopyRows(dc + cy * ccw + cx, ccw, tc, padW / 2, ccols, crows);
    CopyRows(dc + ccw * cch + cy * ccw + cx, ccw, tc + (padW / 2) * (padH / 2), padW / 2, ccols, crows);
  }
}

// Turns the accumulated words into bytes, copies or places the result, given the buffers of the call.
void Finish(const Request& r, const Plan420& p, uint8_t* temp, const uint16_t* acc) {
  // Narrowing comes first because for a padded result it fills the temporary that the copy below
  // reads. Only the mean kind brings an accumulator.
  if (acc != nullptr) {
    uint8_t* out = p.padded ? temp : p.dst;
    lm_kernels().mean_words_to_bytes(out, acc, p.accWords);
  }
  if (!p.padded) return;
  if (r.info != nullptr)
    PlaceOnCanvas(r.kind, p, *r.info, temp);
  else
    CopyOut(r.kind, p, temp);
}

// Both NV kinds share PlanNv, since planning depends on geometry and not on the rule.
// chromaRowsTotal is left at 0 for Resize to fill in.
BandOps OpsOf(Kind kind) {
  BandOps ops;
  switch (kind) {
    case Kind::kPlanar:
      ops.task = _resize_y_u_v_tp;
      ops.poolTask = TaskPlanar;
      ops.plan = PlanPlanar;
      break;
    case Kind::kNvSplit:
      ops.task = _resize_y_nv21_tp;
      ops.poolTask = TaskNvSplit;
      ops.plan = PlanNv;
      break;
    case Kind::kNvMean:
      ops.task = _resize_nv21_tp;
      ops.poolTask = TaskNvMean;
      ops.plan = PlanNv;
      break;
  }
  ops.chromaRowsTotal = 0;
  return ops;
}

// The mean rule at exactly 2:1 in both directions into an exact destination: every output sample is
// the floor of the mean of the 2x2 source samples under it (the four-point streams fall on columns 2x,
// 2x + 1 and rows 2y, 2y + 1 of every plane), so each output row is one pass of the row-pair kernel
// into a row of sums, narrowed at once; the frame-sized accumulator, its zeroing and the final pass
// over it are not needed. False (nothing written) when the request is another one or the row of sums
// cannot be had.
bool HalveMeanExactly(const Request& r, const Plan420& p) {
  if (r.kind != Kind::kNvMean || r.info != nullptr || p.padded) return false;
  // Widened before doubling, so a large destination size cannot overflow the comparison.
  if (2 * static_cast<int64_t>(p.dstW) != r.srcW || 2 * static_cast<int64_t>(p.dstH) != r.srcH) return false;
  const size_t w = static_cast<size_t>(p.dstW);  // luma samples, and chroma bytes, of an output row
  const size_t stride = static_cast<size_t>(p.stride);
  const size_t chromaStride = (stride + 1) & ~size_t{1};
  auto* sums = static_cast<uint16_t*>(malloc(w * sizeof(uint16_t)));
  // Not a failure of the request: RunSingle goes on with the general route.
  if (sums == nullptr) return false;
  const LmKernels& k = lm_kernels();
  // `rows` output rows of w bytes, samples of `sampleBytes` bytes, from source rows of `srcStride`.
  const auto halve = [&](const uint8_t* src, size_t srcStride, uint8_t* out, int32_t rows, int sampleBytes) {
    const lm_halve_pair_acc_fn pair = sampleBytes == 1 ? k.halve_mean_pair_1 : k.halve_mean_pair_2;
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* s0 = src + 2 * static_cast<size_t>(y) * srcStride;
      // The kernel adds into the row, so sums of the row before must be cleared. Four samples of
      // 255 make 1020, well within a word; 10, 11, 11 and 11 sum to 43 and yield 10.
      memset(sums, 0, w * sizeof(uint16_t));
      // The horizontal neighbour is sampleBytes away, so chroma bytes are summed with the same
      // component of the next pair. The count is in samples: w for luma, w / 2 pairs for chroma.
      pair(sums, s0, s0 + sampleBytes, s0 + srcStride, s0 + srcStride + sampleBytes,
           static_cast<int32_t>(w) / sampleBytes);
      k.mean_words_to_bytes(out + static_cast<size_t>(y) * w, sums, w);
    }
  };
  halve(r.y, stride, p.dst, p.dstH, 1);
  halve(r.c0, chromaStride, p.dst + w * static_cast<size_t>(p.dstH), p.dstH / 2, 2);
  free(sums);
  return true;
}

bool RunSingle(const Request& r, const Plan420& p) {
  if (HalveMeanExactly(r, p)) return true;
  uint8_t* temp = nullptr;
  uint16_t* acc = nullptr;
  if (p.padded) {
    // Zeroed because the split rule adds into it, and so that padding outside the picture has a
    // defined value.
    temp = static_cast<uint8_t*>(calloc(p.tempBytes, 1));
    if (temp == nullptr) return false;
  }
  if (r.kind == Kind::kNvMean) {
    acc = static_cast<uint16_t*>(calloc(p.accWords, sizeof(uint16_t)));
    if (acc == nullptr) {
      LMRESIZE_LOG("short buffer malloc failed!");
      free(temp);
      return false;
    }
  }
  // The mean rule writes every output byte from its accumulator at the end (unpadded); the other rules
  // add into a zeroed output.
  if (r.info == nullptr && (r.kind != Kind::kNvMean || p.padded)) memset(p.dst, 0, p.dstBytes);
  resize_supersample_band band;
  FillBand(r, p, &band);
  // Attached after FillBand, which clears them; RunBand then derives its targets from these
  // pointers.
  band.tempBuf = temp;
  band.accBuf = acc;
  RunBand(r.kind, &band);
  Finish(r, p, temp, acc);
  free(acc);
  free(temp);
  return true;
}

}  // namespace

// True when the result was written.
bool Resize(const Request& r, bool threaded) {
  // Without threads, with fewer than two bands or without a pool, the picture runs on the calling
  // thread. The exits between creating the pool and RunBands release the pool here.
  Plan420 p;
  if (!Validate(r, &p)) return false;
  if (!threaded) return RunSingle(r, p);

  int32_t bandRows = 0, count = 0;
  PlanBands(r.srcH, p.dstH, &bandRows, &count);
  if (count < 2) return RunSingle(r, p);
  lm_threadpool* pool = lm_threadpool_init(kPoolThreads);
  if (pool == nullptr) return RunSingle(r, p);

  // Zeroed, so slots not yet filled are null when FreeBands is called on an early exit.
  auto bands = static_cast<resize_supersample_band**>(calloc(static_cast<size_t>(count), sizeof(void*)));
  if (bands == nullptr) {
    LMRESIZE_LOG("arg malloc failed!");
    lm_threadpool_free(pool, 1);
    return false;
  }
  bands[0] = static_cast<resize_supersample_band*>(malloc(sizeof(resize_supersample_band)));
  if (bands[0] == nullptr) {
    LMRESIZE_LOG("arg[0] malloc failed!");
    lm_threadpool_free(pool, 1);
    free(bands);
    return false;
  }
  // Holds the shared geometry and the start of the picture. bandRows has to follow, as FillBand
  // clears it.
  FillBand(r, p, bands[0]);
  bands[0]->bandRows = bandRows;
  if (r.info == nullptr) memset(p.dst, 0, p.dstBytes);
  uint8_t* temp = nullptr;
  uint16_t* acc = nullptr;
  if (p.padded) {
    temp = static_cast<uint8_t*>(calloc(p.tempBytes, 1));
    if (temp == nullptr) LMRESIZE_LOG("resize_buf malloc failed!");
  }
  if ((!p.padded || temp != nullptr) && r.kind == Kind::kNvMean) {
    acc = static_cast<uint16_t*>(calloc(p.accWords, sizeof(uint16_t)));
    if (acc == nullptr) LMRESIZE_LOG("short buffer malloc failed!");
  }
  if ((p.padded && temp == nullptr) || (r.kind == Kind::kNvMean && acc == nullptr)) {
    lm_threadpool_free(pool, 1);
    free(temp);
    FreeBands(bands, count);
    return false;
  }
  bands[0]->tempBuf = temp;
  bands[0]->accBuf = acc;

  BandOps ops = OpsOf(r.kind);
  // Read before RunBands, because planning replaces chromaRows of a band with that band's own
  // share.
  ops.chromaRowsTotal = bands[0]->chromaRows;
  const bool done = RunBands(pool, bands, count, ops);
  // Runs only after all bands are reported done, since it reads the sums or the temporary they
  // share.
  if (done) Finish(r, p, temp, acc);
  free(acc);
  free(temp);
  FreeBands(bands, count);
  return done;
}

namespace {

Request Packed(Kind kind, const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
               int32_t dstH) {
  Request r{kind, nullptr, nullptr, nullptr, dst, srcW, srcH, dstW, dstH, nullptr};
  if (src == nullptr || Size420(srcW, srcH) < 0) return r;  // refused by Validate
  // Planes lie back to back: 5x3 has 15 luma bytes and 3x2 chroma, so U starts at 15 and V at 21.
  const size_t luma = static_cast<size_t>(srcW) * static_cast<size_t>(srcH);
  const size_t chroma = static_cast<size_t>((srcW + 1) >> 1) * static_cast<size_t>((srcH + 1) >> 1);
  r.y = src;
  r.c0 = src + luma;
  r.c1 = kind == Kind::kPlanar ? src + luma + chroma : nullptr;
  return r;
}

Request Planes(Kind kind, const uint8_t* y, const uint8_t* c0, const uint8_t* c1, uint8_t* dst, int32_t srcW,
               int32_t srcH, int32_t dstW, int32_t dstH, LmTransformInfo* info) {
  return Request{kind, y, c0, c1, dst, srcW, srcH, dstW, dstH, info};
}

}  // namespace
}  // namespace lmresize

using lmresize::Kind;
using lmresize::Request;
using lmresize::Packed;
using lmresize::Planes;
using lmresize::Resize;

extern "C" {

// Chooses by source height alone. These entry points return nothing, so a refused request is not
// reported to the caller.
void lumvo_resize_yuv420(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                         int32_t dstH) {
  if (srcH >= lmresize::kBandRows420)
    lumvo_resize_yuv420_tps(src, dst, srcW, srcH, dstW, dstH);
  else
    lumvo_resize_yuv420_sg(src, dst, srcW, srcH, dstW, dstH);
}

void lumvo_resize_yuv420_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                            int32_t dstH) {
  Resize(Packed(Kind::kPlanar, src, dst, srcW, srcH, dstW, dstH), false);
}

void lumvo_resize_yuv420_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                             int32_t dstH) {
  Resize(Packed(Kind::kPlanar, src, dst, srcW, srcH, dstW, dstH), true);
}

// Packed NV input uses the mean rule, unlike lumvo_resize_y_nv21, which takes separate planes and
// uses the split rule.
void lumvo_resize_nv21(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                       int32_t dstH) {
  if (srcH >= lmresize::kBandRows420)
    lumvo_resize_nv21_tps(src, dst, srcW, srcH, dstW, dstH);
  else
    lumvo_resize_nv21_sg(src, dst, srcW, srcH, dstW, dstH);
}

void lumvo_resize_nv21_sg(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                          int32_t dstH) {
  Resize(Packed(Kind::kNvMean, src, dst, srcW, srcH, dstW, dstH), false);
}

void lumvo_resize_nv21_tps(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH, int32_t dstW,
                           int32_t dstH) {
  Resize(Packed(Kind::kNvMean, src, dst, srcW, srcH, dstW, dstH), true);
}

void lumvo_resize_y_u_v(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int32_t srcW,
                        int32_t srcH, int32_t dstW, int32_t dstH) {
  if (srcH >= lmresize::kBandRows420)
    lumvo_resize_y_u_v_tps(y, u, v, dst, srcW, srcH, dstW, dstH, nullptr);
  else
    lumvo_resize_y_u_v_sg(y, u, v, dst, srcW, srcH, dstW, dstH, nullptr);
}

void lumvo_resize_y_u_v_sg(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int32_t srcW,
                           int32_t srcH, int32_t dstW, int32_t dstH, LmTransformInfo* info) {
  Resize(Planes(Kind::kPlanar, y, u, v, dst, srcW, srcH, dstW, dstH, info), false);
}

// Falls back to the calling thread for sources below kBandRows420, whereas lumvo_resize_yuv420_tps
// leaves that decision to the band count.
void lumvo_resize_y_u_v_tps(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int32_t srcW,
                            int32_t srcH, int32_t dstW, int32_t dstH, LmTransformInfo* info) {
  Resize(Planes(Kind::kPlanar, y, u, v, dst, srcW, srcH, dstW, dstH, info),
         srcH >= lmresize::kBandRows420);
}

// Stays on the calling thread at any height, unlike the NV keep-ratio form.
void lumvo_resize_y_u_v_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t srcW,
                                   int32_t srcH, LmTransformInfo* info) {
  if (info == nullptr) return;
  lumvo_resize_y_u_v_sg(y, u, v, info->dst, srcW, srcH, info->scaledWidth, info->scaledHeight, info);
}

void lumvo_resize_y_nv21(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW, int32_t srcH,
                         int32_t dstW, int32_t dstH) {
  if (srcH >= lmresize::kBandRows420)
    lumvo_resize_y_nv_tps(y, chroma, dst, srcW, srcH, dstW, dstH, nullptr);
  else
    lumvo_resize_y_nv_sg(y, chroma, dst, srcW, srcH, dstW, dstH, nullptr);
}

void lumvo_resize_y_nv_sg(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW, int32_t srcH,
                          int32_t dstW, int32_t dstH, LmTransformInfo* info) {
  Resize(Planes(Kind::kNvSplit, y, chroma, nullptr, dst, srcW, srcH, dstW, dstH, info), false);
}

void lumvo_resize_y_nv_tps(const uint8_t* y, const uint8_t* chroma, uint8_t* dst, int32_t srcW, int32_t srcH,
                           int32_t dstW, int32_t dstH, LmTransformInfo* info) {
  Resize(Planes(Kind::kNvSplit, y, chroma, nullptr, dst, srcW, srcH, dstW, dstH, info),
         srcH >= lmresize::kBandRows420);
}

// The size passed on is that of the scaled picture; the canvas size and offsets travel in info.
void lumvo_resize_y_nv21_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW, int32_t srcH,
                                    LmTransformInfo* info) {
  if (info == nullptr) return;
  if (srcH >= lmresize::kBandRows420)
    lumvo_resize_y_nv_tps(y, chroma, info->dst, srcW, srcH, info->scaledWidth, info->scaledHeight, info);
  else
    lumvo_resize_y_nv_sg(y, chroma, info->dst, srcW, srcH, info->scaledWidth, info->scaledHeight, info);
}

// Packed and separate planar input share one band routine, as the band already holds a pointer per
// plane.
void _resize_yuv420_tp(resize_supersample_band* band) { lmresize::RunBand(Kind::kPlanar, band); }
void _resize_y_u_v_tp(resize_supersample_band* band) { lmresize::RunBand(Kind::kPlanar, band); }
void _resize_nv21_tp(resize_supersample_band* band) { lmresize::RunBand(Kind::kNvMean, band); }
void _resize_y_nv21_tp(resize_supersample_band* band) { lmresize::RunBand(Kind::kNvSplit, band); }

void lumvo_resize_yuv420_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                 resize_supersample_band* band) {
  lmresize::Plan(Kind::kPlanar, srcW, srcH, dstW, dstH, band);
}

// Serves the mean kind too: its geometry differs only in the luma byte target, which planning does
// not write to.
void lumvo_resize_nv21_get_pos(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                               resize_supersample_band* band) {
  lmresize::Plan(Kind::kNvSplit, srcW, srcH, dstW, dstH, band);
}

}  // extern "C"
