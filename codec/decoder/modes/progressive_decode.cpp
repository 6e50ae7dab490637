// The progressive road of the decode: the scan loop that records the scans a decode keeps, the
// one-iMCU-row coefficient buffer and the row loop.
#include "codec/decoder/modes/progressive_decode.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/jpeg_markers.h"
#include "codec/decoder/ljpeg_log.h"
#include "codec/decoder/parse/marker_parser.h"
#include "codec/decoder/parse/scan_info.h"
#include "codec/decoder/rows/row_driver_progressive.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/scan_setup.h"
#include "codec/decoder/setup/upsampler_init.h"
#include "lumvo/codec/os.h"

namespace {

bool IsMemoryKind(const InputIO* io) {
  return io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER;
}

// The one-row coefficient buffer, from the first scan's MCU row.
bool AllocateCoefBuffer(DecoderInfo* dec) {
  const int64_t mcus = dec->mcusPerRow;
  const int64_t values = mcus * dec->maxHSamp * 64;
  const int64_t blocks = mcus * dec->mcuPixelWidth * dec->mcuPixelHeight;
  const int64_t bytes = blocks * dec->componentCount * 2;
  if (mcus < 1 || bytes <= 0 || bytes > INT32_MAX) return false;
  dec->progRowValues = static_cast<int32_t>(values);
  dec->progRowBlocks = static_cast<int32_t>(blocks);
  dec->progCoefBufferSize = static_cast<int32_t>(bytes);
  dec->progCoefBuffer = static_cast<int16_t*>(KESP_FakeMalloc(nullptr, static_cast<uint32_t>(bytes)));
  if (dec->progCoefBuffer == nullptr) return false;
  memset(dec->progCoefBuffer, 0, static_cast<size_t>(bytes));
  for (int c = 0; c < KESPJ_MAX_COMPONENTS; ++c) {
    dec->progCoefPlanes[c] = c < dec->componentCount ? dec->progCoefBuffer + static_cast<int64_t>(c) * blocks : nullptr;
  }
  return true;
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

enum class LoopEnd { kDone, kFail };

// The scan loop. *lastCode receives the marker of a parse that failed (0 when none failed).
LoopEnd RecordScans(DecoderInfo* dec, int* lastCode) {
  bool complete[KESPJ_MAX_COMPONENTS] = {false, false, false, false};
  *lastCode = 0;
  for (;;) {
    if (!KESPJ_SetupScanInfo(dec, &dec->scanInfos[dec->scanCount])) {
      KESP_SetError(DEC_ERR_ALLOC);
      LJPEG_LOG_FAIL();
      return LoopEnd::kFail;
    }
    dec->scanCount += 1;
    // At a reduced scale the scans past the coefficients the scaled transform reads are not needed.
    const int s = dec->scaleIndex;
    if ((s == KESPJ_SCALE_QUARTER && dec->se > 4) || (s == KESPJ_SCALE_HALF && dec->se > 18)) {
      for (int j = 0; j < dec->scanComponentCount && j < KESPJ_MAX_COMPONENTS; ++j) {
        const ComponentInfo* comp = dec->scanComponents[j];
        if (comp != nullptr && comp->componentIndex < KESPJ_MAX_COMPONENTS) complete[comp->componentIndex] = true;
      }
    }
    bool allComplete = true;
    for (int c = 0; c < dec->componentCount && c < KESPJ_MAX_COMPONENTS; ++c) allComplete = allComplete && complete[c];
    if (allComplete || dec->scanCount >= static_cast<uint32_t>(KESPJ_MAX_SCANS)) return LoopEnd::kDone;

    int status = STEP_OK;
    const int code = ReadNextScanHeader(dec, &status);
    if (status != STEP_OK && (code == MARKER_DHT || code == MARKER_SOS)) {
      // A damaged table between scans, or a scan header the frame cannot decode: the image cannot be
      // decoded as its scans say.
      KESP_SetError(DEC_ERR_DECODE);
      LJPEG_LOG_FAIL();
      return LoopEnd::kFail;
    }
    if (status != STEP_OK) {
      *lastCode = code;  // the end of the scans (EOI, or an input that ends): keep what was recorded
      return LoopEnd::kDone;
    }
    if (KESPJ_InitUpsampler(dec) != STEP_OK || KESPJ_InitDecBeforeScan(dec) != STEP_OK) {
      LJPEG_LOG_FAIL();
      return LoopEnd::kFail;
    }
  }
}

bool BlocksHaveTables(const DecoderInfo* dec) {
  const HuffDecoderState* st = dec->huffState;
  if (st == nullptr) return false;
  for (int b = 0; b < dec->blocksInMcu && b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    if (st->blockDc[b] == nullptr || st->blockAc[b] == nullptr) return false;
  }
  return true;
}

}  // namespace

int KESPJ_DecodeProgressive(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* dec) {
  if (info == nullptr || dec == nullptr || dec->streamBuffer == nullptr || dec->components == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  dec->scanCount = 0;
  if (dec->scaleIndex != KESPJ_SCALE_FULL || dec->regionReadMode != REGION_RECORDS_WRITTEN || dec->prescanMode != PRESCAN_NONE || info->regionMode != 0) {
    // Reduced scales, region maps and window decodes of progressive frames are other roads.
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (!AllocateCoefBuffer(dec)) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  int lastCode = 0;
  if (RecordScans(dec, &lastCode) != LoopEnd::kDone) return STEP_FAIL;
  if (!BlocksHaveTables(dec) || lastCode == MARKER_SOF0) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  // The rows start from the first scan.
  dec->inputRow = 0;
  dec->outputIMcuRow = 0;
  if (!KESPJ_LoadScanInfo(dec, dec->scanInfos[0])) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (KESPJ_PumpRowsAboveCrop(dec, KESPJ_ProgProcessData) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const int status = KESPJ_ProgDecodeRows(info, dec, dec->imageHeight);
  return status == STEP_FAIL ? STEP_FAIL : STEP_OK;
}
