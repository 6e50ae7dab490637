// Light JPEG parsers: the header scan that reads size, progressive flag, restart interval, sampling
// maxima, component count and the places of the ICC profile chunks without building decoder state;
// the scan for the end-of-image offset; and the parse entries of the parallel decoders.
#include <string.h>

#include <climits>

#include "codec/base/dec_error.h"
#include "codec/base/format_sniff.h"
#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

using byte_reader::Advance;
using byte_reader::NeedBytes;
using byte_reader::Peek;
using byte_reader::ReadBe16;
using byte_reader::SkipBytes;
using jpeg_markers::FindSoi;
using jpeg_markers::IsAppOrComment;
using jpeg_markers::NextMarker;
using jpeg_markers::SkipSegment;

// Entries of the result block.
enum : int {
  kResWidth = 0,
  kResHeight = 1,
  kResProgressive = 2,
  kResRestart = 3,
  kResMaxH = 4,
  kResMaxV = 5,
  kResComponents = 6,
  kResIccPresent = 24,
  kResIccCount = 25,
  kResIccSizes = 26,
  kResIccOffsets = 26 + HINFO_MAX_ICC_CHUNKS,
};
static_assert(kResIccOffsets + HINFO_MAX_ICC_CHUNKS == KESPJ_PARSE_RESULT_ENTRIES, "result block size");

constexpr char kIccTag[] = "ICC_PROFILE";  // 11 bytes, then a NUL, sequence number and chunk count
constexpr int32_t kIccHeaderBytes = 14;

// A handler's answer that lets the marker loop go on.
constexpr int kContinue = -1;

bool ModeAccepted(uint8_t mode) { return mode == 8 || mode == 2; }

// SOF0 / SOF1: size, component count and sampling maxima. A frame the scan cannot use answers its
// marker code (taken as success by the callers, with what had been stored).
int ReadSequentialFrame(StreamBuffer* sb, uint8_t code, int32_t* r) {
  if (!NeedBytes(sb, 8)) return code;
  const uint8_t* p = Peek(sb);
  const int32_t length = (p[0] << 8) | p[1];
  const int32_t precision = p[2];
  const int32_t height = (p[3] << 8) | p[4];
  const int32_t width = (p[5] << 8) | p[6];
  const int32_t components = p[7];
  if (precision != 8 || length != 3 * components + 8) return code;
  if (!sniff::SideInRange(height) || !sniff::SideInRange(width)) return STEP_FAIL;
  Advance(sb, 8);
  r[kResHeight] = height;
  r[kResWidth] = width;
  r[kResComponents] = components;
  int32_t maxH = 0;
  int32_t maxV = 0;
  for (int32_t c = 0; c < components; ++c) {
    if (!NeedBytes(sb, 3)) return code;
    const uint8_t sampling = Peek(sb)[1];
    Advance(sb, 3);
    const int32_t h = sampling >> 4;
    const int32_t v = sampling & 0x0F;
    if (v < 1 || v > 4 || sampling > 0x4F || h == 0) return code;
    if (h > maxH) maxH = h;
    if (v > maxV) maxV = v;
  }
  r[kResMaxH] = maxH;
  r[kResMaxV] = maxV;
  return kContinue;
}

// SOF2: the progressive flag and the size; the components are not read.
int ReadProgressiveFrame(StreamBuffer* sb, int32_t* r) {
  r[kResProgressive] = 1;
  if (!NeedBytes(sb, 7)) return STEP_FAIL;
  const uint8_t* p = Peek(sb);
  const int32_t length = (p[0] << 8) | p[1];
  const int32_t height = (p[3] << 8) | p[4];
  const int32_t width = (p[5] << 8) | p[6];
  if (length < 2 || p[2] != 8) return STEP_FAIL;
  if (!sniff::SideInRange(height) || !sniff::SideInRange(width)) return STEP_FAIL;
  r[kResHeight] = height;
  r[kResWidth] = width;
  Advance(sb, 7);
  return SkipBytes(sb, length - 7) ? kContinue : STEP_FAIL;
}

int ReadRestartInterval(StreamBuffer* sb, int32_t* r) {
  if (!NeedBytes(sb, 4)) return STEP_FAIL;
  const uint8_t* p = Peek(sb);
  if (((p[0] << 8) | p[1]) != 4) return STEP_FAIL;
  r[kResRestart] = (p[2] << 8) | p[3];
  Advance(sb, 4);
  return kContinue;
}

// APP2: records an ICC profile chunk (size and place of its data behind the 14-byte chunk header).
// A segment too short to be a chunk is passed like any other APPn, and chunks beyond the 64 the record
// holds are not recorded: neither makes the header unreadable.
int ReadApp2(StreamBuffer* sb, int32_t* r) {
  int32_t length = 0;
  if (!ReadBe16(sb, &length) || length < 2) return STEP_FAIL;
  const int32_t payload = length - 2;
  if (payload <= 13) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d, length : %d]", "KESPJ_SimpleParser", 19909, payload);
    return SkipBytes(sb, payload) ? kContinue : STEP_FAIL;
  }
  NeedBytes(sb, kIccHeaderBytes);
  if (sb->bytesLeft < 11) return STEP_FAIL;
  if (memcmp(Peek(sb), kIccTag, 11) == 0) {
    if (sb->bytesLeft < kIccHeaderBytes) return STEP_FAIL;
    const int32_t count = r[kResIccCount];
    if (count < HINFO_MAX_ICC_CHUNKS) {
      const uint32_t here = static_cast<uint32_t>(sb->bytesRead) - static_cast<uint32_t>(sb->bytesLeft);
      r[kResIccPresent] = 1;
      r[kResIccSizes + count] = length - 16;
      r[kResIccOffsets + count] = static_cast<int32_t>(here + kIccHeaderBytes);
      r[kResIccCount] = count + 1;
    }
  }
  return SkipBytes(sb, payload) ? kContinue : STEP_FAIL;
}

// SOF0 / SOF1 / SOF2 as the end-of-image scan reads them: precision 8, size 1..30000 (stored).
bool ReadFrameForEoi(StreamBuffer* sb, uint8_t code, int32_t* r) {
  int32_t length = 0;
  if (!ReadBe16(sb, &length) || length < 2) return false;
  // The segment must hold precision, height and width.
  if (length - 2 < 5 || !NeedBytes(sb, 5)) return false;
  const uint8_t* p = Peek(sb);
  const int32_t height = (p[1] << 8) | p[2];
  const int32_t width = (p[3] << 8) | p[4];
  if (p[0] != 8 || !sniff::SideInRange(height) || !sniff::SideInRange(width)) return false;
  r[kResHeight] = height;
  r[kResWidth] = width;
  if (code == MARKER_SOF2) r[kResProgressive] = 1;
  return SkipBytes(sb, length - 2);
}

// The end-of-image scan; STEP_OK with the input offset just past EOI in *offset, or STEP_FAIL.
int EoiScan(StreamBuffer* sb, uint8_t mode, int32_t* r, int64_t* offset) {
  if (sb == nullptr || sb->input == nullptr || r == nullptr || !ModeAccepted(mode)) return STEP_FAIL;
  if (!FindSoi(sb)) return STEP_FAIL;
  for (;;) {
    uint8_t code = 0;
    if (!NextMarker(sb, &code)) return STEP_FAIL;
    if (code == MARKER_SOF0 || code == MARKER_SOF1 || code == MARKER_SOF2) {
      if (!ReadFrameForEoi(sb, code, r)) return STEP_FAIL;
    } else if (code == MARKER_DHT || code == MARKER_DQT || code == MARKER_DRI || IsAppOrComment(code)) {
      if (!SkipSegment(sb)) return STEP_FAIL;
    } else if (code == MARKER_EOI) {
      *offset = sb->input->position - sb->bytesLeft;
      return STEP_OK;
    }
    // Every other code, SOS included, is ignored: the scan runs through the entropy-coded data.
  }
}

// The window and set-up shared by the header scan and the end-of-image scan: the caller's memory for
// an input of kind 1, else a fresh chunk (freed here whatever happens), a seek to startOffset and a
// zeroed result block.
struct ScanWindow {
  InputIO* io = nullptr;
  uint8_t* block = nullptr;  // allocated here (null for caller memory)
  StreamBuffer sb{};
  int32_t result[KESPJ_PARSE_RESULT_ENTRIES] = {};

  ~ScanWindow() { LUMVOKESP_OsFree(block); }

  // False with the failed step in *failStep (0: no window, 1: seek).
  bool Open(InputIO* input, int32_t startOffset, int* failStep) {
    io = input;
    uint8_t* window = nullptr;
    if (io->kind == INPUT_KIND_MEMORY) {
      window = static_cast<uint8_t*>(io->source);
    } else if (io->chunkSize > 0) {
      block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(io->chunkSize)));
      window = block;
    }
    if (window == nullptr) {
      *failStep = 0;
      return false;
    }
    if (startOffset < 0 || LUMVOKESP_Seek_IO(io, startOffset, SEEK_SET) != startOffset) {
      *failStep = 1;
      return false;
    }
    sb = sniff::MakeStream(io, window);
    return true;
  }
};

void CopyLayout(DecInfo* dec, const HInfo* info) {
  dec->progressive = info->progressive;
  dec->restartInterval = info->restartInterval;
  dec->maxVSample = info->maxVSample;
  dec->maxHSample = info->maxHSample;
  dec->componentCount = info->componentCount;
}

// The shared body of LUMVOKESP_JpgParser and LUMVOKESP_ThumbnailParser.
int ParseJpegEntry(DecInfo* dec, HInfo* info, int (*scan)(InputIO*, HInfo*)) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (info == nullptr) return 0;
  memset(info, 0, sizeof(HInfo));
  InputIO* io = dec->inputIO;
  if (LUMVOKESP_Seek_IO(io, 0, SEEK_SET) != 0) return 0;
  if (scan(io, info) == 0) {
    KESP_SetError(DEC_ERR_HEADER);
    return 0;
  }
  dec->imageWidth = static_cast<uint32_t>(info->width);
  dec->imageHeight = static_cast<uint32_t>(info->height);
  info->frameCount = 1;
  info->streamSize = sniff::StreamSizeOf(io);
  CopyLayout(dec, info);
  return 1;
}

}  // namespace

int KESPJ_SimpleParser(StreamBuffer* sb, uint8_t mode, int32_t* r) {
  if (sb == nullptr || sb->input == nullptr || r == nullptr || !ModeAccepted(mode)) return STEP_FAIL;
  if (!FindSoi(sb)) return STEP_FAIL;
  for (;;) {
    uint8_t code = 0;
    if (!NextMarker(sb, &code)) return STEP_FAIL;
    int answer = kContinue;
    if (code == MARKER_SOF0 || code == MARKER_SOF1) {
      answer = ReadSequentialFrame(sb, code, r);
    } else if (code == MARKER_SOF2) {
      answer = ReadProgressiveFrame(sb, r);
    } else if (code == MARKER_DHT || code == MARKER_DQT) {
      answer = SkipSegment(sb) ? kContinue : STEP_FAIL;
    } else if (code == MARKER_DRI) {
      answer = ReadRestartInterval(sb, r);
    } else if (code == MARKER_APP2) {
      answer = ReadApp2(sb, r);
    } else if (IsAppOrComment(code)) {
      answer = SkipSegment(sb) ? kContinue : STEP_FAIL;
    } else if (code == MARKER_SOI) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d] - duplicate soi marker\n", "KESPJ_SimpleParser", 19703);
      answer = STEP_FAIL;
    } else if (code == MARKER_SOS) {
      answer = STEP_OK;
    }
    // Any other code is ignored and the search for the next 0xFF goes on.
    if (answer != kContinue) return answer;
  }
}

int KESPJ_GetHInfo(InputIO* io, HInfo* info) {
  if (io == nullptr || info == nullptr) return 0;
  ScanWindow scan;
  int failStep = 0;
  if (!scan.Open(io, info->startOffset, &failStep)) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_GetHInfo", failStep == 0 ? 455 : 461);
    return 0;
  }
  const int32_t* r = scan.result;
  if (KESPJ_SimpleParser(&scan.sb, 8, scan.result) == STEP_FAIL) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_GetHInfo", 468);
    return 0;
  }
  info->width = r[kResWidth];
  info->height = r[kResHeight];
  info->progressive = r[kResProgressive];
  info->restartInterval = r[kResRestart];
  info->maxHSample = r[kResMaxH];
  info->maxVSample = r[kResMaxV];
  info->componentCount = r[kResComponents];
  info->reserved[0] = 0;
  info->iccPresent = r[kResIccPresent];
  const int32_t count = r[kResIccCount];
  info->iccChunkCount = count;
  for (int32_t i = 0; i < count && i < HINFO_MAX_ICC_CHUNKS; ++i) {
    info->iccChunkSize[i] = r[kResIccSizes + i];
    info->iccChunkOffset[i] = r[kResIccOffsets + i];
  }
  return 1;
}

int32_t KESPJ_EOIParser(StreamBuffer* sb, uint8_t mode, int32_t* r) {
  int64_t offset = 0;
  if (EoiScan(sb, mode, r, &offset) != STEP_OK || offset > INT32_MAX) return STEP_FAIL;
  return static_cast<int32_t>(offset);
}

int32_t KESPJ_GetEOIOffset(InputIO* io, HInfo* info) {
  if (io == nullptr || info == nullptr) return 0;
  ScanWindow scan;
  int failStep = 0;
  if (!scan.Open(io, info->startOffset, &failStep)) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_GetEOIOffset", failStep == 0 ? 509 : 515);
    return 0;
  }
  // The scan's status is kept apart from the offset, so an EOI that ends at byte 201 is an offset too.
  int64_t offset = 0;
  if (EoiScan(&scan.sb, 8, scan.result, &offset) != STEP_OK || offset > INT32_MAX) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_GetEOIOffset", 523);
    return 0;
  }
  info->reserved[0] = 0;
  info->width = scan.result[kResWidth];
  info->height = scan.result[kResHeight];
  info->progressive = scan.result[kResProgressive];
  return static_cast<int32_t>(offset);
}

int KESPJ_GetThumbInfo(InputIO* /*io*/, HInfo* /*info*/) { return 1; }

int LUMVOKESP_JpgParser(DecInfo* dec, HInfo* info) { return ParseJpegEntry(dec, info, KESPJ_GetHInfo); }

int LUMVOKESP_ThumbnailParser(DecInfo* dec, HInfo* info) { return ParseJpegEntry(dec, info, KESPJ_GetThumbInfo); }
