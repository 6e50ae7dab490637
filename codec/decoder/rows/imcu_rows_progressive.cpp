// Progressive iMCU-row decoders.
#include "codec/decoder/rows/imcu_rows_progressive.h"

#include <string.h>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/entropy/progressive_mcu.h"
#include "codec/decoder/entropy/progressive_region_mcu.h"
#include "codec/decoder/idct/progressive_blocks.h"
#include "codec/decoder/idct/progressive_idct.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/parse/scan_info.h"
#include "lumvo/codec/dec_info.h"

namespace {

constexpr int kCoefficients = 64;

enum class Visit { kGoOn, kStop, kFail };

// How a row visits its scans.
enum class RowMode {
  kDecode,   // every MCU with the plain passes (or the pre-scan twins in pre-scan mode)
  kPrescan,  // every MCU with the pre-scan twins; missing tables never fail
};

// The MCU decoders of one scan: `first` for the first MCU of an MCU row, `rest` for the others.
struct ScanDecoders {
  McuDecodeFn first;
  McuDecodeFn rest;
};

struct Pass {
  McuDecodeFn plain, scan, region;
};

constexpr Pass kRefineAc = {KESPJ_ProgDecodeMcuRefine_AC, KESPJ_ProgDecodeMcuRefine_ACScan,
                            KESPJ_ProgDecodeMcuRefine_ACRegion};
constexpr Pass kRefineDc = {KESPJ_ProgDecodeMcuRefine_DC, KESPJ_ProgDecodeMcuRefine_DCScan,
                            KESPJ_ProgDecodeMcuRefine_DCRegion};
constexpr Pass kFirstAc = {KESPJ_ProgDecodeMcu_AC, KESPJ_ProgDecodeMcu_ACScan, KESPJ_ProgDecodeMcu_ACRegion};
constexpr Pass kFirstDc = {KESPJ_ProgDecodeMcu_DC, KESPJ_ProgDecodeMcu_DCScan, KESPJ_ProgDecodeMcu_DCRegion};

// The pass decoders of the current scan, after the table checks of its pass.
Visit ChooseDecoders(DecoderInfo* dec, RowMode mode, const char* name, ScanDecoders* out) {
  const HuffDecoderState* st = dec->huffState;
  const int blocks = dec->blocksInMcu;
  const Pass* pass = nullptr;
  if (dec->ah != 0 && dec->ss != 0) {
    if (st->blockAc[0] == nullptr) {
      dec->scanNf = 1;
      if (mode == RowMode::kPrescan) return Visit::kStop;
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
      return Visit::kFail;
    }
    pass = &kRefineAc;
  } else if (dec->ah != 0) {
    pass = &kRefineDc;
  } else if (dec->ss != 0) {
    for (int b = 0; b < blocks; ++b) {
      if (st->blockAc[b] == nullptr) {
        dec->scanNf = 1;
        return Visit::kStop;
      }
    }
    pass = &kFirstAc;
  } else {
    for (int b = 0; b < blocks; ++b) {
      if (st->blockDc[b] == nullptr) {
        dec->scanNf = 0;
        return Visit::kStop;
      }
    }
    pass = &kFirstDc;
  }
  const bool prescan = mode == RowMode::kPrescan || dec->prescanMode != PRESCAN_NONE;
  out->rest = prescan ? pass->scan : pass->plain;
  out->first = prescan ? pass->scan : (dec->regionReadMode != REGION_RECORDS_WRITTEN ? pass->region : pass->plain);
  return Visit::kGoOn;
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

// Image pixels across one MCU column of the current scan.
int64_t McuColumnPixels(const DecoderInfo* dec) {
  const ComponentInfo* first = dec->scanComponents[0];
  if (dec->scanComponentCount > 1 || first == nullptr || first->hSamp < 1) return dec->mcuPixelWidth;
  return 8 * static_cast<int64_t>(dec->maxHSamp) / first->hSamp;
}

// The MCU columns [*from, *to) a scan decodes. A window decoded from a region map starts at the record
// column at or before its left edge and ends past its right edge (the window in output pixels, at most
// sampleSize and at least 2^scaleIndex image pixels each).
void ScanColumns(const DecoderInfo* dec, int32_t* from, int32_t* to) {
  *from = 0;
  *to = dec->mcusPerRow;
  if (dec->regionReadMode == REGION_RECORDS_WRITTEN || dec->prescanMode != PRESCAN_NONE || dec->decInfo == nullptr) {
    return;
  }
  const DecInfo* info = dec->decInfo;
  const int64_t scale = int64_t{1} << dec->scaleIndex;
  const int64_t sample = info->sampleSize > 0 ? info->sampleSize : 1;
  const int64_t low = scale < sample ? scale : sample;
  const int64_t high = scale < sample ? sample : scale;
  const int64_t p = McuColumnPixels(dec) > 0 ? McuColumnPixels(dec) : 8;
  const int64_t x = info->regionX > 0 ? info->regionX : 0;
  int64_t first = x * low / p;
  if (dec->recordInterval > 0) first -= first % dec->recordInterval;
  const int64_t end = ((x + (info->regionWidth > 0 ? info->regionWidth : 0)) * high + p - 1) / p + 1;
  *from = first > dec->mcusPerRow ? dec->mcusPerRow : static_cast<int32_t>(first);
  if (end < *to) *to = static_cast<int32_t>(end);
}

// Visits every kept scan for the current iMCU row; the first scan is restored last. false (logged for
// `name`) when the row fails.
bool VisitScans(DecoderInfo* dec, RowMode mode, const char* name) {
  CoefController* cc = dec->coefController;
  memset(dec->progCoefBuffer, 0, static_cast<size_t>(dec->progCoefBufferSize));
  const DecInfo* info = dec->decInfo;
  // At 1/8 a window (from a region map or not) of a file whose first scan is the DC scan of every
  // component takes that scan alone, as the whole decode of the scale does.
  const ScanInfo* first = dec->scanInfos[0];
  const bool dcOnlyWindow = mode == RowMode::kDecode && info != nullptr &&
                            (dec->regionReadMode != REGION_RECORDS_WRITTEN || info->regionMode != 0) &&
                            dec->scaleIndex == KESPJ_SCALE_EIGHTH && dec->partialMode == 0 &&
                            dec->firstScanComponents != 1 && first->spectral[0] == 0 && first->spectral[1] == 0;
  int32_t slotBase = 0;
  for (uint32_t i = 0; i < dec->scanCount; ++i) {
    if (dcOnlyWindow && i > 0) break;
    if (!KESPJ_LoadScanInfo(dec, dec->scanInfos[i])) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
      return false;
    }
    dec->scanNf = dec->componentCount;
    if (dec->scanRestartIntervals[i] != 0) dec->restartInterval = dec->scanRestartIntervals[i];
    ScanDecoders decoders = {nullptr, nullptr};
    const Visit visit = ChooseDecoders(dec, mode, name, &decoders);
    if (visit == Visit::kFail) return false;
    if (visit == Visit::kStop) break;
    // A scan takes one slot per MCU row of a full iMCU row (its component's V for a one-component scan).
    // One that does not fit in the 30 slots is not visited at all, nor are the scans after it: a scan
    // visited only in part would go on from a position that was never saved.
    const ComponentInfo* first = dec->scanComponents[0];
    const int32_t slots = (dec->scanComponentCount == 1 && first != nullptr) ? first->vSamp : 1;
    if (slotBase + slots > KESPJ_MAX_SCANS) break;
    int32_t from = 0;
    int32_t to = 0;
    ScanColumns(dec, &from, &to);
    for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
      dec->stateTableSlot = slotBase + y;
      dec->mcuSubRow = y;
      for (int32_t m = from; m < to; ++m) {
        int16_t* blocks[KESPJ_MAX_BLOCKS_IN_MCU] = {};
        dec->mcuColumn = m;
        if (!PointMcuBlocks(dec, y, m, blocks)) {
          ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
          return false;
        }
        const McuDecodeFn decode = m == from ? decoders.first : decoders.rest;
        if (!decode(dec, blocks) && !NearBottom(dec)) {
          cc->mcuColumn = m;
          cc->mcuRowOffset = y;
          ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
          return false;
        }
      }
    }
    KESPJ_SaveScanInfo(dec, dec->scanInfos[i]);
    slotBase += slots;
  }
  if (!KESPJ_LoadScanInfo(dec, dec->scanInfos[0])) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return false;
  }
  return true;
}

bool Usable(const DecoderInfo* dec) {
  return dec != nullptr && dec->progCoefBuffer != nullptr && dec->huffState != nullptr &&
         dec->coefController != nullptr && dec->scanCount >= 1 &&
         dec->scanCount <= static_cast<uint32_t>(KESPJ_MAX_SCANS) && dec->scanInfos[0] != nullptr;
}

}  // namespace

int KESPJ_ProgDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows) {
  if (!Usable(dec)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (!VisitScans(dec, RowMode::kDecode, __func__)) return ROW_FAIL;
  if (dec->prescanMode != PRESCAN_NONE) return KESPJ_ProgFinishIMcuRow(dec);
  if (dec->firstScanComponents == 1 && dec->components != nullptr &&
      dec->components[0].widthInBlocks > dec->mcusPerRow) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  if (dec->regionReadMode != REGION_RECORDS_WRITTEN) {
    // Several decoded samples per output pixel only where the output is not the decoded rows themselves.
    const bool more16 = info != nullptr && info->sampleSize > 15 && dec->oneToOne == 0;
    return more16 ? KESPJ_RegionProgIDctMore16(dec, rows) : KESPJ_RegionProgIDct(dec, rows);
  }
  if (info != nullptr && info->regionMode != 0) return KESPJ_ProgIDctPartial(dec, rows);
  return KESPJ_ProgIDct(dec, rows);
}

int KESPJ_ProgDecodeSingleiMcuScan(DecoderInfo* dec) {
  if (!Usable(dec)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  if (!VisitScans(dec, RowMode::kPrescan, __func__)) return ROW_FAIL;
  return KESPJ_ProgFinishIMcuRow(dec);
}
