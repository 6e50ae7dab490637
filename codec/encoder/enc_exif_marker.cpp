// The Exif APP1 segment of the header: "Exif" and two zero bytes, the TIFF body of the record, and the
// thumbnail JPEG bytes when the record carries one.
#include <cstring>

#include "codec/encoder/enc_exif.h"
#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

namespace {

// Room the header writer needs after this segment for the fixed segments that follow.
constexpr uint64_t kFollowingRoom = 2048;
// The 16-bit segment length counts itself, "Exif" 00 00, the body and the thumbnail.
constexpr uint64_t kMaxSegmentLength = 65535;

// Copies bytes into the sink, emptying or growing it whenever it is full; 0 when a memory sink cannot grow.
int CopyIntoSink(JEInfo* info, const uint8_t* data, uint64_t length) {
  EncDestination* d = info->dest;
  while (length > 0) {
    if (d->buffer == nullptr || d->writePos >= d->capacity) {
      if (!__vek_jpeg_enc_flush_buffer(info, d)) return 0;
      if (d->buffer == nullptr || d->writePos >= d->capacity) return 0;
    }
    uint64_t n = d->capacity - d->writePos;
    if (n > length) n = length;
    std::memcpy(d->buffer + d->writePos, data, n);
    d->writePos += n;
    data += n;
    length -= n;
  }
  return 1;
}

int EnsureFollowingRoom(JEInfo* info) {
  EncDestination* d = info->dest;
  for (int tries = 0; tries < 2; ++tries) {
    if (d->buffer != nullptr && d->writePos + kFollowingRoom < d->capacity) return 1;
    if (!__vek_jpeg_enc_flush_buffer(info, d)) return 0;
  }
  return d->buffer != nullptr && d->writePos + kFollowingRoom < d->capacity;
}

}  // namespace

int __vek_jpeg_enc_write_app1_marker(JEInfo* info) {
  ExifInfo* exif = info->exifInfo;
  if (exif == nullptr) return 1;
  const bool thumb = exif->thumbnail.present != 0;
  const uint8_t* thumbData = thumb ? enc_exif_thumbnail_data(exif) : nullptr;
  // IFD1 announces jpegLength bytes after the body: they must exist.
  if (thumb && (exif->thumbnail.jpegLength < 0 || (exif->thumbnail.jpegLength > 0 && thumbData == nullptr))) {
    info->errorCode = ENC_ERR_ARGUMENT;
    ENC_LOG("[%s : invalid thumbnail!!(%d)]\n");
    return 0;
  }
  const uint64_t thumbLength = thumb ? static_cast<uint64_t>(exif->thumbnail.jpegLength) : 0;

  const size_t bound = 10 + enc_exif_body_bound(exif);
  uint8_t* scratch = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(bound));
  if (scratch == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  static const uint8_t kHead[10] = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00};
  std::memcpy(scratch, kHead, sizeof(kHead));
  const uint64_t body = static_cast<uint64_t>(__vek_CreateExif(scratch + 10, exif));
  const uint64_t segment = body + 8 + thumbLength;
  if (segment > kMaxSegmentLength) {
    LUMVOKESP_OsFree(scratch);
    info->errorCode = ENC_ERR_ARGUMENT;
    ENC_LOG("[%s : Exif segment too long!!(%d)]\n");
    return 0;
  }
  scratch[2] = static_cast<uint8_t>(segment >> 8);
  scratch[3] = static_cast<uint8_t>(segment);
  int ok = CopyIntoSink(info, scratch, body + 10);
  LUMVOKESP_OsFree(scratch);
  if (ok && thumbLength > 0) ok = CopyIntoSink(info, thumbData, thumbLength);
  if (ok) ok = EnsureFollowingRoom(info);
  if (!ok) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
  }
  return ok;
}
