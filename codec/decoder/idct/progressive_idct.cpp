// Inverse DCT driver of a progressive decode.
#include "codec/decoder/idct/progressive_idct.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/idct/idct.h"
#include "codec/decoder/idct/idct_scaled.h"
#include "codec/decoder/kernel_table.h"
#include "codec/decoder/kernels.h"

namespace {

constexpr int kCoefficients = 64;

// Multipliers of a component that no kept scan has named: its coefficients are all zero, and a zero
// table keeps them so (mid-grey samples).
const int16_t kNoMultipliers[64] = {};

// One sample from the DC coefficient alone: RL[((DC x m0 + 4) >> 3) & 0x3ff].
uint8_t DcSample(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef) {
  const int32_t m0 = static_cast<const int16_t*>(multipliers)[0];
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(coef[0]) * static_cast<uint32_t>(m0));
  return rangeLimit[((product + 4) >> 3) & 0x3ff];
}

// Transforms the blocks of frame component c in the current iMCU row. false when they do not fit.
bool TransformComponent(DecoderInfo* dec, uint8_t*** rows, int c, bool lastRow) {
  const ComponentInfo* comp = &dec->components[c];
  const int32_t stride = dec->progRowValues;
  const int32_t v = comp->vSamp;
  if (rows[c] == nullptr || v < 1 || v > dec->maxVSamp || stride <= 0 ||
      static_cast<int64_t>(comp->widthInBlocks) * kCoefficients > stride ||
      static_cast<int64_t>(v) * stride > dec->progRowBlocks || dec->progCoefPlanes[c] == nullptr) {
    return false;
  }
  int32_t blockRows = v;
  if (lastRow) {
    blockRows = comp->heightInBlocks - static_cast<int32_t>((dec->iMcuRows - 1) * static_cast<uint32_t>(v));
    if (blockRows < 1) blockRows = 1;
    if (blockRows > v) blockRows = v;
  }
  const void* multipliers = comp->multiplierTable != nullptr ? comp->multiplierTable : kNoMultipliers;
  const int s = dec->scaleIndex;
  const bool ownKernel = s >= KESPJ_SCALE_HALF && c >= 1 && dec->perComponentIdct != 0;
  int32_t outW = 8 >> s;
  int32_t outH = 8 >> s;
  IdctFn kernel = nullptr;
  const uint8_t* range = (c == 0 ? dec->rangeLimit : dec->rangeLimitChroma);
  if (ownKernel) {
    kernel = dec->idctMain[c];
    outW = comp->blockSize[0];
    outH = comp->blockSize[1];
    if (kernel == nullptr || range == nullptr || outW < 1 || outH < 1) return false;
  }
  if (s == KESPJ_SCALE_EIGHTH && !ownKernel && range == nullptr) return false;
  uint8_t** componentRows = rows[c];
  for (int32_t r = 0; r < blockRows; ++r) {
    const int16_t* block = dec->progCoefPlanes[c] + static_cast<int64_t>(r) * stride;
    uint8_t** blockOut = componentRows + static_cast<int64_t>(r) * outH;
    uint32_t column = 0;
    for (int32_t k = 0; k < comp->widthInBlocks; ++k, block += kCoefficients, column += outW) {
      if (ownKernel) {
        kernel(range + 128, multipliers, block, blockOut, column);
      } else if (s == KESPJ_SCALE_FULL) {
        dec_kernels().idct_islow(multipliers, block, blockOut, column);
      } else if (s == KESPJ_SCALE_HALF) {
        dec_kernels().idct_4x4(multipliers, block, blockOut, column);
      } else if (s == KESPJ_SCALE_QUARTER) {
        dec_kernels().idct_2x2(multipliers, block, blockOut, column);
      } else {
        blockOut[0][column] = DcSample(range + 128, multipliers, block);
      }
    }
  }
  return true;
}

}  // namespace

int KESPJ_LOGN(int32_t n) {
  int log = -1;
  while (n != 0) {
    n /= 2;
    ++log;
  }
  return log;
}

int KESPJ_ProgIDct(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->components == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (dec->scaleIndex <= KESPJ_SCALE_EIGHTH) {
    const bool lastRow = static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows) - 1;
    int32_t count = dec->scanNf;
    if (count > dec->componentCount) count = dec->componentCount;
    for (int c = 0; c < count; ++c) {
      if (!TransformComponent(dec, rows, c, lastRow)) {
        LJPEG_LOG_FAIL();
        return ROW_FAIL;
      }
    }
  }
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
