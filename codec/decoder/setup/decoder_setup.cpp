// Decoder set-up: pre-initialisation (record and header), post-initialisation (geometry, start of
// decompression, placement), the colour converter choice, the component geometry and the sample-row
// allocator.
#include "codec/decoder/setup/decoder_setup.h"

#include <string.h>

#include <utility>

#include "codec/base/dec_error.h"
#include "codec/base/fake_malloc.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/parse/marker_parser.h"
#include "codec/decoder/setup/scan_setup.h"
#include "codec/decoder/setup/second_decoder.h"
#include "codec/decoder/setup/upsampler_init.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Rounds up, so a partly filled block or MCU counts as a whole one: CeilDiv(17, 8) is 24 / 8 = 3.
// The divisor must not be 0.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

bool TypeIn(int type, const int* types, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (types[i] == type) return true;
  }
  return false;
}

// Output types each writer family produces (any other type only advances the row count).
const int kYccExact[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_ARGB8888,
                         LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUV440, LM_COLOR_YUV444,
                         LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
// Compared with kYccExact this lacks ARGB8888 and YUV440; kYccFast below lacks YUV444 and YUYV as
// well.
const int kYccSum[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888,
                       LM_COLOR_YUV444, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
const int kYccFast[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_RGBA8888,
                        LM_COLOR_BGRA8888, LM_COLOR_NV21, LM_COLOR_NV12};
const int kGray[] = {LM_COLOR_RGB565, LM_COLOR_RGB565_ALT, LM_COLOR_YUV420, LM_COLOR_YUV422, LM_COLOR_GRAY,
                     LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
const int kRgbExact[] = {LM_COLOR_RGB565, LM_COLOR_RGB565_ALT, LM_COLOR_YUV420, LM_COLOR_YUV422,
                         LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
// Also serves CMYK and YCCK output that is not one-to-one.
const int kRgbSum[] = {LM_COLOR_RGB565, LM_COLOR_RGB565_ALT, LM_COLOR_YUV420, LM_COLOR_RGBA8888,
                       LM_COLOR_BGRA8888, LM_COLOR_NV21, LM_COLOR_NV12};
const int kCmykExact[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_RGBA8888, LM_COLOR_BGRA8888, LM_COLOR_NV21,
                          LM_COLOR_NV12};

// Takes the array itself: on a pointer, sizeof would give a wrong count.
#define TYPE_IN(type, list) TypeIn((type), (list), sizeof(list) / sizeof((list)[0]))

// Fills the DecInfo's window with the whole output when the caller asked for none, so that the row
// drivers and the placement see one window in every decode. The planes of the YUV outputs are sized by
// it, so it is the caller's buffer (the output itself when the buffer is declared to be the output).
void FillWholeImageWindow(DecInfo* info, DecoderInfo* dec) {
  const bool bufferIsOutput = (info->decOptions & DEC_OPT_FIT_MASK) == DEC_OPT_FIT_BUFFER_IS_OUTPUT;
  uint32_t w = bufferIsOutput ? dec->outputWidth : dec->bufferWidth;
  // With a quarter turn, a buffer 480 wide and 640 high stands for a decoded window of 640 by 480.
  uint32_t h = bufferIsOutput ? dec->outputHeight : dec->bufferHeight;
  // The window is in the decoded image's orientation: a quarter-turned buffer is exchanged back.
  if (!bufferIsOutput && (dec->rotation & DEC_OPT_ROTATE_90) != 0) std::swap(w, h);
  // Width and height are filled independently, and a nonzero value from the caller is kept. The
  // filledRegion fields hold only what was put in here, which tells it apart from a size the
  // caller gave.
  if (info->regionWidth == 0) {
    info->regionWidth = static_cast<int32_t>(w);
    dec->filledRegionWidth = info->regionWidth;
  }
  if (info->regionHeight == 0) {
    info->regionHeight = static_cast<int32_t>(h);
    dec->filledRegionHeight = info->regionHeight;
  }
}

// A window lies inside the output it is cut from (a window of no rows decodes nothing).
bool WindowInsideOutput(const DecInfo* info, const DecoderInfo* dec) {
  if (info->regionMode == 0 || info->regionHeight == 0) return true;
  // The sums are made in 64 bits so that x + w cannot overflow and slip under the limit. At an
  // output width of 640, x = 600 with w = 100 gives 700 and is refused.
  const int64_t x = info->regionX, y = info->regionY, w = info->regionWidth, h = info->regionHeight;
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= static_cast<int64_t>(dec->outputWidth) &&
         y + h <= static_cast<int64_t>(dec->outputHeight);
}

// Component geometry at the chosen scale. False for sizes the 16-bit fields cannot hold.
bool ComputeComponentGeometry(DecInfo* info, DecoderInfo* dec) {
  const uint64_t w = dec->imageWidth;
  const uint64_t h = dec->imageHeight;
  const uint64_t maxH = dec->maxHSamp;
  const uint64_t maxV = dec->maxVSamp;
  const uint64_t f = static_cast<uint64_t>(dec->scaleFactor > 0 ? dec->scaleFactor : 1);
  // The scale is f / 2^scaleIndex. For an image 1001 wide with H = 1 and maxH = 2, the component
  // has 63 blocks and a downWidth of 501; at scaleIndex 1 and f = 1 its scaledWidth is 251.
  const uint64_t divisor = 1ull << dec->scaleIndex;
  // A one-to-one window takes its scaled width from the window alone, without the image width or
  // the scale.
  const bool regionExact = info->regionMode != 0 && dec->oneToOne != 0;
  // Refused before the cast, which would turn a negative width into a huge unsigned one.
  if (info->regionWidth < 0) return false;
  const uint64_t rw = static_cast<uint64_t>(info->regionWidth);
  for (int c = 0; c < dec->componentCount; ++c) {
    ComponentInfo* comp = &dec->components[c];
    const uint64_t H = comp->hSamp;
    const uint64_t V = comp->vSamp;
    uint64_t scaled = 0;
    // From REGION_TABLES_SHARED on, the block counts, downsampled sizes and table pointers already
    // in the component are kept; only the scaled width is worked out again.
    if (dec->regionReadMode < REGION_TABLES_SHARED) {
      comp->widthInBlocks = static_cast<int32_t>(CeilDiv(w * H, 8 * maxH));
      comp->heightInBlocks = static_cast<int32_t>(CeilDiv(h * V, 8 * maxV));
      comp->downWidth = static_cast<uint16_t>(CeilDiv(w * H, maxH));
      comp->downHeight = static_cast<uint16_t>(CeilDiv(h * V, maxV));
      scaled = regionExact ? CeilDiv(H * rw, maxH) : CeilDiv(comp->downWidth * f, divisor);
      // The multiplier table is freed before its pointer is cleared, or a repeated start would
      // leak it. The quantTable pointer is merely cleared.
      if (comp->multiplierTable != nullptr) KESP_FakeFree(comp->multiplierTable);
      comp->quantTable = nullptr;
      comp->multiplierTable = nullptr;
    } else {
      // Up to 16 columns beyond the window are allowed for, capped at the image width: a 200-wide
      // window gives 216 in an image of 1000, but 210 in one of 210.
      const uint64_t across = rw + 16 < w ? rw + 16 : w;
      const uint64_t sample = info->sampleSize > 0 ? static_cast<uint64_t>(info->sampleSize) : 1;
      scaled = CeilDiv(CeilDiv(across * H, maxH) * sample * f, divisor);
    }
    // Tested before the narrowing cast, which would otherwise wrap a too large width to a small
    // one.
    if (scaled > UINT16_MAX) return false;
    comp->scaledWidth = static_cast<uint16_t>(scaled);
  }
  return true;
}

// Every block of the MCU has the Huffman tables its decoder reads.
bool DerivedTablesComplete(const DecoderInfo* dec) {
  const HuffDecoderState* state = dec->huffState;
  if (state == nullptr) return true;
  // Progressive frames are checked only at the one-eighth scale and when the scan goes beyond the
  // DC coefficient (se > 0). Other progressive decodes pass unchecked.
  const bool checked = IsSequential(dec) || (IsProgressive(dec) && dec->scaleIndex == KESPJ_SCALE_EIGHTH && dec->se > 0);
  if (!checked) return true;
  for (int b = 0; b < dec->blocksInMcu && b < KESPJ_MAX_BLOCKS_IN_MCU; ++b) {
    if (state->blockDc[b] == nullptr || state->blockAc[b] == nullptr) return false;
    // The skip table is required only at a reduced scale; a full-size decode passes with it null.
    if (dec->scaleIndex != KESPJ_SCALE_FULL && state->blockSkip[b] == nullptr) return false;
  }
  return true;
}


// Takes a parsed record through geometry, the window check, the start of decompression, the table
// check and placement, in that order. Returns `dec` itself, or null at the first failure; the
// caller then still has to release the record, as KESPJ_Initialize does.
DecoderInfo* PostInitialize(DecInfo* info, DecodeRequest* req, DecoderInfo* dec, int regionForm) {
  if (info == nullptr || req == nullptr || dec == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  if (!KESPJ_ChooseOutputGeometry(info, req, dec, regionForm)) return nullptr;
  // Compares the window with the output size, so it has to follow the geometry choice.
  if (!WindowInsideOutput(info, dec)) {
    KESP_SetError(DEC_ERR_SIZE);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  if (dec->imageWidth == 0 || dec->imageHeight == 0) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  if (KESPJ_StartDecompression(dec) != STEP_OK) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  // Stops a stream with a missing Huffman table here, before a row decoder could follow the null
  // pointer.
  if (!DerivedTablesComplete(dec)) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  // Sub-decoders in the ordinary form keep their own buffer size. In the region form the buffer
  // takes the window's size in every case where both sides are positive. This has to be settled
  // before KESPJ_PlaceOutput runs.
  const bool window = regionForm || (info->regionMode != 0 && info->subDecoder == 0);
  if (window && info->regionWidth > 0 && info->regionHeight > 0) {
    // A window decode writes its window into a buffer of the window's size (rows of the window's width,
    // from the buffer's origin), whatever decode size the caller names.
    dec->bufferWidth = static_cast<uint32_t>(info->regionWidth);
    dec->bufferHeight = static_cast<uint32_t>(info->regionHeight);
  }
  if (!KESPJ_PlaceOutput(info, req, dec)) return nullptr;
  return dec;
}

}  // namespace

// The record starts zeroed, so pointers not set here are null and later steps can test them before
// allocating. The DecInfo, stream and input are only pointed to, not copied. `info` and `stream`
// must not be null; KESPJ_PreInitialize checks them first.
DecoderInfo* KESPJ_NewDecoderInfo(DecInfo* info, StreamBuffer* stream) {
  DecoderInfo* dec = static_cast<DecoderInfo*>(LUMVOKESP_OsMalloc(sizeof(DecoderInfo)));
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  memset(dec, 0, sizeof(DecoderInfo));
  dec->decInfo = info;
  dec->checkFn = info->checkFn;
  dec->outputType = info->outputType;
  dec->decMode = info->decMode;
  dec->streamBuffer = stream;
  dec->readBuffer = stream->window;
  dec->inputIO = info->inputIO;
  return dec;
}

// Makes four cells, each holding one row pointer that starts null. Calling it again on a record
// that has cells keeps them.
bool KESPJ_MakeYccRowCells(DecoderInfo* dec) {
  if (dec->yccRowCells != nullptr) return true;
  dec->yccRowCells = static_cast<uint8_t***>(KESP_FakeMallocZeroed(4 * sizeof(uint8_t**)));
  if (dec->yccRowCells == nullptr) {
    LJPEG_LOG_FAIL();
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    dec->yccRowCells[i] = static_cast<uint8_t**>(KESP_FakeMallocZeroed(sizeof(uint8_t*)));
    if (dec->yccRowCells[i] == nullptr) {
      LJPEG_LOG_FAIL();
      return false;
    }
  }
  return true;
}

DecoderInfo* KESPJ_PreInitialize(DecInfo* info, StreamBuffer* stream) {
  if (info == nullptr || stream == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  DecoderInfo* dec = KESPJ_NewDecoderInfo(info, stream);
  if (dec == nullptr) return nullptr;
  static_assert(static_cast<int32_t>(PRESCAN_REGION_MAP) == static_cast<int32_t>(DEC_OPT_REGION_MAP),
                "the pre-scan mode is the region-map option");
  // The option bit is stored as the mode without translation, which the assertion above makes
  // valid.
  dec->prescanMode = info->decOptions & DEC_OPT_REGION_MAP;
  // The record's own first scan is read (a flag left by an earlier decode would pass it over).
  if (info->nonInterleaved == NON_INTERLEAVED_FRAME) info->nonInterleaved = NON_INTERLEAVED_NONE;
  if (KESPJ_ParseHeader(dec) != STEP_OK) {  // the parse has released its tables
    LUMVOKESP_OsFree(dec);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  // A region-map pre-scan leaves the abort flag as it stands, so a stop requested around it is not
  // lost; an ordinary decode starts with the flag cleared.
  if (dec->prescanMode == PRESCAN_NONE) info->abortFlag = 0;
  return dec;
}

DecoderInfo* KESPJ_PostInitialize(DecInfo* info, DecodeRequest* req, DecoderInfo* dec) {
  return PostInitialize(info, req, dec, 0);
}

// Differs from the plain form in the flag passed on: it reaches the geometry choice and makes the
// buffer take the window's size even when regionMode is 0 or the record is a sub-decoder.
DecoderInfo* KESPJ_RegionPostInitialize(DecInfo* info, DecodeRequest* req, DecoderInfo* dec) {
  return PostInitialize(info, req, dec, 1);
}

// The width in pixels that one MCU of the current scan covers, usually mcuPixelWidth. With a
// single block per MCU in a YCbCr frame of horizontal sampling 2, it is derived from the row's MCU
// count instead.
int KESPJ_GetMcuSampleWidth(const DecoderInfo* dec) {
  const int c = dec->mcuPixelWidth;
  if (dec->regionReadMode != REGION_RECORDS_WRITTEN && dec->colorSpace == JPEG_CS_YCBCR && dec->maxVSamp != 1 && dec->maxHSamp == 2 &&
      dec->blocksInMcu == 1) {
    if (dec->mcusPerRow == 0 || c == 0) return 0;
    // With c = 16, an image width of 1000 and 125 MCUs per row, 16 * (1016 / 16) = 1008, and 1008
    // / 125 gives 8 pixels per MCU rather than 16.
    return c * ((dec->imageWidth + c) / c) / dec->mcusPerRow;
  }
  return c;
}

// Adds up the first n scans: a single-component scan counts its vSamp, an interleaved one counts
// 1. Scans of one component with vSamp 2, one with vSamp 1 and an interleaved one give 2 + 1 + 1 =
// 4.
int KESPJ_GetSnapshotNumber(const DecoderInfo* dec, int n) {
  if (dec == nullptr || n <= 0) return 0;
  const uint32_t maxScans = KESPJ_MAX_SCANS;
  const uint32_t scans = dec->scanCount < maxScans ? dec->scanCount : maxScans;
  // n is known to be positive here, so the unsigned cast is sound; asking for more scans than were
  // recorded gives the total of those recorded.
  const uint32_t count = static_cast<uint32_t>(n) < scans ? static_cast<uint32_t>(n) : scans;
  int total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ScanInfo* scan = dec->scanInfos[i];
    if (scan == nullptr) continue;
    total += scan->scanNs == 1 ? scan->componentCopies[0].vSamp : 1;
  }
  return total;
}

int KESPJ_GetCurrentSnapshotNumber(const DecoderInfo* dec) {
  if (dec == nullptr) return 0;
  const uint32_t maxScans = KESPJ_MAX_SCANS;
  return KESPJ_GetSnapshotNumber(dec, static_cast<int>(dec->scanCount < maxScans ? dec->scanCount : maxScans));
}

// Picks a spacing of at most 16 MCUs. Where the restart interval decides it, the spacing divides
// that interval, so each restart falls on a multiple of it: 12 stays 12, 24 gives gcd(24, 16) = 8,
// and 100 gives 4. No interval, or one of exactly an MCU row, gives 16.
int32_t KESPJ_RecordInterval(int32_t restartInterval, int32_t mcusPerRow) {
  if (restartInterval <= 0 || restartInterval == mcusPerRow) return 16;
  if (restartInterval <= 16) return restartInterval;
  return KESPJ_GetGCD(restartInterval, 16);
}

// Runs both set-up stages for a plain decode. A failed first stage has already freed its record,
// so nothing is released for it here; after a failed second stage the record is released before
// returning null.
DecoderInfo* KESPJ_Initialize(DecInfo* info, StreamBuffer* stream, DecodeRequest* req) {
  if (info == nullptr || stream == nullptr || req == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  info->decodeWidth = req->requestWidth;
  DecoderInfo* dec = KESPJ_PreInitialize(info, stream);
  if (dec == nullptr) return nullptr;
  if (KESPJ_PostInitialize(info, req, dec) == nullptr) {
    KESPJ_ReleaseDecoderInfo(dec);
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  // Needs the restart interval and the MCUs per row, so it waits until both stages are through.
  dec->recordInterval = KESPJ_RecordInterval(dec->restartInterval, dec->mcusPerRow);
  KESPJ_MakeYccRowCells(dec);
  return dec;
}

// Chooses by colour space first, then enlargement, then window, and for YCbCr also by quality mode
// and size. A null `info` counts as no window, and an unknown colour space gives null, which
// KESPJ_StartDecompression turns into a failure.
ColorConvertFn KESPJ_ChooseColorConverter(const DecInfo* info, const DecoderInfo* dec) {
  const uint64_t ow = dec->outputWidth;
  const uint64_t oh = dec->outputHeight;
  const uint64_t sw = dec->scaledWidth;
  const uint64_t sh = dec->scaledHeight;
  // One enlarged axis is enough, even if the other shrinks.
  const bool up = sw < ow || sh < oh;
  const bool small = ow <= 99 && oh <= 99;
  // True when the output keeps at least 7/12 of the scaled size on both axes: from 1200 columns,
  // 700 qualifies (8400 >= 8400) and 699 does not (8388). The 64-bit operands keep the products
  // from overflowing.
  const bool near = ow * 12 >= sw * 7 && oh * 12 >= sh * 7;
  const int m = dec->decMode;
  const bool region = info != nullptr && info->regionMode != 0;
  switch (dec->colorSpace) {
    case JPEG_CS_GRAY:
      if (up) return KESPJ_DoGrayUpscaleConvert;
      return region ? KESPJ_DoGrayConvert_Partial : KESPJ_DoGrayConvert;
    case JPEG_CS_RGB:
      if (up) return KESPJ_DoRgbUpscaleConvert;
      return region ? KESPJ_DoRgbConvert_Partial : KESPJ_DoRgbConvert;
    case JPEG_CS_YCBCR: {
      if (up) return m < 2 ? KESPJ_DoYcbcrToUpscaleRgb : KESPJ_DoFastYcbcrToUpscaleRgb;
      // Mode 0 takes the fast converter only for small outputs, mode 1 also when the reduction is
      // slight, and modes above 1 at any size.
      const bool fast = small || m > 1 || (near && m == 1);
      if (region) return fast ? KESPJ_DoFastYcbcrToRgb_Partial : KESPJ_DoYcbcrToRgb_Partial;
      return fast ? KESPJ_DoFastYcbcrToRgb : KESPJ_DoYcbcrToRgb;
    }
    // CMYK and YCCK have no enlarging converter, so the same functions are chosen whether or not
    // the output is larger.
    case JPEG_CS_CMYK:
      return region ? KESPJ_DoCMYKToRgb_Partial : KESPJ_DoCMYKToRgb;
    case JPEG_CS_YCCK:
      return region ? KESPJ_DoYCCKToRgb_Partial : KESPJ_DoYCCKToRgb;
    default:
      return nullptr;
  }
}

// The answer depends on the converter as well as the colour space, so it must be asked with the
// converter that will really run. 1 when the output type is in that writer's list, else 0.
int KESPJ_OutputTypeWritable(const DecoderInfo* dec, ColorConvertFn converter) {
  const int t = dec->outputType;
  const bool exact = dec->oneToOne != 0;
  switch (dec->colorSpace) {
    case JPEG_CS_GRAY:
      return TYPE_IN(t, kGray) ? 1 : 0;
    case JPEG_CS_RGB:
      // An enlarging RGB converter is held to the shorter list even if oneToOne is set.
      if (exact && converter != KESPJ_DoRgbUpscaleConvert) return TYPE_IN(t, kRgbExact) ? 1 : 0;
      return TYPE_IN(t, kRgbSum) ? 1 : 0;
    case JPEG_CS_YCBCR:
      // The enlarging converters are tested before oneToOne, because their own lists apply
      // whatever that flag says.
      if (converter == KESPJ_DoYcbcrToUpscaleRgb) return TYPE_IN(t, kYccSum) ? 1 : 0;
      if (converter == KESPJ_DoFastYcbcrToUpscaleRgb) return TYPE_IN(t, kYccFast) ? 1 : 0;
      if (exact) return TYPE_IN(t, kYccExact) ? 1 : 0;
      if (converter == KESPJ_DoFastYcbcrToRgb) return TYPE_IN(t, kYccFast) ? 1 : 0;
      return TYPE_IN(t, kYccSum) ? 1 : 0;  // the four-point paths, region decodes included
    case JPEG_CS_CMYK:
    case JPEG_CS_YCCK:
      if (exact) return TYPE_IN(t, kCmykExact) ? 1 : 0;
      return TYPE_IN(t, kRgbSum) ? 1 : 0;
    default:
      return 0;
  }
}

// Prepares the stream position, converter, component geometry, upsampler and scan, each step
// relying on the ones before. Except for a null record, every failure sets `line` and falls
// through to one clean-up at the end.
int KESPJ_StartDecompression(DecoderInfo* dec) {
  if (dec == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  DecInfo* info = dec->decInfo;
  StreamBuffer* sb = dec->streamBuffer;
  // Stays 0 while all goes well. A positive value is logged on the way out; -1 marks a failure
  // that has already logged its own message.
  int line = 0;
  if (info == nullptr || sb == nullptr || dec->components == nullptr || dec->maxHSamp == 0 || dec->maxVSamp == 0) {
    line = __LINE__;
  }
  if (line == 0) {
    // From here on `window` is the next unread byte and `bytesLeft` the bytes after it.
    sb->window += sb->readPos;
    // Zeroed once its distance is added to `window`, or the same bytes would be skipped twice.
    sb->readPos = 0;
    if (dec->colorConverter == nullptr) {
      dec->colorConverter = static_cast<ColorConverter*>(KESP_FakeMallocZeroed(sizeof(ColorConverter)));
    }
    if (dec->colorConverter == nullptr) line = __LINE__;
  }
  if (line == 0) {
    // Has to come before the geometry step, which reads regionWidth.
    if (info->regionMode == 0) FillWholeImageWindow(info, dec);
    const ColorConvertFn converter = KESPJ_ChooseColorConverter(info, dec);
    const bool enlarging = dec->scaledWidth < dec->outputWidth || dec->scaledHeight < dec->outputHeight;
    if (converter == nullptr) {
      line = __LINE__;
    } else if (enlarging && info->regionMode != 0 && info->subDecoder == 0 && info->regionWidth > 0 &&
               info->regionHeight > 0) {
      // The enlarging converters write whole output rows: a window of an enlarged output is not served.
      line = __LINE__;
    } else if (!KESPJ_OutputTypeWritable(dec, converter)) {
      // No writer of this colour space produces the output type: refuse rather than leave the
      // caller's buffer untouched.
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d, colorSpace : %d, outputType : %d]", __func__, __LINE__, dec->colorSpace,
                   dec->outputType);
      line = -1;
    } else {
      // Stored only after the type check passed, so a refused type never becomes the active
      // converter here.
      dec->colorConverter->convert = converter;
    }
  }
  if (line == 0) {
    // An MCU spans 8 pixels per sampling step, so a maximum sampling factor of 2 gives 16.
    dec->mcuPixelWidth = static_cast<uint8_t>(8 * dec->maxHSamp);
    dec->mcuPixelHeight = static_cast<uint8_t>(8 * dec->maxVSamp);
    if (!ComputeComponentGeometry(info, dec)) line = __LINE__;
  }
  if (line == 0) {
    // A partial last row counts: height 1080 with 16-pixel MCUs gives 68 iMCU rows.
    dec->iMcuRows = CeilDiv(dec->imageHeight, dec->mcuPixelHeight);
    if (KESPJ_InitUpsampler(dec) != STEP_OK) {
      line = __LINE__;
    } else if (KESPJ_InitDecBeforeScan(dec) != STEP_OK) {
      line = __LINE__;
    }
  }
  if (line != 0) {
    // Clean-up happens here for the steps above, so they must not delete the record's contents
    // themselves.
    KESPJ_DeleteDecoderInfo(dec);
    if (line > 0) ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", __func__, line);
    return STEP_FAIL;
  }
  return STEP_OK;
}
