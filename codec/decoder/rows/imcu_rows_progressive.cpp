// Progressive iMCU-row decoder.
#include "codec/decoder/rows/imcu_rows_progressive.h"

#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/entropy/progressive_mcu.h"
#include "codec/decoder/idct/progressive_idct.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/parse/scan_info.h"
#include "lumvo/codec/dec_info.h"

namespace {

constexpr int kCoefficients = 64;

enum class ScanVisit { kGoOn, kStop, kFail };

// The pass decoder of the current scan, after the table checks of its pass.
ScanVisit ChooseDecoder(DecoderInfo* dec, McuDecodeFn* decoder) {
  const HuffDecoderState* st = dec->huffState;
  const int blocks = dec->blocksInMcu;
  if (dec->ah != 0 && dec->ss != 0) {
    if (st->blockAc[0] == nullptr) {
      dec->scanNf = 1;
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_ProgDecodeSingleiMcu", __LINE__);
      return ScanVisit::kFail;
    }
    *decoder = KESPJ_ProgDecodeMcuRefine_AC;
  } else if (dec->ah != 0) {
    *decoder = KESPJ_ProgDecodeMcuRefine_DC;
  } else if (dec->ss != 0) {
    for (int b = 0; b < blocks; ++b) {
      if (st->blockAc[b] == nullptr) {
        dec->scanNf = 1;
        return ScanVisit::kStop;
      }
    }
    *decoder = KESPJ_ProgDecodeMcu_AC;
  } else {
    for (int b = 0; b < blocks; ++b) {
      if (st->blockDc[b] == nullptr) {
        dec->scanNf = 0;
        return ScanVisit::kStop;
      }
    }
    *decoder = KESPJ_ProgDecodeMcu_DC;
  }
  return ScanVisit::kGoOn;
}

// Block pointers of the MCU at `column` of MCU row `y` into the row buffer; false when a block would lie
// outside its plane (a scan whose geometry does not fit the buffer).
bool PointMcuBlocks(DecoderInfo* dec, int32_t y, int32_t column, int16_t** blocks) {
  const int32_t stride = dec->progRowValues;
  const int64_t blocksPerRow = stride / kCoefficients;
  const int64_t planeRows = stride > 0 ? dec->progRowBlocks / stride : 0;
  int n = 0;
  for (int j = 0; j < dec->scanComponentCount; ++j) {
    const ComponentInfo* comp = dec->scanComponents[j];
    if (comp == nullptr) return false;
    if (comp->mcuWidth == 0 || comp->mcuHeight == 0) continue;
    if (comp->componentIndex >= dec->componentCount || dec->progCoefPlanes[comp->componentIndex] == nullptr ||
        comp->mcuWidth < 0 || comp->mcuHeight < 0) {
      return false;
    }
    int16_t* plane = dec->progCoefPlanes[comp->componentIndex];
    for (int32_t r = 0; r < comp->mcuHeight; ++r) {
      for (int32_t x = 0; x < comp->mcuWidth; ++x) {
        const int64_t row = static_cast<int64_t>(y) + r;
        const int64_t col = static_cast<int64_t>(column) * comp->mcuWidth + x;
        if (n >= KESPJ_MAX_BLOCKS_IN_MCU || row >= planeRows || col >= blocksPerRow) return false;
        blocks[n++] = plane + (row * stride + col * kCoefficients);
      }
    }
  }
  return n >= dec->blocksInMcu;
}

bool NearBottom(const DecoderInfo* dec) {
  return static_cast<int64_t>(dec->cropSourceHeight) - static_cast<int64_t>(dec->outputRow) <= 15;
}

}  // namespace

int KESPJ_ProgDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->progCoefBuffer == nullptr || dec->huffState == nullptr || dec->coefController == nullptr ||
      dec->scanCount < 1 || dec->scanCount > static_cast<uint32_t>(KESPJ_MAX_SCANS) || dec->scanInfos[0] == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  CoefController* cc = dec->coefController;
  memset(dec->progCoefBuffer, 0, static_cast<size_t>(dec->progCoefBufferSize));
  int32_t slotBase = 0;
  for (uint32_t i = 0; i < dec->scanCount; ++i) {
    if (!KESPJ_LoadScanInfo(dec, dec->scanInfos[i])) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    dec->scanNf = dec->componentCount;
    if (dec->scanRestartIntervals[i] != 0) dec->restartInterval = dec->scanRestartIntervals[i];
    McuDecodeFn decoder = nullptr;
    const ScanVisit visit = ChooseDecoder(dec, &decoder);
    if (visit == ScanVisit::kFail) return ROW_FAIL;
    if (visit == ScanVisit::kStop) break;
    // A scan takes one slot per MCU row of a full iMCU row (its component's V for a one-component scan).
    // One that does not fit in the 30 slots is not visited at all, nor are the scans after it: a scan
    // visited only in part would go on from a position that was never saved.
    const ComponentInfo* first = dec->scanComponents[0];
    const int32_t slots = (dec->scanComponentCount == 1 && first != nullptr) ? first->vSamp : 1;
    if (slotBase + slots > KESPJ_MAX_SCANS) break;
    for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
      dec->stateTableSlot = slotBase + y;
      for (int32_t m = 0; m < dec->mcusPerRow; ++m) {
        int16_t* blocks[KESPJ_MAX_BLOCKS_IN_MCU] = {};
        dec->mcuColumn = m;
        if (!PointMcuBlocks(dec, y, m, blocks)) {
          LJPEG_LOG_FAIL();
          return ROW_FAIL;
        }
        if (!decoder(dec, blocks) && !NearBottom(dec)) {
          cc->mcuColumn = m;
          cc->mcuRowOffset = y;
          LJPEG_LOG_FAIL();
          return ROW_FAIL;
        }
      }
    }
    KESPJ_SaveScanInfo(dec, dec->scanInfos[i]);
    slotBase += slots;
  }
  if (!KESPJ_LoadScanInfo(dec, dec->scanInfos[0])) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (dec->prescanMode != PRESCAN_NONE) {
    dec->inputRow += 1;
    dec->outputIMcuRow += 1;
    if (static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows)) return ROW_END;
    cc->mcuColumn = 0;
    cc->mcuRowOffset = 0;
    cc->mcuRowsPerIMcuRow = 1;
    return ROW_DONE;
  }
  if (dec->firstScanComponents == 1 && dec->components != nullptr &&
      dec->components[0].widthInBlocks > dec->mcusPerRow) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  return KESPJ_ProgIDct(dec, rows);
}
