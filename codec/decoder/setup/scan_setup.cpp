// Scan set-up: Huffman state, derived tables and MCU geometry of a scan; multiplier and range-limit
// tables; coefficient controller; MCU-decoder and iMCU-row-decoder slots.
#include "codec/decoder/setup/scan_setup.h"
#include "lumvo/codec/scaled_rows.h"

#include <math.h>
#include <string.h>

#include "codec/base/fake_malloc.h"
#include "codec/base/ljpeg_log.h"
#include "codec/base/quant_tables.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/progressive_mcu.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"

namespace {

bool IsProgressive(const DecoderInfo* dec) { return dec->markerState->frameKind == FRAME_PROGRESSIVE; }

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The quantisation table of slot tq. A table that a component names but the file never defines fails
// the scan: the file is broken (no other table stands in for it).
uint16_t* QuantTableFor(DecoderInfo* dec, int tq) {
  if (tq < 0 || tq > 3) return nullptr;
  return dec->quantTables[tq];
}

// The 12 table pointers of a secondary decoder come from the kept decoder, which built them.
bool BorrowKeptTables(DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const DecoderInfo* kept = info != nullptr ? info->keptDecoder : nullptr;
  if (kept == nullptr || kept->huffState == nullptr) return false;
  HuffDecoderState* st = dec->huffState;
  for (int i = 0; i < 4; ++i) {
    st->dcTables[i] = kept->huffState->dcTables[i];
    st->acTables[i] = kept->huffState->acTables[i];
    st->skipTables[i] = kept->huffState->skipTables[i];
  }
  return true;
}

bool BuildTables(DecoderInfo* dec, const ComponentInfo* comp, bool progressiveBuilder) {
  HuffDecoderState* st = dec->huffState;
  const int td = comp->dcTable;
  const int ta = comp->acTable;
  if (td > 3 || ta > 3) return false;
  if (progressiveBuilder) {
    return KESPJ_P_PrepareDerivedTbl(dec, 1, td, &st->dcTables[td], st) != 0 &&
           KESPJ_P_PrepareDerivedTbl(dec, 0, ta, &st->acTables[ta], st) != 0;
  }
  return KESPJ_PrepareDerivedTbl(dec, 1, td, &st->dcTables[td], st) != 0 &&
         KESPJ_PrepareDerivedTbl(dec, 0, ta, &st->acTables[ta], st) != 0;
}

// The tables of one component of an interleaved scan in a progressive frame. The kept scans decode row by
// row after all of them were set up, so a table an earlier scan points to is never rebuilt: a slot whose
// table was built from the raw table now defined keeps it (the same codes), any other gets a new table.
bool BuildInterleavedProgressiveTables(DecoderInfo* dec, const ComponentInfo* comp) {
  HuffDecoderState* st = dec->huffState;
  const int td = comp->dcTable;
  const int ta = comp->acTable;
  if (td > 3 || ta > 3) return false;
  const DerivedHuffTable* dc = st->dcTables[td];
  const DerivedHuffTable* ac = st->acTables[ta];
  const bool dcCurrent = dc != nullptr && dc->rawTable == dec->dcHuffTables[td];
  const bool acCurrent = ac != nullptr && ac->rawTable == dec->acHuffTables[ta];
  return (dcCurrent || KESPJ_P_PrepareDerivedTbl(dec, 1, td, &st->dcTables[td], st) != 0) &&
         (acCurrent || KESPJ_P_PrepareDerivedTbl(dec, 0, ta, &st->acTables[ta], st) != 0);
}

void SetBlockTables(HuffDecoderState* st, int block, const ComponentInfo* comp) {
  st->blockDc[block] = st->dcTables[comp->dcTable & 3];
  st->blockAc[block] = st->acTables[comp->acTable & 3];
  st->blockSkip[block] = st->skipTables[comp->acTable & 3];
}

uint8_t* NewTableBlock() { return static_cast<uint8_t*>(KESP_FakeMalloc(nullptr, RANGE_LIMIT_BYTES)); }

// The multiplier table of a component: the 16-bit quantisation values, or at 3/8 the 32-bit AAN-scaled
// form that the 3/8 kernel reads.
void FillMultipliers(const DecoderInfo* dec, const ComponentInfo* comp) {
  const uint16_t* q = comp->quantTable;
  if (dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS) {
    const int32_t* aan = KESPJ_AanScaleFactors();
    auto* m = static_cast<int32_t*>(comp->multiplierTable);
    for (int k = 0; k < 64; ++k) m[k] = static_cast<int32_t>((static_cast<int64_t>(q[k]) * aan[k]) >> 2);
  } else {
    auto* m = static_cast<uint16_t*>(comp->multiplierTable);
    memcpy(m, q, 64 * sizeof(uint16_t));
  }
}

void ChooseDecoderSlots(DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  CoefController* cc = dec->coefController;
  const bool map = info != nullptr && info->regionMapFlag != nullptr;
  const int s = dec->scaleIndex;
  // At 3/8 the 1/8 row routine serves, with the decoder that keeps the low coefficients the 3/8 kernel
  // reads (rows 0..3, columns 0..2 all lie within zigzag index 18).
  const bool threeEighths = dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS;
  McuDecodeFn mcu = nullptr;
  if (map) {
    if (s == KESPJ_SCALE_FULL) {
      cc->decodeRow = KESPJ_RegionDecodeSingleiMcu;
    } else if (s == KESPJ_SCALE_HALF || threeEighths) {
      cc->decodeRow =
          s == KESPJ_SCALE_HALF ? KESPJ_RegionDecodeSingleiMcuResize2to1 : KESPJ_RegionDecodeSingleiMcuResize8to1;
      mcu = KESPJ_DecodeMcu_2to1Region;
    } else if (s == KESPJ_SCALE_QUARTER) {
      cc->decodeRow = KESPJ_RegionDecodeSingleiMcuResize4to1;
      mcu = KESPJ_DecodeMcu_4to1Region;
    } else {
      cc->decodeRow = KESPJ_RegionDecodeSingleiMcuResize8to1;
      mcu = KESPJ_DecodeMcu_8to1Region;
    }
  } else if (s == KESPJ_SCALE_HALF) {
    cc->decodeRow = KESPJ_DecodeSingleiMcuResize2to1;
    mcu = KESPJ_DecodeMcu_2to1;
  } else if (s == KESPJ_SCALE_QUARTER) {
    cc->decodeRow = KESPJ_DecodeSingleiMcuResize4to1;
    mcu = KESPJ_DecodeMcu_4to1;
  } else {
    cc->decodeRow = KESPJ_DecodeSingleiMcuResize8to1;
    mcu = threeEighths ? KESPJ_DecodeMcu_2to1 : KESPJ_DecodeMcu_8to1;
  }
  cc->partialRow = KESPJ_PartialDecodeSingleiMcuResizeNto1;
  // A progressive frame reaches these slots only on the DC-scan road at 1/8: its first pass in every slot.
  if (IsProgressive(dec)) mcu = KESPJ_ProgDecodeMcu;
  if (mcu != nullptr) {
    dec->mcuDecodeMain = mcu;
    dec->mcuDecodeLastCol = mcu;
    dec->mcuDecodeLastRow = mcu;
  }
  if (!IsProgressive(dec) && (info == nullptr || info->multiscan == 0)) {
    const McuDecodeFn full = map ? KESPJ_DecodeMcuRegion : KESPJ_DecodeMcu;
    if (dec->imageWidth % (8u * dec->maxHSamp) != 0) dec->mcuDecodeLastCol = full;
    if (dec->imageHeight % (8u * dec->maxVSamp) != 0) dec->mcuDecodeLastRow = full;
  }
}

}  // namespace

int32_t KESPJ_ModeOneThreshold(int luminance, int k) {
  const uint16_t* table = luminance ? quant_tables::kLuminanceK1 : quant_tables::kChrominanceK2;
  return (table[k & 63] * 30 + 50) / 100;
}

const int32_t* KESPJ_AanScaleFactors(void) {
  struct Table {
    int32_t v[64];
    Table() {
      const double pi = 3.14159265358979323846;
      double s[8];
      s[0] = 1.0;
      for (int k = 1; k < 8; ++k) s[k] = sqrt(2.0) * cos(k * pi / 16.0);
      for (int v8 = 0; v8 < 8; ++v8) {
        for (int u = 0; u < 8; ++u) v[v8 * 8 + u] = static_cast<int32_t>(lround(16384.0 * s[v8] * s[u]));
      }
    }
  };
  static const Table table;
  return table.v;
}

uint8_t* KESPJ_BuildRangeLimitTable(void) {
  uint8_t* block = NewTableBlock();
  if (block == nullptr) return nullptr;
  uint8_t* p = block + RANGE_LIMIT_BELOW;
  for (int i = -RANGE_LIMIT_BELOW; i < RANGE_LIMIT_ABOVE; ++i) {
    int v = 0;
    if (i < 0) {
      v = 0;
    } else if (i < 256) {
      v = i;
    } else if (i < 640) {
      v = 255;
    } else if (i < 1024) {
      v = 0;
    } else {
      v = i - 1024;  // 0..127, then on to 159 in the tail
    }
    p[i] = static_cast<uint8_t>(v);
  }
  return p;
}

uint8_t* KESPJ_BuildChromaRangeLimitTable(void) {
  uint8_t* block = NewTableBlock();
  if (block == nullptr) return nullptr;
  uint8_t* k = block + RANGE_LIMIT_BELOW;
  for (int j = -RANGE_LIMIT_BELOW; j < 1009; ++j) {
    int v = 0;
    if (j < 16) {
      v = 23;
    } else if (j <= 240) {
      v = 128 + (j - 128) * 120 / 128;  // truncated toward zero
    } else if (j <= 624) {
      v = 233;
    } else {
      v = 128;
    }
    k[j] = static_cast<uint8_t>(v);
  }
  for (int j = 1009; j < RANGE_LIMIT_ABOVE; ++j) k[j] = k[j - 1009];
  return k;
}

void KESPJ_FreeRangeLimitTable(uint8_t* zeroPoint) {
  if (zeroPoint != nullptr) KESP_FakeFree(zeroPoint - RANGE_LIMIT_BELOW);
}

namespace {

// The tables of a resumed decoder's sequential scan component: the derived tables its state already
// holds for the component's table numbers (false when one is missing).
bool HeldTables(const DecoderInfo* dec, const ComponentInfo* comp) {
  const HuffDecoderState* st = dec->huffState;
  return comp->dcTable < 4 && comp->acTable < 4 && st->dcTables[comp->dcTable] != nullptr &&
         st->acTables[comp->acTable] != nullptr &&
         (dec->scaleIndex == KESPJ_SCALE_FULL || st->skipTables[comp->acTable] != nullptr);
}

// The scan set-up; `resumed`: a decoder resumed from a mid-point, whose sequential scans take the
// derived tables its state holds.
int SetupScan(DecoderInfo* dec, bool resumed) {
  if (dec == nullptr || dec->components == nullptr || dec->markerState == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (dec->scanCount >= static_cast<uint32_t>(KESPJ_MAX_SCANS)) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  HuffDecoderState* st = dec->huffState;
  if (st == nullptr) {
    st = static_cast<HuffDecoderState*>(KESP_FakeMallocZeroed(sizeof(HuffDecoderState)));
    if (st == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    dec->huffState = st;
  } else {
    st->insufficientData = 0;
    st->restartsToGo = 0;
    st->bitBuffer = 0;
    st->bitsLeft = 0;
  }
  for (int i = 0; i < 4; ++i) st->lastDc[i] = 0;
  for (int b = 0; b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    st->blockDc[b] = nullptr;
    st->blockAc[b] = nullptr;
    st->blockSkip[b] = nullptr;
  }
  dec->markerState->nextRestart = 0;
  dec->eobRun = 0;
  const bool progressive = IsProgressive(dec);
  const bool secondary = dec->regionReadMode >= REGION_TABLES_SHARED;
  const int ns = dec->scanComponentCount;

  if (ns == 1) {
    // The one component the scan names (for a progressive scan the same record as the frame's
    // lastScanComponent entry).
    ComponentInfo* comp = dec->scanComponents[0];
    if (comp == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    dec->mcusPerRow = comp->widthInBlocks;
    dec->mcuRows = comp->heightInBlocks;
    dec->blocksInMcu = 1;
    if (!progressive && secondary) {
      if (!BorrowKeptTables(dec)) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      dec->mcuMembership[0] = 0;
      SetBlockTables(st, 0, comp);
      st->restartsToGo = dec->restartInterval;
      return STEP_OK;
    }
    const int v = comp->vSamp;
    if (v == 0) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    comp->mcuWidth = 1;
    comp->mcuHeight = 1;
    comp->mcuBlocks = 1;
    comp->mcuSampleWidth = 8;
    comp->lastColWidth = 1;
    comp->lastRowHeight = comp->heightInBlocks % v != 0 ? comp->heightInBlocks % v : v;
    dec->mcuMembership[0] = progressive ? dec->lastScanComponent : 0;
    uint16_t* q = QuantTableFor(dec, comp->quantIndex);
    if (q == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    comp->quantTable = q;
    if (!(resumed && !progressive ? HeldTables(dec, comp) : BuildTables(dec, comp, progressive))) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    SetBlockTables(st, 0, comp);
    st->restartsToGo = dec->restartInterval;
    return STEP_OK;
  }

  if (ns < 1 || ns > KESPJ_MAX_COMPONENTS || dec->mcuPixelWidth == 0 || dec->mcuPixelHeight == 0) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  dec->mcusPerRow = CeilDiv(dec->imageWidth, dec->mcuPixelWidth);
  dec->mcuRows = CeilDiv(dec->imageHeight, dec->mcuPixelHeight);
  dec->blocksInMcu = 0;
  if (secondary && !BorrowKeptTables(dec)) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  for (int j = 0; j < ns; ++j) {
    ComponentInfo* comp = dec->scanComponents[j];
    if (comp == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    // A secondary record reads the MCU fields the kept decoder wrote into the component records it
    // shares (or copied from them); it does not write them again.
    if (!secondary) {
      const int h = comp->hSamp;
      const int v = comp->vSamp;
      if (h == 0 || v == 0) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      comp->mcuWidth = h;
      comp->mcuHeight = v;
      comp->mcuBlocks = h * v;
      comp->mcuSampleWidth = 8 * h;
      comp->lastColWidth = comp->widthInBlocks % h != 0 ? comp->widthInBlocks % h : h;
      comp->lastRowHeight = comp->heightInBlocks % v != 0 ? comp->heightInBlocks % v : v;
      uint16_t* q = QuantTableFor(dec, comp->quantIndex);
      if (q == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      comp->quantTable = q;
      const bool tables = progressive ? BuildInterleavedProgressiveTables(dec, comp)
                                      : (resumed ? HeldTables(dec, comp) : BuildTables(dec, comp, false));
      if (!tables) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
    }
    if (dec->blocksInMcu + comp->mcuBlocks > KESPJ_MAX_BLOCKS_IN_MCU) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    for (int b = 0; b < comp->mcuBlocks; ++b) {
      const int slot = dec->blocksInMcu++;
      SetBlockTables(st, slot, comp);
      dec->mcuMembership[slot] = j;
    }
  }
  st->restartsToGo = dec->restartInterval;
  return STEP_OK;
}

int InitDecBeforeScan(DecoderInfo* dec, bool resumed) {
  if (SetupScan(dec, resumed) != STEP_OK) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  HuffDecoderState* st = dec->huffState;
  const int ns = dec->scanComponentCount;

  // Decode mode 1 notes a luminance table finer than half the quality-85 reference.
  if (dec->decMode == 1) {
    const int tq = dec->components[0].quantIndex;
    const uint16_t* q = tq <= 3 ? dec->quantTables[tq] : nullptr;
    if (q != nullptr) {
      for (int k = 63; k >= 1; --k) {
        if (2 * q[k] < KESPJ_ModeOneThreshold(1, k)) {
          dec->coarseQuant = 1;
          break;
        }
      }
    }
  }

  for (int j = 0; j < ns; ++j) {
    ComponentInfo* comp = dec->scanComponents[j];
    const int tq = comp->quantIndex;
    if (tq > 3 || dec->quantTables[tq] == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    if (comp->quantTable == nullptr) comp->quantTable = dec->quantTables[tq];
    if (comp->multiplierTable == nullptr) {
      comp->multiplierTable = KESP_FakeMallocZeroed(64 * sizeof(int32_t));
      if (comp->multiplierTable == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
    }
    FillMultipliers(dec, comp);
  }
  // Each block takes the tables of the component it belongs to.
  for (int b = 0; b < dec->blocksInMcu && b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    const int j = ns == 1 ? 0 : dec->mcuMembership[b];
    const ComponentInfo* comp = (j >= 0 && j < ns) ? dec->scanComponents[j] : nullptr;
    if (comp == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    st->blockMultiplier[b] = comp->multiplierTable;
    st->blockCorrection[b] = reinterpret_cast<const uint8_t*>(comp->quantTable) + 128;
  }

  if (dec->rangeLimit == nullptr) {
    if (dec->regionReadMode >= REGION_TABLES_SHARED) {
      const DecoderInfo* kept = info != nullptr ? info->keptDecoder : nullptr;
      if (kept == nullptr || kept->rangeLimit == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      dec->rangeLimit = kept->rangeLimit;
      dec->rangeLimitChroma = kept->rangeLimitChroma;
    } else {
      dec->rangeLimit = KESPJ_BuildRangeLimitTable();
      if (dec->rangeLimit == nullptr) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      dec->rangeLimitChroma = dec->rangeLimit;
      if (info != nullptr && (info->decOptions & DEC_OPT_CHROMA_RANGE) != 0) {
        uint8_t* chroma = KESPJ_BuildChromaRangeLimitTable();
        if (chroma == nullptr) {
          LJPEG_LOG_FAIL();
          return STEP_FAIL;
        }
        dec->rangeLimitChroma = chroma;
      }
    }
  }
  if (dec->coefController == nullptr) {
    auto* cc = static_cast<CoefController*>(KESP_FakeMallocZeroed(sizeof(CoefController)));
    if (cc == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    dec->coefController = cc;
    auto* blocks = static_cast<int16_t*>(KESP_FakeMallocZeroed(KESPJ_MAX_BLOCKS_IN_MCU * 64 * sizeof(int16_t)));
    if (blocks == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    for (int b = 0; b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) cc->blocks[b] = blocks + 64 * b;
    cc->mcuRowOffset = 1;
  }

  ChooseDecoderSlots(dec);

  // The scan starts its first iMCU row: MCU column 0 and MCU row 0 of the row (the iMCU-row decoders
  // decode from mcuRowOffset on, so the 1 of a new controller would pass over the first MCU row).
  dec->inputRow = 0;
  CoefController* cc = dec->coefController;
  cc->mcuRowOffset = 0;
  if (ns > 1) {
    cc->mcuRowsPerIMcuRow = 1;
  } else {
    const ComponentInfo* comp = dec->scanComponents[0];
    cc->mcuRowsPerIMcuRow = dec->iMcuRows == 1 ? comp->lastRowHeight : comp->vSamp;
  }
  cc->mcuColumn = 0;
  return STEP_OK;
}

}  // namespace

int KESPJ_SetupScan(DecoderInfo* dec) { return SetupScan(dec, false); }

int KESPJ_SetupScanForMidPoint(DecoderInfo* dec) { return SetupScan(dec, true); }

int KESPJ_InitDecBeforeScan(DecoderInfo* dec) { return InitDecBeforeScan(dec, false); }

int KESPJ_InitDecBeforeScanForMidPoint(DecoderInfo* dec) { return InitDecBeforeScan(dec, true); }

LumvoIdctRoutine KESPJ_GetDctMethod2to1(void) { return KESPJ_DoIdct_4x4; }
LumvoIdctRoutine KESPJ_GetDctMethod4to1(void) { return KESPJ_DoIdct_2x2; }
LumvoIdctRoutine KESPJ_GetDctMethod8to1(void) { return KESPJ_DoIdct_1x1; }
LumvoIdctRoutine KESPJ_GetDctMethod8to3(void) { return nullptr; }
int KESPJ_GetDctMethodIndex(int index) { return index < KESPJ_SCALE_MAX ? index : KESPJ_SCALE_MAX; }
int KESPJ_GetDctMethodIndexFirst(void) { return 0; }
