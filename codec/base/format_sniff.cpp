// Format sniffing by the first bytes (JPEG, BMP, PNG, GIF, WBMP), the size readers of PNG and BMP, and
// the public sniffing and parse entries.
#include "codec/base/format_sniff.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

using byte_reader::NeedBytes;
using byte_reader::Peek;
using sniff::Le16;
using sniff::Le32;

// Tells an image's format from its first bytes and, in the parse entries, reads its size into the
// decoder record. The public entries rewind the input, lay a temporary stream window over it and
// hand that to the internal functions, which need 8 readable bytes before they look at anything.
// Sniffing stops at the type, while parsing goes on to a measurer for the format found. Measurers
// write width and height to the record, and the public parser then copies them into the caller's
// header info and applies the size limit.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Bytes of the PNG signature and IHDR up to its interlace byte (28).
constexpr int32_t kPngHeaderBytes = 29;

// BMP: file header (14) plus the width and height of a 40-byte info header.
constexpr int32_t kBmpWanted = 26;
constexpr int32_t kBmpCoreBytes = 22;

// The value is widened before it is negated because -2147483648 has no positive counterpart in 32
// bits; here it gives 2147483648, which the size limit later refuses.
uint32_t Magnitude(int32_t v) {
  return v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
}

// The BMP header-size rule of one of the two parse twins: true when `headerSize` reads the 40-byte
// layout, false for the 12-byte core header; `known` false for a size the twin refuses.
struct BmpRule {
  bool strict;  // KESP_ParseJPEGOffset: only 12, 40 and 56..64
};

// A size of 124 reads as the 40-byte layout under the loose rule but is refused under the strict
// one. Sizes 13 to 39 are refused by both, and 12 is accepted by both as the core header.
bool BmpUsesInfoHeader(const BmpRule& rule, uint8_t headerSize, bool* known) {
  *known = true;
  if (headerSize == 12) return false;
  if (rule.strict) {
    if (headerSize == 40 || (headerSize >= 56 && headerSize <= 64)) return true;
  } else if (headerSize >= 40) {
    return true;
  }
  *known = false;
  return false;
}

int MeasureBmp(DecInfo* dec, StreamBuffer* sb, HInfo* info, const BmpRule& rule) {
  // The result is not checked here because a core header needs only 22 bytes; the tests on
  // bytesLeft below decide for each layout what is enough.
  NeedBytes(sb, kBmpWanted);
  if (sb->bytesLeft <= 14) {
    KESP_SetError(DEC_ERR_HEADER);
    return IMAGE_TYPE_NONE;
  }
  const uint8_t headerSize = Peek(sb)[14];
  bool known = false;
  const bool infoHeader = BmpUsesInfoHeader(rule, headerSize, &known);
  if (!known) {
    if (rule.strict) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESP_ParseJPEGOffset", 820);
    } else {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESP_Parse", 617);
    }
    // An unknown header size is only logged: unlike the short-input cases, it sets no error code.
    return IMAGE_TYPE_NONE;
  }
  uint32_t width = 0;
  uint32_t height = 0;
  if (infoHeader) {
    if (sb->bytesLeft < kBmpWanted) {
      KESP_SetError(DEC_ERR_HEADER);
      return IMAGE_TYPE_NONE;
    }
    // A negative height marks a top-down image; the magnitude is taken in 64 bits.
    width = Magnitude(static_cast<int32_t>(Le32(Peek(sb) + 18)));
    height = Magnitude(static_cast<int32_t>(Le32(Peek(sb) + 22)));
  } else {
    if (sb->bytesLeft < kBmpCoreBytes) {
      KESP_SetError(DEC_ERR_HEADER);
      return IMAGE_TYPE_NONE;
    }
    // The core header holds two unsigned 16-bit sides at offsets 18 and 20, so it ends at byte 22
    // and needs no sign handling.
    width = Le16(Peek(sb) + 18);
    height = Le16(Peek(sb) + 20);
  }
  dec->imageWidth = width;
  dec->imageHeight = height;
  if (info != nullptr) info->frameCount = 1;
  return IMAGE_TYPE_BMP;
}

int MeasurePng(DecInfo* dec, StreamBuffer* sb, HInfo* info) {
  if (!NeedBytes(sb, kPngHeaderBytes)) {
    KESP_SetError(DEC_ERR_HEADER);
    return IMAGE_TYPE_NONE;
  }
  const uint8_t* p = Peek(sb);
  // The 8 signature bytes, the 4-byte chunk length and the 4-byte chunk name come first, which
  // puts the big-endian width at 16 and the height at 20.
  dec->imageWidth = sniff::Be32(p + 16);
  dec->imageHeight = sniff::Be32(p + 20);
  if (info != nullptr) {
    info->frameCount = 1;
    info->progressive = p[28];
  }
  return IMAGE_TYPE_PNG;
}

int MeasureJpeg(DecInfo* dec, HInfo* info, bool setIcc) {
  // Without an info record there is nowhere to put the header fields, so only the type is returned
  // and the record's width and height stay as they were.
  if (info == nullptr) return IMAGE_TYPE_JPEG;
  // This reads from the input itself, not through the stream window that the other measurers use.
  if (KESPJ_GetHInfo(dec->inputIO, info) == 0) {
    KESP_SetError(DEC_ERR_HEADER);
    return IMAGE_TYPE_NONE;
  }
  dec->imageWidth = static_cast<uint32_t>(info->width);
  dec->imageHeight = static_cast<uint32_t>(info->height);
  if (setIcc) dec->iccPresent = info->iccPresent;
  info->frameCount = 1;
  return IMAGE_TYPE_JPEG;
}

// The dispatch shared by KESP_Parse and KESP_ParseJPEGOffset; the caller made 8 bytes readable.
int ParseByFirstBytes(DecInfo* dec, StreamBuffer* sb, HInfo* info, bool offsetTwin) {
  const uint8_t* p = Peek(sb);
  const uint8_t b0 = p[0];
  const uint8_t b1 = p[1];
  const BmpRule bmp{offsetTwin};
  if (b0 == 0x00) {
    if ((b1 & 0x80) != 0) return IMAGE_TYPE_NONE;
    if (info != nullptr) info->frameCount = 1;
    return __KESP_ParserWBMP(dec, sb);
  }
  if (b0 == 'B') return MeasureBmp(dec, sb, info, bmp);
  if (b0 == 'G' && b1 == 'I') {
    if (p[2] != 'F') return IMAGE_TYPE_NONE;
    // The GIF walk adds to info->frameCount without clearing it, so info must arrive zeroed, as
    // LUMVOKESP_Parser makes sure. The 0 means no minimum frame delay.
    return __KESP_ParserGIF(dec, sb, info, 0);
  }
  if (b0 == 0x89 && b1 == 'P') {
    if (memcmp(p, kPngSignature, sizeof(kPngSignature)) != 0) return IMAGE_TYPE_NONE;
    return MeasurePng(dec, sb, info);
  }
  if (b0 == 0xFF && b1 == 0xD8) return MeasureJpeg(dec, info, !offsetTwin);
  if (b1 == 'M') return MeasureBmp(dec, sb, info, bmp);
  return IMAGE_TYPE_NONE;
}

// Makes 8 bytes readable; error 5 when they are not there.
bool HaveSignature(StreamBuffer* sb) {
  if (sb == nullptr || sb->input == nullptr || !NeedBytes(sb, 8)) {
    KESP_SetError(DEC_ERR_HEADER);
    return false;
  }
  return true;
}

}  // namespace

int KESP_GetImageType(void* /*unused*/, StreamBuffer* sb) {
  if (!HaveSignature(sb)) return IMAGE_TYPE_NONE;
  const uint8_t* p = Peek(sb);
  const uint8_t b0 = p[0];
  const uint8_t b1 = p[1];
  if (b0 == 0x00) return (b1 & 0x80) != 0 ? IMAGE_TYPE_NONE : IMAGE_TYPE_WBMP;
  if (b0 == 'B') return IMAGE_TYPE_BMP;
  if (b0 == 'G' && b1 == 'I') return p[2] == 'F' ? IMAGE_TYPE_GIF : IMAGE_TYPE_NONE;
  if (b0 == 0x89 && b1 == 'P') {
    return memcmp(p, kPngSignature, sizeof(kPngSignature)) == 0 ? IMAGE_TYPE_PNG : IMAGE_TYPE_NONE;
  }
  if (b0 == 0xFF && b1 == 0xD8) return IMAGE_TYPE_JPEG;
  return b1 == 'M' ? IMAGE_TYPE_BMP : IMAGE_TYPE_NONE;
}

int KESP_Parse(DecInfo* dec, StreamBuffer* sb, HInfo* info) {
  if (dec == nullptr || sb == nullptr) return IMAGE_TYPE_NONE;
  // An input of unknown size has a streamLength of 0 and is refused here too. KESP_ParseJPEGOffset
  // has no such test and reports a short input as DEC_ERR_HEADER.
  if (sb->streamLength <= 7) {
    KESP_SetError(DEC_ERR_SIZE);
    return IMAGE_TYPE_NONE;
  }
  if (!HaveSignature(sb)) return IMAGE_TYPE_NONE;
  return ParseByFirstBytes(dec, sb, info, false);
}

int KESP_ParseJPEGOffset(DecInfo* dec, StreamBuffer* sb, HInfo* info) {
  if (dec == nullptr || sb == nullptr) return IMAGE_TYPE_NONE;
  if (!HaveSignature(sb)) return IMAGE_TYPE_NONE;
  return ParseByFirstBytes(dec, sb, info, true);
}

int LUMVOKESP_Parser(DecInfo* dec, HInfo* info) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return IMAGE_TYPE_NONE;
  }
  if (info == nullptr) return IMAGE_TYPE_NONE;
  memset(info, 0, sizeof(HInfo));
  InputIO* io = dec->inputIO;
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  if (chunk == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return IMAGE_TYPE_NONE;
  }
  StreamBuffer sb = sniff::MakeStream(io, chunk);
  // Earlier calls may have left the input at another position, and the signature tests hold only
  // from byte 0.
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) != 0) {
    KESPJ_ReleaseStreamBuffer(io, chunk);
    return IMAGE_TYPE_NONE;
  }
  info->startOffset = 0;
  dec->imageType = KESP_Parse(dec, &sb, info);
  // The window may have moved into a memory input by now: the chunk made above is what is released.
  KESPJ_ReleaseStreamBuffer(io, chunk);

  // The sides are taken from the record because the BMP, PNG, GIF and WBMP measurers write them
  // only there.
  info->width = static_cast<int32_t>(dec->imageWidth);
  info->height = static_cast<int32_t>(dec->imageHeight);
  info->streamSize = sniff::StreamSizeOf(io);
  // For a format that fills none of these fields, the zeroed info resets what an earlier parse
  // left in the record.
  dec->progressive = info->progressive;
  dec->restartInterval = info->restartInterval;
  dec->maxVSample = info->maxVSample;
  dec->maxHSample = info->maxHSample;
  dec->componentCount = info->componentCount;
  // 15000 x 15000 is exactly 225,000,000 pixels and passes, while 20000 x 20000 is refused. A
  // refusal sets no error here, and dec->imageType keeps the type that was found.
  if (!sniff::SizeAcceptable(dec->imageWidth, dec->imageHeight)) return IMAGE_TYPE_NONE;
  return dec->imageType;
}

int LUMVOKESP_GetImageType(DecInfo* dec) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return IMAGE_TYPE_NONE;
  }
  InputIO* io = dec->inputIO;
  auto* block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(sniff::WindowBytes(io)));
  if (block == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return IMAGE_TYPE_NONE;
  }
  StreamBuffer sb = sniff::MakeStream(io, block);
  int type = IMAGE_TYPE_NONE;
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) == 0) {
    type = KESP_GetImageType(nullptr, &sb);
    // The record's type is replaced only after a successful rewind; if the seek fails, it keeps
    // its earlier value.
    dec->imageType = type;
  }
  // The block is freed by its own pointer because sb.window may by now point into a memory input.
  LUMVOKESP_OsFree(block);
  return type;
}

int LUMVOKESP_GetJpegOffset(DecInfo* dec, int32_t* offset, int32_t* length) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr || offset == nullptr || length == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  *offset = 0;
  *length = 0;
  InputIO* io = dec->inputIO;
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  if (chunk == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return 0;
  }
  StreamBuffer sb = sniff::MakeStream(io, chunk);
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) != 0 || !NeedBytes(&sb, 8)) KESP_SetError(DEC_ERR_HEADER);
  KESPJ_ReleaseStreamBuffer(io, chunk);
  return 0;
}
