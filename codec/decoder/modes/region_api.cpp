// Region decoding API: child records over a parent's source, the one-thread, split and greedy window
// drivers, and the job list.
//
// The public calls take the window and the decode size in image pixels (the pixels of the decode at
// sample size 1) and a sample size s; they decode the output window that covers it (lumvo/codec/region.h
// states the mapping) on child records whose window is in output pixels, the unit of every window the
// decoder's stages read.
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

// A window in output pixels and the whole output it is cut from.
struct OutputWindow {
  int32_t x = 0, y = 0, w = 0, h = 0;
  uint32_t decodeWidth = 0, decodeHeight = 0;
  int32_t sampleSize = 1;
};

// r(v / s): v / s + 0.5 truncated, at least 1.
uint32_t ScaledSide(int64_t v, int64_t s) {
  const int64_t r = (2 * v + s) / (2 * s);
  return static_cast<uint32_t>(r < 1 ? 1 : (r > INT32_MAX ? INT32_MAX : r));
}

// The output window of the image-pixel window (xy, size) at sample size s in a decode of width x height
// image pixels: columns x / s up to ceil((x + w) / s), rows alike, cut at the output's edge. False
// (size error) for a negative corner or an empty size, and when nothing of the window is left.
bool MapWindow(int width, int height, uint64_t xy, uint64_t size, int s, OutputWindow* out) {
  const int64_t k = s > 1 ? s : 1;
  out->sampleSize = s;
  out->decodeWidth = ScaledSide(width, k);
  out->decodeHeight = ScaledSide(height, k);
  const int64_t x = Low(xy), y = High(xy), w = Low(size), h = High(size);
  if (x < 0 || y < 0 || w < 1 || h < 1) {
    KESP_SetError(DEC_ERR_SIZE);
    return false;
  }
  int64_t right = (x + w + k - 1) / k;
  int64_t bottom = (y + h + k - 1) / k;
  if (right > out->decodeWidth) right = out->decodeWidth;
  if (bottom > out->decodeHeight) bottom = out->decodeHeight;
  out->x = static_cast<int32_t>(x / k);
  out->y = static_cast<int32_t>(y / k);
  out->w = static_cast<int32_t>(right - out->x);
  out->h = static_cast<int32_t>(bottom - out->y);
  if (out->w < 1 || out->h < 1) {
    KESP_SetError(DEC_ERR_SIZE);
    return false;
  }
  return true;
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
  return true;
}

// A child of `parent` for the output window `win` (or a part of it).
DecInfo* WindowChild(DecInfo* parent, const OutputWindow& win, int32_t y, int32_t h) {
  DecInfo* child = KESPJ_CreateTemporaryDecInfo(parent, LUMVOKESP_PackPair(win.x, y), LUMVOKESP_PackPair(win.w, h),
                                                win.sampleSize);
  if (child != nullptr && parent->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
  return child;
}

// The whole output window on one child on the calling thread.
int DecodeOneChild(DecInfo* parent, void* output, const OutputWindow& win) {
  DecInfo* child = WindowChild(parent, win, win.y, win.h);
  if (child == nullptr) return 0;
  const int r = LUMVOKESP_DecodeJPEG(child, output, win.decodeWidth, win.decodeHeight);
  KESPJ_DestroyTemporaryDecInfo(child);
  return r != 0 ? 1 : 0;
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

// The layouts whose window rows follow one another in the caller's buffer, so that a horizontal part of
// the window is a contiguous run of it: the packed types. The planar and semi-planar layouts keep their
// planes one after another and are decoded in one piece.
bool RowsArePacked(int t) {
  return t == LM_COLOR_RGB565 || t == LM_COLOR_RGB888 || t == LM_COLOR_ARGB8888 || t == LM_COLOR_RGB565A ||
         t == LM_COLOR_RGBA8888 || t == LM_COLOR_BGRA8888 || t == LM_COLOR_RGB565_ALT;
}

// Where output row `row` of a packed window `w` pixels wide starts in its buffer.
uint8_t* RowOf(void* output, int type, int32_t w, int32_t row) {
  return static_cast<uint8_t*>(output) +
         static_cast<size_t>(kRegionBytesPerPixel[type]) * static_cast<size_t>(w) * static_cast<size_t>(row);
}

}  // namespace

int KESPJ_RegionTypeAccepted(int t) {
  return t == 0 || t == 1 || t == 2 || t == 3 || t == 5 || t == 6 || t == 7 || t == 8 || t == 9 || t == 14 ||
                 t == 15 || t == 18 || t == 19
             ? 1
             : 0;
}

// The strip roads write their parts straight into the whole image's buffer: the packed types, YUYV and
// the semi-planar and I420 layouts.
int KESPJ_StripTypeAccepted(int t) {
  return t == 17 || (KESPJ_RegionTypeAccepted(t) && t != 3 && t != 14 && t != 15) ? 1 : 0;
}

DecInfo* LUMVOKESP_CreateRegionDecoderInstance(DecInfo* parent, uint64_t xy, uint64_t size, int sampleSize) {
  KESP_SetError(DEC_ERR_NONE);
  if (parent == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return nullptr;
  }
  // The window is cut at the edge of the image's output at the sample size when the image is parsed.
  const int width = parent->imageWidth != 0 ? static_cast<int>(parent->imageWidth) : Low(xy) + Low(size);
  const int height = parent->imageHeight != 0 ? static_cast<int>(parent->imageHeight) : High(xy) + High(size);
  OutputWindow win;
  if (!MapWindow(width, height, xy, size, sampleSize, &win)) return nullptr;
  return WindowChild(parent, win, win.y, win.h);
}

namespace {

int DecodeChildWindow(DecInfo* child, void* output, int width, int height) {
  if (child == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  const int64_t s = child->sampleSize > 1 ? child->sampleSize : 1;
  // A child decoded before has let go of the parent's map: it takes it again.
  KESPJ_ShareParentMap(child);
  const int r = width > 0 && height > 0
                    ? LUMVOKESP_DecodeJPEG(child, output, ScaledSide(width, s), ScaledSide(height, s))
                    : 0;
  KESPJ_DropChildKeptDecoder(child);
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
  OutputWindow win;
  if (!WindowUsable(parent, width, height, xy, size) || !MapWindow(width, height, xy, size, sampleSize, &win)) {
    return 0;
  }
  return DecodeOneChild(parent, output, win);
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
  DecInfo* rec = LUMVOKESP_CreateRegionDecoderInstance(parent, xy, size, sampleSize);
  if (rec == nullptr) return 0;
  const int r = LUMVOKESP_PDecodeRegionBase(rec, output, width, height, xy, size, sampleSize);
  KESPJ_DestroyTemporaryDecInfo(rec);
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
  OutputWindow win;
  if (!WindowUsable(rec, width, height, xy, size) || !MapWindow(width, height, xy, size, s, &win)) return 0;
  const int type = rec->outputType;
  if (win.h >= kSplitMinRows && !KeptIsProgressive(rec) && !KESPJ_RegionTypeAccepted(type)) return 0;
  int result = -1;
  if (win.h >= kSplitMinRows && !KeptIsProgressive(rec) && RowsArePacked(type)) {
    // The caller takes the upper part, one thread the lower; each part is a window decode of its own.
    const int32_t l = win.h / 2 + (win.h / 2) % 16;
    DecInfo* upper = WindowChild(rec, win, win.y, l);
    DecInfo* lower = WindowChild(rec, win, win.y + l, win.h - l);
    if (upper != nullptr && lower != nullptr && !SharedStream(upper, lower)) {
      lower->decodeWidth = win.decodeWidth;
      lower->decodeHeight = win.decodeHeight;
      StripTaskArg arg;
      memset(&arg, 0, sizeof(arg));
      arg.decInfo = lower;
      arg.output = RowOf(output, type, win.w, l);
      arg.sampleSize = s > 0 ? s : 1;
      pthread_t thread;
      if (LUMVOKESP_OsThreadCreate(decode_jpeg2, &arg, &thread) == 1) {
        LUMVOKESP_OsSleep(1);
        const int mine = LUMVOKESP_DecodeJPEG(upper, output, win.decodeWidth, win.decodeHeight);
        LUMVOKESP_OsThreadWait(thread, nullptr);
        // The window is decoded only when both parts are.
        if (mine == 1 && arg.index == 1) result = 1;
      }
    }
    KESPJ_DestroyTemporaryDecInfo(upper);
    KESPJ_DestroyTemporaryDecInfo(lower);
  }
  if (result != 1) result = DecodeOneChild(rec, output, win);
  if (result == 1) KESPJ_DropChildKeptDecoder(rec);
  return result;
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
  arg->index = LUMVOKESP_DecodeJPEG(child, arg->output, child->decodeWidth, child->decodeHeight);
  if (arg->index != 1) ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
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
  int32_t top = y;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bottom = i == 0 ? e : (top + c < end ? top + c : end);
    jobs[i].x = x;
    jobs[i].y = top;
    jobs[i].width = w;
    jobs[i].height = bottom - top;
    jobs[i].output = RowOf(output, dec->outputType, w, top - y);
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
  arg->index = 1;
  for (DecodeJob* job = KESPJ_GetOneJob(rec); job != nullptr; job = KESPJ_GetOneJob(rec)) {
    if (job->output == nullptr) continue;
    DecInfo* child = KESPJ_CreateTemporaryDecInfo(rec, LUMVOKESP_PackPair(job->x, job->y),
                                                  LUMVOKESP_PackPair(job->width, job->height), s);
    int ok = 0;
    if (child != nullptr) {
      if (rec->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
      // The record's decode size is the whole output at the sample size already (the driver mapped it).
      ok = LUMVOKESP_DecodeJPEG(child, job->output, rec->decodeWidth, rec->decodeHeight);
      KESPJ_DestroyTemporaryDecInfo(child);
    }
    if (ok != 1) arg->index = 0;
  }
  return nullptr;
}

namespace {

int WindowJobs(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size, int s) {
  if (rec == nullptr || output == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  OutputWindow win;
  if (!WindowUsable(rec, width, height, xy, size) || !MapWindow(width, height, xy, size, s, &win)) return 0;
  const int type = rec->outputType;
  const bool stream = rec->inputIO != nullptr && rec->inputIO->kind == INPUT_KIND_STREAM;
  if (win.h < kSplitMinRows || KeptIsProgressive(rec) || stream) return DecodeOneChild(rec, output, win);
  if (!KESPJ_RegionTypeAccepted(type)) return 0;
  if (!RowsArePacked(type)) return DecodeOneChild(rec, output, win);
  const int32_t savedSample = rec->sampleSize;
  rec->sampleSize = s;
  const int listed = KESPJ_MakeRDJobList(rec, output, LUMVOKESP_PackPair(win.x, win.y),
                                         LUMVOKESP_PackPair(win.w, win.h));
  rec->sampleSize = savedSample;
  if (!listed) return DecodeOneChild(rec, output, win);
  const uint32_t savedW = rec->decodeWidth, savedH = rec->decodeHeight;
  rec->decodeWidth = win.decodeWidth;
  rec->decodeHeight = win.decodeHeight;
  // One argument per thread: each reports in `index` whether every job it took decoded.
  StripTaskArg args[2];
  pthread_t threads[2];
  int started = 0;
  for (; started < 2; ++started) {
    memset(&args[started], 0, sizeof(args[started]));
    args[started].decInfo = rec;
    args[started].output = output;
    args[started].sampleSize = s > 0 ? s : 1;
    if (LUMVOKESP_OsThreadCreate(decode_jpeg_greedy, &args[started], &threads[started]) != 1) break;
  }
  bool allDecoded = started > 0;
  for (int i = 0; i < started; ++i) {
    LUMVOKESP_OsThreadWait(threads[i], nullptr);
    if (args[i].index != 1) allDecoded = false;
  }
  rec->decodeWidth = savedW;
  rec->decodeHeight = savedH;
  LUMVOKESP_OsFree(rec->regionJobs);
  rec->regionJobs = nullptr;
  rec->regionJobCount = 0;
  // Every job was taken by the threads that started; the window is decoded when every job decoded.
  if (!allDecoded && KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
  return allDecoded && started == 2 ? 1 : 0;
}

}  // namespace

int LUMVOKESP_P2DecodeRegion(DecInfo* rec, void* output, int width, int height, uint64_t xy, uint64_t size,
                             int s) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(WindowJobs(rec, output, width, height, xy, size, s));
}
