// Internal helpers of the Exif reader: byte-order reads over TIFF data and the entry decoder shared by
// the in-memory IFD readers and the TIFF-wrapped JPEG reader.
#ifndef ORVANE_CODEC_DECODER_EXIF_EXIF_READER_H
#define ORVANE_CODEC_DECODER_EXIF_EXIF_READER_H

#include <stdint.h>

#include "codec/base/ljpeg_log.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/exif.h"

namespace exif_detail {

inline uint16_t Read16(const uint8_t* p, int littleEndian) {
  return littleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t Read32(const uint8_t* p, int littleEndian) {
  if (littleEndian) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Unit size of a TIFF type, 0 for a type the reader does not know.
inline uint32_t TypeUnitSize(uint32_t type) {
  switch (type) {
    case EXIF_TYPE_BYTE: case EXIF_TYPE_ASCII: case EXIF_TYPE_SBYTE: case EXIF_TYPE_UNDEFINED: return 1;
    case EXIF_TYPE_SHORT: case EXIF_TYPE_SSHORT: return 2;
    case EXIF_TYPE_LONG: case EXIF_TYPE_SLONG: case EXIF_TYPE_FLOAT: return 4;
    case EXIF_TYPE_RATIONAL: case EXIF_TYPE_SRATIONAL: case EXIF_TYPE_DOUBLE: return 8;
    default: return 0;
  }
}

// Decodes the 12 entry bytes at `entry`, which lie at offset `at` of TIFF data of `length` bytes, and
// checks that a value held outside the entry lies within the data. 1 readable, 0 not (logged for a
// range failure).
int DecodeEntry(const uint8_t* entry, uint32_t at, uint64_t length, int littleEndian, ExifField* out);

// A zeroed ExifInfo (LUMVOKESP_OsMalloc; free with KESPJ_DestroyExifInfo), or null (logged).
ExifInfo* NewExifInfo();

// Bytes [offset, offset + size) lie within data of `length` bytes (64-bit arithmetic).
inline bool InRange(uint64_t offset, uint64_t size, uint64_t length) {
  return offset <= length && size <= length - offset;
}

// The Exif rotation of `orientation` in decOptions' rotation bits (clockwise quarter turns x 4).
inline int32_t RotationBits(int32_t orientation) {
  switch (orientation) {
    case 3: return DEC_OPT_ROTATE_180;
    case 6: return DEC_OPT_ROTATE_90;
    case 8: return DEC_OPT_ROTATE_270;
    default: return 0;
  }
}

}  // namespace exif_detail

#endif
