// Upsampling of one row group and the output step that drives it: every component's rows of the current
// row group are brought to full output resolution (or used in place), then handed to the colour
// converter; on the fused path the inverse-DCT rows go straight to the fused 1:1 writer.
#include "codec/decoder/upsample/upsample.h"

#include <string.h>

#include "codec/decoder/kernel_table.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/output/pass_rows.h"
#include "codec/decoder/upsample/upsample_rows.h"
#include "lumvo/codec/dec_info.h"

namespace {

// Samples per input row the methods read: the scaled width plus the window's leading samples, which
// every method upsamples so that each pixel the writers take has its chroma (the integral method of a
// 4:1:1 frame included).
int32_t RowWidth(const ComponentInfo* comp) {
  int64_t w = comp->scaledWidth;
  if (comp->regionSkip > 0) w += comp->regionSkip;
  return static_cast<int32_t>(w);
}

int32_t ExpandOf(const uint8_t* table, const ComponentInfo* comp) {
  return comp->componentIndex < KESPJ_MAX_COMPONENTS ? table[comp->componentIndex] : 1;
}

// Row group of component c in the current pointer set.
uint8_t** GroupRows(const DecoderInfo* dec, int c) {
  const MainController* mc = dec->mainController;
  uint8_t** set = mc->rowPointerSets[mc->bufferIndex & 1][c];
  if (set == nullptr) return nullptr;
  const int64_t group = (static_cast<int64_t>(dec->scaleFactor > 0 ? dec->scaleFactor : 1) * mc->rowGroupCtr) >>
                        dec->scaleIndex;
  return set + group * dec->upsampler->rowGroupHeight[c];
}

bool InPlace(const Upsampler* up, int c) { return up->methods[c] == KESPJ_DoFullsizeUpsample; }

bool Usable(const DecoderInfo* dec) {
  return dec != nullptr && dec->upsampler != nullptr && dec->mainController != nullptr &&
         dec->colorConverter != nullptr && dec->components != nullptr && dec->componentCount >= 1 &&
         dec->componentCount <= KESPJ_MAX_COMPONENTS && dec->maxVSamp >= 1;
}

int32_t RowCount(const DecoderInfo* dec, const uint32_t* rowsOut, uint32_t rowLimit) {
  const Upsampler* up = dec->upsampler;
  int64_t n = up->rowsToGo;
  const int64_t inGroup = static_cast<int64_t>(dec->maxVSamp) - up->nextRow;
  if (inGroup < n) n = inGroup;
  const int64_t budget = static_cast<int64_t>(rowLimit) - static_cast<int64_t>(*rowsOut);
  if (budget < n) n = budget;
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

// Upsamples every component of the current row group, last to first.
void UpsampleGroup(DecoderInfo* dec) {
  Upsampler* up = dec->upsampler;
  up->aheadLuma = nullptr;  // new rows: a row converted ahead is no longer theirs
  for (int c = dec->componentCount - 1; c >= 0; --c) {
    uint8_t** input = GroupRows(dec, c);
    if (up->methods[c] == nullptr || input == nullptr) continue;
    up->methods[c](dec, &dec->components[c], input, &up->colorRows[c]);
  }
}

void AdvanceGroup(DecoderInfo* dec, uint32_t* rowsOut, int32_t n) {
  Upsampler* up = dec->upsampler;
  *rowsOut += static_cast<uint32_t>(n);
  up->nextRow += n;
  up->rowsToGo -= n;
}

void FusedStep(DecoderInfo* dec, uint32_t* rowsOut) {
  Upsampler* up = dec->upsampler;
  const int32_t k = dec->ycbcrSampling;
  const int32_t maxV = dec->maxVSamp;
  if (up->nextRow >= maxV) up->nextRow = 0;
  if (dec->skipOutput != 0) {
    dec->converterBusy = 0;
  } else {
    const DecInfo* info = dec->decInfo;
    const int64_t regionY = info != nullptr ? info->regionY : 0;
    const int64_t regionEnd = info != nullptr ? regionY + info->regionHeight : INT32_MAX;
    const int32_t rowMask = McuAlignMask[KESPJ_ALIGN_MASKS + (k & 3)];
    const int64_t row = dec->outputRow;
    if (dec->skipWrite != 0) {
      // The rows another decoder writes: the cursor passes them as the writer would move it.
      for (int32_t i = 0; i < k; ++i) KESPJ_PassOutputRow(dec);
    } else if (row >= (regionY & rowMask) && row < regionEnd && dec->prescanMode == PRESCAN_NONE &&
               dec->colorConverter->fusedWrite != nullptr && dec->componentCount >= 3) {
      uint8_t** y = GroupRows(dec, 0);
      uint8_t** cb = GroupRows(dec, 1);
      uint8_t** cr = GroupRows(dec, 2);
      if (y != nullptr && cb != nullptr && cr != nullptr) {
        const int32_t r = up->nextRow;
        const int32_t cbRow = r * dec->components[1].vSamp / maxV;
        const int32_t crRow = r * dec->components[2].vSamp / maxV;
        dec->colorConverter->fusedWrite(dec, y[r], k >= 2 ? y[r + 1] : y[r], cb[cbRow], cr[crRow],
                                        info != nullptr ? info->regionWidth : static_cast<int32_t>(dec->outputWidth));
      }
    }
  }
  AdvanceGroup(dec, rowsOut, k);
  if (up->nextRow >= maxV) dec->mainController->rowGroupCtr += dec->scaleStep;
}

}  // namespace

void KESPJ_DoFullsizeUpsample(DecoderInfo*, ComponentInfo*, uint8_t** input, uint8_t*** output) {
  if (output != nullptr) *output = input;
}

void KESPJ_DoH2V1Upsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output) {
  if (dec == nullptr || comp == nullptr || input == nullptr || output == nullptr || *output == nullptr) return;
  const int32_t w = RowWidth(comp);
  for (int r = 0; r < dec->maxVSamp; ++r) dec_kernels().upsample_double_row(input[r], (*output)[r], w);
}

void KESPJ_DoH2V1FancyUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output) {
  if (dec == nullptr || comp == nullptr || input == nullptr || output == nullptr || *output == nullptr) return;
  const int32_t w = RowWidth(comp);
  for (int r = 0; r < dec->maxVSamp; ++r) dec_kernels().upsample_fancy_row(input[r], (*output)[r], w);
}

void KESPJ_DoH2V2Upsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output) {
  if (dec == nullptr || comp == nullptr || input == nullptr || output == nullptr || *output == nullptr) return;
  const int32_t w = RowWidth(comp);
  uint8_t** out = *output;
  for (int i = 0; 2 * i < dec->maxVSamp; ++i) {
    dec_kernels().upsample_double_row(input[i], out[2 * i], w);
    if (2 * i + 1 < dec->maxVSamp) memcpy(out[2 * i + 1], out[2 * i], 2 * static_cast<size_t>(w));
  }
}

void KESPJ_DoH2V2FancyUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output) {
  if (dec == nullptr || comp == nullptr || input == nullptr || output == nullptr || *output == nullptr) return;
  const int32_t w = RowWidth(comp);
  uint8_t** out = *output;
  for (int i = 0; 2 * i < dec->maxVSamp; ++i) {
    dec_kernels().upsample_fancy_row_2d(input[i], input[i - 1], out[2 * i], w);
    if (2 * i + 1 < dec->maxVSamp) dec_kernels().upsample_fancy_row_2d(input[i], input[i + 1], out[2 * i + 1], w);
  }
}

void KESPJ_DoIntegralUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output) {
  if (dec == nullptr || comp == nullptr || dec->upsampler == nullptr || input == nullptr || output == nullptr ||
      *output == nullptr) {
    return;
  }
  const int32_t hx = ExpandOf(dec->upsampler->hExpand, comp);
  const int32_t vx = ExpandOf(dec->upsampler->vExpand, comp);
  if (hx < 1 || vx < 1) return;
  const int32_t w = RowWidth(comp);
  const size_t outBytes = static_cast<size_t>(w) * static_cast<size_t>(hx);
  uint8_t** out = *output;
  for (int i = 0; i * vx < dec->maxVSamp; ++i) {
    const uint8_t* in = input[i];
    uint8_t* o = out[i * vx];
    for (int32_t j = 0; j < w; ++j) {
      memset(o + static_cast<size_t>(j) * hx, in[j], static_cast<size_t>(hx));
    }
    for (int v = 1; v < vx && i * vx + v < dec->maxVSamp; ++v) memcpy(out[i * vx + v], o, outBytes);
  }
}

void KESPJ_SetupUpsample(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit) {
  if (!Usable(dec) || rowsOut == nullptr) return;
  if (dec->ycbcrSampling != YCC_SAMPLING_NONE) {
    FusedStep(dec, rowsOut);
    return;
  }
  Upsampler* up = dec->upsampler;
  const int32_t maxV = dec->maxVSamp;
  if (up->nextRow >= maxV) {
    UpsampleGroup(dec);
    up->nextRow = 0;
  } else {
    // Components used in place point at the rows of the group only while the converter reads them.
    for (int c = 0; c < dec->componentCount; ++c) {
      if (InPlace(up, c)) up->colorRows[c] = GroupRows(dec, c);
    }
  }
  if (dec->prescanMode == PRESCAN_NONE) dec->converterBusy = 1;
  const int32_t n = RowCount(dec, rowsOut, rowLimit);
  if (dec->skipOutput != 0) {
    dec->converterBusy = 0;
  } else if (dec->skipWrite != 0 && dec->oneToOne != 0) {
    // Exact-size rows another decoder writes: the cursor passes them as the writers would move it.
    for (int32_t i = 0; i < n && dec->rowsWritten < dec->rowLimit; ++i) KESPJ_PassOutputRow(dec);
    dec->converterBusy = 0;
  } else {
    uint8_t** rows = outRows != nullptr ? outRows + *rowsOut : nullptr;
    while (dec->converterBusy != 0) {
      if (dec->rowsWritten >= dec->rowLimit || dec->colorConverter->convert == nullptr) break;
      const int32_t before = dec->rowsWritten;
      dec->colorConverter->convert(dec, rows, n);
      // A converter that neither wrote a row nor asked for input has nothing more to do with this group.
      if (dec->converterBusy != 0 && dec->rowsWritten == before) break;
    }
    dec->converterBusy = 0;
  }
  for (int c = 0; c < dec->componentCount; ++c) {
    if (InPlace(up, c)) up->colorRows[c] = nullptr;
  }
  AdvanceGroup(dec, rowsOut, n);
  dec->rowPhase += static_cast<int32_t>(dec->outputHeight);
  if (up->nextRow >= maxV) dec->mainController->rowGroupCtr += dec->scaleStep;
}

namespace {

void PassRow(DecoderInfo* dec, uint8_t** /*outRows*/, int32_t /*rowCount*/) { dec->converterBusy = 0; }

}  // namespace

ColorConvertFn KESPJ_PassOverRows(DecoderInfo* dec) {
  if (dec == nullptr || dec->colorConverter == nullptr) return nullptr;
  const ColorConvertFn converter = dec->colorConverter->convert;
  dec->colorConverter->convert = PassRow;
  return converter;
}

void KESPJ_ResumeRows(DecoderInfo* dec, ColorConvertFn converter) {
  if (dec != nullptr && dec->colorConverter != nullptr) dec->colorConverter->convert = converter;
}

void KESPJ_SkipRowUpsample(DecoderInfo* dec, uint8_t** /*ignored*/, uint32_t* rowsOut, uint32_t rowLimit) {
  if (!Usable(dec) || rowsOut == nullptr) return;
  Upsampler* up = dec->upsampler;
  const int32_t maxV = dec->maxVSamp;
  if (up->nextRow >= maxV) {
    UpsampleGroup(dec);
    up->nextRow = 0;
    for (int c = 0; c < dec->componentCount; ++c) {
      if (InPlace(up, c)) up->colorRows[c] = nullptr;
    }
  }
  AdvanceGroup(dec, rowsOut, RowCount(dec, rowsOut, rowLimit));
  if (up->nextRow >= maxV) dec->mainController->rowGroupCtr += dec->scaleStep;
}
