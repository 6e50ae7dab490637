// WBMP measurer: type and fixed-header bytes, then width and height as WBMP multi-byte integers.
#include "codec/base/dec_error.h"
#include "codec/base/format_sniff.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"

namespace {

// Width and height together take at most this many bytes.
constexpr int kMaxSizeBytes = 17;

enum class Field { kOk, kTooLong, kUnreadable };

// One multi-byte integer (big-endian groups of 7 bits, bit 7 set on every byte but the last). A value
// beyond 32 bits saturates instead of wrapping into a small, plausible size.
Field ReadMultiByte(StreamBuffer* sb, int* used, uint32_t* out) {
  uint64_t value = 0;
  for (;;) {
    if (*used >= kMaxSizeBytes) return Field::kTooLong;
    uint8_t b = 0;
    if (!byte_reader::ReadU8(sb, &b)) return Field::kUnreadable;
    *used += 1;
    value = (value << 7) | (b & 0x7F);
    if (value > UINT32_MAX) value = UINT32_MAX;
    if ((b & 0x80) == 0) break;
  }
  *out = static_cast<uint32_t>(value);
  return Field::kOk;
}

}  // namespace

int __KESP_ParserWBMP(DecInfo* dec, StreamBuffer* sb) {
  if (dec == nullptr || sb == nullptr || sb->input == nullptr) return IMAGE_TYPE_NONE;
  if (sb->streamLength < 4) return IMAGE_TYPE_NONE;
  if (!byte_reader::NeedBytes(sb, 2)) {
    KESP_SetError(DEC_ERR_HEADER);
    return IMAGE_TYPE_NONE;
  }
  byte_reader::Advance(sb, 2);  // type byte, fixed-header byte
  int used = 0;
  uint32_t size[2] = {0, 0};
  for (uint32_t& value : size) {
    const Field f = ReadMultiByte(sb, &used, &value);
    if (f == Field::kTooLong) return IMAGE_TYPE_NONE;
    if (f == Field::kUnreadable) {
      KESP_SetError(DEC_ERR_HEADER);
      return IMAGE_TYPE_NONE;
    }
  }
  dec->imageWidth = size[0];
  dec->imageHeight = size[1];
  return IMAGE_TYPE_WBMP;
}
