// The Ljpg one-call functions: file size and header facts, whole decodes of files and buffers, and
// encodes of packed, planar and semi-planar images into files and memory.
#include <cstring>

#include "codec/api/api_internal.h"
#include "common/log.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

// Wraps the codec in one-call functions that keep no state of their own between calls. The header
// queries make a DecInfo over a buffer or path, parse it and release it before returning. The
// decodes bundle their settings in a DecodeCall and leave the work to lumvo_api. The encodes
// describe the image in a RawInfo on the stack and return the encoder's result unchanged, or 0
// when an argument check refuses the call.
#define LJPG_TAG "LjpgDecode"
// A macro, so that __func__ and __LINE__ expand at the point of use and the log shows which check
// failed.
#define LJPG_FAIL() ORV_LOG_INFO(LJPG_TAG, "[%s:%d]\n", __func__, __LINE__)

namespace {

// Clears the whole record before setting size and layout, so plane pointers, app1 fields and the
// error value start as null or zero. Each encode then fills in just the pointers its layout needs.
RawInfo ZeroRaw(int width, int height, int colorType) {
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = width;
  raw.height = height;
  raw.colorType = colorType;
  return raw;
}

// needParse is true for the file decodes and false for the buffer decodes; the tag and the other
// two flags are the same for every decode here.
lumvo_api::DecodeCall Call(const char* function, bool needParse, DecodeOpt* option) {
  return lumvo_api::DecodeCall{LJPG_TAG, function, false, needParse, false, option};
}

// Header facts of a DecInfo; the parse result.
int ParseSize(DecInfo* dec, int32_t* width, int32_t* height) {
  HInfo header;
  // Zeroed first because the sizes are copied out even when the parse fails; a header the parser
  // left untouched then reports 0 by 0.
  std::memset(&header, 0, sizeof(header));
  const int r = LUMVOKESP_Parser(dec, &header);
  if (width != nullptr) *width = header.width;
  if (height != nullptr) *height = header.height;
  return r;
}

}  // namespace

// An unopenable file and an empty one both come back as 0; just the log text tells them apart.
int64_t LjpgGetFileSize(const char* path) {
  const int64_t size = lumvo_api::MeasureFile(path);
  if (size < 0) {
    ORV_LOG_INFO(LJPG_TAG, "Error : can't file open in getFileSize");
    return 0;
  }
  if (size == 0) ORV_LOG_INFO(LJPG_TAG, "Error : Illegal file open in getFileSize");
  return size;
}

// Returns 1 when the header parsed, else 0. size counts from data + offset, not from data: a
// 500-byte JPEG stored at byte 100 of a larger buffer is offset 100, size 500. Either output
// pointer may be null.
int LjpgGetImageInfoFromBuffer(const uint8_t* data, int offset, int size, int32_t* width, int32_t* height) {
  if (data == nullptr || offset < 0 || size <= 0) {
    LJPG_FAIL();
    return 0;
  }
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(data) + offset, static_cast<uint32_t>(size), 7, 0);
  if (dec == nullptr) {
    LJPG_FAIL();
    return 0;
  }
  const int r = ParseSize(dec, width, height);
  // The sizes are already copied out, so the DecInfo can go whether or not the parse succeeded;
  // the flag passes that outcome on.
  lumvo_api::ReleaseDecInfo(dec, r == 1);
  if (r != 1) {
    LJPG_FAIL();
    return 0;
  }
  return 1;
}

int LjpgGetImageInfoFromFile(const char* path, int ignored0, int ignored1, int32_t* width, int32_t* height) {
  (void)ignored0;
  (void)ignored1;
  if (path == nullptr) {
    LJPG_FAIL();
    return 0;
  }
  DecInfo* dec = LUMVOKESP_CreateDecInfo(0, const_cast<char*>(path), 0, 7, 0);
  if (dec == nullptr) {
    LJPG_FAIL();
    return 0;
  }
  const int r = ParseSize(dec, width, height);
  lumvo_api::ReleaseDecInfo(dec, r == 1);
  if (r != 1) {
    LJPG_FAIL();
    return 0;
  }
  return 1;
}

int LjpgDecodeFile(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize) {
  (void)ignored;
  return lumvo_api::DecodeFromFile(Call(__func__, true, nullptr), path, output, colorType, sampleSize);
}

int LjpgDecodeFileOpt(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize,
                      DecodeOpt* option) {
  (void)ignored;
  return lumvo_api::DecodeFromFile(Call(__func__, true, option), path, output, colorType, sampleSize);
}

int LjpgDecodeBuffer(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize) {
  return lumvo_api::DecodeFromBuffer(Call(__func__, false, nullptr), data, size, output, colorType, sampleSize);
}

int LjpgDecodeBufferOpt(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize,
                        DecodeOpt* option) {
  return lumvo_api::DecodeFromBuffer(Call(__func__, false, option), data, size, output, colorType, sampleSize);
}

int LjpgEncodeToFile(const char* path, uint8_t* pixels, int width, int height, int colorType, int quality) {
  if (path == nullptr || width == 0 || height == 0) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.pixels = pixels;
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

int LjpgEncodeToFile_Ex(const char* path, uint8_t* pixels, int width, int height, int colorType, int quality,
                        int32_t* error) {
  // Arguments refused here never reach the encoder, so *error becomes ENC_ERR_NONE and the 0
  // result alone reports the refusal.
  if (path == nullptr || width == 0 || height == 0) {
    if (error != nullptr) *error = ENC_ERR_NONE;
    return 0;
  }
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.pixels = pixels;
  const int r = LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
  // The encoder's error value is in the raw record, so it is read after the call and before raw
  // goes out of scope.
  if (error != nullptr) *error = raw.error;
  return r;
}

int LjpgEncodeToFile_YUV(const char* path, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height, int colorType,
                         int quality) {
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.planeY = y;
  raw.planeU = u;
  raw.planeV = v;
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

int LjpgEncodeToFile_NV(const char* path, uint8_t* y, uint8_t* chroma, int width, int height, int colorType,
                        int quality) {
  // Just the two semi-planar layouts are accepted, since a single chroma pointer can't describe
  // separate U and V planes.
  if (colorType != LM_COLOR_NV21 && colorType != LM_COLOR_NV12) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.planeY = y;
  // The interleaved chroma plane travels in planeU for both byte orders; colorType tells NV21 from
  // NV12, and planeV stays null.
  raw.planeU = chroma;
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

int LjpgEncodeToFile2(const char* path, uint8_t** planes, int32_t* strides, int width, int height, int colorType,
                      int quality) {
  if (planes == nullptr) return 0;
  RawInfo raw;
  // BuildPlanarRaw takes the place of ZeroRaw here; when it returns false, raw must not go to the
  // encoder.
  if (!lumvo_api::BuildPlanarRaw(&raw, planes, strides, width, height, colorType)) return 0;
  return LUMVOKESP_PEncodeJpegToFile(&raw, path, quality);
}

int LjpgEncodeToBuffer(uint8_t** buffer, int64_t* length, uint8_t* pixels, int width, int height, int colorType,
                       int quality) {
  if (pixels == nullptr || width == 0 || height == 0) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.pixels = pixels;
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

int LjpgEncodeToBuffer_Ex(uint8_t** buffer, int64_t* length, uint8_t* pixels, int width, int height, int colorType,
                          int quality, int32_t* error) {
  if (pixels == nullptr || width == 0 || height == 0) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.pixels = pixels;
  const int r = LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
  if (error != nullptr) *error = raw.error;
  return r;
}

int LjpgEncodeToBuffer_YUV(uint8_t** buffer, int64_t* length, uint8_t* y, uint8_t* u, uint8_t* v, int width,
                           int height, int colorType, int quality) {
  // Layouts other than LM_COLOR_YUV420 get 0 before any plane is looked at.
  if (colorType != LM_COLOR_YUV420) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.planeY = y;
  raw.planeU = u;
  raw.planeV = v;
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

int LjpgEncodeToBuffer_NV(uint8_t** buffer, int64_t* length, uint8_t* y, uint8_t* chroma, int width, int height,
                          int colorType, int quality) {
  if (colorType != LM_COLOR_NV21 && colorType != LM_COLOR_NV12) return 0;
  RawInfo raw = ZeroRaw(width, height, colorType);
  raw.planeY = y;
  raw.planeU = chroma;
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

int LjpgEncodeToBuffer2(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides, int width, int height,
                        int colorType, int quality) {
  // Null and 0 mean no app1 data, which makes this the plain form of LjpgEncodeToBuffer3.
  return LjpgEncodeToBuffer3(buffer, length, planes, strides, width, height, colorType, quality, nullptr, 0);
}

int LjpgEncodeToBuffer3(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides, int width, int height,
                        int colorType, int quality, uint8_t* app1, int32_t app1Length) {
  if (planes == nullptr) return 0;
  RawInfo raw;
  if (!lumvo_api::BuildPlanarRaw(&raw, planes, strides, width, height, colorType)) return 0;
  // Must follow BuildPlanarRaw, which sets up the record. Both a pointer and a nonzero length are
  // needed; otherwise the caller's app1 data is left out.
  if (app1 != nullptr && app1Length != 0) {
    raw.app1Data = app1;
    raw.app1Length = app1Length;
  }
  return LUMVOKESP_PEncodeJpegToBuffer(&raw, buffer, length, quality);
}

int ResizeEncodeByteArray(uint8_t** srcPlanes, int32_t* srcStrides, int srcWidth, int srcHeight, uint8_t** buffer,
                          int64_t* length, int dstWidth, int dstHeight, int quality, int colorType, int resizeMode) {
  if (srcPlanes == nullptr || srcPlanes[0] == nullptr) return 0;
  // The chroma planes that the source layout reads must be there as well.
  if ((colorType == LM_COLOR_NV21 || colorType == LM_COLOR_NV12) && srcPlanes[1] == nullptr) return 0;
  if (colorType == LM_COLOR_YUV420 && (srcPlanes[1] == nullptr || srcPlanes[2] == nullptr)) return 0;
  if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return 0;
  // raw describes the target, while the source size, planes and strides go alongside it: shrinking
  // 4000 by 3000 to 1000 by 750 puts 1000 and 750 in raw. The one colorType applies to both.
  RawInfo raw = ZeroRaw(dstWidth, dstHeight, colorType);
  return _ResizeEncodeByteArray(&raw, srcStrides, buffer, length, quality, srcPlanes, srcWidth, srcHeight, resizeMode);
}
