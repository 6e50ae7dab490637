// The road of a progressive frame through the decode: the scan collection that records the scans a
// decode keeps, the one-iMCU-row coefficient buffer and the row loop.
#include "codec/decoder/modes/progressive_decode.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/fake_malloc.h"
#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/parse/marker_parser.h"
#include "codec/decoder/parse/scan_info.h"
#include "codec/decoder/rows/row_driver_progressive.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/scan_setup.h"
#include "codec/decoder/setup/upsampler_init.h"
#include "lumvo/codec/os.h"

namespace {

bool IsMemoryKind(const InputIO* io) {
  return io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER;
}

// Reads the markers up to the next SOS from the current scan's next unread byte (nothing of the scan's
// entropy-coded data has been read at this point, so its data is passed over by the marker search).
// The eight Huffman slots are emptied first, so that a table defined again is a new block and the kept
// scans' tables stay as they were; slots the new header leaves undefined get their tables back.
// Returns the code of the last marker read; *status is the parse's.
int ReadNextScanHeader(DecoderInfo* dec, int* status) {
  StreamBuffer* sb = dec->streamBuffer;
  InputIO* io = sb->input;
  *status = STEP_FAIL;
  if (io == nullptr || sb->readPos != 0 || sb->bytesLeft < 0) return 0;
  if (!IsMemoryKind(io)) {
    // The window lies in the read buffer: the marker reader refills from the buffer's start.
    const int64_t offset = sb->window - dec->readBuffer;
    if (dec->readBuffer == nullptr || offset < 0 || offset + sb->bytesLeft > io->chunkSize) return 0;
    sb->window = dec->readBuffer;
    sb->readPos = static_cast<int32_t>(offset);
  }
  RawHuffTable* dc[4];
  RawHuffTable* ac[4];
  for (int i = 0; i < 4; ++i) {
    dc[i] = dec->dcHuffTables[i];
    ac[i] = dec->acHuffTables[i];
    dec->dcHuffTables[i] = nullptr;
    dec->acHuffTables[i] = nullptr;
  }
  const int code = KESPJ_ParseNextMarker(dec, status);
  for (int i = 0; i < 4; ++i) {
    if (dec->dcHuffTables[i] == nullptr) dec->dcHuffTables[i] = dc[i];
    if (dec->acHuffTables[i] == nullptr) dec->acHuffTables[i] = ac[i];
  }
  sb->window += sb->readPos;
  sb->readPos = 0;
  return code;
}

// At 1/2 and 1/4 a scan whose band reaches past what the scaled transform reads completes its components;
// the scans after the one that completes the last component are not needed.
bool ScansCoverScale(const DecoderInfo* dec) {
  const int s = dec->scaleIndex;
  const int32_t reach = s == KESPJ_SCALE_QUARTER ? 4 : (s == KESPJ_SCALE_HALF ? 18 : 63);
  if (reach == 63) return false;
  bool complete[KESPJ_MAX_COMPONENTS] = {false, false, false, false};
  for (uint32_t i = 0; i < dec->scanCount && i < static_cast<uint32_t>(KESPJ_MAX_SCANS); ++i) {
    const ScanInfo* scan = dec->scanInfos[i];
    if (scan == nullptr || scan->spectral[1] <= reach) continue;
    for (int j = 0; j < scan->scanNs && j < KESPJ_MAX_COMPONENTS; ++j) {
      const int c = scan->componentCopies[j].componentIndex;
      if (c < KESPJ_MAX_COMPONENTS) complete[c] = true;
    }
  }
  for (int c = 0; c < dec->componentCount && c < KESPJ_MAX_COMPONENTS; ++c) {
    if (!complete[c]) return false;
  }
  return true;
}

bool BlocksHaveTables(const DecoderInfo* dec) {
  const HuffDecoderState* st = dec->huffState;
  if (st == nullptr) return false;
  for (int b = 0; b < dec->blocksInMcu && b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    if (st->blockDc[b] == nullptr || st->blockAc[b] == nullptr) return false;
  }
  return true;
}

// A window record over a region map decodes the kept decoder's scans (those the whole decode of its scale
// reads) from copies of its own: restoring and saving a scan writes its ScanInfo, and windows run on
// several threads over one map. The copies' components
// take this record's multiplier tables (filled from the kept decoder's where this record's first scan did not
// make them), so that nothing of the kept decoder is written.
bool CopyKeptScans(DecoderInfo* dec, const DecoderInfo* kept) {
  if (kept->scanCount < 1 || kept->scanCount > static_cast<uint32_t>(KESPJ_MAX_SCANS) ||
      kept->componentCount != dec->componentCount || kept->components == nullptr) {
    return false;
  }
  for (int c = 0; c < dec->componentCount; ++c) {
    ComponentInfo* comp = &dec->components[c];
    const void* theirs = kept->components[c].multiplierTable;
    if (comp->multiplierTable != nullptr || theirs == nullptr) continue;
    comp->multiplierTable = KESP_FakeMallocZeroed(64 * sizeof(int32_t));
    if (comp->multiplierTable == nullptr) return false;
    memcpy(comp->multiplierTable, theirs, 64 * sizeof(int32_t));
  }
  for (uint32_t i = 0; i < kept->scanCount; ++i) {
    if (kept->scanInfos[i] == nullptr) return false;
    auto* scan = static_cast<ScanInfo*>(KESP_FakeMalloc(nullptr, sizeof(ScanInfo)));
    if (scan == nullptr) return false;
    memcpy(scan, kept->scanInfos[i], sizeof(ScanInfo));
    for (ComponentInfo& copy : scan->componentCopies) {
      const int c = copy.componentIndex;
      copy.multiplierTable = c < dec->componentCount ? dec->components[c].multiplierTable : nullptr;
    }
    dec->scanInfos[i] = scan;
    dec->scanRestartIntervals[i] = kept->scanRestartIntervals[i];
    dec->scanCount = i + 1;
    // The scans the whole decode of this scale reads, so that a window equals its pixels.
    if (ScansCoverScale(dec)) break;
  }
  return true;
}

// The first rows of a region-map decoder: from the iMCU row that holds the window's top. The window is
// in output pixels; `factor` decoded rows per output row (more than 1 only above 1/8). Returns the end
// row in decoded rows.
int64_t StartAtWindow(DecInfo* info, DecoderInfo* dec, int64_t factor) {
  const int64_t perRow = (dec->mcuPixelHeight >> dec->scaleIndex) > 0 ? (dec->mcuPixelHeight >> dec->scaleIndex) : 1;
  const int64_t top = static_cast<int64_t>(info->regionY > 0 ? info->regionY : 0) * factor;
  int64_t n = top / perRow;
  if (n >= static_cast<int64_t>(dec->iMcuRows)) n = dec->iMcuRows > 0 ? dec->iMcuRows - 1 : 0;
  dec->mainController->iMcuRowsDone = static_cast<int32_t>(n);
  dec->inputRow = static_cast<int32_t>(n);
  dec->outputIMcuRow = static_cast<int32_t>(n);
  dec->outputRow = static_cast<uint16_t>(n * perRow);
  return (static_cast<int64_t>(info->regionY) + info->regionHeight) * factor;
}

// A window is decoded into its own rows of the output: it must lie inside the output. A window larger
// than the output (a record with a region map decoding itself at a reduced scale, whose window is the
// image) would have its rows placed past it. A region map restarts rows at the window's iMCU row, so its
// windows are exact-size ones: a resampled window is decoded from the image start (decode_entry.cpp).
bool WindowFitsOutput(const DecInfo* info, const DecoderInfo* dec) {
  const int64_t right = static_cast<int64_t>(info->regionX) + info->regionWidth;
  const int64_t bottom = static_cast<int64_t>(info->regionY) + info->regionHeight;
  const bool map = dec->regionReadMode != REGION_RECORDS_WRITTEN;
  return (dec->oneToOne != 0 || !map) && info->regionX >= 0 && info->regionY >= 0 &&
         right <= static_cast<int64_t>(dec->outputWidth) && bottom <= static_cast<int64_t>(dec->outputHeight);
}

// The decoded row after the last one a window without a region map needs: its own bottom at exact size;
// for a resampled output (the converters shrink or sample whole decoded rows into the window) one row
// past the last decoded row under its bottom.
int64_t WindowEndRow(const DecInfo* info, const DecoderInfo* dec) {
  const int64_t bottom = static_cast<int64_t>(info->regionY) + info->regionHeight;
  if (dec->oneToOne != 0 || dec->cropHeight <= 0) return bottom;
  const int64_t src = dec->cropSourceHeight, out = dec->cropHeight;
  return (bottom * src + out - 1) / out + 1;
}

// The DC-scan road at 1/8: the first scan through the reduced-scale row driver.
int DecodeDcScan(DecoderInfo* dec) {
  if (KESPJ_DecodeScaledRowsAboveCrop(dec) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  return KESPJ_DecodeScaledRows(dec, dec->imageHeight);
}

}  // namespace

int KESPJ_ProgTakesDcRoad(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  return dec->scaleIndex == KESPJ_SCALE_EIGHTH && dec->regionReadMode == REGION_RECORDS_WRITTEN &&
                 (info == nullptr || info->regionMode == 0) && dec->firstScanComponents != 1 && dec->ss == 0 &&
                 dec->se == 0
             ? 1
             : 0;
}

int KESPJ_ProgAllocateRowBuffer(DecoderInfo* dec) {
  const int64_t mcus = dec->mcusPerRow;
  const int64_t values = mcus * dec->maxHSamp * 64;
  const int64_t blocks = mcus * dec->mcuPixelWidth * dec->mcuPixelHeight;
  const int64_t bytes = blocks * dec->componentCount * 2;
  if (mcus < 1 || bytes <= 0 || bytes > INT32_MAX) {
    KESP_SetError(DEC_ERR_ALLOC);
    return 0;
  }
  KESP_FakeFree(dec->progCoefBuffer);
  dec->progRowValues = static_cast<int32_t>(values);
  dec->progRowBlocks = static_cast<int32_t>(blocks);
  dec->progCoefBufferSize = static_cast<int32_t>(bytes);
  dec->progCoefBuffer = static_cast<int16_t*>(KESP_FakeMalloc(nullptr, static_cast<uint32_t>(bytes)));
  if (dec->progCoefBuffer == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return 0;
  }
  memset(dec->progCoefBuffer, 0, static_cast<size_t>(bytes));
  for (int c = 0; c < KESPJ_MAX_COMPONENTS; ++c) {
    dec->progCoefPlanes[c] = c < dec->componentCount ? dec->progCoefBuffer + static_cast<int64_t>(c) * blocks : nullptr;
  }
  return 1;
}

int KESPJ_ProgCollectScan(DecoderInfo* dec, bool earlyStop, int* lastCode) {
  *lastCode = 0;
  if (dec->scanCount >= static_cast<uint32_t>(KESPJ_MAX_SCANS)) return PROG_COLLECT_DONE;
  if (!KESPJ_SetupScanInfo(dec, &dec->scanInfos[dec->scanCount])) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return PROG_COLLECT_FAIL;
  }
  dec->scanCount += 1;
  if ((earlyStop && ScansCoverScale(dec)) || dec->scanCount >= static_cast<uint32_t>(KESPJ_MAX_SCANS)) {
    return PROG_COLLECT_DONE;
  }
  int status = STEP_OK;
  const int code = ReadNextScanHeader(dec, &status);
  if (status != STEP_OK && (code == MARKER_DHT || code == MARKER_SOS)) {
    // A damaged table between scans, or a scan header the frame cannot decode: the image cannot be
    // decoded as its scans say.
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return PROG_COLLECT_FAIL;
  }
  if (status != STEP_OK) {
    *lastCode = code;  // the end of the scans (EOI, or an input that ends): keep what was recorded
    return PROG_COLLECT_DONE;
  }
  if (KESPJ_InitUpsampler(dec) != STEP_OK || KESPJ_InitDecBeforeScan(dec) != STEP_OK) {
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return PROG_COLLECT_FAIL;
  }
  return PROG_COLLECT_MORE;
}

int KESPJ_ProgScansReady(DecoderInfo* dec, int lastCode) {
  // (Scans copied from a region map passed this check when the map was made.)
  const bool copied = dec->regionReadMode != REGION_RECORDS_WRITTEN;
  if ((!copied && !BlocksHaveTables(dec)) || lastCode == MARKER_SOF0 || dec->scanCount < 1 || dec->scanInfos[0] == nullptr ||
      !KESPJ_LoadScanInfo(dec, dec->scanInfos[0])) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  return 1;
}

int KESPJ_DecodeProgressive(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* dec) {
  if (info == nullptr || dec == nullptr || dec->streamBuffer == nullptr || dec->components == nullptr ||
      dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  // This road writes pixels: the positions of a region map are the pre-scan's to record.
  dec->prescanMode = PRESCAN_NONE;
  dec->scanCount = 0;
  if (info->regionMode != 0 && !WindowFitsOutput(info, dec)) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (KESPJ_ProgTakesDcRoad(dec)) return DecodeDcScan(dec);

  if (!KESPJ_ProgAllocateRowBuffer(dec)) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const bool map = dec->regionReadMode != REGION_RECORDS_WRITTEN;
  int lastCode = 0;
  if (map) {
    if (info->keptDecoder == nullptr || !CopyKeptScans(dec, info->keptDecoder)) {
      KESP_SetError(DEC_ERR_DECODE);
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
  } else {
    int step = PROG_COLLECT_MORE;
    while (step == PROG_COLLECT_MORE) step = KESPJ_ProgCollectScan(dec, true, &lastCode);
    if (step == PROG_COLLECT_FAIL) return STEP_FAIL;
  }
  const RowDriverFn driver = KESPJ_ProgRowDriver(dec);
  int64_t endRow = dec->cropSourceHeight;
  dec->inputRow = 0;
  dec->outputIMcuRow = 0;
  if (map) {
    // An exact-size window is in decoded rows (an image so small that its output at a sample size of 16
    // or more is the 1/8 rows less the last, partial, one).
    const int64_t factor = info->sampleSize > 8 && dec->oneToOne == 0 ? info->sampleSize / 8 : 1;
    const int64_t bottom = StartAtWindow(info, dec, factor);
    if (bottom < endRow) endRow = bottom;
  } else if (info->regionMode != 0) {
    const int64_t bottom = WindowEndRow(info, dec);
    if (bottom < endRow) endRow = bottom;
  }
  // The first iMCU row starts from the first scan.
  if (!KESPJ_ProgScansReady(dec, lastCode)) return STEP_FAIL;
  if (!map && KESPJ_PumpRowsAboveCrop(dec, driver) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int status = KESPJ_PumpRows(info, dec, driver, endRow, __func__);
  return status == STEP_FAIL ? STEP_FAIL : STEP_OK;
}
