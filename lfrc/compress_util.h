// CompressUtil: holds queued frames as JPEG data through the codec's pools (NV12, quality 92), and the
// debugging dump of one frame as a JPEG file.
#ifndef ORVANE_LFRC_COMPRESS_UTIL_H
#define ORVANE_LFRC_COMPRESS_UTIL_H

#include <stdint.h>

#include <string>

#include "orvane.h"

namespace orvanelib {

// Completion context of one encode: the frame's planes and sizes (whose luma plane the callback releases),
// and where the encoder leaves the JPEG, which the callback moves into the frame.
struct CompressBufferContext {
  uint8_t** planes;
  uint64_t* sizes;
  LImage* frame;
  uint8_t* jpeg;     // the encoder's buffer (malloc memory)
  int64_t jpegSize;
};

class CompressUtil {
 public:
  static constexpr int kCodecPoolThreads = 6;
  static constexpr int kJpegQuality = 92;
  static constexpr int kNv12 = 19;

  CompressUtil();   // creates the codec pool
  ~CompressUtil();  // destroys it, running what is still queued
  CompressUtil(const CompressUtil&) = delete;
  CompressUtil& operator=(const CompressUtil&) = delete;

  // A frame is eligible when compressed is 1 and the format is 1 or 2; format-8 frames travel raw.
  static bool isEligible(const LImage* frame);
  // Encodes an eligible frame into its JPEG fields; with freePlanes the planes are freed once the JPEG
  // exists. A failed encode leaves the frame raw.
  void compress(LImage* frame, bool usePool, bool freePlanes);
  // Decodes an eligible frame's JPEG data into new planes (replacing any it holds); with freeJpeg the JPEG
  // data is freed. A failed decode leaves the frame unchanged.
  void decompress(LImage* frame, bool usePool, bool freeJpeg);
  // Completion callback of an encode (context: a CompressBufferContext, freed here).
  static void releaseBufferForComp(void* context);
  static void releaseBufferForDecomp(void*);

  void* codecPool;  // the codec's worker pool, or null
};

// Writes a frame as <directory>/<name>_<|timestamp|>.jpg: its JPEG data when compressed is 1, else a JPEG
// made from a copy of its planes with compressUtil. The name must be a plain file-name part (no '/', not
// "." or ".."); the directory is created owner-only when missing. Failures are only logged.
void dumpLImage(LImage* frame, void* compressUtil, std::string name, std::string directory);

}  // namespace orvanelib

#endif
