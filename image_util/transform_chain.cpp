// Transform chains: resize onto a canvas, convert, rotate and mirror, as one call over an
// LmTransformInfo.
//
// Every chain first decides which steps will run and checks what those steps need, so that a request
// the steps would refuse (and so leave a canvas unwritten, or an unturned image behind a result of 1)
// is answered with 0 before anything is written. The chain then works on a private copy of the
// descriptor, which it may point at repacked chroma planes and at its temporary canvas; the caller's
// record keeps its pointers.
#include "lumvo/image_util/transform.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/csc.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/resize.h"
#include "lumvo/image_util/rotate.h"
#include "lumvo/image_util/yuv_shuffle.h"
#include "image_util/lm_types.h"
#include "image_util/rotate_internal.h"

namespace {

// algorithm codes of lumvo_image_transform3 / 4 (any other value: plain bilinear).
constexpr int kAlgorithmBilinearHalving = 1;
constexpr int kAlgorithmSupersample = 2;
constexpr int kAlgorithmLanczos = 3;

// flip codes (those of lumvo_flip).
constexpr int kFlipNone = 0;
constexpr int kFlipTopBottom = 1;
constexpr int kFlipLeftRight = 2;

// lumvo_lanczos_keep_ratio layouts.
constexpr int32_t kLanczosPacked4 = 0;
constexpr int32_t kLanczosPlanar = 1;
constexpr int32_t kLanczosInterleaved = 2;

// Largest buffer the steps accept.
constexpr uint64_t kMaxBytes = INT32_MAX;

enum class SourceKind { kOther, kPacked4, kInterleaved, kPlanar };

SourceKind KindOf(LmColorType type) {
  switch (type) {
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888: return SourceKind::kPacked4;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return SourceKind::kInterleaved;
    case LM_COLOR_YUV420:
    case LM_COLOR_YV12: return SourceKind::kPlanar;
    default: return SourceKind::kOther;
  }
}

enum class Resizer { kNone, kBilinear, kBilinearHalving, kSupersample, kLanczos };

// The resizer of an algorithm code for a source type; kNone when it does not take the type.
Resizer ResizerOf(int algorithm, LmColorType srcType) {
  const bool handled = KindOf(srcType) != SourceKind::kOther;
  if (!handled) return Resizer::kNone;
  switch (algorithm) {
    case kAlgorithmBilinearHalving: return Resizer::kBilinearHalving;
    case kAlgorithmSupersample: return Resizer::kSupersample;
    case kAlgorithmLanczos: return Resizer::kLanczos;
    default: return Resizer::kBilinear;
  }
}

bool IsKeepRatioAlgorithm(int algorithm) {
  return algorithm == kAlgorithmSupersample || algorithm == kAlgorithmLanczos;
}

using ConvertFn = void (*)(int32_t width, int32_t height, const uint8_t* src, uint8_t* dst);

// The destination types that have converters at all.
bool IsConversionTarget(LmColorType type) {
  switch (type) {
    case LM_COLOR_YUV420:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
    case LM_COLOR_YV12: return true;
    default: return false;
  }
}

// The converter of a pair, or null for a pair without one.
ConvertFn ConverterOf(LmColorType srcType, LmColorType dstType, bool bt709) {
  switch (dstType) {
    case LM_COLOR_YUV420:
      if (srcType == LM_COLOR_RGBA8888) return bt709 ? rgba8888_to_yuv420_709 : rgba8888_to_yuv420;
      if (srcType == LM_COLOR_YV12) return yv12_to_yuv420;
      return nullptr;
    case LM_COLOR_RGBA8888:
      switch (srcType) {
        case LM_COLOR_YUV420: return bt709 ? yuv420_to_rgba8888_709 : yuv420_to_rgba8888;
        case LM_COLOR_NV21: return bt709 ? nv21_to_rgba8888_709 : nv21_to_rgba8888;
        case LM_COLOR_NV12: return bt709 ? nv12_to_rgba8888_709 : nv12_to_rgba8888;
        case LM_COLOR_YV12: return bt709 ? yv12_to_rgba8888_709 : yv12_to_rgba8888;
        default: return nullptr;
      }
    case LM_COLOR_NV21:
      if (srcType == LM_COLOR_YUV420) return yuv420_to_nv21;
      if (srcType == LM_COLOR_RGBA8888) return bt709 ? rgba8888_to_nv21_709 : rgba8888_to_nv21;
      if (srcType == LM_COLOR_YV12) return yv12_to_nv21;
      return nullptr;
    case LM_COLOR_NV12:
      if (srcType == LM_COLOR_YUV420) return yuv420_to_nv12;
      if (srcType == LM_COLOR_RGBA8888) return bt709 ? rgba8888_to_nv12_709 : rgba8888_to_nv12;
      if (srcType == LM_COLOR_YV12) return yv12_to_nv12;
      return nullptr;
    case LM_COLOR_YV12:
      if (srcType == LM_COLOR_YUV420) return yuv420_to_yv12;
      if (srcType == LM_COLOR_RGBA8888) return bt709 ? rgba8888_to_yv12_709 : rgba8888_to_yv12;
      return nullptr;
    default: return nullptr;
  }
}

// A YV12 image has the planes of a YUV420 image of the same size, only in the other order, and the
// rotations and mirrors treat each plane on its own: they turn and mirror it as YUV420.
LmColorType GeometryType(LmColorType type) { return type == LM_COLOR_YV12 ? LM_COLOR_YUV420 : type; }

bool CanRotate(LmColorType type) { return lm_rotate_handles_type(GeometryType(type)) != 0; }

bool CanMirror(LmColorType type) { return lm_mirror_handles_type(GeometryType(type)) != 0; }

bool IsRightAngle(int32_t degrees) { return degrees == 90 || degrees == 180 || degrees == 270; }

// Bytes of the temporary canvas in the source's layout: room for a 4:2:0 canvas with a spare row and
// column pair for the 4:2:0 types, four bytes a pixel for the rest.
uint64_t TemporaryBytes(LmColorType srcType, int32_t canvasW, int32_t canvasH) {
  const uint64_t w = static_cast<uint64_t>(canvasW), h = static_cast<uint64_t>(canvasH);
  if (KindOf(srcType) == SourceKind::kPlanar || KindOf(srcType) == SourceKind::kInterleaved)
    return (2 * w + 2) * (h + 1);
  return w * h * 4;
}

// The source row distance in pixels the resizer will use: the supersampling resizers take a value below
// 1 as the width, the others the value as given.
int32_t EffectiveStride(const LmTransformInfo& d, Resizer resizer) {
  return resizer == Resizer::kSupersample && d.srcStride < 1 ? d.srcWidth : d.srcStride;
}

// True when the resizer will place the picture on the whole canvas for this descriptor (it refuses
// every request that fails these tests and then writes nothing).
bool ResizeRequestValid(const LmTransformInfo& d, Resizer resizer) {
  const SourceKind kind = KindOf(d.srcType);
  if (d.src == nullptr) return false;
  if (kind == SourceKind::kPlanar && (d.srcU == nullptr || d.srcV == nullptr)) return false;
  if (kind == SourceKind::kInterleaved && d.srcChroma == nullptr) return false;
  if (d.srcWidth < 1 || d.srcHeight < 1 || d.scaledWidth < 1 || d.scaledHeight < 1) return false;
  if (d.offsetX < 0 || d.offsetY < 0) return false;
  if (resizer == Resizer::kSupersample && (d.offsetX > d.canvasWidth || d.offsetY > d.canvasHeight))
    return false;
  const int32_t stride = EffectiveStride(d, resizer);
  if (stride < d.srcWidth) return false;
  const uint64_t rows = static_cast<uint64_t>(std::max(d.srcHeight, d.srcSliceHeight));
  const uint64_t bpp = kind == SourceKind::kPacked4 ? 4 : 1;
  return static_cast<uint64_t>(stride) * rows * bpp <= kMaxBytes;
}

// The caller's chroma row strides of lumvo_image_transform4.
struct ChromaStrides {
  int32_t u;
  int32_t v;
  int32_t chroma;
};

// Owns what a chain allocates: the repacked chroma planes and the temporary canvas.
struct ChainBuffers {
  uint8_t* repacked[3] = {nullptr, nullptr, nullptr};
  uint8_t* temporary = nullptr;
  ChainBuffers() = default;
  ChainBuffers(const ChainBuffers&) = delete;
  ChainBuffers& operator=(const ChainBuffers&) = delete;
  ~ChainBuffers() {
    for (uint8_t* p : repacked) free(p);
    free(temporary);
  }
};

// Copies rows of rowBytes bytes, taken stride bytes apart from plane, into a new packed buffer.
uint8_t* PackRows(const uint8_t* plane, size_t rowBytes, size_t rows, size_t stride) {
  if (rowBytes == 0 || rows == 0 || rows > SIZE_MAX / rowBytes) return nullptr;
  uint8_t* packed = static_cast<uint8_t*>(malloc(rowBytes * rows));
  if (packed == nullptr) return nullptr;
  for (size_t r = 0; r < rows; ++r) memcpy(packed + r * rowBytes, plane + r * stride, rowBytes);
  return packed;
}

// Replaces the chroma planes of work whose caller stride exceeds the packed chroma row by packed
// copies. The copies cover the chroma rows of the slice height, and never fewer than the resizer reads.
// False when a copy cannot be allocated.
bool RepackChroma(LmTransformInfo* work, Resizer resizer, const ChromaStrides& s, ChainBuffers* buffers) {
  const SourceKind kind = KindOf(work->srcType);
  const size_t stride = static_cast<size_t>(EffectiveStride(*work, resizer));  // at least 1 (checked)
  const size_t rows = (static_cast<size_t>(std::max(work->srcSliceHeight, work->srcHeight)) + 1) >> 1;
  if (kind == SourceKind::kInterleaved) {
    const size_t rowBytes = (stride + 1) & ~static_cast<size_t>(1);
    if (s.chroma > 0 && rowBytes < static_cast<size_t>(s.chroma)) {
      buffers->repacked[0] = PackRows(work->srcChroma, rowBytes, rows, static_cast<size_t>(s.chroma));
      if (buffers->repacked[0] == nullptr) return false;
      work->srcChroma = buffers->repacked[0];
    }
  } else if (kind == SourceKind::kPlanar) {
    const size_t rowBytes = (stride + 1) >> 1;
    if (s.u > 0 && rowBytes < static_cast<size_t>(s.u)) {
      buffers->repacked[1] = PackRows(work->srcU, rowBytes, rows, static_cast<size_t>(s.u));
      if (buffers->repacked[1] == nullptr) return false;
      work->srcU = buffers->repacked[1];
    }
    if (s.v > 0 && rowBytes < static_cast<size_t>(s.v)) {
      buffers->repacked[2] = PackRows(work->srcV, rowBytes, rows, static_cast<size_t>(s.v));
      if (buffers->repacked[2] == nullptr) return false;
      work->srcV = buffers->repacked[2];
    }
  }
  return true;
}

// Resizes the source of work onto the canvas at canvas (work->dst already points there).
void ResizeOntoCanvas(LmTransformInfo* work, Resizer resizer, uint8_t* canvas) {
  const SourceKind kind = KindOf(work->srcType);
  const int32_t sw = work->srcWidth, sh = work->srcHeight;
  switch (resizer) {
    case Resizer::kNone: return;
    case Resizer::kBilinear:
      lm_bilinear(work->src, canvas, sw, sh, work->scaledWidth, work->scaledHeight, 0, work);
      return;
    case Resizer::kBilinearHalving:
      lm_bilinear_ex(work->src, canvas, sw, sh, work->scaledWidth, work->scaledHeight, 0, work);
      return;
    case Resizer::kSupersample:
      if (kind == SourceKind::kPacked4)
        lumvo_resize_rgba_keep_ratio_tps(work->src, sw, sh, work);
      else if (kind == SourceKind::kInterleaved)
        lumvo_resize_y_nv_tps(work->src, work->srcChroma, nullptr, sw, sh, 0, 0, work);
      else
        lumvo_resize_y_u_v_sg(work->src, work->srcU, work->srcV, nullptr, sw, sh, 0, 0, work);
      return;
    case Resizer::kLanczos: {
      const int32_t layout = kind == SourceKind::kPacked4       ? kLanczosPacked4
                             : kind == SourceKind::kInterleaved ? kLanczosInterleaved
                                                                : kLanczosPlanar;
      lumvo_lanczos_keep_ratio(work->src, canvas, sw, sh, work->scaledWidth, work->scaledHeight, layout, work);
      return;
    }
  }
}

// Turns the canvas; false when the rotation did not take place. The 32-bit RGBA road reports nothing.
bool RotateCanvas(uint8_t* buf, int32_t w, int32_t h, LmColorType type, int32_t degrees) {
  if (type == LM_COLOR_RGBA8888) {
    lumvo_rotate_8888_neon(buf, w, h, degrees);
    return true;
  }
  return lumvo_rotate(buf, w, h, GeometryType(type), degrees) == 1;
}

// The four size fields the four-byte keep-ratio resizer may cut are handed back to the caller.
void HandBackSizes(const LmTransformInfo& work, LmTransformInfo* info) {
  info->srcWidth = work.srcWidth;
  info->srcHeight = work.srcHeight;
  info->scaledWidth = work.scaledWidth;
  info->scaledHeight = work.scaledHeight;
}

// The whole chain. strides is null for the entries without repacking; flip is kFlipNone for the entries
// without mirroring.
int RunChain(LmTransformInfo* info, int algorithm, int flip, const ChromaStrides* strides) {
  if (info == nullptr) return 0;
  const int32_t cw = info->canvasWidth, ch = info->canvasHeight;
  if (cw < 1 || ch < 1) return 0;
  const LmColorType srcType = info->srcType, dstType = info->dstType;
  const Resizer resizer = ResizerOf(algorithm, srcType);
  // A keep-ratio algorithm that does not take the source type does nothing at all.
  if (IsKeepRatioAlgorithm(algorithm) && resizer == Resizer::kNone) return 1;
  if (info->dst == nullptr) return 0;

  const bool convert = srcType != dstType;
  const uint64_t temporaryBytes = convert ? TemporaryBytes(srcType, cw, ch) : 0;
  if (temporaryBytes > kMaxBytes) return 0;
  // After the resize into the temporary, a destination type without converters ends the chain.
  const bool endsAfterResize = convert && !IsConversionTarget(dstType);
  const ConvertFn converter = convert ? ConverterOf(srcType, dstType, info->bt709 != 0) : nullptr;
  const bool rotate = !endsAfterResize && info->rotation != 0;
  const bool mirror = !endsAfterResize && flip != kFlipNone;

  // Everything the steps to run would refuse is refused here, before anything is written.
  if (resizer != Resizer::kNone && !ResizeRequestValid(*info, resizer)) return 0;
  if (!endsAfterResize && lm_color_buffer_size(dstType, cw, ch) > kMaxBytes) return 0;
  if (rotate && (!IsRightAngle(info->rotation) || !CanRotate(dstType))) return 0;
  if (mirror && ((flip != kFlipTopBottom && flip != kFlipLeftRight) || !CanMirror(dstType))) return 0;

  LmTransformInfo work = *info;
  ChainBuffers buffers;
  if (strides != nullptr && resizer != Resizer::kNone && !RepackChroma(&work, resizer, *strides, &buffers))
    return 0;

  uint8_t* const out = info->dst;
  uint8_t* canvas = out;
  if (convert) {
    // Zeroed, so that no byte of it can reach the caller unwritten.
    buffers.temporary = static_cast<uint8_t*>(calloc(static_cast<size_t>(temporaryBytes), 1));
    if (buffers.temporary == nullptr) return 0;
    canvas = buffers.temporary;
  }
  work.dst = canvas;
  ResizeOntoCanvas(&work, resizer, canvas);
  HandBackSizes(work, info);
  if (endsAfterResize) return 1;
  if (converter != nullptr) converter(cw, ch, canvas, out);

  if (rotate && !RotateCanvas(out, cw, ch, dstType, info->rotation)) return 0;
  if (mirror) {
    const bool turned = rotate && info->rotation != 180;
    const int32_t w = turned ? ch : cw, h = turned ? cw : ch;
    if (lumvo_flip(out, w, h, GeometryType(dstType), flip) != 1) return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

int lumvo_image_transform(LmTransformInfo* info) { return RunChain(info, 0, kFlipNone, nullptr); }

int lumvo_image_transform2(LmTransformInfo* info, int flip) { return RunChain(info, 0, flip, nullptr); }

int lumvo_image_transform3(LmTransformInfo* info, int algorithm) {
  return RunChain(info, algorithm, kFlipNone, nullptr);
}

int lumvo_image_transform4(LmTransformInfo* info, int algorithm, int flip, int32_t strideU, int32_t strideV,
                           int32_t strideChroma) {
  const ChromaStrides strides = {strideU, strideV, strideChroma};
  return RunChain(info, algorithm, flip, &strides);
}

}  // extern "C"
