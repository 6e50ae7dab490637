// The public layer: the exported functions over a handle, and the class orvanelib::ORVANE. Both forward to
// one LFRCNative.
#include "lfrc/lfrc_native.h"
#include "orvane.h"

using orvanelib::LFRCNative;
using orvanelib::LImage;

namespace {

// The handle is a heap cell holding the pipeline object.
LFRCNative* nativeOf(void* handle) { return handle == nullptr ? nullptr : *static_cast<LFRCNative**>(handle); }

// After a push loop: the object of a handle that the host released from inside one of the loop's
// callbacks is deleted now, when nothing touches it any more.
int finishPush(LFRCNative* n, int result, bool released) {
  if (released) delete n;
  return result;
}

}  // namespace

namespace orvanelib {

ORVANE::ORVANE() : native_(new LFRCNative()) {}

ORVANE::~ORVANE() {
  delete native_;
  native_ = nullptr;
}

int ORVANE::orvane_init(char* modelDir, int upSampleFactor, LImageFormat format, LCompressMethod compressMethod,
                        LNpuType npuType, LQuantizationType quantizationType, int jobs, int width, int height,
                        bool enableFD) {
  return native_->lfrc_init(modelDir, upSampleFactor, format, compressMethod, npuType, quantizationType, jobs, width,
                            height, poolCountFor(upSampleFactor, format, jobs), -1, enableFD);
}

int ORVANE::orvane_set(LImage* image) { return native_->lfrc_set(image, true); }
LImage* ORVANE::orvane_process() { return native_->lfrc_process(); }
int ORVANE::orvane_deinit() { return native_->lfrc_deinit(); }
void ORVANE::orvane_finishInsertion() { native_->lfrc_finishInsertion(); }
void ORVANE::orvane_releaseLImage(LImage* image) { native_->lfrc_releaseLImage(image); }
const char* ORVANE::orvane_getVersion() { return native_->lfrc_getVersion(); }
int ORVANE::orvane_start(LFRCCallbackInterface* callback, bool zeroCopy) {
  return native_->lfrc_start(callback, zeroCopy);
}
int ORVANE::orvane_pause() { return native_->lfrc_pause(); }
int ORVANE::orvane_resume(bool zeroCopy) { return native_->lfrc_resume(zeroCopy); }
int ORVANE::orvane_config_upSampleFactor(int factor) { return native_->lfrc_config_upSampleFactor(factor); }
int ORVANE::orvane_doFD_early(void*, void*, int, int) { return 0; }
int ORVANE::orvane_doFD_inter(void*, int, int, int) { return 0; }

}  // namespace orvanelib

extern "C" {

void* orvane_init(char* modelDir, int upSampleFactor, orvanelib::LImageFormat format,
                  orvanelib::LCompressMethod compressMethod, orvanelib::LNpuType npuType,
                  orvanelib::LQuantizationType quantizationType, int jobs, int width, int height, bool enableFD) {
  auto** cell = new LFRCNative*(new LFRCNative());
  // The result is not reported here; a failed initialisation leaves an object on which every call either
  // fails or yields copies.
  (*cell)->lfrc_init(modelDir, upSampleFactor, format, compressMethod, npuType, quantizationType, jobs, width, height,
                     orvanelib::poolCountFor(upSampleFactor, format, jobs), -1, enableFD);
  return cell;
}

LImage* orvane_createLImage() { return new LImage(); }

void orvane_destroyLImage(LImage* image, bool keepBuffers) {
  if (image == nullptr) return;
  if (keepBuffers) image->reset();
  delete image;
}

int orvane_set(void* handle, LImage* image) {
  LFRCNative* n = nativeOf(handle);
  return n == nullptr ? -1 : n->lfrc_set(image, true);
}

LImage* orvane_process(void* handle) {
  LFRCNative* n = nativeOf(handle);
  return n == nullptr ? nullptr : n->lfrc_process();
}

void orvane_finishInsertion(void* handle) {
  if (LFRCNative* n = nativeOf(handle)) n->lfrc_finishInsertion();
}

void orvane_releaseLImage(void* handle, LImage* image) {
  if (LFRCNative* n = nativeOf(handle)) n->lfrc_releaseLImage(image);
}

const char* orvane_getVersion(void* handle) {
  LFRCNative* n = nativeOf(handle);
  return n == nullptr ? LFRCNative::kVersionNumber : n->lfrc_getVersion();
}

int orvane_deinit(void* handle) {
  LFRCNative* n = nativeOf(handle);
  if (n == nullptr) return -1;
  if (n->deferDeinit(true)) {
    // From inside one of the engine's callbacks: the loop that made the call tears the engine down and
    // deletes it once the callback has returned. The handle is invalid from now on, as after any deinit.
    delete static_cast<LFRCNative**>(handle);
    return 0;
  }
  const int result = n->lfrc_deinit();
  delete n;  // its destructor's second deinit finds nothing left to do
  delete static_cast<LFRCNative**>(handle);
  return result;
}

int orvane_start(void* handle, orvanelib::LFRCCallbackInterface* callback, bool zeroCopy) {
  LFRCNative* n = nativeOf(handle);
  if (n == nullptr) return -1;
  bool released = false;
  const int result = n->lfrc_start(callback, zeroCopy, &released);
  return finishPush(n, result, released);
}

int orvane_pause(void* handle) {
  LFRCNative* n = nativeOf(handle);
  return n == nullptr ? -1 : n->lfrc_pause();
}

int orvane_resume(void* handle, bool zeroCopy) {
  LFRCNative* n = nativeOf(handle);
  if (n == nullptr) return -1;
  bool released = false;
  const int result = n->lfrc_resume(zeroCopy, &released);
  return finishPush(n, result, released);
}

int orvane_config_upSampleFactor(void* handle, int factor) {
  LFRCNative* n = nativeOf(handle);
  return n == nullptr ? -1 : n->lfrc_config_upSampleFactor(factor);
}

int orvane_doFD_early(void*, void*, void*, int, int) { return 0; }
int orvane_doFD_inter(void*, void*, int, int, int) { return 0; }

}  // extern "C"
