// The Lumvo one-call functions: file size and header facts (with ICC and progressive flags), whole
// decodes of files and buffers with optional ICC correction and Exif rotation, and the decoder version.
#include <cstring>

#include "codec/api/api_internal.h"
#include "codec/decoder/modes/decode_entry.h"
#include "common/log.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/parser.h"

// Answers header queries and runs whole decodes in single calls, keeping no state between them.
// The image info queries funnel into BufferFacts or FileFacts, which create a DecInfo, let Facts
// parse it and copy the values out, then release it. The decodes pack their choices into a
// DecodeCall and leave the rest to DecodeFromFile or DecodeFromBuffer.
#define LUMVO_TAG "LUMVO_STAT"
// Takes the name as an argument because the checks sit in shared helpers, where __func__ would
// name the helper and not the public call.
#define LUMVO_FAIL(function) ORV_LOG_INFO(LUMVO_TAG, "[%s:%d]\n", function, __LINE__)

namespace {

// File and buffer decodes alike ask for the parse here; just the name, icc and the option record
// vary between the entries.
lumvo_api::DecodeCall Call(const char* function, bool icc, DecodeOpt* option) {
  return lumvo_api::DecodeCall{LUMVO_TAG, function, true, true, icc, option};
}

// Parses the DecInfo and reports its facts; the parse result.
int Facts(DecInfo* dec, int32_t* width, int32_t* height, int32_t* icc, int32_t* progressive) {
  HInfo header;
  std::memset(&header, 0, sizeof(header));
  const int r = LUMVOKESP_Parser(dec, &header);
  if (width != nullptr) *width = header.width;
  if (height != nullptr) *height = header.height;
  // These two values live on the DecInfo, not in the header, so they are read after the parse and
  // before the caller releases the record.
  if (icc != nullptr) *icc = dec->iccPresent;
  if (progressive != nullptr) *progressive = dec->progressive;
  return r;
}

// Refuses null data, a negative offset or a size below 1 before doing any pointer arithmetic. size
// is the byte count from data + offset on. The parse result is returned as it is, not reduced to 0
// or 1.
int BufferFacts(const char* function, const uint8_t* data, int offset, int size, int32_t* width, int32_t* height,
                int32_t* icc, int32_t* progressive) {
  if (data == nullptr || offset < 0 || size <= 0) {
    LUMVO_FAIL(function);
    return 0;
  }
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(data) + offset, static_cast<uint32_t>(size), 7, 0);
  if (dec == nullptr) {
    LUMVO_FAIL(function);
    return 0;
  }
  const int r = Facts(dec, width, height, icc, progressive);
  lumvo_api::ReleaseDecInfo(dec, r == 1);
  return r;
}

int FileFacts(const char* function, const char* path, int32_t* width, int32_t* height, int32_t* icc,
              int32_t* progressive) {
  // A null path becomes a null DecInfo, so it shares the log line and 0 result of a failed create.
  DecInfo* dec = path != nullptr ? LUMVOKESP_CreateDecInfo(0, const_cast<char*>(path), 0, 7, 0) : nullptr;
  if (dec == nullptr) {
    LUMVO_FAIL(function);
    return 0;
  }
  const int r = Facts(dec, width, height, icc, progressive);
  lumvo_api::ReleaseDecInfo(dec, r == 1);
  return r;
}

}  // namespace

int64_t LumvoGetFileSize(const char* path) {
  const int64_t size = lumvo_api::MeasureFile(path);
  if (size < 0) {
    ORV_LOG_INFO(LUMVO_TAG, "Error : can't file open in getFileSize");
    return 0;
  }
  if (size == 0) ORV_LOG_INFO(LUMVO_TAG, "Error : Illegal file open in getFileSize");
  return size;
}

int LumvoGetImageInfoFromBuffer(const uint8_t* data, int offset, int size, int32_t* width, int32_t* height) {
  // The null ICC and progressive pointers make Facts skip those two values.
  return BufferFacts(__func__, data, offset, size, width, height, nullptr, nullptr);
}

int LumvoGetImageInfoFromBuffer2(const uint8_t* data, int offset, int size, int32_t* width, int32_t* height,
                                 int32_t* icc, int32_t* progressive) {
  return BufferFacts(__func__, data, offset, size, width, height, icc, progressive);
}

int LumvoGetImageInfoFromFile(const char* path, int ignored0, int ignored1, int32_t* width, int32_t* height) {
  (void)ignored0;
  (void)ignored1;
  return FileFacts(__func__, path, width, height, nullptr, nullptr);
}

int LumvoGetImageInfoFromFile2(const char* path, int ignored0, int ignored1, int32_t* width, int32_t* height,
                               int32_t* icc, int32_t* progressive) {
  (void)ignored0;
  (void)ignored1;
  return FileFacts(__func__, path, width, height, icc, progressive);
}

int LumvoDecodeFile(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize) {
  (void)ignored;
  return lumvo_api::DecodeFromFile(Call(__func__, false, nullptr), path, output, colorType, sampleSize);
}

int LumvoDecodeFile_ICC(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize) {
  (void)ignored;
  // The true flag, which asks for ICC correction, is the one setting that differs from
  // LumvoDecodeFile.
  return lumvo_api::DecodeFromFile(Call(__func__, true, nullptr), path, output, colorType, sampleSize);
}

int LumvoDecodeFileOpt(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize,
                       DecodeOpt* option) {
  (void)ignored;
  return lumvo_api::DecodeFromFile(Call(__func__, false, option), path, output, colorType, sampleSize);
}

int LumvoDecodeBuffer(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize) {
  return lumvo_api::DecodeFromBuffer(Call(__func__, false, nullptr), data, size, output, colorType, sampleSize);
}

int LumvoDecodeBuffer_ICC(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize) {
  return lumvo_api::DecodeFromBuffer(Call(__func__, true, nullptr), data, size, output, colorType, sampleSize);
}

int LumvoDecodeBufferOpt(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize,
                         DecodeOpt* option) {
  return lumvo_api::DecodeFromBuffer(Call(__func__, false, option), data, size, output, colorType, sampleSize);
}

int is_lm_icc_profile(const uint8_t* source, int size) {
  if (source == nullptr || size < 0) return 0;
  // size picks the input kind: 0 makes source a file path, a positive size makes it a buffer of
  // that many bytes. So 2048 opens a memory input, while 0 opens the named file.
  DecInfo* dec = LUMVOKESP_CreateDecInfo(size != 0 ? 1 : 0, const_cast<uint8_t*>(source), static_cast<uint32_t>(size),
                                         7, 0);
  if (dec == nullptr) {
    LUMVO_FAIL(size != 0 ? "LumvoGetImageInfoFromBuffer2" : "LumvoGetImageInfoFromFile2");
    return 0;
  }
  HInfo header;
  LUMVOKESP_Parser(dec, &header);
  // Copied out first, since dec must not be read after the destroy call.
  const int icc = dec->iccPresent;
  LUMVOKESP_DestroyDecInfo(dec);
  return icc;
}

const char* get_lumvo_decoder_version(void) { return KESPJ_GetVersion(); }
