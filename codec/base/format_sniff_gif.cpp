// GIF measurer: screen size, image count and the sum of the frame delays, by a walk over the blocks of
// the file that skips colour tables and data sub-blocks without decoding them.
#include <string.h>

#include <climits>

#include "codec/base/dec_error.h"
#include "codec/base/format_sniff.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

using byte_reader::Advance;
using byte_reader::NeedBytes;
using byte_reader::Peek;
using byte_reader::ReadU8;
using byte_reader::SkipBytes;

constexpr int32_t kGifHeaderBytes = 13;  // signature, version, logical screen descriptor
constexpr int32_t kGifDescriptorBytes = 9;
constexpr uint8_t kGifExtension = 0x21;
constexpr uint8_t kGifImage = 0x2C;
constexpr uint8_t kGifTrailer = 0x3B;
constexpr uint8_t kGifGraphicControl = 0xF9;
constexpr uint8_t kGifPlainText = 0x01;
constexpr uint8_t kGifComment = 0xFE;
constexpr uint8_t kGifApplication = 0xFF;

// Bytes of a colour table whose presence and size are in a packed flags byte.
int64_t ColorTableBytes(uint8_t packed) {
  if ((packed & 0x80) == 0) return 0;
  return 3LL << ((packed & 7) + 1);
}

// Passes data sub-blocks (size byte, that many bytes) up to and including the size-0 terminator.
bool SkipSubBlocks(StreamBuffer* sb) {
  for (;;) {
    uint8_t size = 0;
    if (!ReadU8(sb, &size)) return false;
    if (size == 0) return true;
    if (!SkipBytes(sb, size)) return false;
  }
}

// The sum of the frame delays in milliseconds saturates at INT32_MAX.
void AddDelay(DecInfo* dec, int64_t milliseconds) {
  const int64_t sum = static_cast<int64_t>(dec->animationDuration) + milliseconds;
  dec->animationDuration = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// An extension after its introducer; false when the input ends or a skip lands short inside it.
bool PassExtension(DecInfo* dec, StreamBuffer* sb, int minDelayMs) {
  uint8_t label = 0;
  if (!ReadU8(sb, &label)) return false;
  switch (label) {
    case kGifGraphicControl: {
      uint8_t blockSize = 0;
      if (!ReadU8(sb, &blockSize)) return false;
      if (blockSize != 4) return true;  // nothing more is passed
      if (!NeedBytes(sb, 5)) return false;   // the four block bytes and the terminator
      const int64_t delay = static_cast<int64_t>(sniff::Le16(Peek(sb) + 1)) * 10;  // hundredths of a second
      AddDelay(dec, delay < minDelayMs ? minDelayMs : delay);
      Advance(sb, 5);
      return true;
    }
    case kGifPlainText:
    case kGifComment:
    case kGifApplication:
      return SkipSubBlocks(sb);
    default:
      return true;  // only the label is passed
  }
}

// An image after its introducer; false when the image is cut off by the end of the input.
bool PassImage(StreamBuffer* sb) {
  if (!NeedBytes(sb, kGifDescriptorBytes)) return false;
  const uint8_t packed = Peek(sb)[kGifDescriptorBytes - 1];
  Advance(sb, kGifDescriptorBytes);
  if (!SkipBytes(sb, ColorTableBytes(packed))) return false;
  uint8_t codeSize = 0;
  if (!ReadU8(sb, &codeSize)) return false;
  return SkipSubBlocks(sb);
}

}  // namespace

int __KESP_ParserGIF(DecInfo* dec, StreamBuffer* sb, HInfo* info, int minDelayMs) {
  if (dec == nullptr || sb == nullptr || sb->input == nullptr) return IMAGE_TYPE_NONE;
  // Every walk sums its own delays: a parse repeated on the same record does not add up.
  dec->animationDuration = 0;
  int32_t localCount = 0;
  int32_t* count = info != nullptr ? &info->frameCount : &localCount;

  if (!NeedBytes(sb, kGifHeaderBytes)) return IMAGE_TYPE_NONE;
  const uint8_t* p = Peek(sb);
  dec->imageWidth = sniff::Le16(p + 6);
  dec->imageHeight = sniff::Le16(p + 8);
  if (!sniff::SideInRange(dec->imageWidth) || !sniff::SideInRange(dec->imageHeight)) return IMAGE_TYPE_NONE;
  const uint8_t screenFlags = p[10];
  Advance(sb, kGifHeaderBytes);
  if (!SkipBytes(sb, ColorTableBytes(screenFlags))) return IMAGE_TYPE_NONE;

  for (;;) {
    uint8_t introducer = 0;
    if (!ReadU8(sb, &introducer)) {
      if (sniff::UsedUp(sb)) break;
      return IMAGE_TYPE_NONE;
    }
    if (introducer == kGifExtension) {
      if (!PassExtension(dec, sb, minDelayMs)) return IMAGE_TYPE_NONE;
    } else if (introducer == kGifImage) {
      *count += 1;
      if (!PassImage(sb)) break;  // a cut image ends the walk
    } else if (introducer == kGifTrailer) {
      break;
    }
    // Any other byte is passed.
  }
  if (*count <= 0) return IMAGE_TYPE_NONE;
  return *count == 1 ? IMAGE_TYPE_GIF : IMAGE_TYPE_ANIMATED_GIF;
}

int LUMVOKESP_SimpleParserGIF(DecInfo* dec, HInfo* info, int minDelayMs) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return IMAGE_TYPE_NONE;
  }
  if (info != nullptr) memset(info, 0, sizeof(HInfo));
  InputIO* io = dec->inputIO;
  const size_t windowBytes = sniff::WindowBytes(io);
  auto* block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(windowBytes));
  if (block == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return IMAGE_TYPE_NONE;
  }
  memset(block, 0, windowBytes);
  StreamBuffer sb = sniff::MakeStream(io, block);
  int type = IMAGE_TYPE_NONE;
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) == 0) {
    if (!NeedBytes(&sb, 8)) {
      KESP_SetError(DEC_ERR_HEADER);
    } else {
      type = __KESP_ParserGIF(dec, &sb, info, minDelayMs);
      dec->imageType = type;
      if (info != nullptr) {
        info->width = static_cast<int32_t>(dec->imageWidth);
        info->height = static_cast<int32_t>(dec->imageHeight);
        info->streamSize = sniff::StreamSizeOf(io);
      }
    }
  }
  // The window of a memory input points into the input by now: the block made here is what is freed.
  LUMVOKESP_OsFree(block);
  return type;
}
