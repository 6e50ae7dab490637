// The caller's buffer as every writer family sees it (see output_bounds.h).
#include "codec/decoder/output/output_bounds.h"

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/output/ycc_pixel.h"
#include "lumvo/image_util/lm_types.h"

namespace kespj_output {

namespace {

// Addresses are compared as integers: a cursor that has left the buffer is never dereferenced.
intptr_t Address(const uint8_t* p) { return reinterpret_cast<intptr_t>(p); }

// [at, at + bytes) inside the buffer.
bool SpanFits(const DecoderInfo* dec, intptr_t at, int64_t bytes) {
  // An empty span passes before the null test, so a zero-byte row fits even when no buffer is set.
  if (bytes <= 0) return true;
  const intptr_t begin = Address(dec->outputBegin);
  const intptr_t end = Address(dec->outputEnd);
  // The order matters: once at <= end holds, end - at cannot be negative, and comparing bytes with
  // the room left avoids forming at + bytes, which could overflow. With a buffer from 1000 to 1100
  // and at = 1090, 10 bytes fit and 11 do not.
  return dec->outputBegin != nullptr && at >= begin && at <= end && bytes <= end - at;
}

// A plane row of `bytes` bytes, `r` rows of `stride` bytes below `base`.
bool PlaneRowFits(const DecoderInfo* dec, const uint8_t* base, int64_t stride, int32_t r, int64_t bytes) {
  // The row offset is added to the integer address, so no out-of-range pointer is formed when the
  // row lies outside the buffer.
  return base != nullptr && SpanFits(dec, Address(base) + stride * r, bytes);
}

// An RGB row walked along the pixel step (two-byte units for RGB565, bytes for the 4-byte types).
bool PixelRowFits(const DecoderInfo* dec, int32_t r, int64_t width, int64_t bytesPerPixel) {
  if (dec->rowStart == nullptr) return false;
  const int64_t step = static_cast<int64_t>(dec->pixelStep) * (bytesPerPixel == 2 ? 2 : 1);
  const intptr_t first = Address(dec->rowStart) + static_cast<intptr_t>(dec->rowStep) * r;
  const intptr_t last = first + static_cast<intptr_t>(step * (width - 1));
  // The step can be negative when a row is written right to left, so the ends are sorted first.
  // Four 4-byte pixels with step -4 from address 100 end at 88: low is 88 and the span is 12 + 4 =
  // 16 bytes, up to 104.
  const intptr_t low = first < last ? first : last;
  const intptr_t high = first < last ? last : first;
  return SpanFits(dec, low, high - low + bytesPerPixel);
}

}  // namespace

bool RowFits(DecoderInfo* dec, int32_t width, int32_t rows, bool withChroma) {
  if (dec->outputOverrun != 0) return false;
  if (width <= 0 || rows <= 0) return true;
  const int64_t w = width;
  // Rounded up, because the last column of an odd width still needs its own chroma sample: width 5
  // takes 3.
  const int64_t half = (w + 1) / 2;
  const int64_t rowStep = dec->rowStep;
  const int64_t plane = dec->bufferWidth;
  bool fits = true;
  for (int32_t r = 0; r < rows && fits; ++r) {
    // Where two luma rows share one chroma row, that row is checked once, with the first of them.
    // The 4:2:2 and 4:4:4 cases ignore this flag and check chroma for each row.
    const bool chroma = r == 0 && withChroma;
    switch (dec->outputType) {
      case LM_COLOR_RGB565:
      case LM_COLOR_RGB565_ALT:
        fits = PixelRowFits(dec, r, w, 2);
        break;
      case LM_COLOR_ARGB8888:
      case LM_COLOR_RGBA8888:
      case LM_COLOR_BGRA8888:
        fits = PixelRowFits(dec, r, w, 4);
        break;
      case LM_COLOR_YUV420:
        fits = PlaneRowFits(dec, dec->rowStart, rowStep, r, w) &&
               (!chroma || (PlaneRowFits(dec, dec->planeU, 0, 0, half) && PlaneRowFits(dec, dec->planeV, 0, 0, half)));
        break;
      case LM_COLOR_NV21:
      case LM_COLOR_NV12:
        // Both chroma components lie interleaved behind planeU, so width 5 needs 6 chroma bytes,
        // one more than its luma row.
        fits = PlaneRowFits(dec, dec->rowStart, rowStep, r, w) && (!chroma || PlaneRowFits(dec, dec->planeU, 0, 0, 2 * half));
        break;
      case LM_COLOR_YUV422:
        fits = PlaneRowFits(dec, dec->rowStart, plane, r, w) &&
               PlaneRowFits(dec, dec->planeU, HalfChromaStride(dec->bufferWidth), r, half) &&
               PlaneRowFits(dec, dec->planeV, HalfChromaStride(dec->bufferWidth), r, half);
        break;
      case LM_COLOR_YUV440:
        fits = PlaneRowFits(dec, dec->rowStart, plane, r, w) &&
               (!chroma || (PlaneRowFits(dec, dec->planeU, 0, 0, w) && PlaneRowFits(dec, dec->planeV, 0, 0, w)));
        break;
      case LM_COLOR_YUV444:
        fits = PlaneRowFits(dec, dec->rowStart, plane, r, w) && PlaneRowFits(dec, dec->planeU, plane, r, w) &&
               PlaneRowFits(dec, dec->planeV, plane, r, w);
        break;
      case LM_COLOR_YUYV:
        // Two pixels share four bytes and an odd last pixel still takes a whole group: width 5
        // needs 12 bytes.
        fits = PlaneRowFits(dec, dec->rowStart, YuyvStride(dec->bufferWidth), r, 4 * half);
        break;
      case LM_COLOR_GRAY:
        fits = PlaneRowFits(dec, dec->rowStart, plane, r, w);
        break;
      default:
        break;  // a type no writer writes
    }
  }
  if (!fits) dec->outputOverrun = 1;
  return fits;
}

// Parity comes from rowsWritten, so this must run before the writer counts the row; afterwards the
// chroma check would fall on the wrong rows.
bool RowFits(DecoderInfo* dec, int32_t width) { return RowFits(dec, width, 1, (dec->rowsWritten & 1) == 0); }

}  // namespace kespj_output
