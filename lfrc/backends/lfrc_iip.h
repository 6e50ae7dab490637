// LfrcIIP: input preparation of a frame pair for the motion-estimation network. The luma fitting is done on
// the CPU by the base; PrepareInput builds the network's input tensor from two fitted planes.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IIP_H
#define ORVANE_LFRC_BACKENDS_LFRC_IIP_H

#include <cstddef>

#include "orvane.h"

namespace orvanelib {

class LfrcIIP {
 public:
  virtual ~LfrcIIP() = default;

  // Both planes hold w x h x c bytes (frame A's and frame B's fitted luma); outputs[0] receives W x H x C
  // floats. 0 on success, 1 when the working buffers cannot be made, else the first failing step's code.
  virtual int PrepareInput(unsigned char* const* inputs, int w, int h, int c, void* const* outputs, int W, int H,
                           int C, bool unused, bool isNHWC) = 0;

  // Fits a w x h luma plane of `format` (8 or 16-bit samples) into the top dstH - pad rows of a dstW x dstH
  // 8-bit plane. *dst is allocated with new[] here on first use (dstW x dstH bytes, zeroed) and belongs to
  // the caller, who keeps dstW and dstH. *tmp is this function's scratch for 16-bit planes of another size
  // than the target area: null, or a block that an earlier call made (also with new[], owned by the
  // caller); it is replaced by a larger one when a later frame needs more. When an allocation fails,
  // *dst stays null or the frame is not converted.
  void convertImageAuto(const unsigned char* src, int w, int h, LImageFormat format, unsigned char** tmp,
                        unsigned char** dst, int dstW, int dstH, int pad, bool unusedFlag, int unusedMode);
  // Resizes an 8-bit w x h plane into the top dstH - pad rows of dst (dstW x dstH bytes) with OpenCV's
  // bit-exact bilinear resize, keeping the aspect ratio at the top-left when keepRatio is set, then fills
  // the pad rows: mode 2 mirrors the rows above them, mode 1 repeats the last row, others leave them.
  void convertImage(const unsigned char* src, int w, int h, unsigned char* dst, int dstW, int dstH, int pad,
                    bool keepRatio, int padMode);
};

// Equalises the histogram of an 8-bit width x height plane (OpenCV's equalizeHist) into *dst, which is
// allocated with new[] (width x height bytes, owned by the caller) when it is null.
void applyCVHE(const unsigned char* src, unsigned char** dst, int width, int height);

// The high byte of each of `count` little-endian 16-bit samples; the vector form takes 16 samples a step
// and gives the same bytes.
void HighBytes(const unsigned char* src, unsigned char* dst, size_t count);
void HighBytes_neon(const unsigned char* src, unsigned char* dst, size_t count);

}  // namespace orvanelib

#endif
