// Line iterator: an image decoded in portions across calls. One DecoderInfo lives between the calls in
// the DecInfo's workPointer, with its StreamBuffer and window chunk; each call runs the row driver for a
// budget of output rows. A progressive frame first has its scans collected, a few per call of
// LUMVOKESP_PrepareJPEGIter (or all at once before its first rows). An iteration of a sequential frame
// asked to record positions leaves a region map.
//
// Embedded thumbnails and mid-point copies are not part of this iterator: their set-up refuses them.
#include "codec/decoder/modes/line_iterator.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/exif/exif_reader.h"
#include "codec/decoder/modes/decode_entry.h"
#include "codec/decoder/modes/prescan.h"
#include "codec/decoder/modes/progressive_decode.h"
#include "codec/decoder/modes/region_api.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_progressive.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/output_geometry.h"
#include "codec/decoder/setup/second_decoder.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// The StreamBuffer of an iteration with the chunk it was given (the DecoderInfo's streamBuffer points at
// `stream`, the first member).
struct IterStream {
  StreamBuffer stream;
  uint8_t* chunk;
  // Preparation of a progressive frame: 0 nothing yet, then the count of LUMVOKESP_PrepareJPEGIter calls
  // that prepared it; `scansReady` once its scans are collected (or the frame needs none collected).
  int32_t prepareState;
  bool scansReady;
};
static_assert(offsetof(IterStream, stream) == 0, "the DecoderInfo's StreamBuffer is the record's start");

constexpr int kFlagSetPlanes = 1;
constexpr int kFlagRecordPositions = 2;

IterStream* StreamOf(const DecoderInfo* dec) { return reinterpret_cast<IterStream*>(dec->streamBuffer); }

void FreeStream(InputIO* io, IterStream* s) {
  if (s == nullptr) return;
  KESPJ_ReleaseStreamBuffer(io, s->chunk);
  LUMVOKESP_OsFree(s);
}

// Releases the iteration: the DecoderInfo with its tables, the StreamBuffer and the chunk.
void ReleaseIteration(DecInfo* info) {
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec == nullptr) return;
  IterStream* s = StreamOf(dec);
  if (info->keptDecoder == dec) info->keptDecoder = nullptr;
  KESPJ_ReleaseDecoderInfo(dec);
  FreeStream(info->inputIO, s);
  info->workPointer = nullptr;
}

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

// A progressive frame whose scans must be collected before its rows (the DC-scan road at 1/8 decodes
// the first scan alone).
bool NeedsScans(const DecoderInfo* dec) { return IsProgressive(dec) && !KESPJ_ProgTakesDcRoad(dec); }

// Scan counts after which a preparation call returns, by the input's size: a few scans per call.
bool PauseAfter(int64_t inputSize, uint32_t scans) {
  constexpr int64_t kMiB = 1 << 20;
  if (inputSize <= 4 * kMiB) return scans == 1 || scans == 4;
  if (inputSize <= 10 * kMiB) return scans == 1 || scans == 2 || scans == 3 || scans == 10;
  return scans == 1 || scans == 2 || scans == 3 || scans == 5 || scans == 7 || scans == 10;
}

// One step of the preparation of a progressive frame: the coefficient buffer, then scans until a pause
// or the end of the collection. ITER_AGAIN, ITER_DONE once the scans are ready, or ITER_FAIL. With
// `whole` the collection runs to its end in one call.
int PrepareStep(DecoderInfo* dec, IterStream* s, bool whole) {
  if (s->scansReady) return ITER_DONE;
  if (dec->progCoefBuffer == nullptr) {
    dec->scanCount = 0;
    if (!KESPJ_ProgAllocateRowBuffer(dec)) return ITER_FAIL;
    if (!whole) return ITER_AGAIN;
  }
  const int64_t size = dec->inputIO != nullptr ? dec->inputIO->size : 0;
  for (;;) {
    int lastCode = 0;
    const int step = KESPJ_ProgCollectScan(dec, true, &lastCode);
    if (step == PROG_COLLECT_FAIL) return ITER_FAIL;
    if (step == PROG_COLLECT_DONE) {
      if (!KESPJ_ProgScansReady(dec, lastCode)) return ITER_FAIL;
      s->scansReady = true;
      return ITER_DONE;
    }
    if (!whole && PauseAfter(size, dec->scanCount)) return ITER_AGAIN;
  }
}

// The row driver of the iteration's frame and scale.
RowDriverFn IterationDriver(const DecoderInfo* dec) {
  if (IsProgressive(dec) && !KESPJ_ProgTakesDcRoad(dec)) return KESPJ_ProgRowDriver(dec);
  return dec->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_ProcessData : KESPJ_ProcessData_resize;
}

// Before the first rows: a progressive frame's scans, collected now when no preparation did it.
bool ReadyForRows(DecInfo* info) {
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (!NeedsScans(dec)) return true;
  IterStream* s = StreamOf(dec);
  if (s->scansReady) return true;
  return PrepareStep(dec, s, true) == ITER_DONE;
}

}  // namespace

int KESPJ_DecodeImageIterInit(DecInfo* info, StreamBuffer* stream, DecodeRequest* request) {
  // An iteration writes pixels: its rows would never feed a crop encoder, which would keep a header
  // without blocks.
  if (info->cropEncoder != nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecodeRequest original = *request;
  DecoderInfo* dec = KESPJ_Initialize(info, stream, request);
  if (dec == nullptr) return STEP_FAIL;
  if (!IsSequential(dec) && !IsProgressive(dec)) {
    LJPEG_LOG_FAIL();
    KESPJ_ReleaseDecoderInfo(dec);
    return STEP_FAIL;
  }
  if (KESPJ_CreateSecondDecoder(info, dec, &original) != STEP_OK) {
    KESPJ_ReleaseDecoderInfo(dec);
    return STEP_FAIL;
  }
  // An iteration writes pixels: positions are recorded only when a call asks for them (flags bit 1).
  dec->prescanMode = PRESCAN_NONE;
  if (dec->outputWidth != 0 && dec->outputHeight != 0) {
    info->workPointer = dec;
  } else {
    KESPJ_ReleaseDecoderInfo(dec);
  }
  return STEP_OK;
}

int KESPJ_JPEGDecIterInit(DecInfo* info, StreamBuffer* stream, void* output, int width, int height) {
  DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.outputBuffer = output;
  request.requestWidth = width > 0 ? static_cast<uint32_t>(width) : 0;
  request.requestHeight = height > 0 ? static_cast<uint32_t>(height) : 0;
  if (KESPJ_DecodeImageIterInit(info, stream, &request) == STEP_OK) return 1;
  ORV_LOG_INFO(LJPEG_TAG, "KESPJ_DecodeFrame : KESPJ_DecodeImage fail");
  return 0;
}

int KESPJ_JPEGDecIterInitProg(DecoderInfo* dec) {
  if (dec == nullptr) return 0;
  if (IsProgressive(dec) && KESPJ_ProgTakesDcRoad(dec)) return STEP_OK;
  int ok = IsProgressive(dec) && KESPJ_ProgAllocateRowBuffer(dec);
  dec->scanCount = 0;
  int lastCode = 0;
  int step = ok ? PROG_COLLECT_MORE : PROG_COLLECT_FAIL;
  while (step == PROG_COLLECT_MORE) step = KESPJ_ProgCollectScan(dec, true, &lastCode);
  ok = step == PROG_COLLECT_DONE && KESPJ_ProgScansReady(dec, lastCode);
  if (!ok) {
    KESPJ_ReleaseDecoderInfo(dec);
    return 0;
  }
  return STEP_OK;
}

namespace {

int StartIteration(DecInfo* info, void* output, int width, int height) {
  if (info == nullptr || info->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (info->workPointer != nullptr) return 0;  // one iteration per record
  InputIO* io = info->inputIO;
  auto* s = static_cast<IterStream*>(LUMVOKESP_OsMalloc(sizeof(IterStream)));
  if (s == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return 0;
  }
  memset(s, 0, sizeof(IterStream));
  s->stream.input = io;
  s->stream.streamLength = static_cast<uint32_t>(io->size);
  if (width <= 0 || height <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : Invalid Size");
    LUMVOKESP_OsFree(s);
    KESP_SetError(DEC_ERR_SIZE);
    return 0;
  }
  s->chunk = KESPJ_AllocateStreamBuffer(io);
  if (s->chunk == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : malloc Fail");
    LUMVOKESP_OsFree(s);
    return 0;
  }
  s->stream.window = s->chunk;
  if (LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) < 0) {
    ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : seek Fail");
    FreeStream(io, s);
    return 0;
  }
  if ((info->decOptions & DEC_OPT_EXIF_ORIENTATION) != 0) {
    ExifInfo* exif = KESPJ_CreatExifInfo(info);
    if (exif != nullptr) {
      const int32_t bits = exif_detail::RotationBits(exif->orientation);
      info->decOptions = (info->decOptions & ~DEC_OPT_ROTATE_MASK) |
                         ((info->decOptions + bits) & DEC_OPT_ROTATE_MASK);
      KESPJ_DestroyExifInfo(exif);
    }
    if (LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) < 0) {
      ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : seek Fail");
      FreeStream(io, s);
      return 0;
    }
  }
  info->decMode = DEC_MODE_ACCURATE;
  const int32_t options = info->decOptions;
  // For the set-up only: AC skip tables, and no pre-scan mode even when the record keeps region maps
  // (an iteration writes rows; with flags bit 1 it records positions while it does).
  info->decOptions = (info->decOptions | DEC_OPT_SKIP_TABLES) & ~DEC_OPT_REGION_MAP;
  const int ok = KESPJ_JPEGDecIterInit(info, &s->stream, output, width, height);
  info->decOptions = options;
  if (!ok || info->workPointer == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : decode Fail");
    FreeStream(io, s);
    if (KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
    return 0;
  }
  return 1;
}

}  // namespace

int LUMVOKESP_InitJPEGIter(DecInfo* info, void* output, int width, int height) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(StartIteration(info, output, width, height));
}

namespace {

int PrepareIteration(DecInfo* info, int width, int height) {
  if (info == nullptr) return ITER_FAIL;
  if (info->workPointer == nullptr) {
    info->decOptions |= 1;  // no thumbnail
    if (LUMVOKESP_InitJPEGIter(info, nullptr, width, height) != 1) return ITER_FAIL;
    info->midPoints[0] = nullptr;  // mid-point copies are not made by this iterator
  }
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec->maxHSamp > 3 || dec->maxVSamp > 3) {
    ReleaseIteration(info);
    return ITER_FAIL;
  }
  if (!NeedsScans(dec)) return ITER_DONE;
  IterStream* s = StreamOf(dec);
  const int status = PrepareStep(dec, s, false);
  if (status == ITER_FAIL) {
    ReleaseIteration(info);
    return ITER_FAIL;
  }
  s->prepareState += 1;
  return status;
}

}  // namespace

int LUMVOKESP_PrepareJPEGIter(DecInfo* info, int width, int height) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(PrepareIteration(info, width, height));
}

namespace {

int IterateRows(DecInfo* info, void* output, int width, int height, int flags, unsigned budget) {
  if (info == nullptr || info->workPointer == nullptr) return ITER_FAIL;
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if ((budget & 1u) != 0 || output == nullptr || width <= 0 || height <= 0) {
    ReleaseIteration(info);
    return ITER_FAIL;
  }
  if ((flags & kFlagSetPlanes) != 0 || dec->outputRow == 0) {
    // The next rows go to the start of this call's buffer (planes of width x height).
    auto* base = static_cast<uint8_t*>(output);
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    dec->rowStart = base;
    dec->outputBegin = base;
    dec->outputEnd = base + KESPJ_OutputBufferBytes(dec->outputType, static_cast<uint32_t>(width),
                                                    static_cast<uint32_t>(height));
    if (dec->outputType == LM_COLOR_NV21 || dec->outputType == LM_COLOR_NV12) {
      dec->planeU = base + luma;
      dec->planeV = dec->planeU + 1;
    } else if (dec->outputType == LM_COLOR_YUV420) {
      dec->planeU = base + luma;
      dec->planeV = dec->planeU + static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
    }
  }
  // A region map would hold the first scan only: a non-interleaved frame records no positions.
  if ((flags & kFlagRecordPositions) != 0 && IsSequential(dec) && dec->componentCount <= 4 &&
      dec->secondDecoder == nullptr && dec->entropyStateTable == nullptr && dec->outputRow == 0) {
    if (_createEntropyState(dec) == nullptr) {
      ReleaseIteration(info);
      return ITER_FAIL;
    }
  }
  if (!ReadyForRows(info)) {
    ReleaseIteration(info);
    return ITER_FAIL;
  }
  const bool recording = dec->entropyStateTable != nullptr && dec->regionReadMode == REGION_RECORDS_WRITTEN;
  const RowDriverFn driver = IterationDriver(dec);
  const int32_t startRows = dec->rowsWritten;
  bool failed = false;
  while (static_cast<int32_t>(dec->outputRow) < dec->cropSourceHeight) {
    if (info->abortFlag != 0) {
      ReleaseIteration(info);
      return ITER_ABORTED;
    }
    uint32_t rowsOut = 0;
    const int status = driver(dec, nullptr, &rowsOut, 1);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    if (dec->outputOverrun != 0) {  // this call's buffer holds fewer rows than were due
      ReleaseIteration(info);
      return ITER_FAIL;
    }
    if (status == STEP_FAIL) {
      if (dec->outputRow == 0) {
        ReleaseIteration(info);
        return ITER_FAIL;
      }
      failed = true;
      break;
    }
    if (status == ROW_END) break;
    if (rowsOut == 0 && status == 0) break;
    if (static_cast<uint32_t>(dec->rowsWritten - startRows) >= budget &&
        static_cast<int32_t>(dec->outputRow) < dec->cropSourceHeight) {
      return ITER_AGAIN;
    }
  }
  if (recording && !failed) {
    // The rest of the entropy-coded data is pre-scanned; the decoder stays as the region map.
    while (dec->mcuRow < dec->mcuRows) {
      uint32_t rowsOut = 0;
      const int status = KESPJ_ProcessDataScan(dec, &rowsOut, 0, 0);
      if (status == ROW_END || status == STEP_FAIL) break;
    }
    if (info->regionMapFlag == nullptr) {
      info->regionMapFlag = static_cast<int32_t*>(LUMVOKESP_OsMalloc(sizeof(int32_t)));
    }
    if (info->regionMapFlag != nullptr && info->keptDecoder == nullptr) {
      *info->regionMapFlag = 1;
      dec->regionReadMode = REGION_RECORDS_READ;
      info->keptDecoder = dec;
      info->regionMode = 1;
      // The map outlives the iteration's stream: later window decodes read through their own.
      IterStream* s = StreamOf(dec);
      dec->streamBuffer = nullptr;
      FreeStream(info->inputIO, s);
      info->workPointer = nullptr;
      return ITER_DONE;
    }
  }
  if (!KESPJ_DecodeHeld(dec)) failed = true;
  ReleaseIteration(info);
  return failed ? ITER_FAIL : ITER_DONE;
}

}  // namespace

int LUMVOKESP_DecodeJPEGIter(DecInfo* info, void* output, int width, int height, int flags, unsigned budget) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(IterateRows(info, output, width, height, flags, budget));
}

namespace {

// Rows of a band decode kept between calls: the image rows [first, first + count) in a staging area of
// `capacity` rows of `stride` bytes that follows this header in one block (the DecInfo's extraBuffer1,
// which the record also frees with itself). first + count is the number of rows decoded so far.
struct BandStage {
  int32_t stride;
  int32_t capacity;
  int32_t first;
  int32_t count;
  int32_t nextBand;
  uint8_t* rows;
};

int32_t PackedBytesPerPixel(int type) {
  switch (type) {
    case 0: case 9: case 10: return 2;
    case 1: case 6: case 11: return 3;
    case 5: case 7: case 8: case 12: return 4;
    default: return 0;
  }
}

void ReleaseBand(DecInfo* info) {
  LUMVOKESP_OsFree(info->extraBuffer1);
  info->extraBuffer1 = nullptr;
}

BandStage* StageFor(DecInfo* info, int32_t stride, int32_t n) {
  auto* stage = static_cast<BandStage*>(info->extraBuffer1);
  if (stage != nullptr) return stage->stride == stride && stage->capacity >= n + 6 ? stage : nullptr;
  const int64_t capacity = static_cast<int64_t>(n) + 6;
  const int64_t bytes = static_cast<int64_t>(sizeof(BandStage)) + capacity * stride;
  if (bytes > INT32_MAX) return nullptr;
  stage = static_cast<BandStage*>(LUMVOKESP_OsMalloc(static_cast<size_t>(bytes)));
  if (stage == nullptr) return nullptr;
  stage->stride = stride;
  stage->capacity = static_cast<int32_t>(capacity);
  stage->first = 0;
  stage->count = 0;
  stage->nextBand = 0;
  stage->rows = reinterpret_cast<uint8_t*>(stage + 1);
  info->extraBuffer1 = stage;
  return stage;
}

int FailBand(DecInfo* info, int status) {
  ReleaseBand(info);
  ReleaseIteration(info);
  return status;
}


int IterateBands(DecInfo* info, void* band, int width, int height, int flags, unsigned n) {
  if (info == nullptr || info->workPointer == nullptr) return ITER_FAIL;
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  const int32_t bpp = PackedBytesPerPixel(dec->outputType);
  const int64_t stride64 = static_cast<int64_t>(bpp) * width;
  // Planar band layouts and rotated outputs are not served; the decoder's rows must have the band's
  // stride.
  if ((flags & kFlagSetPlanes) == 0 || band == nullptr || bpp == 0 || width <= 0 || height <= 0 || n == 0 ||
      n > 65536 || dec->rotation != 0 || stride64 != dec->rowStep || stride64 > INT32_MAX / 8) {
    return FailBand(info, ITER_FAIL);
  }
  const int32_t v = static_cast<int32_t>(stride64);
  const int32_t H = dec->cropSourceHeight;
  BandStage* stage = StageFor(info, v, static_cast<int32_t>(n));
  if (stage == nullptr) return FailBand(info, ITER_FAIL);
  auto* out = static_cast<uint8_t*>(band);
  const int64_t lo = static_cast<int64_t>(stage->nextBand) * n - 1;  // image row of band row 0
  const int64_t hi = lo + n + 1;                                       // image row of band row n + 1
  // Rows below the band are no longer needed.
  const int64_t keepFrom = lo < 0 ? 0 : lo;
  if (stage->first < keepFrom && stage->count > 0) {
    const int64_t drop = keepFrom - stage->first < stage->count ? keepFrom - stage->first : stage->count;
    memmove(stage->rows, stage->rows + drop * v, static_cast<size_t>((stage->count - drop) * v));
    stage->first += static_cast<int32_t>(drop);
    stage->count -= static_cast<int32_t>(drop);
  }
  if (!ReadyForRows(info)) return FailBand(info, ITER_FAIL);
  const RowDriverFn driver = IterationDriver(dec);
  bool finished = static_cast<int32_t>(dec->outputRow) >= H;
  bool failed = false;
  while (!finished && static_cast<int64_t>(stage->first) + stage->count <= hi) {
    if (info->abortFlag != 0) return FailBand(info, ITER_ABORTED);
    if (stage->count + 2 > stage->capacity) return FailBand(info, ITER_FAIL);  // more than 2 rows per step
    dec->rowStart = stage->rows + static_cast<size_t>(stage->count) * v;
    dec->outputBegin = stage->rows;
    dec->outputEnd = stage->rows + static_cast<size_t>(stage->capacity) * v;
    uint32_t rowsOut = 0;
    const int status = driver(dec, nullptr, &rowsOut, 1);
    if (rowsOut > 2 || dec->outputOverrun != 0) return FailBand(info, ITER_FAIL);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    stage->count += static_cast<int32_t>(rowsOut);
    if (status == STEP_FAIL) {
      if (dec->outputRow == 0) return FailBand(info, ITER_FAIL);
      failed = true;
      finished = true;
    } else if (status == ROW_END || static_cast<int32_t>(dec->outputRow) >= H || (rowsOut == 0 && status == 0)) {
      finished = true;
    }
  }
  const int64_t decoded = static_cast<int64_t>(stage->first) + stage->count;
  if (decoded == 0) return FailBand(info, ITER_FAIL);
  const int64_t end = finished ? decoded : static_cast<int64_t>(H);  // rows the image has
  for (int64_t i = 0; i <= static_cast<int64_t>(n) + 1; ++i) {
    uint8_t* row = out + static_cast<size_t>(i) * v;
    int64_t img = lo + i;
    if (img < 0) img = 0;                    // the margin above the image repeats its first row
    if (img == end && end > 0) img = end - 1;  // the margin below repeats the last row
    if (img >= end || img < stage->first || img >= decoded) {
      memset(row, 0, static_cast<size_t>(v));  // beyond the image: cleared
      continue;
    }
    memcpy(row, stage->rows + static_cast<size_t>(img - stage->first) * v, static_cast<size_t>(v));
  }
  stage->nextBand += 1;
  if (!finished || hi < end) return ITER_AGAIN;
  ReleaseBand(info);
  if (!KESPJ_DecodeHeld(dec)) failed = true;
  ReleaseIteration(info);
  return failed ? ITER_FAIL : ITER_DONE;
}

}  // namespace

int LUMVOKESP_DecodeJPEGIter4RKM(DecInfo* info, void* band, int width, int height, int flags, unsigned n) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(IterateBands(info, band, width, height, flags, n));
}

unsigned LUMVOKESP_GetCurOutputRow(DecInfo* info) {
  if (info == nullptr || info->workPointer == nullptr) return 0;
  return static_cast<const DecoderInfo*>(info->workPointer)->outputRow;
}

int LUMVOKESP_GetJPEGMidPoint(DecInfo* /*info*/, int /*sampleSize*/, int /*k*/) {
  // This iterator keeps no mid-point copies: every k is out of range.
  return 0;
}

int LUMVOKESP_AbortJPEGIter(DecInfo* info) {
  if (info == nullptr) return ITER_NONE;
  DecoderInfo* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec == nullptr) dec = info->keptDecoder;
  if (dec == nullptr) return ITER_NONE;
  const bool finished = static_cast<int32_t>(dec->outputRow) >= dec->cropSourceHeight && dec->entropyStateTable != nullptr;
  ReleaseBand(info);
  if (info->workPointer != nullptr) {
    ReleaseIteration(info);
  }
  if (info->keptDecoder != nullptr) {
    KESPJ_DeleteDecoderInfo(info->keptDecoder);
    LUMVOKESP_OsFree(info->keptDecoder);
    info->keptDecoder = nullptr;
  }
  LUMVOKESP_OsFree(info->regionMapFlag);
  info->regionMapFlag = nullptr;
  return finished ? ITER_DONE : ITER_AGAIN;
}
