// Band decodes of the line iterator: the image handed out in bands of n output rows framed by margin
// rows, in the packed types (one margin row above and below) and the planar types I420, NV21 and NV12
// (two luma margin rows and one chroma margin row each side), optionally turned by the record's rotation
// bits, from the image's top or from a mid-point copy.
//
// The decoder writes its rows into a keep area of the iteration (luma or packed rows, then the chroma
// rows), which holds every row from the first one the next band needs; each band is then copied out of
// it with its margins. Margins above the first decoded row repeat that row; margins below the last row
// of the image repeat the last row of each plane; rows further below are cleared (0, chroma 128).
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/decoder/modes/decode_entry.h"
#include "codec/decoder/modes/line_iterator_internal.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo/image_util/rotate.h"

namespace line_iter {

// The keep area of a band decode: `capacity` luma (or packed) rows of v bytes from image row `first`,
// then the chroma rows of each area (I420: U then V; NV21/NV12: one) from chroma row first / 2, each of
// e bytes. first is even; first + count is the number of rows decoded so far.
struct BandStage {
  int32_t width;
  int32_t v, e;
  int32_t areas;       // 0 packed, 1 semi-planar, 2 planar
  int32_t capacity;    // luma rows
  int32_t chromaCapacity;
  int32_t first, count;
  int32_t nextBand;
  uint8_t* rows;
  uint8_t* chroma[2];
  uint8_t* end;
};

}  // namespace line_iter

using line_iter::BandStage;
using line_iter::IterStream;
using line_iter::ReleaseIteration;
using line_iter::StreamOf;

namespace {

constexpr int kFlagSetPlanes = 1;
constexpr int32_t kMaxBandRows = 65536;

int32_t PackedBytesPerPixel(int type) {
  switch (type) {
    case 0: case 9: case 10: return 2;
    case 1: case 6: case 11: return 3;
    case 5: case 7: case 8: case 12: return 4;
    default: return 0;
  }
}

bool PlanarType(int type) { return type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12; }

// The types the image utilities turn.
bool TurnableType(int type) {
  switch (type) {
    case LM_COLOR_RGB565: case LM_COLOR_RGB565_ALT: case LM_COLOR_ARGB8888: case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: case LM_COLOR_YUV420: case LM_COLOR_NV21: case LM_COLOR_NV12:
      return true;
    default:
      return false;
  }
}

int32_t TurnDegrees(int32_t rotationBits) {
  switch (rotationBits & DEC_OPT_ROTATE_MASK) {
    case DEC_OPT_ROTATE_90: return 90;
    case DEC_OPT_ROTATE_180: return 180;
    case DEC_OPT_ROTATE_270: return 270;
    default: return 0;
  }
}

// A source whose chroma rows each serve two output rows: a vertically subsampled component.
bool TwoRowChroma(const DecoderInfo* dec) {
  if (dec->componentCount < 3 || dec->components == nullptr) return false;
  for (int c = 1; c < dec->componentCount; ++c) {
    if (dec->components[c].vSamp < dec->maxVSamp) return true;
  }
  return false;
}

// Rows one driver step may write: two source rows, each enlarged to as many output rows as it covers.
int64_t RowsPerStep(const DecoderInfo* dec) {
  const int64_t source = dec->scaledHeight > 0 ? dec->scaledHeight : 1;
  return 2 * ((static_cast<int64_t>(dec->outputHeight) + source - 1) / source) + 2;
}

BandStage* StageFor(IterStream* s, int type, int32_t width, int32_t v, int32_t n, int64_t perStep) {
  if (s->band != nullptr) return s->band->width == width && s->band->v == v ? s->band : nullptr;
  const bool planar = PlanarType(type);
  const int64_t capacity = static_cast<int64_t>(n) + 10 + perStep;
  const int64_t chromaCapacity = planar ? capacity / 2 + 2 : 0;
  const int32_t areas = type == LM_COLOR_YUV420 ? 2 : (planar ? 1 : 0);
  const int64_t e = type == LM_COLOR_YUV420 ? (static_cast<int64_t>(width) + 1) / 2
                                            : (planar ? (static_cast<int64_t>(width) + 1) & ~int64_t{1} : 0);
  const int64_t bytes = capacity * v + chromaCapacity * e * areas;
  if (bytes > INT32_MAX) return nullptr;
  auto* stage = static_cast<BandStage*>(LUMVOKESP_OsMalloc(sizeof(BandStage) + static_cast<size_t>(bytes)));
  if (stage == nullptr) return nullptr;
  memset(stage, 0, sizeof(BandStage));
  stage->width = width;
  stage->v = v;
  stage->e = static_cast<int32_t>(e);
  stage->areas = areas;
  stage->capacity = static_cast<int32_t>(capacity);
  stage->chromaCapacity = static_cast<int32_t>(chromaCapacity);
  stage->first = s->firstRow & ~1;
  stage->count = s->firstRow - stage->first;  // an odd first row: the row above it is held as a blank
  stage->rows = reinterpret_cast<uint8_t*>(stage + 1);
  stage->chroma[0] = stage->rows + capacity * v;
  stage->chroma[1] = stage->chroma[0] + chromaCapacity * e;
  stage->end = stage->rows + bytes;
  s->band = stage;
  return stage;
}

// Drops the rows below image row `from` (rounded down to even) from the keep area.
void DropRowsBelow(BandStage* st, int64_t from) {
  from &= ~int64_t{1};
  if (from <= st->first || st->count == 0) return;
  int64_t drop = from - st->first;
  if (drop > st->count) drop = st->count & ~1;
  if (drop <= 0) return;
  memmove(st->rows, st->rows + drop * st->v, static_cast<size_t>((st->count - drop) * st->v));
  if (st->areas != 0) {
    const int64_t held = (static_cast<int64_t>(st->count) + 1) / 2;
    for (int a = 0; a < st->areas; ++a) {
      memmove(st->chroma[a], st->chroma[a] + (drop / 2) * st->e, static_cast<size_t>((held - drop / 2) * st->e));
    }
  }
  st->first += static_cast<int32_t>(drop);
  st->count -= static_cast<int32_t>(drop);
}

// The decoder's cursors at the next row of the keep area.
void AimDecoder(DecoderInfo* dec, const BandStage* st) {
  dec->rowStart = st->rows + static_cast<size_t>(st->count) * st->v;
  dec->outputBegin = st->rows;
  dec->outputEnd = st->end;
  if (st->areas == 0) return;
  const size_t chromaRow = static_cast<size_t>((st->count + 1) / 2) * st->e;
  dec->planeU = st->chroma[0] + chromaRow;
  dec->planeV = st->areas == 2 ? st->chroma[1] + chromaRow : dec->planeU + 1;
}

// Copies `count` rows of one plane into the band: band row i stands for plane row base + i, which is
// taken from the keep rows [held0, held1) (clamped: above `top` the row `top`, at or below `end` the
// row end - 1 for `repeat` rows, further below `fill`).
struct PlaneCopy {
  const uint8_t* keep;
  int64_t held0, held1;  // plane rows in the keep area
  int64_t top, end;      // first row of the decode, rows of the plane
  int64_t stride;
  int repeat;
  uint8_t fill;
};

void CopyPlane(const PlaneCopy& p, uint8_t* out, int64_t base, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* row = out + i * p.stride;
    int64_t r = base + i;
    if (r < p.top) r = p.top;
    if (r >= p.end && r < p.end + p.repeat && p.end > p.top) r = p.end - 1;
    if (r >= p.end || r < p.held0 || r >= p.held1) {
      memset(row, p.fill, static_cast<size_t>(p.stride));
      continue;
    }
    memcpy(row, p.keep + (r - p.held0) * p.stride, static_cast<size_t>(p.stride));
  }
}

int FailBand(DecInfo* info, int status) {
  ReleaseIteration(info);
  return status;
}

// The first band call of an iteration whose decoder turns its rows: the iteration is set up again
// without the turn for rows of `width` x `height` (the bands are turned after they are cut).
bool SetUpUnturned(DecInfo* info, int width, int height) {
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  if (dec->rotation == 0) return true;
  if (dec->outputRow != 0 || StreamOf(dec)->band != nullptr) return false;
  const int32_t sample = StreamOf(dec)->entrySampleSize;
  const int32_t options = info->decOptions;
  ReleaseIteration(info);
  info->sampleSize = sample;
  info->decOptions &= ~DEC_OPT_EXIF_ORIENTATION;  // its bits are in the options already
  const int ok = line_iter::StartIteration(info, nullptr, width, height, true);
  info->decOptions = options;
  return ok == 1;
}

int IterateBands(DecInfo* info, void* band, int width, int height, int flags, unsigned n) {
  if (info == nullptr || info->workPointer == nullptr) return ITER_FAIL;
  auto* dec = static_cast<DecoderInfo*>(info->workPointer);
  const int type = dec->outputType;
  const bool planar = PlanarType(type);
  const int32_t bpp = planar ? 1 : PackedBytesPerPixel(type);
  const int64_t stride64 = static_cast<int64_t>(bpp) * width;
  const int32_t degrees = TurnDegrees(info->decOptions);
  // Other layouts are not served; odd bands of a planar type would cut a chroma row of a two-row
  // chroma source in two.
  if ((flags & kFlagSetPlanes) == 0 || band == nullptr || bpp == 0 || width <= 0 || height <= 0 || n == 0 ||
      n > kMaxBandRows || stride64 > INT32_MAX / 8 || (degrees != 0 && !TurnableType(type)) ||
      (planar && (n & 1u) != 0 && TwoRowChroma(dec))) {
    return FailBand(info, ITER_FAIL);
  }
  if (degrees != 0 && StreamOf(dec)->band == nullptr) {
    if (!SetUpUnturned(info, width, height)) return FailBand(info, ITER_FAIL);
    dec = static_cast<DecoderInfo*>(info->workPointer);
  }
  if (dec->rotation != 0 || stride64 != dec->rowStep) return FailBand(info, ITER_FAIL);
  IterStream* s = StreamOf(dec);
  const int32_t v = static_cast<int32_t>(stride64);
  // The driver counts source rows (outputRow against cropSourceHeight); the band counts the rows the
  // writers wrote, which differ when the output is averaged down or enlarged.
  const int64_t sourceRows = dec->cropSourceHeight;
  const int64_t H = dec->outputHeight;
  const int64_t perStep = RowsPerStep(dec);
  if (perStep > kMaxBandRows) return FailBand(info, ITER_FAIL);
  BandStage* stage = StageFor(s, type, width, v, static_cast<int32_t>(n), perStep);
  if (stage == nullptr) return FailBand(info, ITER_FAIL);
  const int64_t top = s->firstRow;
  const int64_t k0 = top + static_cast<int64_t>(stage->nextBand) * n;  // image row of the band's first row
  const int64_t margin = planar ? 2 : 1;
  const int64_t lumaRows = static_cast<int64_t>(n) + 2 * margin;
  const int64_t lo = k0 - margin;
  const int64_t chromaLo = k0 / 2 - 1;
  const int64_t chromaRows = planar ? (static_cast<int64_t>(n) + 1) / 2 + 2 : 0;
  // Rows the band needs decoded (the chroma of its last chroma row included).
  int64_t need = lo + lumaRows;
  if (planar && 2 * (chromaLo + chromaRows) > need) need = 2 * (chromaLo + chromaRows);
  DropRowsBelow(stage, planar && 2 * chromaLo < lo ? 2 * chromaLo : lo);
  if (!line_iter::ReadyForRows(info)) return FailBand(info, ITER_FAIL);
  const RowDriverFn driver = line_iter::IterationDriver(dec);
  bool finished = static_cast<int64_t>(dec->outputRow) >= sourceRows;
  bool failed = false;
  while (!finished && static_cast<int64_t>(stage->first) + stage->count < need) {
    if (info->abortFlag != 0) return FailBand(info, ITER_ABORTED);
    if (stage->count + perStep > stage->capacity ||
        (planar && (stage->count + perStep + 1) / 2 > stage->chromaCapacity)) {
      return FailBand(info, ITER_FAIL);  // more rows per step than the keep area takes
    }
    AimDecoder(dec, stage);
    uint32_t rowsOut = 0;
    const int32_t before = dec->rowsWritten;
    const int status = driver(dec, nullptr, &rowsOut, 1);
    const int64_t written = static_cast<int64_t>(dec->rowsWritten) - before;
    if (written < 0 || written > perStep || dec->outputOverrun != 0) return FailBand(info, ITER_FAIL);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    stage->count += static_cast<int32_t>(written);
    if (status == STEP_FAIL) {
      if (static_cast<int64_t>(stage->first) + stage->count == top) return FailBand(info, ITER_FAIL);
      failed = true;
      finished = true;
    } else if (status == ROW_END || static_cast<int64_t>(dec->outputRow) >= sourceRows ||
               (rowsOut == 0 && status == 0)) {
      finished = true;
    }
  }
  const int64_t decoded = static_cast<int64_t>(stage->first) + stage->count;
  if (decoded <= top) return FailBand(info, ITER_FAIL);
  const int64_t end = finished ? decoded : H;  // rows the image has
  auto* out = static_cast<uint8_t*>(band);
  PlaneCopy luma{stage->rows, stage->first, decoded, top, end, v, static_cast<int>(margin), 0};
  CopyPlane(luma, out, lo, lumaRows);
  if (planar) {
    uint8_t* area = out + lumaRows * v;
    for (int a = 0; a < stage->areas; ++a) {
      PlaneCopy chroma{stage->chroma[a], stage->first / 2, (decoded + 1) / 2, (top + 1) / 2, (end + 1) / 2,
                       stage->e, 1, 128};
      CopyPlane(chroma, area, chromaLo, chromaRows);
      area += chromaRows * stage->e;
    }
  }
  if (degrees != 0 && lumvo_rotate(out, width, static_cast<int32_t>(lumaRows), static_cast<LmColorType>(type),
                                   degrees) != 1) {
    return FailBand(info, ITER_FAIL);
  }
  stage->nextBand += 1;
  if (!finished || k0 + static_cast<int64_t>(n) < end) return ITER_AGAIN;
  if (!KESPJ_DecodeHeld(dec)) failed = true;
  ReleaseIteration(info);
  return failed ? ITER_FAIL : ITER_DONE;
}

// The sample size and start row of the band decode being run, left in the record; consumers of
// different mid-points may run at once, so the stores take the record's mutex.
void PublishStart(DecInfo* info, int32_t sampleSize, int32_t startRow) {
  LUMVOKESP_OsThreadMutex_Lock(&info->handOverMutex);
  info->sampleSize = sampleSize;
  if (startRow > 0) info->midPointStartRow = startRow;
  LUMVOKESP_OsThreadMutex_Unlock(&info->handOverMutex);
}

}  // namespace

int LUMVOKESP_DecodeJPEGIter4RKM(DecInfo* info, void* band, int width, int height, int flags, unsigned n) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(IterateBands(info, band, width, height, flags, n));
}

int LUMVOKESP_DecodeJPEGMidpIter4RKM(DecInfo* info, void* band, int width, int height, int flags, unsigned k,
                                     unsigned n) {
  KESP_SetError(DEC_ERR_NONE);
  if (info == nullptr) return KESP_WithReason(ITER_FAIL);
  const auto* copies = static_cast<const line_iter::MidPointCopies*>(info->iterState);
  if (k <= 1 || copies == nullptr || copies->count == 0) {
    if (info->workPointer != nullptr) {
      PublishStart(info, line_iter::ScaleSampleSize(static_cast<const DecoderInfo*>(info->workPointer)), 0);
    }
    return KESP_WithReason(IterateBands(info, band, width, height, flags, n));
  }
  // Mid-point copy k - 1 starts band k; a k beyond the copies made has nothing to decode.
  DecInfo* child = line_iter::MidPointCopy(info, static_cast<int>(k) - 1);
  if (child == nullptr || child->workPointer == nullptr) return KESP_WithReason(ITER_FAIL);
  const auto* copy = static_cast<const DecoderInfo*>(child->workPointer);
  PublishStart(info, line_iter::ScaleSampleSize(copy), StreamOf(copy)->firstRow);
  if (info->abortFlag != 0) child->abortFlag = info->abortFlag;
  // The copy's record keeps the turn of the parent's options.
  child->decOptions = (child->decOptions & ~DEC_OPT_ROTATE_MASK) | (info->decOptions & DEC_OPT_ROTATE_MASK);
  const int status = IterateBands(child, band, width, height, flags, n);
  child->decOptions &= ~DEC_OPT_ROTATE_MASK;
  return KESP_WithReason(status);
}
