// The decode road shared by the Ljpg and Lumvo one-call decoders.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/api/api_internal.h"
#include "common/log.h"
#include "lumvo/codec/exif.h"
#include "lumvo/codec/icc.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/rotate.h"

namespace lumvo_api {

namespace {

// Runs one decode road for files and memory buffers, steered by the flags in DecodeCall.
// DecodeFromFile measures the file, loads it or leaves it on disk, and creates the decoder;
// DecodeFromBuffer creates one over the caller's bytes. Both then go through DecodeParsed, which
// parses, decodes, corrects colours and rotates in that order. ReleaseDecInfo closes the decoder
// before the file bytes are freed, and a refusal on the way leaves a reason in the decoder's error
// value.
constexpr int64_t kLargestMemoryFile = 20971519;  // larger files are decoded from their path

// The printed line is that of the place where the macro is used, so it tells apart failures of one
// call that share a function name.
#define API_FAIL(call) ORV_LOG_INFO((call).tag, "[%s:%d]\n", (call).function, __LINE__)

// Exif orientation of the parsed image (0 when there is no Exif record).
int ReadOrientation(DecInfo* dec) {
  ExifInfo* exif = KESPJ_CreatExifInfo(dec);
  if (exif == nullptr) return 0;
  const int orientation = exif->orientation;
  KESPJ_DestroyExifInfo(exif);
  return orientation;
}

// Parse, decode at the sample size, then rotation and ICC correction; the option record as the family
// says.
int DecodeParsed(const DecodeCall& call, DecInfo* dec, uint8_t* output, int colorType, int sampleSize) {
  HInfo header;
  // With zeroed dimensions, the size computed after a failed parse does not come from stack
  // garbage.
  std::memset(&header, 0, sizeof(header));
  // Sample sizes of 0 and below count as full size, which also rules out a division by zero below.
  const int s = sampleSize > 1 ? sampleSize : 1;
  // Set before parsing, so that the request is already in place when the parser meets the file's
  // headers.
  if (call.icc) dec->keepIcc = 1;
  const int parsed = LUMVOKESP_Parser(dec, &header);
  // The division rounds down: a width of 4001 at sample size 2 gives 1000 pairs twice over, 2000
  // output columns, and the last source column has none of its own.
  uint32_t outW = static_cast<uint32_t>(header.width) / static_cast<uint32_t>(s);
  uint32_t outH = static_cast<uint32_t>(header.height) / static_cast<uint32_t>(s);
  if (call.needParse && parsed != 1) {
    API_FAIL(call);
    if (call.option != nullptr && call.lumvo) {
      call.option->outWidth = static_cast<int32_t>(outW);
      call.option->outHeight = static_cast<int32_t>(outH);
    }
    return 0;
  }
  int orientation = 0;
  if (call.option != nullptr && (call.option->flags & DECODE_OPT_EXIF_ROTATE) != 0) orientation = ReadOrientation(dec);
  const int ok = LUMVOKESP_PDecodeJPEG(dec, output, static_cast<int>(outW), static_cast<int>(outH), s);
  if (ok == 1) {
    // Correction comes before rotation because outW and outH still describe the rows as decoded;
    // after a quarter turn they would be swapped.
    if (call.icc && (colorType == LM_COLOR_RGBA8888 || colorType == LM_COLOR_BGRA8888) && dec->iccPresent &&
        dec->iccData != nullptr) {
      TransformICC(dec->iccData, dec->iccLength, output, static_cast<int32_t>(outW), static_cast<int32_t>(outH), 1);
    }
    // The mirrored Exif orientations (2, 4, 5 and 7) map to 0 degrees, so such images are left as
    // decoded.
    const int degrees = orientation == 8 ? 270 : orientation == 6 ? 90 : orientation == 3 ? 180 : 0;
    // The sides are swapped only after a quarter turn that succeeded. A 4000x3000 image at sample
    // size 2 with orientation 6 decodes to 2000x1500 and is reported as 1500x2000. If the rotation
    // fails, the unturned size is reported and the decode still counts as a success.
    if (degrees != 0 &&
        lumvo_rotate(output, static_cast<int32_t>(outW), static_cast<int32_t>(outH), colorType, degrees) == 1 &&
        degrees != 180) {
      const uint32_t t = outW;
      outW = outH;
      outH = t;
    }
  } else {
    API_FAIL(call);
  }
  if (call.option != nullptr) {
    call.option->outWidth = static_cast<int32_t>(outW);
    call.option->outHeight = static_cast<int32_t>(outH);
  }
  return ok == 1 ? 1 : 0;
}

}  // namespace

int64_t PackedImageBytes(int colorType, int64_t w, int64_t h) {
  // Odd sides round up for subsampled chroma. A 5x3 NV21 image has cw 3 and ch 2, so it takes 15
  // luma bytes plus 2 rows of 6 chroma bytes, 27 in all.
  const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  switch (colorType) {
    case LM_COLOR_RGB565: case LM_COLOR_RGB565_ALT: return 2 * w * h;
    case LM_COLOR_RGB888: case LM_COLOR_RGB565A: return 3 * w * h;
    case LM_COLOR_YUV420: case LM_COLOR_YV12: return w * h + 2 * cw * ch;
    case LM_COLOR_YUV422: return w * h + 2 * cw * h;
    case LM_COLOR_GRAY: return w * h;
    case LM_COLOR_ARGB8888: case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888: return 4 * w * h;
    case LM_COLOR_YUV440: return w * h + 2 * w * ch;
    case LM_COLOR_YUV444: return 3 * w * h;
    case LM_COLOR_YUYV: return 4 * cw * h;
    case LM_COLOR_NV21: case LM_COLOR_NV12: return w * h + ((w + 1) & ~int64_t{1}) * ch;
    default: return 0;
  }
}

int64_t MeasureFile(const char* path) {
  if (path == nullptr) return -1;
  FILE* f = LUMVOKESP_OsFopen(path, "rb");
  if (f == nullptr) return -1;
  int64_t size = -1;
  if (LUMVOKESP_OsFseek(f, 0, SEEK_END) == 0) size = LUMVOKESP_OsFtell(f);
  LUMVOKESP_OsFclose(f);
  // A file that opens but cannot be measured gives 0, which DecodeFromFile refuses as a size error
  // and not as an open error.
  return size < 0 ? 0 : size;
}

int DecodeFromFile(const DecodeCall& call, const char* path, uint8_t* output, int colorType, int sampleSize) {
  if (path == nullptr || output == nullptr) {
    API_FAIL(call);
    ReportRefusal(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  const int64_t size = MeasureFile(path);
  if (size < 0) {
    ORV_LOG_INFO(call.tag, "Error : can't file open in getFileSize");
    ReportRefusal(DEC_ERR_OPEN);
    return 0;
  }
  if (size == 0) {
    ORV_LOG_INFO(call.tag, "Error : Illegal file open in getFileSize");
    ReportRefusal(DEC_ERR_SIZE);
    return 0;
  }
  DecInfo* dec = nullptr;
  uint8_t* data = nullptr;
  if (size > kLargestMemoryFile) {
    dec = LUMVOKESP_CreateDecInfo(0, const_cast<char*>(path), 0, colorType, 0);
  } else {
    data = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
    if (data == nullptr) {
      API_FAIL(call);
      ReportRefusal(DEC_ERR_ALLOC);
      return 0;
    }
    FILE* f = LUMVOKESP_OsFopen(path, "rb");
    if (f == nullptr) {
      free(data);
      ORV_LOG_INFO(call.tag, "Error : can't file open in getFileSize");
      ReportRefusal(DEC_ERR_OPEN);
      return 0;
    }
    const size_t got = LUMVOKESP_OsFread(data, 1, static_cast<size_t>(size), f);
    LUMVOKESP_OsFclose(f);
    if (got != static_cast<size_t>(size)) {
      // A file that shrank meanwhile is decoded from the bytes that were there.
      if (got == 0) {
        free(data);
        API_FAIL(call);
        ReportRefusal(DEC_ERR_SIZE);
        return 0;
      }
    }
    // The decoder is given the count actually read, since the bytes beyond it in the block are
    // uninitialised.
    dec = LUMVOKESP_CreateDecInfo(1, data, static_cast<uint32_t>(got), colorType, 0);
  }
  if (dec == nullptr) {  // the decoder has left its reason
    API_FAIL(call);
    // On the path road data is still null, and free accepts that.
    free(data);
    return 0;
  }
  const int ok = DecodeParsed(call, dec, output, colorType, sampleSize);
  // The decoder was created over data, so it goes first and the bytes after it.
  ReleaseDecInfo(dec, ok == 1);
  free(data);
  return ok;
}

int DecodeFromBuffer(const DecodeCall& call, const uint8_t* data, int size, uint8_t* output, int colorType,
                     int sampleSize) {
  if (data == nullptr || output == nullptr || size <= 0) {
    ReportRefusal(data == nullptr || output == nullptr ? DEC_ERR_NULL_ARGUMENT : DEC_ERR_SIZE);
    return 0;
  }
  // The caller keeps ownership of the JPEG bytes; nothing here frees them.
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(data), static_cast<uint32_t>(size), colorType, 0);
  if (dec == nullptr) {
    API_FAIL(call);
    return 0;
  }
  const int ok = DecodeParsed(call, dec, output, colorType, sampleSize);
  ReleaseDecInfo(dec, ok == 1);
  return ok;
}

}  // namespace lumvo_api
