// Set-up of a window decode over a kept decoder (the region map): the new DecoderInfo parses nothing; it
// takes the frame, the tables and the position records from the kept record and reads them only. What
// it writes per decode lives in its own blocks: the marker state, a copy of the component records and
// one multiplier table per component, so that several window decodes of one map may run at once.
#include "codec/decoder/setup/region_setup.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/fake_malloc.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/region.h"

namespace {

// The window record's own component records (room for four, as the upsampler set-up copies four). Their
// multiplier tables are left for the scan set-up to make: they are the record's own.
ComponentInfo* CopyComponents(DecoderInfo* dec, const DecoderInfo* kept) {
  const int n = kept->componentCount;
  if (kept->components == nullptr || n < 1 || n > KESPJ_MAX_COMPONENTS) return nullptr;
  auto* copy = static_cast<ComponentInfo*>(KESP_FakeMallocZeroed(sizeof(ComponentInfo) * KESPJ_MAX_COMPONENTS));
  if (copy == nullptr) return nullptr;
  memcpy(copy, kept->components, sizeof(ComponentInfo) * n);
  for (int c = 0; c < n; ++c) copy[c].multiplierTable = nullptr;
  dec->components = copy;
  for (int j = 0; j < 4; ++j) {
    const ComponentInfo* s = kept->scanComponents[j];
    const bool inside = s != nullptr && s >= kept->components && s < kept->components + n;
    dec->scanComponents[j] = inside ? copy + (s - kept->components) : nullptr;
  }
  return copy;
}

// The upsampler and the main controller with its two pointer sets, made as the upsampler set-up makes
// them. Made here, they keep that set-up from replacing the component copy above with a copy of its own:
// the record then holds one component copy for its whole life, which its teardown frees on every path.
bool MakeControllers(DecoderInfo* dec) {
  dec->upsampler = static_cast<Upsampler*>(KESP_FakeMallocZeroed(sizeof(Upsampler)));
  dec->mainController = static_cast<MainController*>(KESP_FakeMallocZeroed(sizeof(MainController)));
  auto* sets = static_cast<uint8_t***>(KESP_FakeMallocZeroed(2 * KESPJ_MAX_COMPONENTS * sizeof(uint8_t**)));
  if (dec->mainController != nullptr) {
    dec->mainController->rowPointerSets[0] = sets;
    dec->mainController->rowPointerSets[1] = sets != nullptr ? sets + KESPJ_MAX_COMPONENTS : nullptr;
  } else {
    KESP_FakeFree(sets);
    sets = nullptr;
  }
  return dec->upsampler != nullptr && dec->mainController != nullptr && sets != nullptr;
}

// A window record over a progressive region map: its own set-up from the header (its own tables, which
// its scans restore from the kept decoder's scan states, progressive_decode.cpp), reading the kept
// decoder's per-scan position tables, which its teardown only forgets.
DecoderInfo* ProgressiveRegionInfo(DecInfo* info, StreamBuffer* stream, DecodeRequest* request, const DecoderInfo* kept) {
  bool tables = kept->scanCount >= 1 && kept->scanCount <= static_cast<uint32_t>(KESPJ_MAX_SCANS);
  for (int i = 0; tables && i < KESPJ_MAX_SCANS; ++i) tables = kept->scanStateTables[i] == nullptr || kept->stateTableRows[i] > 0;
  if (!tables || kept->scanStateTables[0] == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  DecoderInfo* dec = KESPJ_Initialize(info, stream, request);
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  if (dec->markerState == nullptr || dec->markerState->frameKind != FRAME_PROGRESSIVE ||
      dec->componentCount != kept->componentCount || dec->recordInterval != kept->recordInterval ||
      dec->iMcuRows != kept->iMcuRows) {
    KESPJ_ReleaseDecoderInfo(dec);
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) {
    dec->scanStateTables[i] = kept->scanStateTables[i];
    dec->stateTableRows[i] = kept->stateTableRows[i];
    dec->stateTableColumns[i] = kept->stateTableColumns[i];
  }
  dec->regionReadMode = REGION_RECORDS_READ;
  dec->prescanMode = kept->prescanMode;
  return dec;
}

}  // namespace

DecoderInfo* KESPJ_RegionPreInitialize(DecInfo* info, StreamBuffer* stream, DecoderInfo* kept) {
  if (info == nullptr || stream == nullptr || kept == nullptr || kept->markerState == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  DecoderInfo* dec = KESPJ_NewDecoderInfo(info, stream);
  if (dec == nullptr) return nullptr;
  // From the start a record on the kept decoder's tables: its teardown only forgets what it shares.
  dec->regionReadMode = REGION_TABLES_SHARED;
  dec->markerState = static_cast<MarkerState*>(KESP_FakeMallocZeroed(sizeof(MarkerState)));
  if (dec->markerState == nullptr || CopyComponents(dec, kept) == nullptr) {
    KESP_FakeFree(dec->markerState);
    LUMVOKESP_OsFree(dec);
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  memcpy(dec->markerState, kept->markerState, sizeof(MarkerState));
  if (!MakeControllers(dec)) {
    KESPJ_DeleteDecoderInfo(dec);  // frees the component copy with the rest (a window record on a map)
    LUMVOKESP_OsFree(dec);
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  dec->colorSpace = kept->colorSpace;
  dec->rawTableCount = kept->rawTableCount;
  for (int i = 0; i < kept->rawTableCount && i < KESPJ_MAX_TABLES; ++i) dec->rawTables[i] = kept->rawTables[i];
  for (int i = 0; i < 4; ++i) {
    dec->dcHuffTables[i] = kept->dcHuffTables[i];
    dec->acHuffTables[i] = kept->acHuffTables[i];
    dec->quantTables[i] = kept->quantTables[i];
  }
  dec->restartInterval = kept->restartInterval;
  dec->imageWidth = kept->imageWidth;
  dec->imageHeight = kept->imageHeight;
  dec->componentCount = kept->componentCount;
  dec->maxHSamp = kept->maxHSamp;
  dec->maxVSamp = kept->maxVSamp;
  dec->scanComponentCount = kept->scanComponentCount;
  dec->lastScanComponent = kept->lastScanComponent;
  dec->firstScanComponents = kept->firstScanComponents;
  dec->ss = kept->ss;
  dec->se = kept->se;
  dec->ah = kept->ah;
  dec->al = kept->al;
  dec->recordInterval = kept->recordInterval;
  if (info->abortFlag != 6) info->abortFlag = 0;
  return dec;
}

DecoderInfo* KESPJ_RegionInitialize(DecInfo* info, StreamBuffer* stream, DecodeRequest* request, DecoderInfo* kept) {
  if (request == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  DecoderInfo* dec = KESPJ_RegionPreInitialize(info, stream, kept);
  if (dec == nullptr) return nullptr;
  ComponentInfo* mine = dec->components;
  dec->regionReadMode = REGION_TABLES_SHARED;
  dec->entropyStateTable = kept->entropyStateTable;
  dec->stateTableRows[0] = kept->stateTableRows[0];
  if (KESPJ_RegionPostInitialize(info, request, dec) == nullptr) {
    // A failed start of decompression has torn the record down already, with the component copy.
    if (dec->components != nullptr) KESPJ_DeleteDecoderInfo(dec);
    LUMVOKESP_OsFree(dec);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  if (dec->components != mine) KESP_FakeFree(mine);  // (not expected: the controllers exist already)
  dec->stateRows = kept->stateRows;
  dec->recordsPerRow = kept->recordsPerRow;
  KESPJ_MakeYccRowCells(dec);
  return dec;
}

DecoderInfo* KESPJ_GetJpegRegionInfo(DecInfo* info, StreamBuffer* stream, DecodeRequest* request) {
  if (info == nullptr) return nullptr;
  DecoderInfo* kept = info->keptDecoder;
  if (kept == nullptr || kept->regionReadMode == REGION_RECORDS_WRITTEN) return nullptr;
  // The window record's teardown frees its component copy only on a record whose map is complete.
  if (info->regionMapFlag == nullptr || *info->regionMapFlag != 1) return nullptr;
  if (kept->scanCount != 0 || (kept->markerState != nullptr && kept->markerState->frameKind == FRAME_PROGRESSIVE)) {
    return ProgressiveRegionInfo(info, stream, request, kept);
  }
  if (kept->entropyStateTable == nullptr) return nullptr;
  DecoderInfo* dec = KESPJ_RegionInitialize(info, stream, request, kept);
  if (dec == nullptr) return nullptr;
  dec->prescanMode = kept->prescanMode;
  return dec;
}

void KESPJ_RegionDeleteDecoderInfo(DecoderInfo* dec) { KESPJ_DeleteDecoderInfo(dec); }
