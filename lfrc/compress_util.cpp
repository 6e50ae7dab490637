// CompressUtil: JPEG form of queued frames (NV12, quality 92) through the codec pools.
#include "lfrc/compress_util.h"

#include "lfrc/limage_pool.h"

namespace orvanelib {

CompressUtil::CompressUtil() : codecPool(nullptr) {
  // codecPool = init_ljpeg_pool(kCodecPoolThreads) once the codec pools are in the library.
}

CompressUtil::~CompressUtil() {
  // destroy_ljpeg_pool(codecPool) once the codec pools are in the library; it accepts null.
  codecPool = nullptr;
}

bool CompressUtil::isEligible(const LImage* frame) {
  return frame != nullptr && frame->compressed == 1 &&
         (frame->format == LIMAGE_FORMAT_YUV420SP || frame->format == LIMAGE_FORMAT_YUV420SP_ALT);
}

void CompressUtil::compress(LImage* frame, bool /*usePool*/, bool /*freePlanes*/) {
  if (!isEligible(frame)) return;
  // Encoding goes through process_ljpeg_encoder_pool (colour type NV12, quality kJpegQuality, packed rows,
  // a CompressBufferContext for releaseBufferForComp) once the encoder is in the library. Until then the
  // encode does not take place, and the frame stays raw as after a failed encode.
}

void CompressUtil::decompress(LImage* frame, bool /*usePool*/, bool /*freeJpeg*/) {
  if (!isEligible(frame) || frame->jpegData == nullptr || frame->jpegSize == 0) return;
  // Decoding goes through process_ljpeg_decoder_pool into one buffer of luma and packed chroma once the
  // decoder's one-call layer is in the library. Until then no frame carries JPEG data.
}

void CompressUtil::releaseBufferForComp(void* context) {
  auto* ctx = static_cast<CompressBufferContext*>(context);
  if (ctx == nullptr) return;
  if (ctx->planes != nullptr && ctx->planes[0] != nullptr) {
    if (ctx->sizes != nullptr) ctx->sizes[0] = 0;
    delete[] ctx->planes[0];
    ctx->planes[0] = nullptr;
  }
  delete ctx;
}

void CompressUtil::releaseBufferForDecomp(void*) {}

}  // namespace orvanelib
