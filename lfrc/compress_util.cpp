// CompressUtil: JPEG form of queued frames (NV12, quality 92) through the codec pools.
#include "lfrc/compress_util.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "lfrc/limage_pool.h"
#include "lumvo/codec/api.h"

namespace orvanelib {

namespace {

// The plane sizes the NV12 codec reads and writes for the frame, or ok = false.
FrameSizes nv12Sizes(const LImage* frame) { return frameSizes(frame->width, frame->height, LIMAGE_FORMAT_YUV420SP); }

}  // namespace

CompressUtil::CompressUtil() : codecPool(init_ljpeg_pool(kCodecPoolThreads)) {}

CompressUtil::~CompressUtil() {
  destroy_ljpeg_pool(static_cast<lm_threadpool*>(codecPool));
  codecPool = nullptr;
}

bool CompressUtil::isEligible(const LImage* frame) {
  return frame != nullptr && frame->compressed == 1 &&
         (frame->format == LIMAGE_FORMAT_YUV420SP || frame->format == LIMAGE_FORMAT_YUV420SP_ALT);
}

void CompressUtil::compress(LImage* frame, bool usePool, bool freePlanes) {
  if (!isEligible(frame)) return;
  // The encoder reads width x height luma bytes and the packed chroma plane: planes that do not hold them
  // are not encoded (the frame stays raw, as after a failed encode).
  const FrameSizes need = nv12Sizes(frame);
  if (!need.ok || frame->planes[0] == nullptr || frame->planes[1] == nullptr || frame->sizes[0] < need.luma ||
      frame->sizes[1] < need.chroma) {
    return;
  }
  auto* ctx = new (std::nothrow) CompressBufferContext{frame->planes, frame->sizes, frame, nullptr, 0};
  if (ctx == nullptr) return;
  uint8_t* planes[3] = {frame->planes[0], frame->planes[1], nullptr};
  int32_t strides[3] = {0, 0, 0};
  lm_threadpool* pool = usePool ? static_cast<lm_threadpool*>(codecPool) : nullptr;
  const int r = process_ljpeg_encoder_pool(&ctx->jpeg, &ctx->jpegSize, planes, strides, frame->width, frame->height,
                                           kNv12, kJpegQuality, usePool ? 0 : 1, pool, releaseBufferForComp, ctx);
  if (pool != nullptr) return;  // queued: the callback finishes the job on a pool thread
  if (r != 1) {
    delete ctx;  // no callback on failure
    return;
  }
  if (freePlanes) frame->clearBufferData(true, false);
}

void CompressUtil::decompress(LImage* frame, bool usePool, bool freeJpeg) {
  if (!isEligible(frame) || frame->jpegData == nullptr || frame->jpegSize == 0) return;
  // The decoder writes the luma plane followed by the packed chroma plane, which for odd sides is a little
  // more than half the luma.
  const FrameSizes need = nv12Sizes(frame);
  if (!need.ok) return;
  uint8_t* buffer = new (std::nothrow) uint8_t[need.luma + need.chroma];
  if (buffer == nullptr) return;
  // The decode runs on the calling thread also when the pool is asked for: the frame takes the buffer as
  // soon as the call returns, so a queued decode would write into a buffer that is already in use.
  const int r = process_ljpeg_decoder_pool(frame->jpegData, static_cast<int64_t>(frame->jpegSize), buffer, frame->width,
                                           frame->height, kNv12, usePool ? 0 : 1, nullptr, nullptr, nullptr);
  if (r != 1) {
    delete[] buffer;
    return;
  }
  // The frame frees each plane on its own: the picture goes into two arrays.
  uint8_t* chroma = new (std::nothrow) uint8_t[need.chroma];
  if (chroma == nullptr) {
    delete[] buffer;
    return;
  }
  std::memcpy(chroma, buffer + need.luma, need.chroma);
  frame->clearBufferData(true, false);
  frame->planes[0] = buffer;
  frame->planes[1] = chroma;
  frame->sizes[0] = need.luma;
  frame->sizes[1] = need.chroma;
  if (freeJpeg) frame->clearBufferData(false, true);
}

void CompressUtil::releaseBufferForComp(void* context) {
  auto* ctx = static_cast<CompressBufferContext*>(context);
  if (ctx == nullptr) return;
  if (ctx->planes != nullptr && ctx->planes[0] != nullptr) {
    if (ctx->sizes != nullptr) ctx->sizes[0] = 0;
    delete[] ctx->planes[0];
    ctx->planes[0] = nullptr;
  }
  // The frame frees its JPEG data with delete[]: the encoder's buffer is moved into such an array.
  if (ctx->frame != nullptr && ctx->jpeg != nullptr && ctx->jpegSize > 0) {
    uint8_t* copy = new (std::nothrow) uint8_t[static_cast<size_t>(ctx->jpegSize)];
    ctx->frame->clearBufferData(false, true);
    if (copy != nullptr) {
      std::memcpy(copy, ctx->jpeg, static_cast<size_t>(ctx->jpegSize));
      ctx->frame->jpegData = copy;
      ctx->frame->jpegSize = static_cast<uint64_t>(ctx->jpegSize);
    }
  }
  free(ctx->jpeg);
  delete ctx;
}

void CompressUtil::releaseBufferForDecomp(void*) {}

}  // namespace orvanelib
