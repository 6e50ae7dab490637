// Reduced-scale iMCU-row decoders: every 8x8 block of one iMCU row becomes k x k samples in the DCT
// domain (k = 4, 2, 1 at 1/2, 1/4, 1/8; 3 at 3/8), and the whole-image dispatcher over them and the
// DC-only members.
//
// Sample rows: rows[c] is the row-pointer array of frame component c for the current iMCU row; block
// row r of MCU row y writes rows (y + r) x k onward, block x of MCU column c columns
// ((c x mcuSampleWidth) >> s) + x x k onward (3 x (c x mcuWidth + x) at 3/8).
#include "codec/decoder/rows/imcu_rows_scaled.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/progressive_mcu.h"
#include "codec/decoder/entropy/sequential_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "lumvo/codec/dec_info.h"

namespace {

bool ThreeEighths(const DecoderInfo* dec) { return dec->scaleFactor == KESPJ_SCALE_FACTOR_THREE_EIGHTHS; }

// What a scaled member reads: the CoefController and its blocks, the Huffman state, the range table,
// and per scan component its row array, multiplier table, a block layout within the MCU and the three
// inverse DCTs of its scan position.
bool Usable(const DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->huffState == nullptr ||
      dec->rangeLimit == nullptr || dec->coefController->blocks[0] == nullptr) {
    return false;
  }
  if (dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU || dec->scanComponentCount < 1 ||
      dec->scanComponentCount > KESPJ_MAX_COMPONENTS || dec->mcuPixelHeight == 0) {
    return false;
  }
  int32_t blocks = 0;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    const ComponentInfo* comp = dec->scanComponents[i];
    if (comp == nullptr || comp->componentIndex >= KESPJ_MAX_COMPONENTS) return false;
    if (comp->mcuHeight <= 0) continue;
    if (rows[comp->componentIndex] == nullptr || comp->multiplierTable == nullptr) return false;
    if (comp->mcuWidth < 0 || comp->lastColWidth < 0 || comp->lastColWidth > comp->mcuWidth) return false;
    if (dec->idctMain[i] == nullptr || dec->idctLastRow[i] == nullptr || dec->idctLastCol[i] == nullptr) {
      return false;
    }
    blocks += comp->mcuWidth * comp->mcuHeight;
  }
  return blocks <= dec->blocksInMcu;
}

// A window of the region members: per scan component the left cut (in that component's scaled
// samples) and the right edge; blocks outside [cut, right) are not transformed, the others are written
// at their column minus the cut.
struct WindowCut {
  bool active = false;
  int64_t cut[KESPJ_MAX_COMPONENTS] = {};
  int64_t right = 0;
};

// The inverse DCTs of one MCU: the table of each scan position, written at the scaled block positions.
void TransformScaledMcu(DecoderInfo* dec, uint8_t*** rows, IdctFn const* table, int32_t column, int32_t y,
                        int s, const WindowCut& window = WindowCut()) {
  int16_t* const* blocks = dec->coefController->blocks;
  const bool threeEighths = ThreeEighths(dec);
  const int32_t k = threeEighths ? 3 : (8 >> s);
  KESPJ_ForEachMcuBlockRow(dec, column, [&](int i, const ComponentInfo* comp, const uint8_t* range, int r,
                                            int32_t useful, int firstBlock) {
    const IdctFn idct = table[i];
    const int64_t first = threeEighths ? 3LL * column * comp->mcuWidth
                                       : (static_cast<int64_t>(column) * comp->mcuSampleWidth) >> s;
    uint8_t** blockRows = rows[comp->componentIndex] + (y + r) * k;
    for (int x = 0; x < useful; ++x) {
      int64_t off = first + static_cast<int64_t>(x) * k;
      if (window.active) {
        if (off < window.cut[i] || off >= window.right) continue;
        off -= window.cut[i];
      }
      idct(range, comp->multiplierTable, blocks[firstBlock + x], blockRows, static_cast<uint32_t>(off));
    }
  });
}

// The sequential member at scale shift s (1, 2, 3; 3 also serves 3/8) with the scale's MCU decoder.
int DecodeScaledRow(DecoderInfo* dec, uint8_t*** rows, int s, McuDecodeFn scaleDecoder, const char* name) {
  if (!Usable(dec, rows)) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return ROW_FAIL;
  }
  CoefController* cc = dec->coefController;
  const DecInfo* info = dec->decInfo;
  const int64_t regionY = info != nullptr ? info->regionY : 0;
  const int64_t regionHeight = info != nullptr ? info->regionHeight : INT32_MAX;
  const int64_t pixelHeight = dec->mcuPixelHeight;

  // Decoders and tables of the columns before the last and of the last column.
  McuDecodeFn before = scaleDecoder;
  McuDecodeFn last = dec->mcuDecodeLastCol != nullptr ? dec->mcuDecodeLastCol : scaleDecoder;
  IdctFn const* beforeTable = dec->idctMain;
  IdctFn const* lastTable = dec->idctLastCol;
  if (static_cast<int64_t>(dec->mcuRow) + 1 >= static_cast<int64_t>(dec->iMcuRows)) {
    const McuDecodeFn lastRow = dec->mcuDecodeLastRow != nullptr ? dec->mcuDecodeLastRow : scaleDecoder;
    before = lastRow;
    beforeTable = dec->idctLastRow;
    if (dec->mcuDecodeLastRow != dec->mcuDecodeMain) {
      // The height is not a multiple of the MCU height: the whole row takes the edge decoder and tables.
      last = lastRow;
      lastTable = dec->idctLastRow;
    }
  }

  // Rows above a window are passed without coefficients (in full-size rows; 3/8 maps by 8 / 3).
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const int64_t windowTop = ThreeEighths(dec) ? (regionY * 8) / 3 : regionY << s;
  if (regionY != 0 && rowIndex * pixelHeight < windowTop) before = KESPJ_SkipMcu;

  // The window's bottom is passed.
  if (dec->cropSourceHeight > 0) {
    const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
    if (outRow > regionY + regionHeight) return ROW_END;
  }

  if (cc->mcuRowOffset >= cc->mcuRowsPerIMcuRow) {
    dec->mcuRow += 1;
    return ROW_DONE;
  }
  const bool transform = static_cast<int64_t>(dec->outputRow) >= pixelHeight * (regionY / pixelHeight) &&
                         !(s == 3 && info != nullptr && info->multiscan != 0);
  const int32_t lastColumn = dec->mcusPerRow - 1;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [=](int32_t c) { return c == lastColumn ? last : before; },
      [=](int32_t c, int32_t y) {
        if (transform) TransformScaledMcu(dec, rows, c == lastColumn ? lastTable : beforeTable, c, y, s);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// The region member at scale shift s over a region map: the window's MCU columns only, the first one
// of every MCU row restored from its record.
int DecodeScaledRegionRow(DecoderInfo* dec, uint8_t*** rows, int s, McuDecodeFn regionDecoder, const char* name) {
  if (!Usable(dec, rows) || dec->decInfo == nullptr || dec->recordInterval < 1 || dec->mcuPixelWidth == 0 ||
      dec->cropWidth <= 0 || dec->cropSourceHeight <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", name, __LINE__);
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  const bool threeEighths = ThreeEighths(dec);
  const int64_t regionX = info->regionX < 0 ? 0 : info->regionX;
  const int64_t regionY = info->regionY;
  const int64_t pixelHeight = dec->mcuPixelHeight;
  const int64_t pixelWidth = dec->mcuPixelWidth;
  // Full-size columns of a scaled column.
  auto fullSize = [threeEighths, s](int64_t v) { return threeEighths ? (v * 8) / 3 : v << s; };

  const int64_t outRow = static_cast<int64_t>(dec->outputRow) * dec->cropHeight / dec->cropSourceHeight;
  if (outRow > regionY + info->regionHeight) return ROW_END;
  if (static_cast<int64_t>(dec->outputRow) < pixelHeight * (regionY / pixelHeight)) return ROW_DONE;

  WindowCut window;
  window.active = true;
  const int64_t alignedX = regionX & ~static_cast<int64_t>((8 >> (s - 1)) - 1);
  const int64_t firstWidth = dec->scanComponents[0]->mcuWidth > 0 ? dec->scanComponents[0]->mcuWidth : 1;
  for (int i = 0; i < dec->scanComponentCount; ++i) {
    window.cut[i] = dec->scanComponents[i]->mcuWidth * alignedX / firstWidth;
  }
  window.right = (dec->cropWidth + (regionX + info->regionWidth) * dec->cropSourceWidth) / dec->cropWidth;

  const int32_t startColumn =
      static_cast<int32_t>(dec->recordInterval * (fullSize(regionX) / pixelWidth / dec->recordInterval));
  const int64_t endFull = fullSize(regionX + info->regionWidth);
  const bool lastRow = static_cast<int64_t>(dec->mcuRow) + 1 >= static_cast<int64_t>(dec->iMcuRows);
  const bool edgeRow = lastRow && dec->mcuDecodeLastRow != nullptr && dec->mcuDecodeLastRow != dec->mcuDecodeMain;
  const McuDecodeFn main = dec->mcuDecodeMain != nullptr ? dec->mcuDecodeMain : regionDecoder;
  const McuDecodeFn firstDecoder = edgeRow ? dec->mcuDecodeLastRow : regionDecoder;
  const McuDecodeFn laterDecoder = edgeRow ? KESPJ_DecodeMcu : main;
  IdctFn const* table = lastRow ? dec->idctLastRow : dec->idctMain;

  const int32_t lastColumn = dec->mcusPerRow - 1;
  const McuDecodeFn lastColumnDecoder = dec->mcuDecodeLastCol;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, startColumn, [pixelWidth, endFull](int32_t c) { return static_cast<int64_t>(c) * pixelWidth < endFull; },
      [=](int32_t c) {
        if (c == startColumn) return firstDecoder;
        return c == lastColumn && !edgeRow && lastColumnDecoder != nullptr ? lastColumnDecoder : laterDecoder;
      },
      [&](int32_t c, int32_t y) {
        TransformScaledMcu(dec, rows, c == lastColumn && !edgeRow ? dec->idctLastCol : table, c, y, s, window);
      });
  if (!decoded) {
    LJPEG_LOG_FAIL_AS(name);
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return ROW_DONE;
}

// The DC scan of a progressive frame at 1/8: one sample per block from its DC value, every block decoded
// by the progressive first pass (the set-up puts it in every decoder slot of a progressive frame).
int DecodeProgressiveDcRow(DecoderInfo* dec, uint8_t*** rows) {
  const HuffDecoderState* st = dec->huffState;
  for (int b = 0; st != nullptr && b < dec->blocksInMcu && b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    if (st->blockDc[b] == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
  }
  return DecodeScaledRow(dec, rows, 3, KESPJ_ProgDecodeMcu, "KESPJ_DecodeSingleiMcu_resize");
}

}  // namespace

int KESPJ_RegionDecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRegionRow(dec, rows, 1, KESPJ_DecodeMcu_2to1Region, __func__);
}

int KESPJ_RegionDecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRegionRow(dec, rows, 2, KESPJ_DecodeMcu_4to1Region, __func__);
}

int KESPJ_RegionDecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows) {
  // At 3/8 the set-up's region decoder keeps the coefficients the 3x3 kernel reads.
  const McuDecodeFn decoder = dec != nullptr && ThreeEighths(dec) && dec->mcuDecodeMain != nullptr
                                  ? dec->mcuDecodeMain
                                  : KESPJ_DecodeMcu_8to1Region;
  return DecodeScaledRegionRow(dec, rows, 3, decoder, __func__);
}

int KESPJ_RegionDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->coefController == nullptr || dec->coefController->decodeRow == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int status = dec->coefController->decodeRow(dec, rows);
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}

int KESPJ_DecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRow(dec, rows, 1, KESPJ_DecodeMcu_2to1, __func__);
}

int KESPJ_DecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows) {
  return DecodeScaledRow(dec, rows, 2, KESPJ_DecodeMcu_4to1, __func__);
}

int KESPJ_DecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows) {
  // At 3/8 the 3x3 kernel reads more than the DC: the set-up's decoder of the scale keeps those
  // coefficients.
  const McuDecodeFn decoder =
      dec != nullptr && ThreeEighths(dec) && dec->mcuDecodeMain != nullptr ? dec->mcuDecodeMain : KESPJ_DecodeMcu_8to1;
  return DecodeScaledRow(dec, rows, 3, decoder, __func__);
}

uint8_t KESPJ_DcSample(const uint8_t* range, const void* multipliers, int16_t dc) {
  const int32_t m = static_cast<const uint16_t*>(multipliers)[0];
  const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(m) * static_cast<uint32_t>(static_cast<int32_t>(dc)));
  return range[((v + 4) >> 3) & 0x3ff];
}

int KESPJ_DecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows) {
  if (dec == nullptr || dec->coefController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecInfo* info = dec->decInfo;
  const int index = dec->scaleIndex;
  int status = STEP_FAIL;
  if (index >= KESPJ_SCALE_HALF && index <= KESPJ_SCALE_EIGHTH) {
    if (!KESPJ_SaveMidPointIfDue(dec)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    if (index == KESPJ_SCALE_EIGHTH && dec->se == 0) {
      status = DecodeProgressiveDcRow(dec, rows);
    } else if (dec->coefController->decodeRow == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    } else {
      status = dec->coefController->decodeRow(dec, rows);
    }
  } else if (index >= KESPJ_SCALE_DC_FIRST && index <= KESPJ_SCALE_MAX) {
    if (info != nullptr && info->sampleSize == 0) info->sampleSize = 1 << index;
    if (!KESPJ_SaveMidPointIfDue(dec)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
    if (dec->se == 0) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    const bool sequential = dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
    const bool plainYuv = dec->componentCount == 3 && sequential &&
                          (info == nullptr || (info->decOptions & 0x1) == 0 || info->midPoints[0] == nullptr);
    IMcuRowFn member = KESPJ_DecodeSingleiMcuResizeMore16;
    if (plainYuv) {
      if (dec->maxVSamp == 2 && dec->maxHSamp == 2) member = KESPJ_DecodeSingleiMcuResize16_YUV420;
      if (dec->maxVSamp == 2 && dec->maxHSamp == 1) member = KESPJ_DecodeSingleiMcuResize16_YUV422H1V2;
      if (dec->maxVSamp == 1 && dec->maxHSamp == 1) member = KESPJ_DecodeSingleiMcuResize16_YUV444;
      if (dec->maxVSamp == 1 && dec->maxHSamp == 2) member = KESPJ_DecodeSingleiMcuResize16_YUV422H2V1;
    }
    status = member(dec, rows);
  } else {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (status != ROW_DONE) return status;
  return KESPJ_FinishIMcuRow(dec);
}
