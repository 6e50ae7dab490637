// JPEG markers as the codec's parsers walk them: the marker codes, and the steps every walk is made of
// (find SOI, find the next marker, pass a segment by its length) over the byte reader. Each parser keeps
// only what it reads out of the segments it stops at.
#ifndef ORVANE_CODEC_BASE_JPEG_MARKERS_H
#define ORVANE_CODEC_BASE_JPEG_MARKERS_H

#include <stdint.h>

#include "codec/base/byte_reader.h"
#include "lumvo/codec/os.h"

// Marker codes (the byte after the 0xFF prefix).
enum JpegMarker : uint8_t {
  MARKER_SOF0 = 0xC0,  // baseline sequential
  MARKER_SOF1 = 0xC1,  // extended sequential
  MARKER_SOF2 = 0xC2,  // progressive
  MARKER_SOF3 = 0xC3,  // lossless
  MARKER_DHT = 0xC4,
  MARKER_SOF5 = 0xC5,
  MARKER_SOF6 = 0xC6,
  MARKER_SOF7 = 0xC7,
  MARKER_RST0 = 0xD0,
  MARKER_RST7 = 0xD7,
  MARKER_SOI = 0xD8,
  MARKER_EOI = 0xD9,
  MARKER_SOS = 0xDA,
  MARKER_DQT = 0xDB,
  MARKER_DNL = 0xDC,
  MARKER_DRI = 0xDD,
  MARKER_APP0 = 0xE0,   // JFIF, JFXX
  MARKER_APP1 = 0xE1,   // Exif
  MARKER_APP2 = 0xE2,   // ICC profile chunks
  MARKER_APP13 = 0xED,  // Photoshop image resources
  MARKER_APP14 = 0xEE,  // Adobe
  MARKER_APP15 = 0xEF,
  MARKER_COM = 0xFE,
  MARKER_PREFIX = 0xFF,
};

namespace jpeg_markers {

// APPn, COM or DNL: segments with a length that a parser passes unless it reads them.
inline bool IsAppOrComment(uint8_t code) {
  return (code >= MARKER_APP0 && code <= MARKER_APP15) || code == MARKER_DNL || code == MARKER_COM;
}

// Reads bytes until the pair 0xFF 0xD8; false when the input ends first.
inline bool FindSoi(StreamBuffer* sb) {
  uint8_t previous = 0;
  uint8_t byte = 0;
  while (byte_reader::ReadU8(sb, &byte)) {
    if (previous == MARKER_PREFIX && byte == MARKER_SOI) return true;
    previous = byte;
  }
  return false;
}

// Reads up to the next 0xFF and returns the marker code after it (fill bytes 0xFF are passed); false when
// the input ends first.
inline bool NextMarker(StreamBuffer* sb, uint8_t* code) {
  uint8_t byte = 0;
  do {
    if (!byte_reader::ReadU8(sb, &byte)) return false;
  } while (byte != MARKER_PREFIX);
  do {
    if (!byte_reader::ReadU8(sb, &byte)) return false;
  } while (byte == MARKER_PREFIX);
  *code = byte;
  return true;
}

// Reads a segment's length (at least 2) and passes the rest of the segment.
inline bool SkipSegment(StreamBuffer* sb) {
  int32_t length = 0;
  if (!byte_reader::ReadBe16(sb, &length) || length < 2) return false;
  return byte_reader::SkipBytes(sb, length - 2);
}

}  // namespace jpeg_markers

#endif
