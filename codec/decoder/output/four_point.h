// The four-point rule of the shrinking and enlarging converters: each output pixel is the truncated
// average of the four source samples at the 1/4 and 3/4 points of its extent in both directions,
// accumulated as sampleSum words (three 10-bit fields, one 32-bit add per sample point) in the two
// ScaleAccumRows of the DecoderInfo.
//
// Geometry: a source of w x h samples maps onto n x m output pixels. Source column c covers
// [c * n, (c + 1) * n) and output column k has its points at floor(w / 4) + k * w and
// floor(3w / 4) + k * w; rows alike with h and m. `unit(c)` gives the word E of source column c.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_FOUR_POINT_H
#define ORVANE_CODEC_DECODER_OUTPUT_FOUR_POINT_H

#include <stdint.h>
#include <string.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"

namespace kespj_output {

// Adds the samples of one source row at its column points when shrinking (at most one point of each
// kind per source column): word k of `row` (and of `other` when not null) receives unit(c) << shift
// for every point of output column k in source column c.
template <typename Unit>
void AddShrinkPoints(uint32_t* row, uint32_t* other, int shift, int32_t w, int32_t n, Unit unit) {
  int64_t va = w >> 2;
  int64_t vb = (3 * static_cast<int64_t>(w)) >> 2;
  int32_t ka = 0;
  int32_t kb = 0;
  for (int32_t c = 0; c < w; ++c) {
    if (ka < n && va >= 0 && va < n) {
      const uint32_t e = unit(c) << shift;
      row[ka] += e;
      if (other != nullptr) other[ka] += e;
      ++ka;
      va += w;
    }
    if (kb < n && vb >= 0 && vb < n) {
      const uint32_t e = unit(c) << shift;
      row[kb] += e;
      if (other != nullptr) other[kb] += e;
      ++kb;
      vb += w;
    }
    va -= n;
    vb -= n;
  }
}

// The same for enlarging: a source column stays current while a point of either kind lies in it, so
// one column can feed several output columns. Every point adds the single word to `first` and to
// `second` (the same row twice when both points belong to one output row); `second` may be null.
template <typename Unit>
void AddEnlargePoints(uint32_t* first, uint32_t* second, int32_t w, int32_t n, Unit unit) {
  int64_t u = w >> 2;
  int64_t v = (3 * static_cast<int64_t>(w)) >> 2;
  int32_t i = 0;
  int32_t j = 0;
  for (int32_t c = 0; c < w && (i < n || j < n); ++c) {
    const int64_t lo = static_cast<int64_t>(c) * n;
    const int64_t hi = lo + n;
    for (;;) {
      bool any = false;
      if (i < n && u >= lo && u < hi) {
        const uint32_t e = unit(c);
        first[i] += e;
        if (second != nullptr) second[i] += e;
        ++i;
        u += w;
        any = true;
      }
      if (j < n && v >= lo && v < hi) {
        const uint32_t e = unit(c);
        first[j] += e;
        if (second != nullptr) second[j] += e;
        ++j;
        v += w;
        any = true;
      }
      if (!any) break;
    }
  }
}

// Hands row accumWriteIndex to `complete`, zeroes its n words and flips the indices (both, or only
// accumWriteIndex).
template <typename Complete>
void FinishRow(DecoderInfo* dec, int32_t n, bool flipBoth, Complete complete) {
  uint32_t* row = dec->accumRows[dec->accumWriteIndex];
  complete(row);
  memset(row, 0, static_cast<size_t>(n) * sizeof(uint32_t));
  if (flipBoth) dec->accumRowIndex ^= 1;
  dec->accumWriteIndex ^= 1;
}

// One source row r of the shrinking rule (h x w onto m x n, m <= h and n <= w): adds the row at its
// points into the accumulator rows and hands every output row it completes to `complete`.
template <typename Unit, typename Complete>
void ShrinkRow(DecoderInfo* dec, int32_t r, int32_t w, int32_t h, int32_t n, int32_t m, Unit unit,
               Complete complete) {
  if (w <= 0 || h <= 0 || n <= 0 || m <= 0 || dec->accumRows[0] == nullptr || dec->accumRows[1] == nullptr) return;
  if (n > static_cast<int32_t>(dec->outputWidth)) n = static_cast<int32_t>(dec->outputWidth);
  const int64_t p = (static_cast<int64_t>(r) * m) % h;
  const int64_t q1 = h >> 2;
  const int64_t q3 = (3 * static_cast<int64_t>(h)) >> 2;
  const int64_t a = q1 - p, b = q3 - p, a2 = h + q1 - p, b2 = h + q3 - p;
  auto in = [m](int64_t point) { return point >= 0 && point < m; };
  uint32_t* first = dec->accumRows[dec->accumRowIndex];
  uint32_t* pending = dec->accumRows[dec->accumWriteIndex];
  if (in(a) && in(b)) {
    AddShrinkPoints(first, nullptr, 1, w, n, unit);
    FinishRow(dec, n, true, complete);
  } else if (in(a)) {
    AddShrinkPoints(first, nullptr, 0, w, n, unit);
    dec->accumRowIndex ^= 1;
  } else if (in(b) && in(a2)) {
    AddShrinkPoints(first, first != pending ? pending : nullptr, 0, w, n, unit);
    FinishRow(dec, n, true, complete);
  } else if (in(b)) {
    AddShrinkPoints(pending, nullptr, 0, w, n, unit);
    FinishRow(dec, n, false, complete);
  } else if (in(a2) && in(b2)) {
    AddShrinkPoints(first, nullptr, 1, w, n, unit);
    FinishRow(dec, n, true, complete);
  } else if (in(a2)) {
    AddShrinkPoints(first, nullptr, 0, w, n, unit);
    dec->accumRowIndex ^= 1;
  }
}

// The output row that source row r completes under the shrinking rule (h source rows onto m output
// rows): the row whose 3/4 point lies in r, ceil((r x m - floor(3h / 4)) / h).
inline int64_t CompletedRow(int64_t r, int64_t h, int64_t m) {
  const int64_t v = r * m - ((3 * h) >> 2);
  return v <= 0 ? 0 : (v + h - 1) / h;
}

// One source row of a resampled window decode by the shrinking rule: the rows are whole, accumulated as
// the whole-image converter accumulates them (the crop window of cropSourceWidth x cropSourceHeight
// onto cropWidth x cropHeight, `unit` reading from the crop's first column), and of every completed
// output row that is one of the window's rows only the window's pixels go to `write` (words from the
// window's first column, regionWidth of them); windowRows counts them.
template <typename Unit, typename Write>
void ShrinkWindowRow(DecoderInfo* dec, Unit unit, Write write) {
  const DecInfo* info = dec->decInfo;
  if (info == nullptr) return;
  const int32_t h = dec->cropSourceHeight, m = dec->cropHeight;
  const int64_t x = info->regionX > 0 ? info->regionX : 0;
  int64_t width = info->regionWidth;
  if (x + width > static_cast<int64_t>(dec->outputWidth)) width = static_cast<int64_t>(dec->outputWidth) - x;
  const int32_t r = dec->sourceRow;
  ShrinkRow(dec, r, dec->cropSourceWidth, h, dec->cropWidth, m, unit, [&](const uint32_t* row) {
    const int64_t y = CompletedRow(r, h, m);
    if (width <= 0 || y < info->regionY || y >= static_cast<int64_t>(info->regionY) + info->regionHeight ||
        dec->windowRows >= info->regionHeight) {
      return;
    }
    write(row + x, static_cast<int32_t>(width));
    dec->windowRows += 1;
  });
}

// One source row r of the enlarging rule: walks the output rows whose points fall in this row and
// hands every completed one to `complete` (several per call when rows repeat).
template <typename Unit, typename Complete>
void EnlargeRow(DecoderInfo* dec, int32_t r, int32_t w, int32_t h, int32_t n, int32_t m, Unit unit,
                Complete complete) {
  if (w <= 0 || h <= 0 || n <= 0 || m <= 0 || dec->accumRows[0] == nullptr || dec->accumRows[1] == nullptr) return;
  if (n > static_cast<int32_t>(dec->outputWidth)) n = static_cast<int32_t>(dec->outputWidth);
  const int64_t p = (static_cast<int64_t>(r) * m) % h;
  int64_t a = h >> 2;
  int64_t b = (3 * static_cast<int64_t>(h)) >> 2;
  auto in = [m](int64_t point) { return point >= 0 && point < m; };
  for (;;) {
    uint32_t* first = dec->accumRows[dec->accumRowIndex];
    uint32_t* pending = dec->accumRows[dec->accumWriteIndex];
    if (in(a - p) && in(b - p)) {
      AddEnlargePoints(first, pending, w, n, unit);
      FinishRow(dec, n, true, complete);
      a += h;
      b += h;
    } else if (in(a - p)) {
      AddEnlargePoints(first, nullptr, w, n, unit);
      dec->accumRowIndex ^= 1;
      a += h;
    } else if (in(b - p)) {
      AddEnlargePoints(pending, nullptr, w, n, unit);
      FinishRow(dec, n, false, complete);
      b += h;
      if (a - p < 0) a += h;
    } else if (a - p < 0) {
      a += h;
      b += h;
    } else {
      break;
    }
  }
}

}  // namespace kespj_output

#endif
