// Region decoding API: child records over a parent's source, the one-thread, split and greedy window
// drivers, and the job list.
#include "codec/decoder/modes/region_api.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

const int32_t kRegionBytesPerPixel[20] = {2, 3, 2, 2, 2, 4, 3, 4, 4, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2};

namespace {

constexpr int32_t kAbortFromParent = 6;
constexpr int32_t kSplitMinRows = 64;

int32_t Low(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
int32_t High(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair >> 32)); }

// A window child over the caller's window, which is given in image pixels. The child holds its window
// in output pixels at the sample size s, as its decoders and writers read it: the left and top edges
// x / s and y / s (rounded down), the width and height ceil(w / s) and ceil(h / s), the size of the
// caller's buffer. At sample size 1 the two are the same.
DecInfo* WindowChild(DecInfo* parent, uint64_t xy, uint64_t size, int s) {
  if (s > 1) {
    const int32_t x = Low(xy), y = High(xy), w = Low(size), h = High(size);
    xy = LUMVOKESP_PackPair(x / s, y / s);
    size = LUMVOKESP_PackPair(w / s + (w % s != 0 ? 1 : 0), h / s + (h % s != 0 ? 1 : 0));
  }
  return KESPJ_CreateTemporaryDecInfo(parent, xy, size, s);
}

int DecodeOneChild(DecInfo* parent, void* output, int width, int height, uint64_t xy, uint64_t size, int s) {
  DecInfo* child = WindowChild(parent, xy, size, s);
  if (child == nullptr) return 0;
  if (parent->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
  const int r = LUMVOKESP_DecodeJPEG(child, output, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  KESPJ_DestroyTemporaryDecInfo(child);
  return r != 0 ? 1 : 0;
}

// A window inside the image (image pixels) and a decode size; otherwise the drivers refuse the call
// with the size error. A record not parsed yet has no size to check against.
bool WindowUsable(const DecInfo* rec, int width, int height, uint64_t xy, uint64_t size) {
  const int64_t x = Low(xy), y = High(xy), w = Low(size), h = High(size);
  bool ok = width > 0 && height > 0 && x >= 0 && y >= 0 && w > 0 && h > 0;
  if (ok && rec->imageWidth != 0 && rec->imageHeight != 0) {
    ok = x + w <= static_cast<int64_t>(rec->imageWidth) && y + h <= static_cast<int64_t>(rec->imageHeight);
  }
  if (!ok) {
    KESP_SetError(DEC_ERR_SIZE);
    return false;
  }
  // Planar 4:2:2, 4:4:0 and 4:4:4 windows are refused (see KESPJ_RegionTypeAccepted).
  const int t = rec->outputType;
  if (t == LM_COLOR_YUV422 || t == LM_COLOR_YUV440 || t == LM_COLOR_YUV444) {
    KESP_SetError(DEC_ERR_DECODE);
    return false;
  }
  return true;
}

// Both records read one stream position (a FILE stream or caller callbacks).
bool SharedStream(const DecInfo* a, const DecInfo* b) {
  const InputIO* x = a->inputIO;
  const InputIO* y = b->inputIO;
  if (x == nullptr || y == nullptr) return true;
  if (x->kind == INPUT_KIND_STREAM || y->kind == INPUT_KIND_STREAM) return true;
  return x->file != nullptr && x->file == y->file;
}

bool KeptIsProgressive(const DecInfo* rec) {
  const DecoderInfo* kept = rec->keptDecoder;
  return kept != nullptr && kept->markerState != nullptr && kept->markerState->frameKind == FRAME_PROGRESSIVE;
}

}  // namespace

// The planar 4:2:2, 4:4:0 and 4:4:4 outputs (3, 14, 15) are refused: their writers place the chroma planes
// of a window by the whole image's rows and would write past a window-sized buffer.
int KESPJ_RegionTypeAccepted(int t) {
  return t == 0 || t == 1 || t == 2 || t == 5 || t == 6 || t == 7 || t == 8 || t == 9 || t == 18 || t == 19 ? 1 : 0;
}

int KESPJ_StripTypeAccepted(int t) { return t == 17 || KESPJ_RegionTypeAccepted(t) ? 1 : 0; }

DecInfo* LUMVOKESP_CreateRegionDecoderInstance(DecInfo* parent, uint64_t xy, uint64_t size, int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  if (parent == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return nullptr;
  }
  return WindowChild(parent, xy, size, sampleSize);
}

namespace {

int DecodeChildWindow(DecInfo* child, void* output, int width, int height) {
  if (child == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  const int r = width > 0 && height > 0
                    ? LUMVOKESP_DecodeJPEG(child, output, static_cast<uint32_t>(width), static_cast<uint32_t>(height))
                    : 0;
  child->keptDecoder = nullptr;
  return r;
}

}  // namespace

int LUMVOKESP_DecodeRegionBase(DecInfo* child, void* output, int width, int height) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(DecodeChildWindow(child, output, width, height));
}

namespace {

int DecodeWindow(DecInfo* parent, void* output, int width, int height, uint64_t xy, uint64_t size, int sampleSize) {
  if (parent == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (!WindowUsable(parent, width, height, xy, size)) return 0;
  return DecodeOneChild(parent, output, width, height, xy, size, sampleSize);
}

}  // namespace

int LUMVOKESP_DecodeRegion(DecInfo* parent, void* output, int width, int height, uint64_t xy, uint64_t size,
                           int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(DecodeWindow(parent, output, width, height, xy, size, sampleSize));
}

namespace {

int WindowThroughSplit(DecInfo* parent, void* output, int width, int height, uint64_t xy, uint64_t size,
                       int sampleSize) {
  if (parent == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (!WindowUsable(parent, width, height, xy, size)) return 0;
  DecInfo* child = WindowChild(parent, xy, size, sampleSize);
  if (child == nullptr) return 0;
  if (parent->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
  const int r = LUMVOKESP_PDecodeRegionBase(child, output, width, height, xy, size, sampleSize);
  KESPJ_DestroyTemporaryDecInfo(child);
  return r;
}

}  // namespace

int LUMVOKESP_PDecodeRegion(DecInfo* parent, void* output, int width, int height, uint64_t xy, uint64_t size,
                            int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(WindowThroughSplit(parent, output, width, height, xy, size, sampleSize));
}

namespace {

int SplitWindow(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size, int s) {
  if (rec == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (!WindowUsable(rec, width, height, xy, size)) return 0;
  const int32_t x = Low(xy), y = High(xy), w = Low(size), h = High(size);
  if (h < kSplitMinRows) {
    const int r = LUMVOKESP_DecodeJPEG(rec, output, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    rec->keptDecoder = nullptr;
    return r;
  }
  // The parts meet in the caller's buffer only where the window's rows lie one after another in a packed
  // layout at sample size 1 (the window's buffer is as wide as the window). Everything else is one decode.
  const bool splittable = !KeptIsProgressive(rec) && s == 1 &&
                          rec->outputType >= 0 && rec->outputType < 20 && KESPJ_RegionTypeAccepted(rec->outputType) &&
                          rec->outputType != 2 && rec->outputType != 3 && rec->outputType != 14 &&
                          rec->outputType != 15 && rec->outputType != 18 && rec->outputType != 19;
  if (!KeptIsProgressive(rec) && !KESPJ_RegionTypeAccepted(rec->outputType)) return 0;
  if (splittable) {
    const int32_t l = h / 2 + (h / 2) % 16;
    DecInfo* child = KESPJ_CreateTemporaryDecInfo(rec, LUMVOKESP_PackPair(x, y + l), LUMVOKESP_PackPair(w, h - l), s);
    if (child != nullptr && !SharedStream(rec, child)) {
      rec->regionX = x;
      rec->regionY = y;
      rec->regionWidth = w;
      rec->regionHeight = l;
      rec->sampleSize = s;
      rec->regionMode = 1;
      rec->decodeWidth = child->decodeWidth = static_cast<uint32_t>(width);
      rec->decodeHeight = child->decodeHeight = static_cast<uint32_t>(height);
      StripTaskArg arg;
      memset(&arg, 0, sizeof(arg));
      arg.decInfo = child;
      arg.output = static_cast<uint8_t*>(output) +
                   static_cast<size_t>(kRegionBytesPerPixel[rec->outputType]) * static_cast<size_t>(l) * w;
      arg.sampleSize = s;
      pthread_t thread;
      if (LUMVOKESP_OsThreadCreate(decode_jpeg2, &arg, &thread) == 1) {
        LUMVOKESP_OsSleep(1);
        const int r = LUMVOKESP_DecodeJPEG(rec, output, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        LUMVOKESP_OsThreadWait(thread, nullptr);
        KESPJ_DestroyTemporaryDecInfo(child);
        rec->regionHeight = h;
        if (r != 0) {
          rec->keptDecoder = nullptr;
          return 1;
        }
        child = nullptr;
      }
    }
    KESPJ_DestroyTemporaryDecInfo(child);
  }
  return DecodeOneChild(rec, output, width, height, xy, size, s);
}

}  // namespace

int LUMVOKESP_PDecodeRegionBase(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size,
                                int s) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(SplitWindow(rec, output, width, height, xy, size, s));
}

void* decode_jpeg2(void* argument) {
  auto* arg = static_cast<StripTaskArg*>(argument);
  if (arg == nullptr || arg->decInfo == nullptr || arg->sampleSize == 0 || arg->output == nullptr ||
      static_cast<int32_t>(arg->decInfo->decodeWidth) <= 0 || static_cast<int32_t>(arg->decInfo->decodeHeight) <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    return nullptr;
  }
  DecInfo* child = arg->decInfo;
  if (LUMVOKESP_DecodeJPEG(child, arg->output, child->decodeWidth, child->decodeHeight) != 1) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
  }
  return nullptr;
}

int KESPJ_MakeRDJobList(DecInfo* dec, void* output, uint64_t xy, uint64_t size) {
  if (dec == nullptr || output == nullptr || !KESPJ_RegionTypeAccepted(dec->outputType)) return 0;
  const int32_t x = Low(xy), y = High(xy), w = Low(size), h = High(size);
  if (y < 0 || h <= 0 || w <= 0) return 0;
  const int32_t c = dec->sampleSize == 1 ? 128 : (dec->sampleSize == 2 ? 64 : 16);
  const int32_t e = (y / c) * c + c;
  if (static_cast<int64_t>(e) >= static_cast<int64_t>(y) + h) return 0;
  const int32_t end = y + h;
  const int32_t count = 1 + (end - e) / c + ((end - e) % c != 0 ? 1 : 0);
  auto* jobs = static_cast<DecodeJob*>(LUMVOKESP_OsMalloc(sizeof(DecodeJob) * count));
  if (jobs == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return 0;
  }
  memset(jobs, 0, sizeof(DecodeJob) * count);
  const size_t rowBytes = static_cast<size_t>(kRegionBytesPerPixel[dec->outputType]) * static_cast<size_t>(w);
  int32_t top = y;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bottom = i == 0 ? e : (top + c < end ? top + c : end);
    jobs[i].x = x;
    jobs[i].y = top;
    jobs[i].width = w;
    jobs[i].height = bottom - top;
    jobs[i].output = static_cast<uint8_t*>(output) + rowBytes * static_cast<size_t>(top - y);
    top = bottom;
  }
  LUMVOKESP_OsFree(dec->regionJobs);
  dec->regionNextJob = 0;
  dec->regionJobsDone = 0;
  dec->regionJobs = jobs;
  dec->regionJobCount = count;
  return 1;
}

DecodeJob* KESPJ_GetOneJob(DecInfo* dec) {
  if (dec == nullptr || dec->regionJobCount <= 0 || dec->regionJobs == nullptr) return nullptr;
  LUMVOKESP_OsThreadMutex_Lock(&dec->handOverMutex);
  DecodeJob* job = nullptr;
  if (dec->regionNextJob >= dec->regionJobCount) {
    dec->regionJobsDone = 1;
  } else {
    job = &dec->regionJobs[dec->regionNextJob];
    dec->regionNextJob += 1;
    job->taken = 1;
  }
  LUMVOKESP_OsThreadMutex_Unlock(&dec->handOverMutex);
  return job;
}

int KESPJ_GetMcuHeight(DecInfo* dec) {
  if (dec == nullptr || dec->keptDecoder == nullptr) return -1;
  return dec->keptDecoder->mcuPixelHeight;
}

void* decode_jpeg_greedy(void* argument) {
  auto* arg = static_cast<StripTaskArg*>(argument);
  if (arg == nullptr || arg->decInfo == nullptr || arg->sampleSize == 0 ||
      static_cast<int32_t>(arg->decInfo->decodeWidth) <= 0 || static_cast<int32_t>(arg->decInfo->decodeHeight) <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    return nullptr;
  }
  DecInfo* rec = arg->decInfo;
  const int s = arg->sampleSize;
  for (DecodeJob* job = KESPJ_GetOneJob(rec); job != nullptr; job = KESPJ_GetOneJob(rec)) {
    if (job->output == nullptr) continue;
    DecInfo* child = KESPJ_CreateTemporaryDecInfo(rec, LUMVOKESP_PackPair(job->x, job->y),
                                                  LUMVOKESP_PackPair(job->width, job->height), s);
    if (child == nullptr) continue;
    if (rec->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
    LUMVOKESP_DecodeJPEG(child, job->output, rec->decodeWidth / static_cast<uint32_t>(s),
                         rec->decodeHeight / static_cast<uint32_t>(s));
    KESPJ_DestroyTemporaryDecInfo(child);
  }
  return nullptr;
}

namespace {

int WindowJobs(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size, int s) {
  if (rec == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  if (!WindowUsable(rec, width, height, xy, size)) return 0;
  const int32_t h = High(size);
  const bool stream = rec->inputIO != nullptr && rec->inputIO->kind == INPUT_KIND_STREAM;
  // The jobs meet in the caller's buffer only for a packed layout at sample size 1; anything else is
  // decoded in one piece.
  const bool packed = rec->outputType >= 0 && rec->outputType < 20 && rec->outputType != 2 &&
                      rec->outputType != 3 && rec->outputType != 14 && rec->outputType != 15 &&
                      rec->outputType != 18 && rec->outputType != 19;
  if (h < kSplitMinRows || KeptIsProgressive(rec) || stream || s != 1 || !packed) {
    if (!KeptIsProgressive(rec) && h >= kSplitMinRows && !KESPJ_RegionTypeAccepted(rec->outputType)) return 0;
    return DecodeOneChild(rec, output, width, height, xy, size, s);
  }
  if (!KESPJ_RegionTypeAccepted(rec->outputType)) return 0;
  const int32_t savedSample = rec->sampleSize;
  rec->sampleSize = s;
  const int listed = KESPJ_MakeRDJobList(rec, output, xy, size);
  rec->sampleSize = savedSample;
  if (!listed) return DecodeOneChild(rec, output, width, height, xy, size, s);
  const uint32_t savedW = rec->decodeWidth, savedH = rec->decodeHeight;
  rec->decodeWidth = static_cast<uint32_t>(width);
  rec->decodeHeight = static_cast<uint32_t>(height);
  StripTaskArg arg;
  memset(&arg, 0, sizeof(arg));
  arg.decInfo = rec;
  arg.output = output;
  arg.sampleSize = s;
  pthread_t threads[2];
  int started = 0;
  for (; started < 2; ++started) {
    if (LUMVOKESP_OsThreadCreate(decode_jpeg_greedy, &arg, &threads[started]) != 1) break;
  }
  for (int i = 0; i < started; ++i) LUMVOKESP_OsThreadWait(threads[i], nullptr);
  rec->decodeWidth = savedW;
  rec->decodeHeight = savedH;
  LUMVOKESP_OsFree(rec->regionJobs);
  rec->regionJobs = nullptr;
  rec->regionJobCount = 0;
  return started == 2 ? 1 : 0;
}

}  // namespace

int LUMVOKESP_P2DecodeRegion(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size,
                             int s) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(WindowJobs(rec, output, width, height, xy, size, s));
}
