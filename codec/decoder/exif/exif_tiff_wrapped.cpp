// TIFF-wrapped JPEG: a TIFF file whose IFDs point to an embedded JPEG (tag 513, JPEGInterchangeFormat),
// possibly through sub-IFDs (tag 330). The TIFF data begins at the first byte of the StreamBuffer's
// window; bytes beyond the window are read from the input, and the input is put back where it was.
#include <stdio.h>
#include <string.h>

#include <climits>

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/exif/exif_reader.h"
#include "lumvo/codec/exif.h"

using exif_detail::InRange;
using exif_detail::Read16;
using exif_detail::Read32;

namespace {

constexpr uint16_t kTagJpegStart = 513;
constexpr uint16_t kTagSubIfds = 330;
// Sub-IFD nesting followed below IFD0, and IFDs walked in one call: bounds loops and fan-out.
constexpr int kMaxSubIfdDepth = 4;
constexpr int kMaxIfdsPerCall = 64;
constexpr const char* kWalkName = "KESPJ_ReadTiffIFDInfo";

struct TiffSource {
  DecInfo* dec;
  StreamBuffer* sb;
  int64_t tiffStart;   // input position of the TIFF data's first byte (window[0])
  uint64_t held;       // bytes of the TIFF data in the window
  uint64_t length;     // bytes of the TIFF data
  int littleEndian;
  int ifdsLeft;
  int64_t entryPosition;  // input position when the call started
  bool moved;
};

TiffSource MakeSource(DecInfo* dec, StreamBuffer* sb, uint32_t length, int littleEndian) {
  TiffSource src;
  src.dec = dec;
  src.sb = sb;
  src.held = static_cast<uint64_t>(sb->readPos > 0 ? sb->readPos : 0) +
             static_cast<uint64_t>(sb->bytesLeft > 0 ? sb->bytesLeft : 0);
  src.entryPosition = sb->input->position;
  src.tiffStart = src.entryPosition - static_cast<int64_t>(src.held);
  src.length = length;
  src.littleEndian = littleEndian;
  src.ifdsLeft = kMaxIfdsPerCall;
  src.moved = false;
  return src;
}

// Copies `size` bytes at TIFF offset `offset` (within the data) from the window or the input.
bool Fetch(TiffSource* src, uint64_t offset, uint64_t size, uint8_t* dest) {
  if (!InRange(offset, size, src->length)) return false;
  if (size == 0) return true;
  if (src->sb->window != nullptr && InRange(offset, size, src->held)) {
    memcpy(dest, src->sb->window + offset, static_cast<size_t>(size));
    return true;
  }
  InputIO* io = src->sb->input;
  src->moved = true;
  if (LUMVOKESP_Seek_IO(io, src->tiffStart + static_cast<int64_t>(offset), SEEK_SET) < 0) return false;
  uint64_t have = 0;
  while (have < size) {
    const int64_t got = LUMVOKESP_Read_IO(io, dest + have, static_cast<int64_t>(size - have));
    if (got < 1) return false;
    have += static_cast<uint64_t>(got);
  }
  return true;
}

// Puts the input back at the position the window was read up to.
void Restore(TiffSource* src) {
  if (!src->moved) return;
  if (LUMVOKESP_Seek_IO(src->sb->input, src->entryPosition, SEEK_SET) != src->entryPosition) {
    src->sb->readPos = 0;
    src->sb->bytesLeft = 0;
  }
}

// A JPEGInterchangeFormat offset that names a byte of the TIFF data and of the input.
void SetJpegStart(TiffSource* src, uint32_t value) {
  const int64_t start = src->tiffStart + static_cast<int64_t>(value);
  const int64_t size = src->sb->input->size;
  if (value >= src->length || start < 0 || start > INT32_MAX || (size > 0 && start >= size)) {
    LJPEG_LOG_EXT_AS(kWalkName, ", jpegStart : %u]", value);
    return;
  }
  src->dec->jpegStart = static_cast<int32_t>(start);
}

// Walks the IFD at `pos`; *next is the offset of the following IFD (0 when none). False when the IFD
// cannot be read.
bool WalkIfd(TiffSource* src, uint64_t pos, int depth, uint32_t* next) {
  *next = 0;
  if (src->ifdsLeft <= 0) {
    LJPEG_LOG_FAIL_AS(kWalkName);
    return false;
  }
  src->ifdsLeft -= 1;
  uint8_t countBytes[2];
  if (!InRange(pos, 2, src->length) || !Fetch(src, pos, 2, countBytes)) {
    LJPEG_LOG_FAIL_AS(kWalkName);
    return false;
  }
  const uint32_t n = Read16(countBytes, src->littleEndian);
  const uint64_t entriesAt = pos + 2;
  const uint64_t entriesSize = 12ull * n;
  if (!InRange(entriesAt, entriesSize, src->length)) {
    LJPEG_LOG_FAIL_AS(kWalkName);
    return false;
  }
  auto* entries = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(entriesSize > 0 ? entriesSize : 1)));
  if (entries == nullptr) {
    LJPEG_LOG_FAIL_AS(kWalkName);
    return false;
  }
  bool ok = Fetch(src, entriesAt, entriesSize, entries);
  for (uint32_t i = 0; ok && i < n; ++i) {
    ExifField f;
    const uint64_t at = entriesAt + 12ull * i;
    if (exif_detail::DecodeEntry(entries + 12 * i, static_cast<uint32_t>(at), src->length, src->littleEndian, &f) ==
        0) {
      continue;
    }
    const bool direct = f.count == 1 && (f.type == EXIF_TYPE_LONG || f.type == EXIF_TYPE_SHORT);
    if (f.tag == kTagJpegStart && direct) {
      SetJpegStart(src, f.value);
    } else if (f.tag == kTagSubIfds && (f.type == EXIF_TYPE_LONG || f.type == EXIF_TYPE_SHORT) && f.count >= 1) {
      // One sub-IFD: the value is its offset; several: the value is the offset of their offsets.
      uint32_t sub = f.value;
      if (f.count > 1) {
        uint8_t word[4];
        if (f.type != EXIF_TYPE_LONG) continue;
        if (!Fetch(src, f.value, 4, word)) {
          ok = false;
          continue;
        }
        sub = Read32(word, src->littleEndian);
      }
      if (depth >= kMaxSubIfdDepth) {
        LJPEG_LOG_FAIL_AS(kWalkName);
        continue;
      }
      uint32_t ignored = 0;
      ok = WalkIfd(src, sub, depth + 1, &ignored);
    }
  }
  LUMVOKESP_OsFree(entries);
  if (!ok) {
    LJPEG_LOG_FAIL_AS(kWalkName);
    return false;
  }
  uint8_t word[4];
  if (InRange(entriesAt + entriesSize, 4, src->length) && Fetch(src, entriesAt + entriesSize, 4, word)) {
    *next = Read32(word, src->littleEndian);
  }
  return true;
}

}  // namespace

uint32_t KESPJ_ReadTiffIFDInfo(DecInfo* dec, StreamBuffer* stream, uint32_t ifdOffset, uint32_t length,
                               int littleEndian, int32_t unused) {
  (void)unused;
  if (dec == nullptr || stream == nullptr || stream->input == nullptr) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  TiffSource src = MakeSource(dec, stream, length, littleEndian ? 1 : 0);
  uint32_t next = 0;
  const bool ok = WalkIfd(&src, ifdOffset, 0, &next);
  Restore(&src);
  return ok ? next : 0;
}

int KESPJ_ReadTiffInfo(DecInfo* dec, StreamBuffer* stream, uint32_t unused, uint32_t length, int32_t unused2) {
  (void)unused;
  (void)unused2;
  if (dec == nullptr || stream == nullptr || stream->input == nullptr || length <= 7) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  TiffSource src = MakeSource(dec, stream, length, 1);
  if (stream->window == nullptr || src.held < 8) {
    // The header must be in the window.
    LJPEG_LOG_FAIL();
    return 0;
  }
  const uint8_t* h = stream->window;
  if (h[0] == 'I' && h[1] == 'I') {
    src.littleEndian = 1;
  } else if (h[0] == 'M' && h[1] == 'M') {
    src.littleEndian = 0;
  } else {
    LJPEG_LOG_FAIL();
    return 0;
  }
  const uint32_t ifd0 = Read32(h + 4, src.littleEndian);
  if (Read16(h + 2, src.littleEndian) != 42 || ifd0 >= length) {
    LJPEG_LOG_FAIL();
    return 0;
  }
  uint32_t next = 0;
  const bool ok = WalkIfd(&src, ifd0, 0, &next);
  Restore(&src);
  return ok ? 1 : 0;
}
