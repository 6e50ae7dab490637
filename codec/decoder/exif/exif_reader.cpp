// The decoders' Exif entry: the search for the Exif APP1 segment over a StreamBuffer and the read of
// its TIFF data.
//
// Positions are absolute input positions: the next unread byte of a window lies at the input's
// position minus the unread bytes, whatever offset the search started from.
#include <stdio.h>
#include <string.h>

#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/exif/exif_reader.h"
#include "lumvo/codec/exif.h"

namespace {

using byte_reader::Advance;
using byte_reader::NeedBytes;
using byte_reader::Peek;
using byte_reader::PeekBe16;
using byte_reader::SkipBytes;

bool IsMemoryKind(int32_t kind) { return kind == INPUT_KIND_MEMORY || kind == INPUT_KIND_HANDED_OVER; }

// Absolute input position of the next unread byte.
int64_t NextPosition(const StreamBuffer* sb) { return sb->input->position - sb->bytesLeft; }

// The segments the search passes by their length (besides the APP1 segments it looks into); SOS
// included, so the search goes on through the entropy-coded data.
bool HasSegment(uint8_t marker) {
  switch (marker) {
    case MARKER_SOF0: case MARKER_SOF2: case MARKER_DHT: case MARKER_SOS: case MARKER_DQT: case MARKER_DNL:
    case MARKER_DRI: case MARKER_APP0: case MARKER_COM:
      return true;
    default:
      return marker >= MARKER_APP2 && marker <= MARKER_APP15;
  }
}

void EmptyWindow(StreamBuffer* sb) {
  sb->readPos = 0;
  sb->bytesLeft = 0;
}

// Reads the TIFF data of an Exif APP1 whose length field is the next unread byte (segment length L,
// at least 8 bytes of the segment in the window).
int ReadTiffOfSegment(StreamBuffer* sb, ExifInfo* exif, int64_t lengthAt, uint32_t segment, int64_t base,
                      const char* fn) {
  InputIO* io = sb->input;
  const int64_t size = static_cast<int64_t>(segment) - 8;
  if (static_cast<int64_t>(segment) <= sb->bytesLeft) {
    // The whole segment is in the window: read in place and go on after it.
    const int result = KESPJ_ReadExifInfo(sb->window + sb->readPos + 8, 0, static_cast<uint32_t>(size), exif);
    sb->readPos += static_cast<int32_t>(segment);
    sb->bytesLeft -= static_cast<int32_t>(segment);
    return result;
  }
  int result = 0;
  if (IsMemoryKind(io->kind)) {
    // The data lies in the input memory.
    const int64_t tiffAt = lengthAt + 8;
    uint8_t* tiff = nullptr;
    if (LUMVOKESP_Seek_IO(io, tiffAt, SEEK_SET) < 0) {
      LJPEG_LOG_EXT_AS(fn, ", iTTIFPosition : %d]", static_cast<int>(tiffAt));
    } else if (LUMVOKESP_Read_IO2(io, &tiff, size) != size) {
      LJPEG_LOG_EXT_AS(fn, ", length : %d]", static_cast<int>(size));
    } else {
      result = KESPJ_ReadExifInfo(tiff, 0, static_cast<uint32_t>(size), exif);
    }
  } else {
    // The window's part of the data, then the rest from the input, which stands at the window's end.
    auto* scratch = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(size > 0 ? size : 1)));
    if (scratch == nullptr) {
      LJPEG_LOG_EXT_AS(fn, ", length : %d]", static_cast<int>(size));
      return 0;
    }
    const int64_t held = sb->bytesLeft - 8;
    memcpy(scratch, sb->window + sb->readPos + 8, static_cast<size_t>(held));
    int64_t have = held;
    while (have < size) {
      uint8_t* at = scratch + have;
      const int64_t got = LUMVOKESP_Read_IO2(io, &at, size - have);
      if (got < 1) break;
      have += got;
    }
    if (have < size) {
      LJPEG_LOG_EXT_AS(fn, ", length : %d]", static_cast<int>(size));
    } else {
      result = KESPJ_ReadExifInfo(scratch, 0, static_cast<uint32_t>(size), exif);
    }
    LUMVOKESP_OsFree(scratch);
  }
  EmptyWindow(sb);
  sb->bytesRead = static_cast<int32_t>(static_cast<uint32_t>(io->position - base));
  return result;
}

// The APP1 search shared by KESPJ_GetExifInfo and KESPJ_GetTiffInfo; `tiffWording` selects the
// latter's wording of the payload log.
int SearchExif(StreamBuffer* sb, ExifInfo* exif, bool tiffWording) {
  const char* fn = tiffWording ? "KESPJ_GetTiffInfo" : "KESPJ_GetExifInfo";
  if (sb == nullptr || sb->input == nullptr || exif == nullptr) {
    LJPEG_LOG_FAIL_AS(fn);
    return 0;
  }
  const int64_t base = sb->input->position - static_cast<uint32_t>(sb->bytesRead);
  if (!NeedBytes(sb, 2)) {
    LJPEG_LOG_FAIL_AS(fn);
    return 0;
  }
  const uint8_t first = Peek(sb)[0];
  const uint8_t second = Peek(sb)[1];
  if (first != MARKER_PREFIX || second != MARKER_SOI) {
    LJPEG_LOG_EXT_AS(fn, ", [0] : %d, [1] : %d]", first, second);
    return 0;
  }
  Advance(sb, 2);

  uint8_t marker = 0;
  while (jpeg_markers::NextMarker(sb, &marker)) {
    // Segments with a length: the Exif APP1 is read, the others are passed. Markers without a segment,
    // RSTn and stuffing are ignored.
    const bool app1 = marker == MARKER_APP1;
    if (!app1 && !HasSegment(marker)) continue;
    if (!NeedBytes(sb, 2)) {
      LJPEG_LOG_FAIL_AS(fn);
      return 0;
    }
    const int64_t lengthAt = NextPosition(sb);
    const uint32_t segment = static_cast<uint32_t>(PeekBe16(sb));
    if (segment <= 1) {
      LJPEG_LOG_EXT_AS(fn, ", length : %d]", static_cast<int>(segment));
      return 0;
    }
    if (app1 && segment <= 7) {
      // Too short to be Exif: passed like any other segment, the search goes on.
      LJPEG_LOG_EXT_AS(fn, ", length : %d]", static_cast<int>(segment - 2));
    } else if (app1) {
      const int64_t remaining = static_cast<int64_t>(sb->streamLength) - (lengthAt + 2);
      if (static_cast<int64_t>(segment) - 2 >= remaining) {
        if (tiffWording) {
          LJPEG_LOG_EXT_AS(fn, ", length : %d,. diff : %d]", static_cast<int>(segment), static_cast<int>(remaining));
        } else {
          LJPEG_LOG_EXT_AS(fn, ", length : %d, diff : %d]", static_cast<int>(segment), static_cast<int>(remaining));
        }
        return 0;
      }
      if (!NeedBytes(sb, 8)) {
        LJPEG_LOG_FAIL_AS(fn);
        return 0;
      }
      if (memcmp(Peek(sb) + 2, "Exif\0\0", 6) == 0) return ReadTiffOfSegment(sb, exif, lengthAt, segment, base, fn);
    }
    if (!SkipBytes(sb, segment)) return 0;
  }
  LJPEG_LOG_FAIL_AS(fn);
  return 0;
}

}  // namespace

ExifInfo* exif_detail::NewExifInfo() {
  auto* exif = static_cast<ExifInfo*>(LUMVOKESP_OsMalloc(sizeof(ExifInfo)));
  if (exif == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  memset(exif, 0, sizeof(*exif));
  return exif;
}

int KESPJ_GetExifInfo(StreamBuffer* stream, ExifInfo* exif) { return SearchExif(stream, exif, false); }

int KESPJ_GetTiffInfo(StreamBuffer* stream, ExifInfo* exif) { return SearchExif(stream, exif, true); }

ExifInfo* KESPJ_CreatExifInfo(DecInfo* dec) {
  if (dec == nullptr || dec->inputIO == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  ExifInfo* exif = exif_detail::NewExifInfo();
  if (exif == nullptr) return nullptr;
  InputIO* io = dec->inputIO;
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  if (chunk == nullptr) {
    KESPJ_DestroyExifInfo(exif);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  sb.window = chunk;
  if (dec->jpegStart < 0 || LUMVOKESP_Seek_IO(io, dec->jpegStart, SEEK_SET) < 0) {
    KESPJ_DestroyExifInfo(exif);
    KESPJ_ReleaseStreamBuffer(io, chunk);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  const int found = KESPJ_GetExifInfo(&sb, exif);
  KESPJ_ReleaseStreamBuffer(io, chunk);
  if (found == 0) {
    KESPJ_DestroyExifInfo(exif);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  return exif;
}
