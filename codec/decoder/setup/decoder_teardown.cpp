// Teardown of a DecoderInfo's tables, and the release of the DecoderInfo a DecInfo keeps between calls.
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/dec_record.h"
#include "codec/decoder/setup/child_records.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/sample_arrays.h"
#include "codec/decoder/setup/scan_setup.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"

namespace {

template <typename T>
void FreeAligned(T*& block) {
  if (block != nullptr) KESP_FakeFree(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

// An EntropyStateTable of `rows` row blocks.
void FreeStateTable(McuPositionRecord**& table, int32_t rows) {
  if (table != nullptr) {
    for (int32_t r = 0; r < rows; ++r) KESP_FakeFree(table[r]);
    KESP_FakeFree(table);
  }
  table = nullptr;
}

// The second decoder that a non-interleaved first scan runs over the same input.
void ReleaseSecondDecoder(DecoderInfo* dec) {
  if (dec->secondDecoder != nullptr) {
    KESPJ_DeleteDecoderInfo(dec->secondDecoder);
    LUMVOKESP_OsFree(dec->secondDecoder);
    dec->secondDecoder = nullptr;
  }
  if (dec->secondChunk != nullptr) {
    InputIO* io = dec->secondDecInfo != nullptr ? dec->secondDecInfo->inputIO : nullptr;
    if (io != nullptr) {
      KESPJ_ReleaseStreamBuffer(io, dec->secondChunk);  // nothing for caller memory
    } else {
      LUMVOKESP_OsFree(dec->secondChunk);
    }
    dec->secondChunk = nullptr;
  }
  if (dec->secondDecInfo != nullptr) {
    // Over a region map the child points at the map's second decoder, which stays with the map.
    dec->secondDecInfo->keptDecoder = nullptr;
    KESPJ_DestroyTemporaryDecInfo(dec->secondDecInfo);
    dec->secondDecInfo = nullptr;
  }
  LUMVOKESP_OsFree(dec->secondStream);
  dec->secondStream = nullptr;
}

}  // namespace

void KESPJ_DeleteDecoderInfo(DecoderInfo* dec) {
  if (dec == nullptr) return;
  DecInfo* info = dec->decInfo;
  const bool own = dec->regionReadMode < REGION_TABLES_SHARED;
  const DecoderInfo* kept = info != nullptr ? info->keptDecoder : nullptr;
  const bool keptOther = kept != nullptr && kept != dec;

  // 1. Second decoder.
  ReleaseSecondDecoder(dec);

  // 2. Position records; tables borrowed from the kept decoder are only forgotten.
  if (own && !(keptOther && kept->entropyStateTable == dec->entropyStateTable)) {
    FreeStateTable(dec->entropyStateTable, dec->stateTableRows[0]);
  }
  dec->entropyStateTable = nullptr;
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) {
    if (own && !(keptOther && kept->scanStateTables[i] == dec->scanStateTables[i])) {
      FreeStateTable(dec->scanStateTables[i], dec->stateTableRows[i]);
    }
    dec->scanStateTables[i] = nullptr;
    dec->stateTableRows[i] = 0;
  }

  // 3. Per-component tables and row buffers, the main controller.
  MainController* mc = dec->mainController;
  Upsampler* up = dec->upsampler;
  for (int c = KESPJ_MAX_COMPONENTS - 1; c >= 0; --c) {
    if (dec->components != nullptr) {
      ComponentInfo* comp = &dec->components[c];
      // A window record on its own component copy made its own multiplier tables.
      const bool ownMultipliers =
          dec->regionReadMode == REGION_TABLES_SHARED && kept != nullptr && kept->components != nullptr &&
          dec->components != kept->components &&
          (c >= kept->componentCount || kept->components[c].multiplierTable != comp->multiplierTable);
      if (own || ownMultipliers) FreeAligned(comp->multiplierTable);
      comp->multiplierTable = nullptr;
      comp->quantTable = nullptr;
    }
    if (mc != nullptr) {
      KESPJ_FreeSampleArry(mc->sampleBlocks[c]);
      mc->sampleBlocks[c] = nullptr;
      FreeAligned(mc->pointerBlocks[c]);
    }
    if (up != nullptr) {
      KESPJ_FreeSampleArry(up->colorRows[c]);
      up->colorRows[c] = nullptr;
    }
  }
  if (dec->regionReadMode == REGION_TABLES_SHARED && info != nullptr && info->regionMapFlag != nullptr && *info->regionMapFlag == 1 &&
      dec->components != nullptr && !(kept != nullptr && kept->components == dec->components)) {
    FreeAligned(dec->components);  // the record's own copy of the shared component records
  }
  if (mc != nullptr) {
    FreeAligned(mc->rowPointerSets[0]);  // one block holds both sets
    mc->rowPointerSets[1] = nullptr;
    FreeAligned(dec->mainController);
  }

  // 4. The rest of the tables.
  if (dec->upsampler != nullptr) FreeAligned(dec->upsampler->aheadRow);
  FreeAligned(dec->upsampler);
  if (dec->huffState != nullptr) {
    for (int i = 0; i < 4; ++i) {
      if (own) FreeAligned(dec->huffState->skipTables[i]);
      dec->huffState->skipTables[i] = nullptr;
    }
    FreeAligned(dec->huffState);
  }
  for (int i = 0; i < dec->rawTableCount && i < KESPJ_MAX_TABLES; ++i) {
    if (own) FreeAligned(dec->rawTables[i]);
    dec->rawTables[i] = nullptr;
  }
  dec->rawTableCount = 0;
  for (int i = 0; i < dec->derivedTableCount && i < KESPJ_MAX_TABLES; ++i) {
    if (own) KESP_FakeFree(dec->derivedTables[i]);
    dec->derivedTables[i] = nullptr;
  }
  dec->derivedTableCount = 0;
  for (int i = 0; i < 4; ++i) {
    dec->dcHuffTables[i] = nullptr;
    dec->acHuffTables[i] = nullptr;
    dec->scanComponents[i] = nullptr;
  }
  if (dec->coefController != nullptr) {
    FreeAligned(dec->coefController->blocks[0]);  // one buffer holds every block
    FreeAligned(dec->coefController);
  }
  FreeAligned(dec->markerState);
  for (int i = 0; i < 4; ++i) {
    if (own) FreeAligned(dec->quantTables[i]);
    dec->quantTables[i] = nullptr;
  }
  if (own) {
    if (dec->rangeLimitChroma != dec->rangeLimit) KESPJ_FreeRangeLimitTable(dec->rangeLimitChroma);
    KESPJ_FreeRangeLimitTable(dec->rangeLimit);
  }
  dec->rangeLimitChroma = nullptr;
  dec->rangeLimit = nullptr;
  FreeAligned(dec->colorConverter);
  if (own) FreeAligned(dec->components);
  dec->components = nullptr;
  FreeAligned(dec->accumRows[0]);
  FreeAligned(dec->accumRows[1]);
  FreeAligned(dec->progCoefBuffer);
  for (int i = 0; i < 4; ++i) dec->progCoefPlanes[i] = nullptr;
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) FreeAligned(dec->scanInfos[i]);

  // 5. The resumed mid-point of a decode without mid-point records, the row cells.
  if (info != nullptr && info->midPointCount == 0 && info->currentMidPoint != nullptr) {
    LUMVOKESP_OsFree(info->currentMidPoint);
    info->currentMidPoint = nullptr;
  }
  if (dec->yccRowCells != nullptr) {
    for (int i = 0; i < 4; ++i) FreeAligned(dec->yccRowCells[i]);
    FreeAligned(dec->yccRowCells);
  }
  // The window the set-up derived from this decode's buffer is not the next decode's.
  if (info != nullptr && info->regionMode == 0) {
    if (dec->filledRegionWidth != 0 && info->regionWidth == dec->filledRegionWidth) info->regionWidth = 0;
    if (dec->filledRegionHeight != 0 && info->regionHeight == dec->filledRegionHeight) info->regionHeight = 0;
  }
  dec->filledRegionWidth = 0;
  dec->filledRegionHeight = 0;
}

int KESPJ_DestroyJpegInfo(DecInfo* info) {
  if (info == nullptr) return 0;
  if (info->keptDecoder != nullptr) {
    KESPJ_DeleteDecoderInfo(info->keptDecoder);
    LUMVOKESP_OsFree(info->keptDecoder);
    info->keptDecoder = nullptr;
  }
  return 1;
}

int LUMVOKESP_DestroyJpegInfo(DecInfo* info) {
  KESP_SetError(DEC_ERR_NONE);
  return KESPJ_DestroyJpegInfo(info);
}

void KESPJ_ReleaseDecoderInfo(DecoderInfo* dec) {
  if (dec == nullptr) return;
  KESPJ_DeleteDecoderInfo(dec);
  LUMVOKESP_OsFree(dec);
}
