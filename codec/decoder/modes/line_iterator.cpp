// Line iterator: an image decoded in portions across calls. One DecoderInfo lives between the calls in
// the DecInfo's workPointer, with its StreamBuffer and window chunk; each call runs the row driver for a
// budget of output rows. A progressive frame first has its scans collected, a few per call of
// LUMVOKESP_PrepareJPEGIter (or all at once before its first rows). An iteration of a sequential frame
// asked to record positions leaves a region map. An iteration may decode the embedded JPEG thumbnail
// instead of the main image. The band decodes live in line_iterator_bands.cpp, the mid-point copies in
// line_iterator_midpoints.cpp.
#include "codec/decoder/modes/line_iterator.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/exif/exif_reader.h"
#include "codec/decoder/modes/decode_entry.h"
#include "codec/decoder/modes/line_iterator_internal.h"
#include "codec/decoder/modes/prescan.h"
#include "codec/decoder/modes/progressive_decode.h"
#include "codec/decoder/modes/region_api.h"
#include "codec/decoder/rows/hand_over.h"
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

namespace line_iter {

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

}  // namespace line_iter

using line_iter::IsProgressive;
using line_iter::IsSequential;
using line_iter::IterStream;
using line_iter::ReleaseIteration;
using line_iter::StreamOf;

namespace {

constexpr int kFlagSetPlanes = 1;
constexpr int kFlagRecordPositions = 2;
// Option bits 0-1 equal to 2: the iteration decodes the embedded thumbnail.
constexpr int32_t kThumbnailMask = 3;
constexpr int32_t kThumbnailWanted = 2;
// Thumbnail kinds the iterator decodes: JPEG data (Exif, JFXX) and the JPEG of a Photoshop resource.
constexpr int32_t kThumbJpeg = 6;
constexpr int32_t kThumbPhotoshopJpeg = 7;

void FreeStream(InputIO* io, IterStream* s) {
  if (s == nullptr) return;
  KESPJ_ReleaseStreamBuffer(io, s->chunk);
  LUMVOKESP_OsFree(s->band);
  LUMVOKESP_OsFree(s);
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

}  // namespace

namespace line_iter {

void ReleaseIteration(DecInfo* info) {
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec == nullptr) return;
  IterStream* s = StreamOf(dec);
  if (info->keptDecoder == dec) info->keptDecoder = nullptr;
  KESPJ_ReleaseDecoderInfo(dec);
  FreeStream(info->inputIO, s);
  info->workPointer = nullptr;
}

RowDriverFn IterationDriver(const DecoderInfo* dec) {
  if (IsProgressive(dec) && !KESPJ_ProgTakesDcRoad(dec)) return KESPJ_ProgRowDriver(dec);
  return dec->scaleIndex == KESPJ_SCALE_FULL ? KESPJ_ProcessData : KESPJ_ProcessData_resize;
}

bool ReadyForRows(DecInfo* info) {
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (!NeedsScans(dec)) return true;
  IterStream* s = StreamOf(dec);
  if (s->scansReady) return true;
  return PrepareStep(dec, s, true) == ITER_DONE;
}

}  // namespace line_iter

int KESPJ_DecodeImageIterInit(DecInfo* info, StreamBuffer* stream, DecodeRequest* request) {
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

// The window emptied and the input back at `offset`; false when the seek fails.
bool RestartWindow(InputIO* io, IterStream* s, int64_t offset) {
  s->stream.window = s->chunk;
  s->stream.readPos = 0;
  s->stream.bytesLeft = 0;
  s->stream.bytesRead = 0;
  return LUMVOKESP_Seek_IO(io, offset, SEEK_SET) == offset;
}

// The embedded thumbnail the iteration decodes: its input offset and the size to decode it at. False
// when there is none the iterator can decode (none found, the locator failed, not JPEG data, data that
// does not lie inside the input, or no size recorded: a 0 x 0 thumbnail is decoded as the main image).
struct Thumbnail {
  int64_t offset;
  int32_t width, height;
};

bool FindThumbnail(DecInfo* info, IterStream* s, Thumbnail* thumb) {
  FileHeaderInfo header;
  memset(&header, 0, sizeof(header));
  if (KESPJ_ParseFileHeader(&s->stream, 8, &header) != STEP_OK) return false;
  const ExifThumbnail& t = header.thumbnail;
  const int64_t position = t.reserved1[2];
  const int64_t size = info->inputIO->size;
  if (t.present == 0 || position <= 0 || t.jpegLength <= 0) return false;
  if (t.compression != kThumbJpeg && t.compression != kThumbPhotoshopJpeg) return false;
  if (t.width <= 0 || t.height <= 0) return false;
  thumb->offset = static_cast<int64_t>(info->jpegStart) + position;
  if (thumb->offset + t.jpegLength >= size) return false;
  thumb->width = t.width;
  thumb->height = t.height;
  if (info->sampleSize > 0) {
    thumb->width = t.width / info->sampleSize > 0 ? t.width / info->sampleSize : 1;
    thumb->height = t.height / info->sampleSize > 0 ? t.height / info->sampleSize : 1;
  }
  return true;
}

// The set-up of the thumbnail at its offset, as an image of its own (decode mode 6 takes its size as the
// output size). The record's header facts are put back afterwards: the record still describes the main
// image. 1 set up, 0 not.
int SetUpThumbnail(DecInfo* info, IterStream* s, const Thumbnail& thumb, void* output, int width, int height) {
  const int32_t start = info->jpegStart;
  const uint32_t imageW = info->imageWidth, imageH = info->imageHeight;
  const int32_t sample = info->sampleSize;
  if (thumb.offset > INT32_MAX || !RestartWindow(info->inputIO, s, thumb.offset)) return 0;
  info->jpegStart = static_cast<int32_t>(thumb.offset);  // a second decoder reads the thumbnail too
  info->decMode = DEC_MODE_THUMBNAIL;
  info->imageWidth = static_cast<uint32_t>(thumb.width);
  info->imageHeight = static_cast<uint32_t>(thumb.height);
  if (sample > 0) info->sampleSize = 1;
  const int ok = KESPJ_JPEGDecIterInit(info, &s->stream, output, width, height);
  info->jpegStart = start;
  info->imageWidth = imageW;
  info->imageHeight = imageH;
  info->decMode = DEC_MODE_ACCURATE;
  if (!ok || info->workPointer == nullptr) info->sampleSize = sample;
  return ok && info->workPointer != nullptr ? 1 : 0;
}

}  // namespace

namespace line_iter {

int StartIteration(DecInfo* info, void* output, int width, int height, bool turnable) {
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
  s->entrySampleSize = info->sampleSize;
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
  const int32_t options = info->decOptions;
  // For the set-up only: AC skip tables, and no pre-scan mode even when the record keeps region maps
  // (an iteration writes rows; with flags bit 1 it records positions while it does).
  info->decOptions = (info->decOptions | DEC_OPT_SKIP_TABLES) & ~DEC_OPT_REGION_MAP;
  if (turnable) info->decOptions &= ~DEC_OPT_ROTATE_MASK;
  int ok = 0;
  Thumbnail thumb;
  if ((options & kThumbnailMask) == kThumbnailWanted && info->regionMode == 0 && FindThumbnail(info, s, &thumb)) {
    ok = SetUpThumbnail(info, s, thumb, output, width, height);
    if (!ok) {
      // The main image instead.
      ORV_LOG_INFO(LJPEG_TAG, "KESPJ_DecodeFrame : KESPJ_DecodeImage fail");
      KESP_SetError(DEC_ERR_NONE);
    }
  }
  if (!ok) {
    if (!RestartWindow(io, s, info->jpegStart)) {
      ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : seek Fail");
      info->decOptions = options;
      FreeStream(io, s);
      return 0;
    }
    info->decMode = DEC_MODE_ACCURATE;
    ok = KESPJ_JPEGDecIterInit(info, &s->stream, output, width, height);
  }
  info->decOptions = options;
  if (!ok || info->workPointer == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "LUMVOKESP_DecodeJPEG : decode Fail");
    FreeStream(io, s);
    if (KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
    return 0;
  }
  return 1;
}

}  // namespace line_iter

int LUMVOKESP_InitJPEGIter(DecInfo* info, void* output, int width, int height) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(line_iter::StartIteration(info, output, width, height, false));
}

namespace {

int PrepareIteration(DecInfo* info, int width, int height) {
  if (info == nullptr) return ITER_FAIL;
  if (info->workPointer == nullptr) {
    info->decOptions |= 1;  // no thumbnail
    if (LUMVOKESP_InitJPEGIter(info, nullptr, width, height) != 1) return ITER_FAIL;
    auto* dec = static_cast<DecoderInfo*>(info->workPointer);
    if (info->midPoints[0] != nullptr && !IsProgressive(dec) && info->iterState == nullptr &&
        !line_iter::MakeMidPointCopies(info, width, height)) {
      ReleaseIteration(info);
      return ITER_FAIL;
    }
  }
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec->maxHSamp > 3 || dec->maxVSamp > 3) {
    line_iter::ReleaseMidPointCopies(info);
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
  if (!line_iter::ReadyForRows(info)) {
    ReleaseIteration(info);
    return ITER_FAIL;
  }
  const bool recording = dec->entropyStateTable != nullptr && dec->regionReadMode == REGION_RECORDS_WRITTEN;
  const RowDriverFn driver = line_iter::IterationDriver(dec);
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

unsigned LUMVOKESP_GetCurOutputRow(DecInfo* info) {
  if (info == nullptr || info->workPointer == nullptr) return 0;
  return static_cast<const DecoderInfo*>(info->workPointer)->outputRow;
}

int LUMVOKESP_GetJPEGMidPoint(DecInfo* info, int sampleSize, int k) {
  if (info == nullptr || sampleSize <= 0) return 0;
  if (k == 0) k = 1;
  // Mid-point k is the saved record k - 1 and its copy; only the slots that exist count.
  const int count = info->midPointCount < line_iter::kMidPointSlots ? info->midPointCount : line_iter::kMidPointSlots;
  if (k < 1 || k > count || info->midPoints[k - 1] == nullptr) return 0;
  DecInfo* child = line_iter::MidPointCopy(info, k);
  if (child == nullptr || child->workPointer == nullptr) return 0;
  const auto* copy = static_cast<const DecoderInfo*>(child->workPointer);
  const int64_t row = static_cast<int64_t>(info->midPoints[k - 1]->mcuRow) * copy->mcuPixelHeight / sampleSize;
  return row > INT32_MAX ? 0 : static_cast<int>(row);
}

int LUMVOKESP_AbortJPEGIter(DecInfo* info) {
  if (info == nullptr) return ITER_NONE;
  line_iter::ReleaseMidPointCopies(info);
  DecoderInfo* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec == nullptr) dec = info->keptDecoder;
  if (dec == nullptr) return ITER_NONE;
  const bool finished = static_cast<int32_t>(dec->outputRow) >= dec->cropSourceHeight && dec->entropyStateTable != nullptr;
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
