// The blocks of one progressive iMCU row: geometry, kernel choice and the coefficients each block takes.
#include "codec/decoder/idct/progressive_blocks.h"

#include <string.h>

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"

namespace {

constexpr int kCoefficients = 64;

// Multipliers of a component that no kept scan has named: its coefficients are all zero, and a zero
// table keeps them so (mid-grey samples).
const int16_t kNoMultipliers[kCoefficients] = {};

// The last zigzag position the sequential decoder of a scale stores without condition.
int StoreLimit(int scale) { return scale == KESPJ_SCALE_HALF ? 17 : 3; }

int64_t CeilDiv(int64_t a, int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

void KESPJ_KeepScaledCoefficients(const int16_t* in, int16_t* out, int scale) {
  memset(out, 0, kCoefficients * sizeof(int16_t));
  out[0] = in[0];
  if (scale != KESPJ_SCALE_HALF && scale != KESPJ_SCALE_QUARTER) return;
  const int limit = StoreLimit(scale);
  // The decoder walks the block's codes as the encoder wrote them: zero runs of 16 as one code each, a
  // value after a run of at most 15, and the end of the block after the last value. It stores every value
  // up to the limit and the first one past it, and stops at a zero run code that ends past the limit.
  int k = 1;
  while (k <= 63) {
    int n = k;
    while (n <= 63 && in[KESPJ_NATURAL_ORDER[n]] == 0) ++n;
    if (n > 63) return;
    for (; n - k > 15; k += 16) {
      if (k + 15 > limit) return;
    }
    out[KESPJ_NATURAL_ORDER[n]] = in[KESPJ_NATURAL_ORDER[n]];
    if (n > limit) return;
    k = n + 1;
  }
}

bool KESPJ_ProgComponentRow(const DecoderInfo* dec, uint8_t*** rows, int c, ProgComponentRow* row) {
  if (dec == nullptr || rows == nullptr || dec->components == nullptr || c < 0 || c >= dec->componentCount ||
      c >= KESPJ_MAX_COMPONENTS || rows[c] == nullptr || dec->progCoefPlanes[c] == nullptr) {
    return false;
  }
  const ComponentInfo* comp = &dec->components[c];
  const int32_t stride = dec->progRowValues;
  const int32_t v = comp->vSamp;
  if (v < 1 || v > dec->maxVSamp || stride <= 0 || comp->widthInBlocks < 0 ||
      static_cast<int64_t>(comp->widthInBlocks) * kCoefficients > stride ||
      static_cast<int64_t>(v) * stride > dec->progRowBlocks) {
    return false;
  }
  const int s = dec->scaleIndex;
  row->component = c;
  row->comp = comp;
  row->plane = dec->progCoefPlanes[c];
  row->stride = stride;
  row->blocksWide = comp->widthInBlocks;
  row->rows = rows[c];
  row->lastIMcuRow = static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows) - 1;
  int32_t blockRows = v;
  if (row->lastIMcuRow) {
    const int64_t left = static_cast<int64_t>(comp->heightInBlocks) - (static_cast<int64_t>(dec->iMcuRows) - 1) * v;
    blockRows = left < 1 ? 1 : (left > v ? v : static_cast<int32_t>(left));
  }
  row->blockRows = blockRows;
  row->outWidth = 8 >> s;
  row->outHeight = 8 >> s;
  if (dec->perComponentIdct != 0 && s >= KESPJ_SCALE_HALF && c >= 1) {
    row->outWidth = comp->blockSize[0];
    row->outHeight = comp->blockSize[1];
    if (row->outWidth < 1 || row->outHeight < 1 || row->outWidth > 8 || row->outHeight > 8) return false;
  }
  const uint8_t* range = c == 0 ? dec->rangeLimit : (dec->rangeLimitChroma != nullptr ? dec->rangeLimitChroma
                                                                                       : dec->rangeLimit);
  if (range == nullptr) return false;
  row->range = range + 128;
  return true;
}

void KESPJ_ProgTransformBlock(const DecoderInfo* dec, const ProgComponentRow& row, int32_t r, int32_t k,
                              uint32_t column, IdctFn interior) {
  const int16_t* coef = row.plane + static_cast<int64_t>(r) * row.stride + static_cast<int64_t>(k) * kCoefficients;
  uint8_t** out = row.rows + static_cast<int64_t>(r) * row.outHeight;
  const ComponentInfo* comp = row.comp;
  const void* multipliers = comp->multiplierTable != nullptr ? comp->multiplierTable : kNoMultipliers;
  const int s = dec->scaleIndex;
  const int c = row.component;
  if (s == KESPJ_SCALE_FULL) {
    IdctFn full = interior != nullptr ? interior : dec->idctMain[KESPJ_IDCT_SLOTS - 1];
    if (full == nullptr) full = KESPJ_DoIdct_islow;
    full(row.range, multipliers, coef, out, column);
    return;
  }
  // The sequential decoder of the scale treats the last MCU column and row of a frame that is not a whole
  // number of MCUs as edge blocks: decoded in full, transformed by the edge kernels.
  const bool single = dec->componentCount == 1;
  const int64_t h = single || comp->hSamp < 1 ? 1 : comp->hSamp;
  const int64_t mcusAcross = single ? row.blocksWide : CeilDiv(dec->imageWidth, dec->mcuPixelWidth);
  const bool lastColumn = k / h >= mcusAcross - 1;
  const bool unalignedW = dec->imageWidth % (8u * dec->maxHSamp) != 0;
  const bool unalignedH = dec->imageHeight % (8u * dec->maxVSamp) != 0;
  const bool edgeRow = row.lastIMcuRow && unalignedH;
  const bool edge = edgeRow || (lastColumn && unalignedW);
  const bool multiscan = dec->decInfo != nullptr && dec->decInfo->multiscan != 0;
  IdctFn kernel = edgeRow ? dec->idctLastRow[c] : (lastColumn ? dec->idctLastCol[c] : dec->idctMain[c]);
  if (!edge && interior != nullptr) kernel = interior;
  if (dec->perComponentIdct != 0 && c >= 1) kernel = dec->idctMain[c];
  if (kernel == nullptr) return;
  int16_t kept[kCoefficients];
  if ((s == KESPJ_SCALE_HALF || s == KESPJ_SCALE_QUARTER) && !(edge && !multiscan)) {
    KESPJ_KeepScaledCoefficients(coef, kept, s);
    coef = kept;
  }
  kernel(row.range, multipliers, coef, out, column);
}

bool KESPJ_ProgTransformRow(const DecoderInfo* dec, uint8_t*** rows, const ProgColumnWindow* window,
                            IdctFn interior) {
  if (dec->scaleIndex > KESPJ_SCALE_EIGHTH) return true;
  int32_t count = dec->scanNf;
  if (count > dec->componentCount) count = dec->componentCount;
  for (int c = 0; c < count; ++c) {
    ProgComponentRow row;
    if (!KESPJ_ProgComponentRow(dec, rows, c, &row)) return false;
    int32_t from = 0;
    int32_t to = row.blocksWide;
    int64_t cut = 0;
    if (window != nullptr) {
      cut = window->cut[c];
      const int64_t first = CeilDiv(cut < 0 ? 0 : cut, row.outWidth);
      const int64_t end = CeilDiv(window->right[c] < 0 ? 0 : window->right[c], row.outWidth);
      from = first > to ? to : static_cast<int32_t>(first);
      if (end < to) to = static_cast<int32_t>(end);
    }
    for (int32_t r = 0; r < row.blockRows; ++r) {
      for (int32_t k = from; k < to; ++k) {
        const int64_t x = static_cast<int64_t>(k) * row.outWidth - cut;
        KESPJ_ProgTransformBlock(dec, row, r, k, static_cast<uint32_t>(x), interior);
      }
    }
  }
  return true;
}

void KESPJ_ProgWindowColumns(const DecoderInfo* dec, int64_t factor, ProgColumnWindow* window) {
  const DecInfo* info = dec->decInfo;
  const int64_t x = info != nullptr && info->regionX > 0 ? info->regionX : 0;
  const int64_t w = info != nullptr && info->regionWidth > 0 ? info->regionWidth : 0;
  if (factor < 1) factor = 1;
  // The sample rows start at the window's cut, which the writers' skip and the upsampler agree on.
  const int64_t cut = KESPJ_WindowCut(dec) * factor;
  // The right edge maps the window's output columns onto the decoded ones (equal at exact size).
  int64_t right = (x + w) * factor;
  if (dec->cropWidth > 0 && dec->cropSourceWidth > dec->cropWidth) {
    right = CeilDiv(right * dec->cropSourceWidth, dec->cropWidth);
  }
  const int64_t maxH = dec->maxHSamp > 0 ? dec->maxHSamp : 1;
  for (int c = 0; c < KESPJ_MAX_COMPONENTS; ++c) {
    const int64_t h = c < dec->componentCount && dec->components != nullptr ? dec->components[c].hSamp : maxH;
    window->cut[c] = cut * h / maxH;
    window->right[c] = CeilDiv(right * h, maxH);
  }
}

int KESPJ_ProgFinishIMcuRow(DecoderInfo* dec) {
  dec->inputRow += 1;
  dec->outputIMcuRow += 1;
  if (static_cast<int64_t>(dec->inputRow) < static_cast<int64_t>(dec->iMcuRows)) {
    CoefController* cc = dec->coefController;
    cc->mcuColumn = 0;
    cc->mcuRowOffset = 0;
    cc->mcuRowsPerIMcuRow = 1;
    return ROW_DONE;
  }
  return ROW_END;
}
