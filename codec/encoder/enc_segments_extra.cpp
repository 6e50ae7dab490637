// Segment writers that no encode path uses: 16- and 32-bit values, a comment and Adobe segments.
#include <cstring>

#include "codec/encoder/jenc_info.h"

namespace {

// Appends short JPEG header pieces to a destination's buffer and moves its write position on. The
// public writers do nothing when there is no buffer, and otherwise pass fixed or freshly built
// bytes to Append.
void Append(EncDestination* d, const uint8_t* bytes, size_t n) {
  std::memcpy(d->buffer + d->writePos, bytes, n);
  d->writePos += n;
}

}  // namespace

// Stores the low 16 bits high byte first, as JPEG requires: 0x1234 becomes 12 34.
void __vek_jpeg_enc_write_2bytes(EncDestination* sink, uint32_t value) {
  if (sink == nullptr || sink->buffer == nullptr) return;
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Append(sink, b, 2);
}

void __vek_jpeg_enc_write_4bytes(EncDestination* sink, uint32_t high, uint32_t low) {
  __vek_jpeg_enc_write_2bytes(sink, high);
  __vek_jpeg_enc_write_2bytes(sink, low);
}

void __vek_jpeg_enc_write_appn_marker(JEInfo* info) { (void)info; }

void __vek_jpeg_enc_write_com_marker(JEInfo* info) {
  if (info == nullptr || info->dest == nullptr || info->dest->buffer == nullptr) return;
  // The length 0x26 is 38: its own two bytes and 36 of text, but not the two marker bytes, which
  // makes 40 in all.
  static const uint8_t kCom[40] = {0xFF, 0xFE, 0x00, 0x26, 'F', 'i', 'l', 'e', ' ', 'w', 'r', 'i', 't', 't',
                                   'e',  'n',  ' ',  'b',  'y', ' ', 'A', 'd', 'o', 'b', 'e', ' ', 'P', 'h',
                                   'o',  't',  'o',  's',  'h', 'o', 'p', 0xA8, ' ', '5', '.', '0'};
  Append(info->dest, kCom, sizeof(kCom));
}

namespace {

void WriteApp14(JEInfo* info, uint8_t transform) {
  if (info == nullptr || info->dest == nullptr || info->dest->buffer == nullptr) return;
  // The length 14 again leaves out the marker. The last byte tells a decoder which colour
  // transform was applied.
  const uint8_t seg[16] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, transform};
  Append(info->dest, seg, sizeof(seg));
}

}  // namespace

// Transform 1 declares YCbCr data; the variant below writes 0, for components stored without a
// transform.
void __vek_jpeg_enc_write_app14_marker(JEInfo* info) { WriteApp14(info, 1); }
void __vek_jpeg_enc_write_app14_marker_II(JEInfo* info) { WriteApp14(info, 0); }
