// The embedded-thumbnail locator: walks the markers of a JPEG up to SOS, keeps the frame size and the
// progressive flag, and describes the last thumbnail found in a JFIF APP0 (raw RGB), a JFXX APP0
// extension, the Exif APP1's IFD1 or a Photoshop APP13 image resource.
//
// The three segments that can hold a thumbnail are read whole (at most 65,533 bytes) and examined in
// memory, so every offset and count of their content is checked against the segment. Positions are
// counted from where the scan started (the StreamBuffer's bytesRead 0).
#include <stdio.h>
#include <string.h>

#include <climits>

#include "codec/base/jpeg_markers.h"
#include "codec/decoder/exif/exif_reader.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/exif.h"

using byte_reader::NeedBytes;
using byte_reader::Peek;
using byte_reader::ReadBe16;
using byte_reader::ReadBytes;
using byte_reader::SkipBytes;
using exif_detail::InRange;
using exif_detail::Read16;
using exif_detail::Read32;

namespace {

constexpr int32_t kMaxSide = 30000;
constexpr int32_t kKindRaw = 1;
constexpr int32_t kKindJpeg = 6;
constexpr int32_t kKindPhotoshopJpeg = 7;
constexpr int32_t kPhotometricRgb = 2;

// The thumbnail block seen as the locator's slots.
struct Slots {
  ExifThumbnail* block;
  int32_t& present() { return block->present; }
  int32_t& width() { return block->width; }
  int32_t& height() { return block->height; }
  int32_t& kind() { return block->compression; }
  int32_t& photometric() { return block->reserved0; }
  int32_t& length() { return block->jpegLength; }
  int32_t& tag4173() { return block->reserved1[0]; }
  int32_t& planar() { return block->reserved1[1]; }
  int32_t& position() { return block->reserved1[2]; }
};

struct Scan {
  StreamBuffer* sb;
  int64_t base;  // input position at which bytesRead was 0
  ExifThumbnail work;
  FileHeaderInfo* info;
  uint8_t* payload;  // scratch for one segment
};

// Scan position of the next unread byte.
int64_t Position(const Scan& s) { return s.sb->input->position - s.sb->bytesLeft - s.base; }

// The payload after a segment's length field, read whole when it is shorter than the rest of the
// stream. *size is its length, *at its scan position.
bool TakePayload(Scan* s, int32_t length, int32_t* size, int64_t* at) {
  if (length < 2) return false;
  const int64_t rest = static_cast<int64_t>(s->sb->streamLength) - (Position(*s) + s->base);
  if (length - 2 >= rest) return false;
  *size = length - 2;
  *at = Position(*s);
  return ReadBytes(s->sb, s->payload, *size);
}

void Publish(Scan* s) { s->info->thumbnail = s->work; }

// A scan position as a slot value; 0 (no usable position) when it does not fit.
int32_t ClampPosition(int64_t position) {
  return position < 0 || position > INT32_MAX ? 0 : static_cast<int32_t>(position);
}

// APP0: JFIF with a raw RGB thumbnail, or a JFXX extension.
void ExamineApp0(Scan* s, const uint8_t* p, int32_t size, int64_t at) {
  Slots slot{&s->work};
  if (size >= 14 && memcmp(p, "JFIF\0", 5) == 0) {
    const uint8_t* after = p + 5;  // major, minor, units, densities, thumbnail size
    const int shift = after[0] == 1 ? 0 : 1;
    const int32_t w = after[7 - shift];
    const int32_t h = after[8 - shift];
    slot.present() = 0;
    const int32_t rest = size - 14;
    if (w != 0 && h != 0 && rest == 3 * w * h) {
      slot.present() = 1;
      slot.width() = w;
      slot.height() = h;
      slot.kind() = kKindRaw;
      slot.photometric() = kPhotometricRgb;
      slot.length() = rest;
      slot.position() = ClampPosition(at + 14);
      Publish(s);
    }
    return;
  }
  if (size >= 6 && memcmp(p, "JFXX\0", 5) == 0) {
    const int32_t length = size - 6;
    const bool sized = slot.width() >= 0 && slot.width() <= 0xFFFF && slot.height() >= 0 && slot.height() <= 0xFFFF;
    const int64_t pixels = sized ? static_cast<int64_t>(slot.width()) * slot.height() : -1;
    slot.present() = 1;
    slot.length() = length;
    slot.position() = ClampPosition(at + 6);
    switch (p[5]) {
      case 0x10:
        slot.kind() = kKindJpeg;
        break;
      case 0x11:
        slot.kind() = kKindRaw;
        slot.photometric() = kPhotometricRgb;
        slot.present() = length == pixels ? 1 : 0;
        break;
      case 0x13:
        slot.kind() = kKindRaw;
        slot.photometric() = kPhotometricRgb;
        slot.present() = length == 3 * pixels ? 1 : 0;
        break;
      default:
        break;
    }
    Publish(s);
  }
}

// APP1: the IFD1 of Exif TIFF data at scan position t, `length` bytes.
void ExamineExif(Scan* s, const uint8_t* tiff, uint32_t length, int64_t t) {
  Slots slot{&s->work};
  if (length < 8) return;
  int le;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    le = 1;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    le = 0;
  } else {
    return;
  }
  if (Read16(tiff + 2, le) != 42) return;
  const uint32_t ifd0 = Read32(tiff + 4, le);
  if (!InRange(ifd0, 2, length)) return;
  const uint32_t n0 = Read16(tiff + ifd0, le);
  const uint64_t next0 = static_cast<uint64_t>(ifd0) + 2 + 12ull * n0;
  if (!InRange(next0, 4, length)) return;
  const uint32_t ifd1 = Read32(tiff + next0, le);
  if (ifd1 < 1 || !InRange(ifd1, 2, length)) return;
  const uint32_t n1 = Read16(tiff + ifd1, le);
  bool haveLength = false;
  uint32_t value = 0;
  for (uint32_t i = 0; i < n1; ++i) {
    const uint64_t e = static_cast<uint64_t>(ifd1) + 2 + 12ull * i;
    if (!InRange(e, 12, length)) break;  // entries beyond the data end the walk
    const uint8_t* entry = tiff + e;
    const uint16_t tag = Read16(entry, le);
    const uint16_t type = Read16(entry + 2, le);
    switch (type) {
      case 1: case 2: case 6: case 7: value = entry[8]; break;
      case 3: case 8: value = Read16(entry + 8, le); break;
      case 4: case 9: case 11: value = Read32(entry + 8, le); break;
      case 5: case 10: case 12: break;  // no new value
      default:
        if (haveLength) {
          slot.present() = 1;
          Publish(s);
        }
        return;
    }
    const int32_t v = static_cast<int32_t>(value);
    switch (tag) {
      case 256: slot.width() = v; break;
      case 257: slot.height() = v; break;
      case 259: slot.kind() = v; break;
      case 262: slot.photometric() = v; break;
      case 273:
      case 513: slot.position() = ClampPosition(t + value); break;
      case 279:
        slot.kind() = 0;
        slot.length() = v;
        haveLength = true;
        break;
      case 284: slot.planar() = v; break;
      case 514:
        slot.length() = v;
        slot.kind() = kKindJpeg;
        haveLength = true;
        break;
      case 4173: slot.tag4173() = v; break;
      default: break;
    }
  }
  if (haveLength) {
    slot.present() = 1;
    Publish(s);
  }
}

// APP13: the thumbnail resource (0x040C) of Photoshop image resources.
void ExaminePhotoshop(Scan* s, const uint8_t* p, int32_t size, int64_t at) {
  Slots slot{&s->work};
  if (slot.present() == 1) return;
  uint64_t i = 14;  // identifier, not read
  while (InRange(i, 6, static_cast<uint64_t>(size)) && memcmp(p + i, "8BIM", 4) == 0) {
    const uint32_t id = (p[i + 4] << 8) | p[i + 5];
    i += 6;
    if (!InRange(i, 1, size)) return;
    const uint64_t name = (p[i] + 2u) & ~1u;  // length byte and text, padded to an even count
    i += name;
    if (!InRange(i, 4, size)) return;
    const uint32_t dataSize = Read32(p + i, 0);
    i += 4;
    if (id == 0x040C) {
      if (!InRange(i, 28, size)) return;
      const uint8_t* r = p + i;
      const uint32_t format = Read32(r, 0);
      slot.kind() = format != 0 ? kKindPhotoshopJpeg : kKindRaw;
      if (format == 0) slot.photometric() = kPhotometricRgb;
      slot.width() = static_cast<int32_t>(Read32(r + 4, 0));
      slot.height() = static_cast<int32_t>(Read32(r + 8, 0));
      slot.length() = static_cast<int32_t>(Read32(r + 20, 0));
      slot.position() = ClampPosition(at + static_cast<int64_t>(i) + 28);
      slot.present() = 1;
      Publish(s);
      return;
    }
    i += (static_cast<uint64_t>(dataSize) + 1) & ~1ull;
  }
}

// Frame header: 17 bytes wanted, at least 7 there; precision 8 and sides 1..30,000.
bool ReadFrame(Scan* s, uint8_t marker) {
  StreamBuffer* sb = s->sb;
  if (marker == MARKER_SOF2) s->info->progressive = 1;
  NeedBytes(sb, 17);
  if (sb->bytesLeft < 7) return false;
  const uint8_t* p = Peek(sb);
  const int32_t length = (p[0] << 8) | p[1];
  if (length < 2 || p[2] != 8) return false;
  const int32_t height = (p[3] << 8) | p[4];
  const int32_t width = (p[5] << 8) | p[6];
  if (height < 1 || height > kMaxSide || width < 1 || width > kMaxSide) return false;
  s->info->height = height;
  s->info->width = width;
  return SkipBytes(sb, length);
}

// APP0, APP1 and APP13 are read whole and examined.
bool ExamineSegment(Scan* s, uint8_t marker) {
  int32_t length = 0;
  int32_t size = 0;
  int64_t at = 0;
  if (!ReadBe16(s->sb, &length) || !TakePayload(s, length, &size, &at)) return false;
  if (marker == MARKER_APP0) {
    ExamineApp0(s, s->payload, size, at);
  } else if (marker == MARKER_APP1) {
    // A segment too short for the identifier is passed like any other.
    if (size >= 6 && memcmp(s->payload, "Exif\0\0", 6) == 0) {
      ExamineExif(s, s->payload + 6, static_cast<uint32_t>(size - 6), at + 6);
    }
  } else {
    ExaminePhotoshop(s, s->payload, size, at);
  }
  return true;
}

int Walk(Scan* s) {
  StreamBuffer* sb = s->sb;
  if (!jpeg_markers::FindSoi(sb)) return STEP_FAIL;
  uint8_t marker = 0;
  while (jpeg_markers::NextMarker(sb, &marker)) {
    switch (marker) {
      case MARKER_SOS:
        return STEP_OK;
      case MARKER_SOF0: case MARKER_SOF1: case MARKER_SOF2:
        if (!ReadFrame(s, marker)) return STEP_FAIL;
        break;
      case MARKER_APP0: case MARKER_APP1: case MARKER_APP13:
        if (!ExamineSegment(s, marker)) return STEP_FAIL;
        break;
      default:
        // Other segments with a length are passed; markers without one are ignored.
        if ((marker == MARKER_DHT || marker == MARKER_DQT || marker == MARKER_DRI || jpeg_markers::IsAppOrComment(marker)) &&
            !jpeg_markers::SkipSegment(sb)) {
          return STEP_FAIL;
        }
        break;
    }
  }
  return STEP_FAIL;
}

}  // namespace

int KESPJ_ParseFileHeader(StreamBuffer* stream, uint8_t mode, FileHeaderInfo* info) {
  if (stream == nullptr || stream->input == nullptr || info == nullptr || (mode != 8 && mode != 2)) {
    return STEP_FAIL;
  }
  if (!NeedBytes(stream, 1)) return STEP_FAIL;
  Scan s;
  s.sb = stream;
  s.base = stream->input->position - static_cast<uint32_t>(stream->bytesRead);
  s.work = info->thumbnail;
  s.info = info;
  s.payload = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(65536));
  if (s.payload == nullptr) return STEP_FAIL;
  const int result = Walk(&s);
  LUMVOKESP_OsFree(s.payload);
  return result;
}

int KESPJ_ParseExifThumbnail(void) { return STEP_FAIL; }
