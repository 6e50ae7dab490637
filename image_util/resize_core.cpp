// The streaming engine of the four-point supersampling resizers and their band split.
#include "image_util/resize_core.h"

#include "image_util/kernel_table.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace lmresize {
namespace {

constexpr int32_t kMinBandRows = 32;
constexpr int32_t kPollMicros = 5;

// One column stream: the source sample its numerator selects, kept without a division per pixel.
struct ColumnWalk {
  int64_t index, rem;
  const int64_t wholeStep, remStep, g;
  ColumnWalk(int64_t numerator, int64_t step, int64_t grid)
      : index(numerator / grid), rem(numerator % grid), wholeStep(step / grid), remStep(step % grid), g(grid) {}
  void Advance() {
    index += wholeStep;
    rem += remStep;
    if (rem >= g) {
      rem -= g;
      ++index;
    }
  }
};

// The contribution of samples a and b to one destination sample at o: upper is the 1/4-row pair of
// streams (TL, TR), otherwise the 3/4-row pair (BL, BR).
template <Rule R, int SB, bool Upper>
inline void Contribute(const PlaneGeom& g, const uint8_t* a, const uint8_t* b, size_t o) {
  if constexpr (R == Rule::kSplit) {
    for (int k = 0; k < SB; ++k) {
      const int add = Upper ? ((a[k] + 2) >> 2) + (b[k] >> 2) : (a[k] >> 2) + ((b[k] + 2) >> 2);
      g.dst[o + k] = static_cast<uint8_t>(g.dst[o + k] + add);
    }
  } else if constexpr (R == Rule::kMean) {
    for (int k = 0; k < SB; ++k) g.acc[o + k] = static_cast<uint16_t>(g.acc[o + k] + a[k] + b[k]);
  } else if constexpr (R == Rule::kQuarters4) {
    // Four bytes at once: each quarter is at most 63, so four of them never carry into the next byte.
    uint32_t wa, wb, wo;
    memcpy(&wa, a, 4);
    memcpy(&wb, b, 4);
    memcpy(&wo, g.dst + o, 4);
    wo += ((wa >> 2) & 0x3F3F3F3Fu) + ((wb >> 2) & 0x3F3F3F3Fu);
    memcpy(g.dst + o, &wo, 4);
  } else {
    for (int k = 0; k < SB; ++k) g.dst[o + k] = static_cast<uint8_t>(g.dst[o + k] + (a[k] >> 2) + (b[k] >> 2));
  }
}

// A 2:1 column reduction through the row kernels of the table; false for the rules that have none.
template <Rule R, int SB, bool Upper>
inline bool HalveRow(const PlaneGeom& g, const uint8_t* a, const uint8_t* b, size_t out) {
  const LmKernels& k = lm_kernels();
  if constexpr (R == Rule::kSplit && (SB == 1 || SB == 2)) {
    const lm_halve_fn fn = SB == 1 ? (Upper ? k.halve_split_top_1 : k.halve_split_bottom_1)
                                   : (Upper ? k.halve_split_top_2 : k.halve_split_bottom_2);
    fn(g.dst + out, a, b, g.outCols);
    return true;
  } else if constexpr (R == Rule::kMean && (SB == 1 || SB == 2)) {
    (SB == 1 ? k.halve_mean_1 : k.halve_mean_2)(g.acc + out, a, b, g.outCols);
    return true;
  } else if constexpr (R == Rule::kQuarters4) {
    k.halve_quarters_4(g.dst + out, a, b, g.outCols);
    return true;
  }
  return false;
}

// The pair kernel of the table for a rule, or null: two neighbouring source rows into one destination
// row in one pass.
template <Rule R, int SB>
inline bool HalvePair(const PlaneGeom& g, const uint8_t* a0, const uint8_t* b0, size_t stride, size_t out) {
  const LmKernels& k = lm_kernels();
  const uint8_t* a1 = a0 + stride;
  const uint8_t* b1 = b0 + stride;
  if constexpr (R == Rule::kSplit && (SB == 1 || SB == 2)) {
    (SB == 1 ? k.halve_split_pair_1 : k.halve_split_pair_2)(g.dst + out, a0, b0, a1, b1, g.outCols);
    return true;
  } else if constexpr (R == Rule::kMean && (SB == 1 || SB == 2)) {
    (SB == 1 ? k.halve_mean_pair_1 : k.halve_mean_pair_2)(g.acc + out, a0, b0, a1, b1, g.outCols);
    return true;
  } else if constexpr (R == Rule::kQuarters4) {
    k.halve_quarters_pair_4(g.dst + out, a0, b0, a1, b1, g.outCols);
    return true;
  }
  return false;
}

// Adds the contributions of one source row to one destination row.
template <Rule R, int SB, bool Upper>
void AddRow(const PlaneGeom& g, const uint8_t* srow, size_t out) {
  ColumnWalk ca(g.q1w, g.stepW, g.gw);
  ColumnWalk cb(g.q3w, g.stepW, g.gw);
  if (ca.remStep == 0) {
    // Whole-number ratio: both columns advance by the same step, without carries.
    const uint8_t* a = srow + static_cast<size_t>(ca.index) * SB;
    const uint8_t* b = srow + static_cast<size_t>(cb.index) * SB;
    const size_t step = static_cast<size_t>(ca.wholeStep) * SB;
    if (step == 2 * SB) {  // halving
      if (HalveRow<R, SB, Upper>(g, a, b, out)) return;
      for (int32_t x = 0; x < g.outCols; ++x)
        Contribute<R, SB, Upper>(g, a + x * 2 * SB, b + x * 2 * SB, out + static_cast<size_t>(x) * SB);
    } else {
      for (int32_t x = 0; x < g.outCols; ++x)
        Contribute<R, SB, Upper>(g, a + x * step, b + x * step, out + static_cast<size_t>(x) * SB);
    }
    return;
  }
  for (int32_t x = 0; x < g.outCols; ++x) {
    Contribute<R, SB, Upper>(g, srow + static_cast<size_t>(ca.index) * SB, srow + static_cast<size_t>(cb.index) * SB,
                             out + static_cast<size_t>(x) * SB);
    ca.Advance();
    cb.Advance();
  }
}

// Whether a plane's columns are a 2:1 reduction that the pair kernels serve; a and b are then the byte
// offsets of the first samples of the two column streams.
template <Rule R, int SB>
bool PairsServe(const PlaneGeom& g, size_t* a, size_t* b) {
  if constexpr (R == Rule::kQuarters3) {
    return false;
  } else {
    const ColumnWalk ca(g.q1w, g.stepW, g.gw);
    const ColumnWalk cb(g.q3w, g.stepW, g.gw);
    *a = static_cast<size_t>(ca.index) * SB;
    *b = static_cast<size_t>(cb.index) * SB;
    return ca.remStep == 0 && ca.wholeStep == 2;
  }
}

template <Rule R, int SB>
void StreamT(const PlaneGeom& g, resize_supersample_pos* p, const uint8_t* rows, int32_t count, bool write) {
  size_t offA = 0, offB = 0;
  const bool pairs = write && PairsServe<R, SB>(g, &offA, &offB);
  // Set when the 1/4-row streams of row i were run together with the 3/4-row streams of row i + 1 into
  // their common destination row: row i + 1 then only advances those 3/4-row streams.
  bool lowerDone = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* srow = write ? rows + static_cast<size_t>(i) * g.srcStride : nullptr;
    const int64_t limit = p->rowBoundary + g.gh;  // numerators below this fall in the current source row
    for (;;) {
      const bool upper = p->rowNum1 < limit;
      const bool lower = p->rowNum3 < limit;
      if (!upper && !lower) break;
      if (upper) {
        // The 3/4-row streams' next row is the next source row and the same destination row: one pass.
        const bool together = pairs && !lower && i + 1 < count && p->rowNum3 < limit + g.gh && p->outBL == p->outTL;
        if (together && HalvePair<R, SB>(g, srow + offA, srow + offB, g.srcStride, p->outTL)) {
          lowerDone = true;
        } else if (write) {
          AddRow<R, SB, true>(g, srow, p->outTL);
        }
        p->rowNum1 += g.stepH;
        p->outTL += g.dstStride;
        p->outTR += g.dstStride;
      }
      if (lower) {
        if (write && !lowerDone) AddRow<R, SB, false>(g, srow, p->outBL);
        lowerDone = false;
        p->rowNum3 += g.stepH;
        p->outBL += g.dstStride;
        p->outBR += g.dstStride;
      }
    }
    p->rowBoundary += g.gh;
    ++p->rowsDone;
  }
}

void Queue(lm_threadpool* pool, const BandOps& ops, resize_supersample_band* band) {
  // A task the pool cannot take would be lost and its flag never set: run it here instead.
  if (lm_threadpool_add_task(pool, ops.poolTask, band, 0) != 1) ops.task(band);
}

void WaitDone(const resize_supersample_band* band) {
  while (!IsDone(band)) lm_sleep(kPollMicros);
}

}  // namespace

void InitPos(const PlaneGeom& g, resize_supersample_pos* pos) {
  pos->rowsDone = 0;
  pos->rowNum1 = g.q1h;
  pos->rowNum3 = g.q3h;
  pos->rowBoundary = 0;
  pos->outTL = pos->outTR = pos->outBL = pos->outBR = 0;
}

void Stream(Rule rule, int sampleBytes, const PlaneGeom& g, resize_supersample_pos* pos, const uint8_t* rows,
            int32_t count, bool write) {
  switch (rule) {
    case Rule::kSplit:
      if (sampleBytes == 2)
        StreamT<Rule::kSplit, 2>(g, pos, rows, count, write);
      else
        StreamT<Rule::kSplit, 1>(g, pos, rows, count, write);
      break;
    case Rule::kMean:
      if (sampleBytes == 2)
        StreamT<Rule::kMean, 2>(g, pos, rows, count, write);
      else
        StreamT<Rule::kMean, 1>(g, pos, rows, count, write);
      break;
    case Rule::kQuarters4:
      StreamT<Rule::kQuarters4, 4>(g, pos, rows, count, write);
      break;
    case Rule::kQuarters3:
      StreamT<Rule::kQuarters3, 3>(g, pos, rows, count, write);
      break;
  }
}

void PlanBands(int32_t srcH, int32_t dstH, int32_t* bandRows, int32_t* count) {
  const int32_t r = dstH > 0 ? srcH / dstH : 0;
  int32_t rows = r >= 2 ? r : 1;
  while (rows < kMinBandRows) rows *= 2;
  *bandRows = rows;
  *count = static_cast<int32_t>((static_cast<int64_t>(srcH) + rows / 2) / rows);
}

void MarkDone(resize_supersample_band* band) { __atomic_store_n(&band->doneFlag, 1, __ATOMIC_RELEASE); }

bool IsDone(const resize_supersample_band* band) { return __atomic_load_n(&band->doneFlag, __ATOMIC_ACQUIRE) != 0; }

bool RunBands(lm_threadpool* pool, resize_supersample_band** bands, int32_t count, const BandOps& ops) {
  for (int32_t k = 1; k < count; ++k) {
    bands[k] = static_cast<resize_supersample_band*>(malloc(sizeof(resize_supersample_band)));
    if (bands[k] == nullptr) {
      LMRESIZE_LOG("arg[%d] buffer malloc failed!", k);
      lm_threadpool_free(pool, 1);
      for (int32_t j = 1; j < k; ++j) {
        free(bands[j]);
        bands[j] = nullptr;
      }
      return false;
    }
    *bands[k] = *bands[k - 1];
    bands[k]->doneFlag = 0;
    ops.plan(bands[k]);
    bands[k - 1]->lumaRows = bands[k]->lumaRows;
    bands[k - 1]->chromaRows = bands[k]->chromaRows;
  }

  // Even bands first; an odd band only once both neighbours are finished, as neighbouring bands may add
  // into the same destination luma row.
  for (int32_t j = 0; j < count - 1; j += 2) Queue(pool, ops, bands[j]);
  for (int32_t j = 1; j < count - 1; j += 2) {
    WaitDone(bands[j - 1]);
    if (j + 1 < count - 1) WaitDone(bands[j + 1]);
    Queue(pool, ops, bands[j]);
  }

  WaitDone(bands[count - 2]);
  resize_supersample_band* last = bands[count - 1];
  const int32_t lumaLeft = last->srcHeight - last->luma.rowsDone;
  const int32_t chromaLeft = ops.chromaRowsTotal - last->chroma.rowsDone;
  last->lumaRows = lumaLeft > 0 ? lumaLeft : 0;
  last->chromaRows = chromaLeft > 0 ? chromaLeft : 0;
  if (last->lumaRows > 0 || last->chromaRows > 0) Queue(pool, ops, last);

  lm_threadpool_free(pool, 1);
  return true;
}

void FreeBands(resize_supersample_band** bands, int32_t count) {
  if (bands == nullptr) return;
  for (int32_t k = 0; k < count; ++k) free(bands[k]);
  free(bands);
}

int64_t CheckedProduct(int64_t a, int64_t b) {
  if (a < 0 || b < 0) return -1;
  if (a != 0 && b > kMaxBytes / a) return -1;
  return a * b;
}

int64_t Size420(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return -1;
  const int64_t luma = CheckedProduct(w, h);
  const int64_t chroma = CheckedProduct((static_cast<int64_t>(w) + 1) & ~int64_t{1}, (static_cast<int64_t>(h) + 1) >> 1);
  if (luma < 0 || chroma < 0 || luma + chroma > kMaxBytes) return -1;
  return luma + chroma;
}

}  // namespace lmresize

extern "C" void lm_sleep(int32_t microseconds) {
  if (microseconds < 1) return;
  struct timespec ts;
  ts.tv_sec = microseconds / 1000000;
  ts.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
