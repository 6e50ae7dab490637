// The single-image decode entry: input window and chunk size, Exif orientation, the decode loop over
// the row drivers, the Skia entry pair and the version text.
//
// Roads that come with later work fail cleanly here (logged, STEP_FAIL / 0): the window start of a
// strip decode. A non-interleaved frame gets its second decoder (setup/second_decoder.h) before the rows
// are decoded.
#include "codec/decoder/modes/decode_entry.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/exif/exif_reader.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/modes/multiscan_decode.h"
#include "codec/decoder/modes/parallel_decode.h"
#include "codec/decoder/modes/prescan.h"
#include "codec/decoder/modes/progressive_decode.h"
#include "codec/decoder/modes/region_api.h"
#include "codec/decoder/parse/scan_info.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/region_setup.h"
#include "codec/decoder/setup/second_decoder.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/resize.h"

namespace {

char gVersionText[32];

constexpr int32_t kSmallChunk = 16384;
constexpr int32_t kSmallLookAhead = 12;
constexpr int32_t kLargeChunk = 262144;
constexpr int32_t kLargeLookAhead = 14;

// r(x): x + 0.5 truncated.
int64_t RoundHalfUp(double x) { return static_cast<int64_t>(x + 0.5); }

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

// Adds the Exif rotation to the caller's rotation bits, a full turn wrapping to none. The caller's bits
// are decOptions' own unless decOptions is still what the previous Exif decode left, whose addition is
// then taken back first.
void ApplyExifOrientation(DecInfo* info) {
  int32_t callerRotation = info->decOptions & DEC_OPT_ROTATE_MASK;
  if (info->exifRotation != 0 && info->decOptions == info->exifOptions) {
    callerRotation = (callerRotation - info->exifRotation) & DEC_OPT_ROTATE_MASK;
  }
  int32_t exifRotation = 0;
  ExifInfo* exif = KESPJ_CreatExifInfo(info);
  if (exif != nullptr) {
    exifRotation = exif_detail::RotationBits(exif->orientation);
    KESPJ_DestroyExifInfo(exif);
  }
  const int32_t combined = (callerRotation + exifRotation) & DEC_OPT_ROTATE_MASK;
  info->decOptions = (info->decOptions & ~DEC_OPT_ROTATE_MASK) | combined;
  info->exifRotation = exifRotation;
  info->exifOptions = info->decOptions;
}

// The tiny-output test: a request of at most a sixteenth of the image in its limiting direction.
bool TinyOutput(const DecInfo* info, uint32_t w, uint32_t h) {
  if (info->decOptions != 0) return false;
  const int t = info->outputType;
  if (t != LM_COLOR_YUV420 && t != LM_COLOR_ARGB8888 && t != LM_COLOR_RGBA8888 && t != LM_COLOR_BGRA8888 &&
      t != LM_COLOR_NV21 && t != LM_COLOR_NV12) {
    return false;
  }
  const uint64_t W = info->imageWidth;
  const uint64_t H = info->imageHeight;
  const bool small = static_cast<uint64_t>(w) * H >= static_cast<uint64_t>(h) * W
                         ? RoundHalfUp(static_cast<double>(W) / 16.0) >= static_cast<int64_t>(w)
                         : RoundHalfUp(static_cast<double>(H) / 16.0) >= static_cast<int64_t>(h);
  return small && W > 64 && H > 64 && w != 1 && h != 1 && w != W / 8 && h != H / 8;
}

// The tiny-output shortcut: a 1/8 decode into a buffer of its own, resized to the request. The inner
// decode's result is returned; the resize runs on the zeroed buffer also when the decode failed.
int DecodeTinyOutput(DecInfo* info, void* buffer, uint32_t width, uint32_t height) {
  const uint32_t w8 = info->imageWidth / 8;
  const uint32_t h8 = info->imageHeight / 8;
  const size_t bytes = static_cast<size_t>(w8) * h8 * 4;
  uint8_t* eighth = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(bytes));
  if (eighth == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return 0;
  }
  memset(eighth, 0, bytes);
  const int result = LUMVOKESP_DecodeJPEG(info, eighth, w8, h8);
  const int32_t sw = static_cast<int32_t>(w8), sh = static_cast<int32_t>(h8);
  const int32_t dw = static_cast<int32_t>(width), dh = static_cast<int32_t>(height);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  switch (info->outputType) {
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: lumvo_resize_rgba8888(eighth, out, sw, sh, dw, dh); break;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: lumvo_resize_nv21(eighth, out, sw, sh, dw, dh); break;
    default: lumvo_resize_yuv420(eighth, out, sw, sh, dw, dh); break;
  }
  LUMVOKESP_OsFree(eighth);
  return result;
}

// The scaled multi-thread decode serves a parallel decode's 1/8 to 1/32 of a whole sequential frame
// without restart interval (windows and region maps take their own roads).
bool ScaledMultiThread(const DecInfo* info, const DecoderInfo* dec) {
  return info->parallelOk != 0 && dec->scaleIndex >= KESPJ_SCALE_EIGHTH &&
         dec->scaleIndex <= KESPJ_SCALE_THIRTY_SECOND && dec->scaleFactor != KESPJ_SCALE_FACTOR_THREE_EIGHTHS &&
         dec->restartInterval == 0 && info->regionMode == 0 && dec->regionReadMode == REGION_RECORDS_WRITTEN &&
         dec->prescanMode == PRESCAN_NONE;
}

// The row loops of a sequential frame: at a reduced scale the scaled loop (after the scaled multi-thread
// decode where it serves), else the full-size loop.
int DecodeSequential(DecInfo* info, DecodeRequest* request, DecoderInfo* dec) {
  dec->scanCount = 0;
  if (dec->scaleIndex != KESPJ_SCALE_FULL) {
    // The 1/8 pass of a pool decode only dispatches the jobs, which write the pixels.
    if (info->multiscan != 0 && dec->scaleIndex == KESPJ_SCALE_EIGHTH) dec->skipOutput = 1;
    if (ScaledMultiThread(info, dec)) {
      if (KESPJ_DecodeScaledRowsAboveCrop(dec) == STEP_FAIL) {
        LJPEG_LOG_FAIL();
        return STEP_FAIL;
      }
      const int status = KESPJ_Decode_Dualcore_8to1_NoWait(info, request, dec, dec->cropSourceHeight);
      if (status == STEP_FAIL || status == ROW_END) return status;
    }
    return KESPJ_DecodeSequentialScaled(info, dec);
  }
  if (KESPJ_PumpRowsAboveCrop(dec, KESPJ_ProcessData) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (dec->regionReadMode != REGION_RECORDS_WRITTEN || info->regionY < 1 || info->regionMode == 0 || dec->restartInterval != 0) {
    const int status = KESPJ_Decode_Dualcore_1to1(info, request, dec, dec->imageHeight);
    // Rows went through the converter without one being written: its writers do not exist yet (a crop
    // encode writes no pixels by design).
    if (status != STEP_FAIL && dec->rowsWritten == 0 && dec->prescanMode == PRESCAN_NONE &&
        info->cropEncoder == nullptr) {
      LJPEG_LOG_FAIL();
      return STEP_FAIL;
    }
    return status;
  }
  // A window that starts below the top of the image (strips and parallel jobs).
  return KESPJ_Decode_Dualcore_Nto1(info, request, dec, dec->imageHeight, 0);
}

// A StreamBuffer over the record's input with its window chunk; null (error 4 for the chunk) on failure.
StreamBuffer* OpenStream(DecInfo* info, int64_t size, uint8_t** chunk) {
  StreamBuffer* sb = static_cast<StreamBuffer*>(LUMVOKESP_OsMalloc(sizeof(StreamBuffer)));
  if (sb == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  memset(sb, 0, sizeof(StreamBuffer));
  sb->input = info->inputIO;
  sb->streamLength = static_cast<uint32_t>(size);
  *chunk = KESPJ_AllocateStreamBuffer(info->inputIO);
  if (*chunk == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    LUMVOKESP_OsFree(sb);
    return nullptr;
  }
  sb->window = *chunk;
  return sb;
}

void CloseStream(DecInfo* info, StreamBuffer* sb, uint8_t* chunk) {
  KESPJ_ReleaseStreamBuffer(info->inputIO, chunk);
  LUMVOKESP_OsFree(sb);
}

bool SeekToStart(DecInfo* info, StreamBuffer* sb) {
  sb->bytesRead = 0;
  sb->readPos = 0;
  sb->bytesLeft = 0;
  return LUMVOKESP_Seek_IO(info->inputIO, info->jpegStart, SEEK_SET) >= 0;
}

}  // namespace

const char* KESPJ_GetVersion(void) {
  // Written once: concurrent callers read the text while another call would rewrite it.
  static std::once_flag once;
  std::call_once(once, [] { format_version(3, 75, 45, 20211214); });
  return gVersionText;
}

void format_version(int32_t a, int32_t b, int32_t c, int32_t d) {
  snprintf(gVersionText, sizeof(gVersionText), "%d.%d.%d.%d", a, b, c, d);
}

uint32_t ljpeg_get_multiscan_interval(DecInfo* info) { return info != nullptr ? info->multiscanInterval : 0; }

void ljpeg_set_multiscan_interval(DecInfo* info, uint32_t interval) {
  if (info != nullptr) info->multiscanInterval = interval;
}

bool KESPJ_DecodeHeld(const DecoderInfo* dec, bool fromHalf) {
  // A row that would have left the caller's buffer was not written: the geometry cannot serve it.
  if (dec->outputOverrun != 0) return false;
  if (dec->dataEndRow == 0) return true;
  const int64_t stop = dec->dataEndRow - 1;  // the row whose data ran out
  const int64_t rows = dec->cropSourceHeight;
  return fromHalf ? 2 * stop >= rows : rows - stop <= 15;
}

int KESPJ_DecodeUncompressThumbnail(void) { return 1; }

int KESPJ_DecodeImage(DecInfo* info, StreamBuffer* stream, DecodeRequest* request) {
  if (info == nullptr || stream == nullptr || request == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  bool reuseMap = info->keptDecoder != nullptr && (info->decOptions & DEC_OPT_REGION_MAP) != 0;
  // The set-up may turn the request for a quarter-turned output; a second decoder starts from the caller's.
  DecodeRequest original = *request;
  const StreamBuffer atStart = *stream;
  const uint32_t decodeWidth = info->decodeWidth, decodeHeight = info->decodeHeight;
  DecoderInfo* dec = reuseMap ? KESPJ_GetJpegRegionInfo(info, stream, request) : KESPJ_Initialize(info, stream, request);
  if (dec != nullptr && reuseMap && dec->oneToOne == 0) {
    // A window of a resampled output (turned by a quarter, at a decode size other than the image's at
    // the scale, or at a sample size that is no DCT scale of a progressive frame) needs whole rows from
    // above it, which the map's window decoders do not give: it is decoded from the image start, as if
    // there were no map: the input, the request and the decode size the map's record placed go back
    // to what they were (a progressive map's record read the header of its own).
    KESPJ_ReleaseDecoderInfo(dec);
    *stream = atStart;
    *request = original;
    info->decodeWidth = decodeWidth;
    info->decodeHeight = decodeHeight;
    dec = nullptr;
    if (LUMVOKESP_Seek_IO(info->inputIO, info->jpegStart, SEEK_SET) >= 0) {
      // Without the map's marks the set-up installs the decoders of a decode from the start, not the
      // region decoders that restore each row from the map's records.
      const int32_t options = info->decOptions;
      int32_t* const mapFlag = info->regionMapFlag;
      info->decOptions &= ~DEC_OPT_REGION_MAP;
      info->regionMapFlag = nullptr;
      dec = KESPJ_Initialize(info, stream, request);
      info->decOptions = options;
      info->regionMapFlag = mapFlag;
    }
    reuseMap = false;
  }
  if (dec == nullptr && reuseMap) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (dec == nullptr) {
    if (KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (dec->outputWidth == 0 || dec->outputHeight == 0) {
    KESPJ_ReleaseDecoderInfo(dec);
    return STEP_OK;
  }
  int status = STEP_FAIL;
  if (info->nonInterleaved != 0 && KESPJ_CreateSecondDecoder(info, dec, &original) != STEP_OK) {
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
  } else if (IsProgressive(dec)) {
    status = KESPJ_DecodeProgressive(info, request, dec);
  } else if (dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL) {
    status = DecodeSequential(info, request, dec);
  } else {
    LJPEG_LOG_FAIL();
  }
  if (status != STEP_FAIL && !KESPJ_DecodeHeld(dec)) {
    LJPEG_LOG_FAIL();
    status = STEP_FAIL;
  }
  if ((info->decOptions & DEC_OPT_REGION_MAP) == 0 && dec->entropyStateTable == nullptr) {
    KESPJ_ReleaseDecoderInfo(dec);
  } else if (info->keptDecoder == nullptr) {
    info->keptDecoder = dec;
  } else {
    KESPJ_ReleaseDecoderInfo(dec);
  }
  return status == STEP_FAIL ? STEP_FAIL : STEP_OK;
}

int KESPJ_DecodeFrame(DecInfo* info, StreamBuffer* stream, void* buffer, uint32_t width, uint32_t height) {
  DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.outputBuffer = buffer;
  request.requestWidth = width;
  request.requestHeight = height;
  if (KESPJ_DecodeImage(info, stream, &request) == STEP_OK) return 1;
  LJPEG_LOG_FAIL();
  return 0;
}

namespace {

int DecodeWholeImage(DecInfo* info, void* buffer, uint32_t width, uint32_t height) {
  if (info == nullptr || buffer == nullptr || info->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (width == 0 || height == 0) {
    KESP_SetError(DEC_ERR_SIZE);
    return 0;
  }
  InputIO* io = info->inputIO;
  const int64_t size = io->size;
  info->midPointMode = 1;

  if ((info->decOptions & DEC_OPT_REGION_MAP) != 0 && info->regionMapFlag == nullptr &&
      !KESPJ_CreateRegionMap(info, buffer)) {
    return 0;
  }
  // A window decode writes the window only: the shortcut, which fills width x height, is not for it.
  if (info->regionMode == 0 && TinyOutput(info, width, height)) return DecodeTinyOutput(info, buffer, width, height);

  const bool small = (info->decOptions & DEC_OPT_REGION_MAP) != 0 || info->parallelOk != 0 || info->subDecoder != 0;
  const int32_t chunkSize = small ? kSmallChunk : kLargeChunk;
  const int32_t lookAhead = small ? kSmallLookAhead : kLargeLookAhead;
  info->lookAheadBits = lookAhead;
  info->lookAheadSize = 1 << lookAhead;
  info->lookAheadMask = (1 << lookAhead) - 1;
  info->lookAheadBytes = 1 << (lookAhead + 1);
  const int32_t savedChunkSize = io->chunkSize;
  io->chunkSize = chunkSize;

  uint8_t* chunk = nullptr;
  StreamBuffer* sb = OpenStream(info, size, &chunk);
  if (sb == nullptr) {
    io->chunkSize = savedChunkSize;
    return 0;
  }
  int result = 0;
  if (LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) < 0) {
    LJPEG_LOG_FAIL();
  } else {
    bool ready = true;
    if ((info->decOptions & DEC_OPT_EXIF_ORIENTATION) != 0) {
      ApplyExifOrientation(info);
      ready = LUMVOKESP_Seek_IO(io, info->jpegStart, SEEK_SET) >= 0;
    }
    ready = ready && SeekToStart(info, sb);
    info->decMode = DEC_MODE_ACCURATE;
    if (!ready) {
      LJPEG_LOG_FAIL();
    } else {
      DecodeRequest request;
      memset(&request, 0, sizeof(request));
      request.outputBuffer = buffer;
      request.requestWidth = width;
      request.requestHeight = height;
      if (KESPJ_DecodeImage(info, sb, &request) == STEP_OK) {
        result = 1;
      } else {
        ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_DecodeFrame", __LINE__);
      }
    }
  }
  CloseStream(info, sb, chunk);
  io->chunkSize = savedChunkSize;
  return result;
}

}  // namespace

int LUMVOKESP_DecodeJPEG(DecInfo* info, void* buffer, uint32_t width, uint32_t height) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(DecodeWholeImage(info, buffer, width, height));
}

int LUMVOKESP_SkiaInitializeJPEG(DecInfo* info, int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  if (info == nullptr || info->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  InputIO* io = info->inputIO;
  if (info->keptDecoder != nullptr) {
    // A record keeps one decoder: a second initialisation without a decode is refused.
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return 0;
  }
  uint8_t* chunk = nullptr;
  StreamBuffer* sb = OpenStream(info, io->size, &chunk);
  if (sb == nullptr) return 0;
  if (!SeekToStart(info, sb)) {
    CloseStream(info, sb, chunk);
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
    return 0;
  }
  DecoderInfo* dec = KESPJ_PreInitialize(info, sb);
  if (dec == nullptr) {
    if (KESP_GetError() != DEC_ERR_ALLOC) KESP_SetError(DEC_ERR_DECODE);
    CloseStream(info, sb, chunk);
    LJPEG_LOG_FAIL();
    return 0;
  }
  const double s = sampleSize > 0 ? sampleSize : 1;
  info->imageWidth = dec->imageWidth;
  info->imageHeight = dec->imageHeight;
  int64_t w = RoundHalfUp(dec->imageWidth / s);
  int64_t h = RoundHalfUp(dec->imageHeight / s);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  info->decodeWidth = static_cast<uint32_t>(w);
  info->decodeHeight = static_cast<uint32_t>(h);
  dec->bufferWidth = static_cast<uint32_t>(w);
  dec->bufferHeight = static_cast<uint32_t>(h);
  info->keptDecoder = dec;
  // The chunk goes with the record (memory inputs have none of their own: releasing it does nothing).
  info->workPointer = chunk;
  return 1;
}

int LUMVOKESP_SkiaDecodeJPEG(DecInfo* info, void* buffer, int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  if (info == nullptr || buffer == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (info->keptDecoder == nullptr) {  // no initialisation to decode from
    KESP_SetError(DEC_ERR_DECODE);
    return 0;
  }
  DecoderInfo* dec = info->keptDecoder;
  StreamBuffer* sb = dec->streamBuffer;
  (void)sampleSize;
  // The buffer holds the size the initialisation told the caller (decodeWidth x decodeHeight, kept as the
  // decoder's buffer size): the decode is of that size. (A request rounded up instead would be a row or a
  // column larger than that buffer whenever the division leaves less than a half.)
  DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.outputBuffer = buffer;
  request.requestWidth = dec->bufferWidth;
  request.requestHeight = dec->bufferHeight;
  if (dec->imageWidth < 1024 || dec->imageHeight < 1024) dec->decMode = DEC_MODE_ACCURATE;

  int status = STEP_FAIL;
  DecodeRequest original = request;
  if (KESPJ_PostInitialize(info, &request, dec) == nullptr || !KESPJ_MakeYccRowCells(dec)) {
    KESP_SetError(DEC_ERR_DECODE);
    LJPEG_LOG_FAIL();
  } else if (dec->outputWidth == 0 || dec->outputHeight == 0) {
    status = STEP_OK;
  } else if (KESPJ_CreateSecondDecoder(info, dec, &original) != STEP_OK) {
    LJPEG_LOG_FAIL();
  } else if (IsProgressive(dec)) {
    status = KESPJ_DecodeProgressive(info, &request, dec);
    // A failure in the second half of the image is taken as its end.
    if (status == STEP_FAIL && info->abortFlag == 0 &&
        2 * static_cast<int64_t>(dec->outputRow) >= static_cast<int64_t>(dec->cropSourceHeight)) {
      status = ROW_END;
    }
  } else if (dec->scaleIndex == KESPJ_SCALE_FULL && KESPJ_PumpRowsAboveCrop(dec, KESPJ_ProcessData) == STEP_FAIL) {
    LJPEG_LOG_FAIL();
  } else {
    status = dec->scaleIndex != KESPJ_SCALE_FULL ? KESPJ_DecodeSequentialScaled(info, dec)
                                  : KESPJ_Decode_Dualcore_1to1(info, &request, dec, dec->imageHeight);
    // A failure in the second half of the image is taken as its end.
    if (status == STEP_FAIL && info->abortFlag == 0 &&
        2 * static_cast<int64_t>(dec->outputRow) >= static_cast<int64_t>(dec->cropSourceHeight)) {
      status = ROW_END;
    }
  }
  if (status != STEP_FAIL && !KESPJ_DecodeHeld(dec, true)) {
    LJPEG_LOG_FAIL();
    status = STEP_FAIL;
  }
  uint8_t* chunk = static_cast<uint8_t*>(info->workPointer);
  KESPJ_ReleaseDecoderInfo(dec);
  info->keptDecoder = nullptr;
  info->workPointer = nullptr;
  if (sb != nullptr) CloseStream(info, sb, chunk);
  if (status != STEP_FAIL) return 1;
  if (KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
  return info->abortFlag != 0 ? 6 : 0;
}
