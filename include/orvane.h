// Public interface of the frame-rate engine of liborvane.lumvo.so.
//
// A host hands the engine decoded YUV 4:2:0 frames with timestamps and receives a stream with one (factor 2)
// or three (factor 4) in-between frames after every input frame but the first. Two equivalent layers drive it:
// the plain functions below, which work on an opaque handle made by orvane_init, and the class
// orvanelib::ORVANE. Every call returns 0 for success and -1 for failure unless stated otherwise.
//
// Pull mode: orvane_set for every input frame, orvane_finishInsertion, then orvane_process until the stream is
// complete (N input frames give 2N-1 frames with factor 2, 4N-3 with factor 4), giving every frame back with
// orvane_releaseLImage. Frames that are copies of a neighbour instead of generated frames carry negated
// timestamps.
//
// Rules both modes share:
// - The timestamps of a stream strictly increase; INT64_MIN and INT64_MAX are never accepted. orvane_set
//   refuses a frame that breaks the rule with -1; push mode asks the host again for the same frame (and a
//   refused frame marked eos ends the stream).
// - orvane_init refuses (the class with -1) a format other than 0, 1, 2 and 8, a width or height below 1, and
//   frames too large to hold; the engine then stays uninitialised and every call on it fails.
// - After orvane_finishInsertion, orvane_set refuses frames until the stream has been converted completely;
//   the next orvane_set after that begins a new stream.
// - From inside a callback, orvane_deinit ends the stream and returns 0 at once; the engine is torn down
//   (and, through the functions, freed) when the callback has returned, before orvane_start or
//   orvane_resume returns. orvane_start and orvane_resume called from inside a callback return 1. A class
//   object must not be destroyed from inside its own callbacks.
// - From any other thread, orvane_deinit stops a running orvane_start or orvane_resume of the same engine,
//   or one still waiting for another engine's loop (which then returns 1), and waits until it has returned.
#ifndef ORVANE_H
#define ORVANE_H

#include <stddef.h>
#include <stdint.h>

#include "lumvo_export.h"

namespace orvanelib {

class LFRCNative;

// Frame layouts. 1 and 2 are semi-planar YUV 4:2:0 with 8-bit samples (a luma plane of width x height bytes,
// then one plane with the two chroma samples interleaved); the engine treats them alike. 8 is the same layout
// with 16-bit samples. 0 at initialisation selects the defaults.
enum LImageFormat : int32_t {
  LIMAGE_FORMAT_NONE = 0,
  LIMAGE_FORMAT_YUV420SP = 1,
  LIMAGE_FORMAT_YUV420SP_ALT = 2,
  LIMAGE_FORMAT_YUV420SP_16 = 8,
};

// Plane selector of LImage::getPlane.
enum LPlane : int32_t {
  LPLANE_Y = 0,        // the luma plane
  LPLANE_CHROMA0 = 1,  // the interleaved chroma plane at its first sample
  LPLANE_CHROMA1 = 2,  // the interleaved chroma plane at its second sample
};

// How frames wait in the engine's queues.
enum LCompressMethod : int32_t {
  COMPRESS_NONE = 0,  // raw planes
  COMPRESS_JPEG = 1,  // JPEG data in memory
};

// Passed through to the NPU back-end; 0 selects type 1.
enum LNpuType : int32_t {
  NPU_TYPE_DEFAULT = 0,
};

// Passed through to the NPU back-end; 0 selects type 3.
enum LQuantizationType : int32_t {
  QUANTIZATION_TYPE_DEFAULT = 0,
};

// The engine's frame record, the one type the host exchanges with the engine. Its layout is fixed (120 bytes,
// offsets checked below). A frame owns the arrays that planes and jpegData point to and frees them when it is
// destroyed; buffers that belong to someone else are detached with reset() first. Hosts make and free frames
// with orvane_createLImage and orvane_destroyLImage.
struct LImage {
  int32_t width;
  int32_t height;
  int64_t timestamp;   // host units; negated on frames that are copies or blends instead of generated frames
  int32_t format;      // LImageFormat
  int32_t compressed;  // 0: the planes hold the picture; 1: the frame is (or is to be) held as JPEG data
  double reserved;     // -1.0 after construction; not otherwise used
  bool eos;            // end of stream (push mode)
  uint8_t* planes[4];  // formats 1, 2 and 8: [0] luma, [1] interleaved chroma; [2] and [3] stay null
  uint64_t sizes[4];   // byte sizes of the planes
  uint8_t* jpegData;   // JPEG copy of the frame, or null
  uint64_t jpegSize;

  LImage();
  LImage(int width, int height, LImageFormat format, bool allocate);
  ~LImage();
  LImage(const LImage&) = delete;
  LImage& operator=(const LImage&) = delete;

  void init(int width, int height, LImageFormat format, bool reallocate);
  void clearBufferData(bool planes, bool jpeg);
  void reset();
  bool isValid() const;
  uint8_t* getPlane(LPlane plane) const;
  // Copies src into dst. Mode bits: 1 reallocate dst's planes, 2 copy the plane bytes, 4 share src's buffers
  // (such a copy is reset() before it is destroyed). Mode 0 copies the header only.
  static void clone(const LImage* src, LImage* dst, int mode);
};

static_assert(sizeof(LImage) == 120, "LImage is a fixed 120-byte record");
static_assert(offsetof(LImage, width) == 0, "LImage layout");
static_assert(offsetof(LImage, height) == 4, "LImage layout");
static_assert(offsetof(LImage, timestamp) == 8, "LImage layout");
static_assert(offsetof(LImage, format) == 16, "LImage layout");
static_assert(offsetof(LImage, compressed) == 20, "LImage layout");
static_assert(offsetof(LImage, reserved) == 24, "LImage layout");
static_assert(offsetof(LImage, eos) == 32, "LImage layout");
static_assert(offsetof(LImage, planes) == 40, "LImage layout");
static_assert(offsetof(LImage, sizes) == 72, "LImage layout");
static_assert(offsetof(LImage, jpegData) == 104, "LImage layout");
static_assert(offsetof(LImage, jpegSize) == 112, "LImage layout");

// The host's callback object in push mode. The engine calls only onInputPrepared (fill this frame: planes,
// timestamp, eos; a frame left without a luma plane ends the stream) and onOutputReady (the next output frame,
// valid only during the call). The engine neither owns nor deletes it.
class LFRCCallbackInterface {
 public:
  virtual ~LFRCCallbackInterface() {}
  virtual void onInputPrepared(LImage* frame) = 0;
  // Not called by the engine; it keeps onOutputReady in its place in the interface.
  virtual void onInputReturned(LImage*) {}
  virtual void onOutputReady(LImage* frame) = 0;
};

// The class interface. Unlike the function interface, orvane_init returns the initialisation result and
// orvane_deinit keeps the object, so that it can be initialised again.
class ORVANE_API ORVANE {
 public:
  ORVANE();
  ~ORVANE();
  ORVANE(const ORVANE&) = delete;
  ORVANE& operator=(const ORVANE&) = delete;

  int orvane_init(char* modelDir, int upSampleFactor, LImageFormat format, LCompressMethod compressMethod,
                  LNpuType npuType, LQuantizationType quantizationType, int jobs, int width, int height, bool enableFD);
  int orvane_set(LImage* image);
  LImage* orvane_process();
  int orvane_deinit();
  void orvane_finishInsertion();
  void orvane_releaseLImage(LImage* image);
  const char* orvane_getVersion();
  int orvane_start(LFRCCallbackInterface* callback, bool zeroCopy);
  int orvane_pause();
  int orvane_resume(bool zeroCopy);
  int orvane_config_upSampleFactor(int factor);
  int orvane_doFD_early(void*, void*, int, int);
  int orvane_doFD_inter(void*, int, int, int);

 private:
  LFRCNative* native_;
};

}  // namespace orvanelib

// The function interface. The handle is opaque; every function that takes one accepts null.
extern "C" {
ORVANE_API void* orvane_init(char* modelDir, int upSampleFactor, orvanelib::LImageFormat format,
                             orvanelib::LCompressMethod compressMethod, orvanelib::LNpuType npuType,
                             orvanelib::LQuantizationType quantizationType, int jobs, int width, int height,
                             bool enableFD);
ORVANE_API orvanelib::LImage* orvane_createLImage();
ORVANE_API void orvane_destroyLImage(orvanelib::LImage* image, bool keepBuffers);
ORVANE_API int orvane_set(void* handle, orvanelib::LImage* image);
ORVANE_API orvanelib::LImage* orvane_process(void* handle);
ORVANE_API void orvane_finishInsertion(void* handle);
ORVANE_API void orvane_releaseLImage(void* handle, orvanelib::LImage* image);
ORVANE_API const char* orvane_getVersion(void* handle);
ORVANE_API int orvane_deinit(void* handle);
ORVANE_API int orvane_start(void* handle, orvanelib::LFRCCallbackInterface* callback, bool zeroCopy);
ORVANE_API int orvane_pause(void* handle);
ORVANE_API int orvane_resume(void* handle, bool zeroCopy);
ORVANE_API int orvane_config_upSampleFactor(void* handle, int factor);
ORVANE_API int orvane_doFD_early(void* handle, void*, void*, int, int);
ORVANE_API int orvane_doFD_inter(void* handle, void*, int, int, int);
}

#endif
