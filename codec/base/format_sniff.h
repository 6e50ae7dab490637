// Helpers of the sniffers and light parsers (their bytes come through codec/base/byte_reader.h), and
// the layout checks of the HInfo record (lumvo/codec/parser.h).
#ifndef ORVANE_CODEC_BASE_FORMAT_SNIFF_H
#define ORVANE_CODEC_BASE_FORMAT_SNIFF_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "codec/base/byte_reader.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

static_assert(sizeof(HInfo) == 576, "HInfo is 144 int32 without gaps");
static_assert(offsetof(HInfo, streamSize) == 8 && offsetof(HInfo, frameCount) == 12, "HInfo layout");
static_assert(offsetof(HInfo, componentCount) == 32 && offsetof(HInfo, reserved) == 36, "HInfo layout");
static_assert(offsetof(HInfo, startOffset) == 52 && offsetof(HInfo, iccPresent) == 56, "HInfo layout");
static_assert(offsetof(HInfo, iccChunkCount) == 60 && offsetof(HInfo, iccChunkSize) == 64, "HInfo layout");
static_assert(offsetof(HInfo, iccChunkOffset) == 320, "HInfo layout");
static_assert(std::is_trivially_copyable<HInfo>::value && std::is_standard_layout<HInfo>::value,
              "HInfo is a C record");

namespace sniff {

// Largest width and height the parsers accept, and the pixel limit of LUMVOKESP_Parser.
constexpr int64_t kMaxSide = 30000;
constexpr int64_t kMaxPixels = 225000000;

// Bytes of the window the sniffing entries allocate themselves (at least; see WindowBytes).
constexpr int32_t kSniffWindow = 16384;

// A window the input's chunk reader can fill: the fixed size, or the input's chunk when that is larger
// (refills read a whole chunk into the window).
inline size_t WindowBytes(const InputIO* io) {
  return static_cast<size_t>(io->chunkSize > kSniffWindow ? io->chunkSize : kSniffWindow);
}

// The input's size as a StreamBuffer holds it.
inline uint32_t StreamLengthOf(const InputIO* io) {
  if (io->size <= 0) return 0;
  return io->size > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(io->size);
}

// The input's size as an HInfo holds it.
inline int32_t StreamSizeOf(const InputIO* io) {
  if (io->size <= 0) return 0;
  return io->size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(io->size);
}

// A fresh StreamBuffer over `io` with `window` as its (empty) window.
inline StreamBuffer MakeStream(InputIO* io, uint8_t* window) {
  StreamBuffer sb{};
  sb.input = io;
  sb.streamLength = StreamLengthOf(io);
  sb.window = window;
  return sb;
}

// True when every byte the input holds has been delivered and read.
inline bool UsedUp(const StreamBuffer* sb) {
  return sb->bytesLeft <= 0 && static_cast<uint32_t>(sb->bytesRead) >= sb->streamLength;
}

inline uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline bool SideInRange(int64_t v) { return v >= 1 && v <= kMaxSide; }

// The one size limit of every parse: both sides 1 to 30000 and at most 225,000,000 pixels. The light
// parsers refuse a larger image and the decoder's own header parse refuses its frame, so that no decode
// runs on a header the parser refused.
inline bool SizeAcceptable(int64_t width, int64_t height) {
  return SideInRange(width) && SideInRange(height) && width * height <= kMaxPixels;
}

}  // namespace sniff

#endif
