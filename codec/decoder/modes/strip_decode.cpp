// Two-thread and strip whole-image decodes: the output is cut into horizontal parts, each decoded by a
// child record with a window on a thread of its own (the first part on the calling thread in the 60/40
// road), and the reader-state hand-over between two decoders of one image.
#include <math.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/modes/region_api.h"
#include "codec/decoder/modes/strip_decode.h"
#include "codec/decoder/setup/child_records.h"
#include "lumvo/codec/os.h"

namespace {

constexpr int32_t kAbortFromParent = 6;
constexpr int32_t kMaxStrips = 32;

bool IsYuvType(int t) { return t == 2 || t == 3 || t == 14 || t == 15 || t == 17 || t == 18 || t == 19; }

// The parts of one road: children, their streams (file paths are opened once per part) and arguments.
struct Parts {
  int count = 0;
  DecInfo* child[kMaxStrips] = {};
  FILE* stream[kMaxStrips] = {};
  StripTaskArg arg[kMaxStrips] = {};
  int result[kMaxStrips] = {};
};

void Release(Parts* p) {
  for (int i = 0; i < p->count; ++i) {
    KESPJ_DestroyTemporaryDecInfo(p->child[i]);
    p->child[i] = nullptr;
    if (p->stream[i] != nullptr) LUMVOKESP_OsFclose(p->stream[i]);
    p->stream[i] = nullptr;
  }
}

// One part's child: over the same memory or callbacks, or a new stream of the same path; a sub-decoder
// of the decode size that passes the rows above its window by their restart markers.
DecInfo* MakePart(DecInfo* dec, Parts* p, int i, int32_t x, int32_t y, int32_t w, int32_t h, int sampleSize,
                  int decW, int decH) {
  const InputIO* io = dec->inputIO;
  DecInfo* child = nullptr;
  if (io->kind == INPUT_KIND_PATH) {
    const char* path = static_cast<const char*>(io->pathCopy != nullptr ? io->pathCopy : io->source);
    p->stream[i] = path != nullptr ? LUMVOKESP_OsFopen(path, "rb") : nullptr;
    if (p->stream[i] == nullptr) return nullptr;
    child = KESPJ_CreateTemporaryDecInfoWithIIO(dec, INPUT_KIND_FILE, p->stream[i], static_cast<int>(io->size));
    if (child != nullptr) {
      child->regionX = x;
      child->regionY = y;
      child->regionWidth = w;
      child->regionHeight = h;
      child->sampleSize = sampleSize;
      child->regionMode = 1;
    }
  } else {
    child = KESPJ_CreateTemporaryDecInfo(dec, LUMVOKESP_PackPair(x, y), LUMVOKESP_PackPair(w, h), sampleSize);
  }
  p->child[i] = child;
  if (child != nullptr) {
    child->decodeWidth = static_cast<uint32_t>(decW);
    child->decodeHeight = static_cast<uint32_t>(decH);
    child->subDecoder = 1;
    child->skipByRestart = 1;
    if (dec->abortFlag == kAbortFromParent) child->abortFlag = kAbortFromParent;
  }
  return child;
}

// The window of the road: the record's own, else the whole output at the sample size.
void WholeWindowIfNone(DecInfo* dec, int decW, int decH, int sampleSize) {
  if (dec->regionHeight > 0 && dec->regionWidth > 0) return;
  dec->regionX = 0;
  dec->regionY = 0;
  dec->regionWidth = decW;
  dec->regionHeight = decH;
  dec->sampleSize = sampleSize;
}

void CopyIcc(DecInfo* dec, const DecInfo* from) {
  if (dec->keepIcc == 0 || from == nullptr || from->iccData == nullptr || from->iccLength <= 0) return;
  uint8_t* copy = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(from->iccLength)));
  if (copy == nullptr) return;
  memcpy(copy, from->iccData, static_cast<size_t>(from->iccLength));
  LUMVOKESP_OsFree(dec->iccData);
  dec->iccData = copy;
  dec->iccLength = from->iccLength;
}

// Decodes the prepared parts: part 0 on the calling thread when `callerTakesFirst`, the others on one
// thread each. 1 when every thread started and every part decoded.
int RunParts(DecInfo* dec, Parts* p, bool callerTakesFirst) {
  pthread_t threads[kMaxStrips];
  bool started[kMaxStrips] = {};
  bool allStarted = true;
  for (int i = callerTakesFirst ? 1 : 0; i < p->count; ++i) {
    if (LUMVOKESP_OsThreadCreate(decode_jpeg, &p->arg[i], &threads[i]) != 1) {
      allStarted = false;
      break;
    }
    started[i] = true;
  }
  if (!allStarted) {
    for (int i = 0; i < p->count; ++i) {
      if (p->child[i] != nullptr) p->child[i]->abortFlag = kAbortFromParent;
    }
    dec->abortFlag = kAbortFromParent;
    LUMVOKESP_OsSleep(1);
  } else if (callerTakesFirst) {
    DecInfo* upper = p->child[0];
    p->result[0] = LUMVOKESP_DecodeJPEG(upper, p->arg[0].output, upper->decodeWidth, upper->decodeHeight);
    LUMVOKESP_OsSleep(1);
  }
  for (int i = 0; i < p->count; ++i) {
    if (started[i]) LUMVOKESP_OsThreadWait(threads[i], nullptr);
  }
  if (!allStarted) return 0;
  for (int i = callerTakesFirst ? 1 : 0; i < p->count; ++i) p->result[i] = p->arg[i].index;
  for (int i = 0; i < p->count; ++i) {
    if (p->result[i] != 1) return 0;
  }
  return 1;
}

}  // namespace

void set_parameter(StripTaskArg* arg, DecInfo* dec, void* output, int x, int y, int w, int h, int sampleSize,
                   int index) {
  if (arg == nullptr || dec == nullptr || output == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    return;
  }
  arg->decInfo = dec;
  arg->output = output;
  arg->x = x;
  arg->y = y;
  arg->width = w;
  arg->height = h;
  arg->sampleSize = sampleSize;
  arg->x2 = x;
  arg->y2 = y;
  arg->outWidth = w;
  arg->outHeight = h;
  arg->index = index;
}

void* decode_jpeg(void* argument) {
  auto* arg = static_cast<StripTaskArg*>(argument);
  if (arg == nullptr || arg->decInfo == nullptr || arg->sampleSize == 0 || arg->output == nullptr ||
      static_cast<int32_t>(arg->decInfo->decodeWidth) <= 0 || static_cast<int32_t>(arg->decInfo->decodeHeight) <= 0) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    if (arg != nullptr) arg->index = 0;
    return nullptr;
  }
  DecInfo* child = arg->decInfo;
  // The part's result goes back in `index` (read by the road once the thread has been joined).
  arg->index = LUMVOKESP_DecodeJPEG(child, arg->output, child->decodeWidth, child->decodeHeight);
  return nullptr;
}

int KESPJ_StripRowsNoRst(int32_t height) {
  const float upper = static_cast<float>(height) * 0.6f;
  return (static_cast<int32_t>(upper) / 16) * 16;
}

int KESPJ_StripRowsRst(int32_t height, int32_t mcuHeight, int32_t restartInterval, int32_t mcusPerRow) {
  if (mcuHeight <= 0) return 0;
  int64_t d = height / 4;
  d = (d + mcuHeight - 1) / mcuHeight * mcuHeight;
  if (d == 0) return 0;
  if (restartInterval > 0 && mcusPerRow > 0) {
    const int64_t step = restartInterval / KESPJ_GetGCD(mcusPerRow, restartInterval);
    int64_t rows = d / mcuHeight;
    rows = (rows + step - 1) / step * step;
    d = rows * mcuHeight;
  }
  return static_cast<int>(d);
}

namespace {

// The strip roads' arguments; false with the error value set otherwise.
bool StripRequestUsable(const DecInfo* dec, const void* out, int decW, int decH, int c) {
  if (dec == nullptr || out == nullptr || dec->inputIO == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return false;
  }
  if (decW <= 0 || decH <= 0 || c <= 0) {
    KESP_SetError(DEC_ERR_SIZE);
    return false;
  }
  return true;
}

// A crop encoder is fed by one decode of the whole crop: with one attached the strips are not made.
bool FeedsACrop(const DecInfo* dec) { return dec->cropEncoder != nullptr; }

int StripsWithoutRestarts(DecInfo* dec, void* out, int decW, int decH, int c) {
  if (!StripRequestUsable(dec, out, decW, decH, c)) return 0;
  if (FeedsACrop(dec)) return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
  dec->midPointMode = 1;
  if (!KESPJ_StripTypeAccepted(dec->outputType)) return 0;
  WholeWindowIfNone(dec, decW, decH, c);
  const int32_t H = dec->regionHeight;
  const int32_t d = KESPJ_StripRowsNoRst(H);
  if (d <= 0 || d >= H) return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
  const size_t rowBytes = static_cast<size_t>(kRegionBytesPerPixel[dec->outputType]) * dec->regionWidth;
  Parts p;
  p.count = 2;
  const int32_t y[2] = {dec->regionY, dec->regionY + d};
  const int32_t h[2] = {d, H - d};
  for (int i = 0; i < 2; ++i) {
    DecInfo* child = MakePart(dec, &p, i, dec->regionX, y[i], dec->regionWidth, h[i], c, decW, decH);
    if (child == nullptr) {
      LJPEG_LOG_FAIL();
      Release(&p);
      return 0;
    }
    uint8_t* output = static_cast<uint8_t*>(out);
    if (i == 1 && !IsYuvType(dec->outputType)) output += rowBytes * static_cast<size_t>(d);
    child->parallelOutput = out;  // the part writes into the caller's whole buffer
    set_parameter(&p.arg[i], child, output, 0, y[i], decW, h[i], c, 0);
  }
  p.child[0]->keepIcc = dec->keepIcc;
  const int result = RunParts(dec, &p, true);
  CopyIcc(dec, p.child[0]);
  Release(&p);
  return result;
}

}  // namespace

int LUMVOKESP_PDecodeJPEG_No_RST(DecInfo* dec, void* out, int decW, int decH, int c) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(StripsWithoutRestarts(dec, out, decW, decH, c));
}

namespace {

int StripsAtRestarts(DecInfo* dec, void* out, int decW, int decH, int c) {
  if (!StripRequestUsable(dec, out, decW, decH, c)) return 0;
  if (FeedsACrop(dec)) return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
  const int32_t mcuHeight = 8 * dec->maxVSample;
  if (mcuHeight == 0) return 0;
  if (!KESPJ_StripTypeAccepted(dec->outputType)) return 0;
  WholeWindowIfNone(dec, decW, decH, c);
  const int32_t H = dec->regionHeight;
  const int32_t mcuWidth = 8 * (dec->maxHSample > 0 ? dec->maxHSample : 1);
  const int32_t mcusPerRow = (static_cast<int32_t>(dec->imageWidth) + mcuWidth - 1) / mcuWidth;
  const int32_t d = KESPJ_StripRowsRst(H, mcuHeight, dec->restartInterval, mcusPerRow);
  if (d <= 0) return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
  const int32_t n = (H + d - 1) / d;
  if (n < 1 || n > kMaxStrips) {
    return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
  }
  const size_t rowBytes = static_cast<size_t>(kRegionBytesPerPixel[dec->outputType]) * dec->regionWidth;
  Parts p;
  p.count = n;
  for (int i = 0; i < n; ++i) {
    const int32_t top = i * d;
    const int32_t rows = (H < (i + 1) * d ? H : (i + 1) * d) - top;
    DecInfo* child = MakePart(dec, &p, i, dec->regionX, dec->regionY + top, dec->regionWidth, rows, c, decW, decH);
    if (child == nullptr) {
      LJPEG_LOG_FAIL();
      p.count = i + 1;
      Release(&p);
      return 0;
    }
    uint8_t* output = static_cast<uint8_t*>(out);
    if (!IsYuvType(dec->outputType)) output += rowBytes * static_cast<size_t>(top);
    child->parallelOutput = out;  // the part writes into the caller's whole buffer
    set_parameter(&p.arg[i], child, output, 0, top, decW, rows, c, i);
  }
  p.child[0]->keepIcc = dec->keepIcc;
  const int result = RunParts(dec, &p, false);
  CopyIcc(dec, p.child[0]);
  Release(&p);
  return result;
}

}  // namespace

int LUMVOKESP_PDecodeJPEG_RST(DecInfo* dec, void* out, int decW, int decH, int c) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(StripsAtRestarts(dec, out, decW, decH, c));
}
