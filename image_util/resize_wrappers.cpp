// Resize a 4:2:0 image, then convert the result to RGBA8888 or BGRA8888 (BT.601).
#include <stdlib.h>

#include "image_util/resize_core.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/resize.h"

namespace lmresize {
namespace {

using Converter = void (*)(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

// Resizes into a temporary the call owns, then converts dstW x dstH into out.
void ResizeConvert(Kind kind, const uint8_t* y, const uint8_t* c0, const uint8_t* c1, uint8_t* out, int32_t srcW,
                   int32_t srcH, int32_t dstW, int32_t dstH, Converter convert) {
  // Resize checks the source planes and sizes; the checks here cover what is needed before the
  // temporary can be sized.
  if (out == nullptr || dstW < 1 || dstH < 1) return;
  // Leaves room for odd sizes: 5x3 needs 15 luma and 12 chroma bytes, and 12 * 4 gives 48.
  const int64_t tempBytes = CheckedProduct(static_cast<int64_t>(dstW) * 2 + 2, static_cast<int64_t>(dstH) + 1);
  // The converted image takes 4 bytes per pixel, so that product has to be representable as well
  // as the temporary.
  if (tempBytes < 0 || CheckedProduct(CheckedProduct(dstW, dstH), 4) < 0) return;
  auto temp = static_cast<uint8_t*>(malloc(static_cast<size_t>(tempBytes)));
  if (temp == nullptr) return;
  // The temporary is the destination of the resize, with no transform info, so the 4:2:0 result is
  // packed at exactly dstW x dstH as the converter is told.
  const Request r{kind, y, c0, c1, temp, srcW, srcH, dstW, dstH, nullptr};
  // The converter runs only on a completed resize; otherwise out is left untouched.
  if (Resize(r, srcH >= kBandRows420)) convert(dstW, dstH, temp, out);
  free(temp);
}

// The keep-ratio form: the 4:2:0 canvas lands in the temporary, then the whole canvas is converted into
// info->dst.
void ResizeConvertKeepRatio(Kind kind, const uint8_t* y, const uint8_t* c0, const uint8_t* c1, int32_t srcW,
                            int32_t srcH, LmTransformInfo* info, bool threaded, Converter convert) {
  // The canvas size is checked here because it sizes the temporary before Resize validates the
  // rest of info.
  if (info == nullptr || info->dst == nullptr || info->canvasWidth < 1 || info->canvasHeight < 1) return;
  // Sized by the canvas and not by the scaled picture, since the whole canvas is written. A 5x3
  // canvas needs 27 bytes and gets 6 * 4 * 2 = 48.
  const int64_t tempBytes =
      CheckedProduct(CheckedProduct(static_cast<int64_t>(info->canvasWidth) + 1,
                                    static_cast<int64_t>(info->canvasHeight) + 1),
                     2);
  if (tempBytes <= 0 || CheckedProduct(CheckedProduct(info->canvasWidth, info->canvasHeight), 4) < 0) return;
  auto temp = static_cast<uint8_t*>(malloc(static_cast<size_t>(tempBytes)));
  if (temp == nullptr) return;
  // Resize takes its target from info->dst, so the field is redirected for the duration of the
  // call. Calls running at the same time must therefore not share one info.
  uint8_t* const callerDst = info->dst;
  info->dst = temp;
  const Request r{kind, y, c0, c1, temp, srcW, srcH, info->scaledWidth, info->scaledHeight, info};
  const bool done = Resize(r, threaded);
  // Restored before the result is looked at, so the caller gets its pointer back on failure too.
  info->dst = callerDst;
  // Black borders are converted along with the picture, so callerDst needs canvasWidth *
  // canvasHeight * 4 bytes.
  if (done) convert(info->canvasWidth, info->canvasHeight, temp, callerDst);
  free(temp);
}

}  // namespace
}  // namespace lmresize

using lmresize::Kind;
using lmresize::ResizeConvert;
using lmresize::ResizeConvertKeepRatio;

extern "C" {

// The RGBA and BGRA forms differ only in the converter; the resize step is identical.
void lumvo_resize_y_u_v_to_rgba(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t srcW,
                                int32_t srcH, int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kPlanar, y, u, v, out, srcW, srcH, dstW, dstH, yuv420_to_rgba8888);
}

void lumvo_resize_y_u_v_to_bgra(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t srcW,
                                int32_t srcH, int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kPlanar, y, u, v, out, srcW, srcH, dstW, dstH, yuv420_to_bgra8888);
}

// The planar keep-ratio forms pass false for threaded, so they stay on the calling thread whatever
// the source height.
void lumvo_resize_y_u_v_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t srcW,
                                           int32_t srcH, LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kPlanar, y, u, v, srcW, srcH, info, false, yuv420_to_rgba8888);
}

void lumvo_resize_y_u_v_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t srcW,
                                           int32_t srcH, LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kPlanar, y, u, v, srcW, srcH, info, false, yuv420_to_bgra8888);
}

// The resize treats both bytes of a chroma pair alike, so NV21 and NV12 input share one kind and
// the byte order matters only to the converter.
void lumvo_resize_y_nv21_to_rgba(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW, int32_t srcH,
                                 int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kNvSplit, y, chroma, nullptr, out, srcW, srcH, dstW, dstH, nv21_to_rgba8888);
}

void lumvo_resize_y_nv21_to_bgra(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW, int32_t srcH,
                                 int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kNvSplit, y, chroma, nullptr, out, srcW, srcH, dstW, dstH, nv21_to_bgra8888);
}

// Same resize as the NV21 form. Chroma keeps its source byte order in the temporary, so the NV12
// converter must be the one paired with it.
void lumvo_resize_y_nv12_to_rgba(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW, int32_t srcH,
                                 int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kNvSplit, y, chroma, nullptr, out, srcW, srcH, dstW, dstH, nv12_to_rgba8888);
}

void lumvo_resize_y_nv12_to_bgra(const uint8_t* y, const uint8_t* chroma, uint8_t* out, int32_t srcW, int32_t srcH,
                                 int32_t dstW, int32_t dstH) {
  ResizeConvert(Kind::kNvSplit, y, chroma, nullptr, out, srcW, srcH, dstW, dstH, nv12_to_bgra8888);
}

// The NV keep-ratio forms ask for threads once the source reaches kBandRows420 rows. Resize may
// still use the calling thread if fewer than two bands result.
void lumvo_resize_y_nv21_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW, int32_t srcH,
                                            LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kNvSplit, y, chroma, nullptr, srcW, srcH, info, srcH >= lmresize::kBandRows420,
                         nv21_to_rgba8888);
}

void lumvo_resize_y_nv21_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW, int32_t srcH,
                                            LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kNvSplit, y, chroma, nullptr, srcW, srcH, info, srcH >= lmresize::kBandRows420,
                         nv21_to_bgra8888);
}

// Canvas chroma is painted 128 in both bytes of a pair, so the borders come out the same for
// either byte order.
void lumvo_resize_y_nv12_to_rgba_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW, int32_t srcH,
                                            LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kNvSplit, y, chroma, nullptr, srcW, srcH, info, srcH >= lmresize::kBandRows420,
                         nv12_to_rgba8888);
}

void lumvo_resize_y_nv12_to_bgra_keep_ratio(const uint8_t* y, const uint8_t* chroma, int32_t srcW, int32_t srcH,
                                            LmTransformInfo* info) {
  ResizeConvertKeepRatio(Kind::kNvSplit, y, chroma, nullptr, srcW, srcH, info, srcH >= lmresize::kBandRows420,
                         nv12_to_bgra8888);
}

}  // extern "C"
