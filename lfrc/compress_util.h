// CompressUtil: holds queued frames as JPEG data through the codec's pools.
//
// The codec pools (init_ljpeg_pool, process_ljpeg_encoder_pool, process_ljpeg_decoder_pool,
// destroy_ljpeg_pool) come with the JPEG encoder. Until they are part of the library, compress() leaves every
// frame raw, which is what a failed encode does: the frame keeps its planes and its compressed flag, and
// decompress() then finds no JPEG data and leaves the frame as it is. The pipeline is unchanged either way.
#ifndef ORVANE_LFRC_COMPRESS_UTIL_H
#define ORVANE_LFRC_COMPRESS_UTIL_H

#include "orvane.h"

namespace orvanelib {

// Completion context of one encode: where the encoder finds the frame's planes and sizes.
struct CompressBufferContext {
  uint8_t** planes;
  uint64_t* sizes;
};

class CompressUtil {
 public:
  static constexpr int kCodecPoolThreads = 6;
  static constexpr int kJpegQuality = 92;

  CompressUtil();   // creates the codec pool
  ~CompressUtil();  // destroys it, running what is still queued
  CompressUtil(const CompressUtil&) = delete;
  CompressUtil& operator=(const CompressUtil&) = delete;

  // A frame is eligible when compressed is 1 and the format is 1 or 2; format-8 frames travel raw.
  static bool isEligible(const LImage* frame);
  void compress(LImage* frame, bool usePool, bool freePlanes);
  void decompress(LImage* frame, bool usePool, bool freeJpeg);
  static void releaseBufferForComp(void* context);
  static void releaseBufferForDecomp(void*);

  void* codecPool;  // the codec's worker pool, or null
};

}  // namespace orvanelib

#endif
