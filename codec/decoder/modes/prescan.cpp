// Entropy pre-scan and region map: the table of position records, the pre-scan iMCU-row routine and its
// row driver, the pre-scan loop and the map's creation on a DecInfo.
#include "codec/decoder/modes/prescan.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/entropy/mcu_positions.h"
#include "codec/decoder/entropy/skip_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/modes/progressive_decode.h"
#include "codec/decoder/rows/row_driver_progressive.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/sample_arrays.h"
#include "codec/decoder/setup/second_decoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/region.h"

namespace {

// The pre-scan reads 16 KiB chunks: the records name chunk ends, so every later window decode of the
// map must read the input in chunks of the same size (the region road's small chunk).
constexpr int32_t kPrescanChunk = 16384;
constexpr int32_t kPrescanLookAhead = 12;

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

void FreeTable(McuPositionRecord** table, int32_t rows) {
  if (table == nullptr) return;
  for (int32_t r = 0; r < rows; ++r) KESP_FakeFree(table[r]);
  KESP_FakeFree(table);
}

// Output rows the pre-scan has passed: whole iMCU rows of the full-size image.
void CountPassedRows(DecoderInfo* dec) {
  const int64_t rows = static_cast<int64_t>(dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : 0) *
                       dec->mcuPixelHeight;
  const int64_t end = dec->outputHeight;
  dec->outputRow = static_cast<uint16_t>(rows < end ? rows : end);
}

// Record 0 and the record of every record column up to MCUs per row - 2 of each MCU row of the first
// iMCU row must be complete.
bool FirstRowsComplete(const DecoderInfo* dec) {
  const CoefController* cc = dec->coefController;
  if (dec->iMcuRows == 0 || cc == nullptr || cc->mcuRowsPerIMcuRow < 1 || dec->mcusPerRow <= 1) return true;
  if (dec->entropyStateTable == nullptr || dec->recordInterval < 1) return false;
  const ComponentInfo* first = dec->scanComponents[0];
  const int32_t v = first != nullptr && first->vSamp > 0 ? first->vSamp : 1;
  const int32_t rows = dec->scanComponentCount > 1 ? 1 : v;
  for (int32_t r = 0; r < rows && r < dec->stateRows; ++r) {
    const McuPositionRecord* row = dec->entropyStateTable[r];
    if (row == nullptr) return false;
    const int32_t last = dec->mcusPerRow - 2 > 0 ? dec->mcusPerRow - 2 : 0;
    for (int32_t c = 0; c <= last; c += dec->recordInterval) {
      const int32_t slot = c / dec->recordInterval;
      if (slot >= dec->recordsPerRow || (row[slot].flags & MCU_RECORD_COMPLETE) == 0) return false;
    }
  }
  return true;
}

// The per-component row buffers of the upsampler serve output only.
void ReleaseUpsampleRows(DecoderInfo* dec) {
  if (dec->upsampler == nullptr) return;
  for (int c = 0; c < KESPJ_MAX_COMPONENTS; ++c) {
    KESPJ_FreeSampleArry(dec->upsampler->colorRows[c]);
    dec->upsampler->colorRows[c] = nullptr;
  }
}

// The scans of a progressive frame, every one (at most 30), with the one-iMCU-row coefficient buffer the
// pre-scan decodes into.
bool CollectProgressiveScans(DecoderInfo* dec) {
  if (!KESPJ_ProgAllocateRowBuffer(dec)) {
    LJPEG_LOG_FAIL();
    return false;
  }
  dec->scanCount = 0;
  int lastCode = 0;
  int step = PROG_COLLECT_MORE;
  while (step == PROG_COLLECT_MORE) step = KESPJ_ProgCollectScan(dec, false, &lastCode);
  return step == PROG_COLLECT_DONE && KESPJ_ProgScansReady(dec, lastCode);
}

// The map of a non-interleaved frame keeps a second table: the second decoder's, of the scan that
// completes the first, which the second decoder of every window decode reads.
bool MakeSecondScanTable(DecInfo* info, DecoderInfo* dec, DecodeRequest request) {
  if (KESPJ_CreateSecondDecoder(info, dec, &request) != STEP_OK) {
    LJPEG_LOG_FAIL();
    return false;
  }
  if (_createEntropyState(dec->secondDecoder) == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return false;
  }
  return true;
}

// One iMCU row of pre-scanning, then the same row of the second scan (until that scan has ended: its
// data may run out near the bottom, within the tolerance). The first scan's status, or the failure.
int ScanBothRows(DecoderInfo* dec, bool* secondEnded) {
  uint32_t rowsOut = 0;
  const int status = KESPJ_ProcessDataScan(dec, &rowsOut, 0, 0);
  DecoderInfo* second = dec->secondDecoder;
  if (second == nullptr || status == STEP_FAIL || *secondEnded) return status;
  second->outputRow = dec->outputRow;  // the tolerance near the bottom counts the first scan's rows
  const int secondStatus = KESPJ_ProcessDataScan(second, &rowsOut, 0, 0);
  if (secondStatus == STEP_FAIL) return STEP_FAIL;
  if (secondStatus == ROW_END) *secondEnded = true;
  return status;
}

}  // namespace

McuPositionRecord** _createEntropyState(DecoderInfo* dec) {
  if (dec == nullptr) return nullptr;
  if (IsProgressive(dec)) {
    // A progressive slot's table: one row per iMCU row, bounded with the other slots' tables.
    return KESPJ_CreateScanStateTable(dec) ? dec->scanStateTables[dec->stateTableSlot] : nullptr;
  }
  const ComponentInfo* first = dec->scanComponents[0];
  const int64_t v = first != nullptr && first->vSamp > 0 ? first->vSamp : 1;
  const int64_t rows = static_cast<int64_t>(dec->mcuRows) * v;
  const int64_t perRow =
      dec->recordInterval > 0 ? (static_cast<int64_t>(dec->mcusPerRow) + dec->recordInterval) / dec->recordInterval : 0;
  if (rows <= 0 || perRow <= 0 || rows > INT32_MAX / static_cast<int64_t>(sizeof(void*)) ||
      perRow * static_cast<int64_t>(sizeof(McuPositionRecord)) > INT32_MAX) {
    return nullptr;
  }
  auto* table =
      static_cast<McuPositionRecord**>(KESP_FakeMalloc(nullptr, static_cast<uint32_t>(rows * sizeof(void*))));
  if (table == nullptr) return nullptr;
  memset(table, 0, static_cast<size_t>(rows * sizeof(void*)));
  const uint32_t rowBytes = static_cast<uint32_t>(perRow * sizeof(McuPositionRecord));
  for (int64_t r = 0; r < rows; ++r) {
    table[r] = static_cast<McuPositionRecord*>(KESP_FakeMalloc(nullptr, rowBytes));
    if (table[r] == nullptr) {
      FreeTable(table, static_cast<int32_t>(r));
      return nullptr;
    }
    memset(table[r], 0, rowBytes);
  }
  dec->stateTableRows[0] = static_cast<int32_t>(rows);
  dec->stateRows = static_cast<int32_t>(rows);
  dec->recordsPerRow = static_cast<int32_t>(perRow);
  dec->entropyStateTable = table;
  return table;
}

void _deleteEntropyState(DecoderInfo* dec) {
  if (dec == nullptr || dec->entropyStateTable == nullptr) return;
  FreeTable(dec->entropyStateTable, dec->stateTableRows[0]);
  dec->entropyStateTable = nullptr;
}

void _deleteEntropyStateForProg(DecoderInfo* dec) {
  if (dec == nullptr) return;
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) {
    if (dec->scanStateTables[i] == nullptr) continue;
    FreeTable(dec->scanStateTables[i], dec->stateTableRows[i]);
    dec->scanStateTables[i] = nullptr;
  }
}

int KESPJ_RegionDecodeSingleiMcuScan(DecoderInfo* dec, uint8_t*** /*ignored*/, int markComplete, int dualMode) {
  // The scan side of the scaled multi-thread decode keeps each MCU's DC differences in the worker's
  // record array instead of writing position records; it asks for complete records.
  if (dualMode != 0 && markComplete == 0) return STEP_FAIL;
  if (dec == nullptr || dec->coefController == nullptr || dec->huffState == nullptr) return STEP_FAIL;
  auto* const decodeMcu = dualMode == 1 ? KESPJ_DecodeMcuDualDecodeDC : KESPJ_DecodeMcuScan;
  CoefController* cc = dec->coefController;
  const int32_t startRow = cc->mcuRowOffset;
  for (int32_t r = startRow; r < cc->mcuRowsPerIMcuRow; ++r) {
    const int32_t startColumn = r == startRow ? cc->mcuColumn : 0;
    for (int32_t c = startColumn; c < dec->mcusPerRow; ++c) {
      dec->mcuColumn = c;
      if (dec->mcuRow >= dec->mcuRows) return ROW_END;
      dec->mcuSubRow = r;
      if (!decodeMcu(dec, cc->blocks, markComplete)) {
        dec->mcuRow += 1;
        if (static_cast<int64_t>(dec->outputHeight) - dec->outputRow <= 15) return ROW_END;
        cc->mcuColumn = c;
        cc->mcuRowOffset = r;
        return ROW_FAIL;
      }
    }
  }
  dec->mcuRow += 1;
  dec->inputRow += 1;
  dec->outputIMcuRow += 1;
  if (static_cast<int64_t>(dec->inputRow) >= static_cast<int64_t>(dec->iMcuRows)) return ROW_END;
  KESPJ_SetupiMcu(dec);
  return ROW_DONE;
}

int KESPJ_ProcessDataScan(DecoderInfo* dec, uint32_t* rowsOut, int markComplete, int dualMode) {
  if (dec == nullptr || rowsOut == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  MainController* mc = dec->mainController;
  if (mc->rowGroupReady == 0 && dec->checkFn != nullptr &&
      dec->checkFn(dec->decInfo, static_cast<unsigned>(dec->rowsWritten)) == 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_ProcessDataScan", __LINE__);
    return STEP_FAIL;
  }
  const int status = KESPJ_RegionDecodeSingleiMcuScan(dec, nullptr, markComplete, dualMode);
  if (status == ROW_END) return ROW_END;
  if (status == ROW_FAIL || status == STEP_FAIL) return STEP_FAIL;
  mc->iMcuRowsDone += 1;
  dec->rowsWritten += 1;
  dec->converterBusy = 0;
  *rowsOut = 1;
  mc->bufferIndex ^= 1;
  return status;
}

int KESPJ_ScanImage(DecInfo* info, StreamBuffer* stream, DecodeRequest* request) {
  if (info == nullptr || stream == nullptr || request == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const DecodeRequest original = *request;  // the set-up may turn the request; a second decoder starts anew
  DecoderInfo* dec = KESPJ_Initialize(info, stream, request);
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  info->keptDecoder = dec;
  if (dec->maxHSamp > 3 || dec->maxVSamp > 3) {
    KESPJ_ReleaseDecoderInfo(dec);
    info->keptDecoder = nullptr;
    return STEP_FAIL;
  }
  bool ok = true;
  const bool progressive = IsProgressive(dec);
  if (!progressive && (dec->markerState == nullptr || dec->markerState->frameKind != FRAME_SEQUENTIAL)) {
    LJPEG_LOG_FAIL();
    ok = false;
  } else if (info->nonInterleaved != 0 && !MakeSecondScanTable(info, dec, original)) {
    ok = false;
  }
  if (ok && progressive && !CollectProgressiveScans(dec)) ok = false;
  if (ok && !progressive && dec->entropyStateTable == nullptr && _createEntropyState(dec) == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    ok = false;
  }
  bool secondEnded = false;
  while (ok && dec->outputRow < dec->outputHeight) {
    if (info->abortFlag != 0) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;  // the record stays in keptDecoder: the map is left pending
    }
    const int status = progressive ? KESPJ_ProgProcessDataScan(dec) : ScanBothRows(dec, &secondEnded);
    CountPassedRows(dec);
    if (status == ROW_END) break;
    if (status == STEP_FAIL) ok = false;
  }
  if (ok && !progressive && !FirstRowsComplete(dec)) ok = false;
  if (ok && dec->secondDecoder != nullptr && !FirstRowsComplete(dec->secondDecoder)) ok = false;
  ReleaseUpsampleRows(dec);
  if (dec->secondDecoder != nullptr) ReleaseUpsampleRows(dec->secondDecoder);
  if (!ok) {
    KESPJ_ReleaseDecoderInfo(dec);
    info->keptDecoder = nullptr;
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  dec->outputRow = static_cast<uint16_t>(dec->outputHeight);
  return STEP_OK;
}

int KESPJ_ScanJPEG4Region(DecInfo* info, void* output, int width, int height) {
  KESP_SetError(DEC_ERR_NONE);
  if (info == nullptr || info->inputIO == nullptr) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  InputIO* io = info->inputIO;
  StreamBuffer* sb = static_cast<StreamBuffer*>(LUMVOKESP_OsMalloc(sizeof(StreamBuffer)));
  if (sb == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return 0;
  }
  memset(sb, 0, sizeof(StreamBuffer));
  sb->input = io;
  sb->streamLength = static_cast<uint32_t>(io->size);
  const int32_t savedChunk = io->chunkSize;
  io->chunkSize = kPrescanChunk;
  info->lookAheadBits = kPrescanLookAhead;
  info->lookAheadSize = 1 << kPrescanLookAhead;
  info->lookAheadMask = (1 << kPrescanLookAhead) - 1;
  info->lookAheadBytes = 1 << (kPrescanLookAhead + 1);
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  int result = 0;
  if (chunk == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
  } else {
    sb->window = chunk;
    if (LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) < 0) {
      LJPEG_LOG_FAIL();
    } else {
      DecodeRequest request;
      memset(&request, 0, sizeof(request));
      request.outputBuffer = output;
      request.requestWidth = width > 0 ? static_cast<uint32_t>(width) : 0;
      request.requestHeight = height > 0 ? static_cast<uint32_t>(height) : 0;
      if (KESPJ_ScanImage(info, sb, &request) == STEP_OK) {
        result = 1;
      } else {
        LJPEG_LOG_FAIL();
      }
    }
    KESPJ_ReleaseStreamBuffer(io, chunk);
  }
  // The kept record must not point at the released window.
  if (info->keptDecoder != nullptr && info->keptDecoder->streamBuffer == sb) {
    info->keptDecoder->streamBuffer = nullptr;
    info->keptDecoder->readBuffer = nullptr;
  }
  LUMVOKESP_OsFree(sb);
  io->chunkSize = savedChunk;
  if (result == 0 && KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
  return result;
}

int KESPJ_CreateRegionMap(DecInfo* info, void* output) {
  if (info == nullptr || info->inputIO == nullptr || info->regionMapFlag != nullptr) return 0;
  info->regionMapFlag = static_cast<int32_t*>(LUMVOKESP_OsMalloc(sizeof(int32_t)));
  if (info->regionMapFlag == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return 0;
  }
  *info->regionMapFlag = 0;
  info->regionMode = 0;
  if (!KESPJ_ScanJPEG4Region(info, output, static_cast<int>(info->imageWidth), static_cast<int>(info->imageHeight))) {
    return 0;
  }
  *info->regionMapFlag = 1;
  info->regionMode = 1;
  for (DecoderInfo* kept = info->keptDecoder; kept != nullptr; kept = kept->secondDecoder) {
    kept->prescanMode = PRESCAN_NONE;
    kept->regionReadMode = REGION_RECORDS_READ;
  }
  return 1;
}

int LUMVOKESP_ScanHuffmanInfo(DecInfo* info) {
  KESP_SetError(DEC_ERR_NONE);
  if (info == nullptr || info->inputIO == nullptr || (info->decOptions & DEC_OPT_REGION_MAP) == 0 ||
      info->regionMapFlag != nullptr) {
    return 0;
  }
  return KESPJ_CreateRegionMap(info, nullptr);
}

void* scan_jpeg_mid_point(void* argument) {
  auto* arg = static_cast<ScanMidPointArg*>(argument);
  if (arg == nullptr || arg->decoder == nullptr || arg->decInfo == nullptr) return nullptr;
  DecoderInfo* dec = arg->decoder;
  DecInfo* info = arg->decInfo;
  while (dec->outputRow < dec->outputHeight) {
    if (info->abortFlag != 0) break;
    uint32_t rowsOut = 0;
    const int status = KESPJ_ProcessDataScan(dec, &rowsOut, 0, 0);
    CountPassedRows(dec);
    if (status == ROW_END || status == STEP_FAIL) break;
  }
  return nullptr;
}
