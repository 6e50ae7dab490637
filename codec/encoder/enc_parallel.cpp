// Strip-parallel encoding: a tall image is cut into horizontal strips of whole iMCU rows, each strip is
// encoded by its own encoder core as one piece of a single baseline JPEG (header only in the first,
// end marker only in the last, restart markers continued), and the pieces are joined in order.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/encoder/enc_api_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/lanczos.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/lm_types.h"

namespace {

constexpr int kMinStripImageRows = 512;
constexpr int kDefaultStrips = 6;
constexpr int kPoolWorkers = 6;

void SetError(EncError code) { debug_KespCodecError.store(code, std::memory_order_relaxed); }

// Bytes per pixel of a packed source, by colour type; 0 for the types located from the start row.
int64_t PackedBytesPerPixel(int type) {
  switch (type) {
    case 0: return 2;
    case 1: case 6: return 3;
    case 4: return 1;
    case 5: case 7: case 8: return 4;
    default: return 0;
  }
}

bool AcceptedType(int type) {
  return (type >= 0 && type <= 8) || type == 14 || type == 15 || type == 17 || type == 18 || type == 19;
}

// Strip height for a strip count: H / count rounded up to 16, one more step when the strips fall short.
int StripHeight(int H, int count) {
  int s = H / count;
  s = (s + 15) / 16 * 16;
  if (static_cast<int64_t>(count) * s < H) s += 16;
  return s;
}

// Fills a strip record from the caller's record (see the strip-record rules of the public header).
void FillStrip(EncStripInfo* strip, const RawInfo* src, int startRow, int rows, int fullHeight, bool notFirst,
               bool notLast, int quality, EncOption* option, bool withSegments) {
  RawInfo* r = &strip->raw;
  std::memset(r, 0, sizeof(*r));
  r->width = src->width;
  r->colorType = src->colorType;
  r->planeY = src->planeY;
  r->planeU = src->planeU;
  r->planeV = src->planeV;
  r->strideY = src->strideY;
  r->strideU = src->strideU;
  r->strideV = src->strideV;
  r->exifInfo = src->exifInfo;
  r->height = rows;
  r->isStrip = 1;
  r->fullHeight = fullHeight;
  r->stripStartRow = startRow;
  r->notFirstStrip = notFirst ? 1 : 0;
  r->notLastStrip = notLast ? 1 : 0;
  if (src->pixels != nullptr) {
    const int64_t rowPixels = src->strideY != 0 ? src->strideY : src->width;
    r->pixels = src->pixels + static_cast<int64_t>(startRow) * rowPixels * PackedBytesPerPixel(src->colorType);
  }
  if (withSegments) {
    r->app1Data = src->app1Data;
    r->app1Length = src->app1Length;
    r->iccProfile = src->iccProfile;
    r->iccLength = src->iccLength;
  }
  strip->quality = quality;
  strip->option = option;
}

// A strip output buffer of at least `size` bytes. It is not cleared: the encoder writes every byte that
// the join reads, and pages never written are never touched (a strip's JPEG data fills a fraction of it).
uint8_t* NewStripBuffer(int64_t size) {
  if (size < 1) size = 1;
  return static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(size)));
}

// A strip job whose output buffer (st->outLen zero-filled bytes) is made by the job itself, so that the
// strips allocate and clear their buffers in parallel rather than one after another before they start.
// A buffer that cannot be made leaves the strip not done, with outLen -1.
void EncodeStrip(EncStripInfo* st) {
  st->out = NewStripBuffer(st->outLen);
  if (st->out == nullptr) {
    st->outLen = -1;
    return;
  }
  _vek_tencode_jpeg_to_file(st);
}

void* StripThread(void* arg) {
  EncodeStrip(static_cast<EncStripInfo*>(arg));
  return nullptr;
}

void StripTask(void* arg) { EncodeStrip(static_cast<EncStripInfo*>(arg)); }
void ResizeStripTask(void* arg) { _t_resize_encode_jpeg(static_cast<EncStripInfo*>(arg)); }

// A strip whose buffer could not be made fails the call with ENC_ERR_ALLOC.
bool BufferMade(const EncStripInfo* strip, RawInfo* raw) {
  if (strip->outLen >= 0) return true;
  ENC_API_FAIL();
  raw->error = ENC_ERR_ALLOC;
  return false;
}

bool BuffersMade(const EncStripInfo* strips, int count, RawInfo* raw) {
  for (int k = 0; k < count; ++k) {
    if (!BufferMade(&strips[k], raw)) return false;
  }
  return true;
}

// The strip threads of a memory encoder (null when the strips have all run already).
struct StripThreads {
  pthread_t* ids;
  bool* started;
  void Wait(int k) {
    if (started != nullptr && started[k]) {
      LUMVOKESP_OsThreadWait(ids[k], nullptr);
      started[k] = false;
    }
  }
};

// Appends the strips' bytes to the caller's buffer in order (growing it to twice the need), each strip as
// soon as its thread has ended, while the later strips may still run; false when a strip failed or the
// buffer could not grow. *length receives the bytes joined. Every thread has ended on return.
bool JoinIntoBuffer(EncStripInfo* strips, int count, uint8_t** buffer, int64_t* length, RawInfo* raw,
                    StripThreads threads) {
  int64_t capacity = *length > 0 ? *length : 0;
  int64_t total = 0;
  bool ok = true;
  for (int k = 0; k < count && ok; ++k) {
    threads.Wait(k);
    EncStripInfo* s = &strips[k];
    if (!BufferMade(s, raw) || s->result == 0) {
      ok = false;
      break;
    }
    if (total + s->outLen > capacity) {
      const int64_t grown = 2 * (total + s->outLen);
      uint8_t* b = static_cast<uint8_t*>(LUMVOKESP_OsRealloc(*buffer, static_cast<size_t>(grown)));
      if (b == nullptr) {
        // The caller's pointer becomes null; the old block is released so that nothing is lost.
        LUMVOKESP_OsFree(*buffer);
        *buffer = nullptr;
        ok = false;
        total = 0;
        break;
      }
      *buffer = b;
      capacity = grown;
    }
    if (s->outLen >= 1 && s->out != nullptr) {
      LUMVOKESP_OsMemcpy(*buffer + total, s->out, static_cast<size_t>(s->outLen));
      total += s->outLen;
    }
  }
  for (int k = 0; k < count; ++k) threads.Wait(k);
  *length = total;
  return ok;
}

void FreeStrips(EncStripInfo* strips, int count) {
  if (strips == nullptr) return;
  for (int k = 0; k < count; ++k) LUMVOKESP_OsFree(strips[k].out);
  LUMVOKESP_OsFree(strips);
}

EncStripInfo* NewStrips(int count) {
  EncStripInfo* strips = static_cast<EncStripInfo*>(LUMVOKESP_OsMalloc(sizeof(EncStripInfo) * count));
  if (strips != nullptr) std::memset(strips, 0, sizeof(EncStripInfo) * count);
  return strips;
}

// The memory encoders: strips of height s on plain threads, joined into the caller's buffer.
int EncodeStripsToBuffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality, int count) {
  if (!__vek_jpeg_enc_check_source(raw)) return 0;
  const int H = raw->height;
  const int s = StripHeight(H, count);
  if (H < kMinStripImageRows || H < s || raw->progressive) {
    raw->isStrip = 0;
    return vek_enc_jpeg_to_buffer(raw, buffer, length, quality);
  }
  EncOption option;
  std::memset(&option, 0, sizeof(option));
  if (!AcceptedType(raw->colorType)) {
    ENC_API_FAIL();
    return 0;
  }
  if (raw->optimizeHuffman && vek_multi_scanning_huffman(raw, quality, &option)) option.customTables = 1;
  // Every strip stores the same quality; it is set here, before any strip runs, so the strips only read.
  option.quality = quality;

  const int strips = (H + s - 1) / s;  // at most count
  EncStripInfo* records = NewStrips(strips);
  pthread_t* threads = static_cast<pthread_t*>(LUMVOKESP_OsMalloc(sizeof(pthread_t) * strips));
  bool* started = static_cast<bool*>(LUMVOKESP_OsMalloc(sizeof(bool) * strips));
  if (records == nullptr || threads == nullptr || started == nullptr) {
    ENC_API_FAIL();
    LUMVOKESP_OsFree(records);
    LUMVOKESP_OsFree(threads);
    LUMVOKESP_OsFree(started);
    return 0;
  }
  std::memset(started, 0, sizeof(bool) * strips);
  for (int k = 0; k < strips; ++k) {
    const int r = k * s;
    const int n = r + s >= H ? H - r : s;
    EncStripInfo* st = &records[k];
    FillStrip(st, raw, r, n, H, k >= 1, r + n < H, quality, &option, true);
    st->outLen = static_cast<int64_t>(raw->width) * n;
    if (LUMVOKESP_OsThreadCreate(StripThread, st, &threads[k])) {
      started[k] = true;
    } else {
      EncodeStrip(st);
    }
  }
  const bool ok = JoinIntoBuffer(records, strips, buffer, length, raw, StripThreads{threads, started});
  FreeStrips(records, strips);
  LUMVOKESP_OsFree(threads);
  LUMVOKESP_OsFree(started);
  return ok ? 1 : 0;
}

// Number of strips of `unit` rows, a one-row remainder merged into the last strip.
int UnitStripCount(int H, int unit) { return H / unit + (H % unit >= 2 ? 1 : 0); }

int UnitStripRows(int H, int unit, int k, int count) {
  const int r = unit * k;
  if (k == count - 1 && H % unit == 1) return H - r;
  const int end = static_cast<int64_t>(unit) * (k + 1) < H ? unit * (k + 1) : H;
  return end - r;
}

}  // namespace

int _vek_tencode_jpeg_to_file(EncStripInfo* strip) {
  if (strip == nullptr) return 0;
  // All strips of one call carry the same quality, and the caller stores it before they start: a strip
  // writes the shared option only when it holds another value.
  if (strip->option != nullptr && strip->option->quality != strip->quality) strip->option->quality = strip->quality;
  strip->result = vek_enc_jpeg_to_buffer_ex(&strip->raw, &strip->out, &strip->outLen, strip->option, nullptr, 0);
  strip->done = strip->result != 0 ? 1 : 0;
  return 0;
}

int _t_resize_encode_jpeg(EncStripInfo* strip) {
  if (strip == nullptr) return 0;
  if (strip->option != nullptr && strip->option->quality != strip->quality) strip->option->quality = strip->quality;
  resize_strip_handle* handle = strip->resize;
  strip->resize = nullptr;  // released by the core
  strip->result =
      vek_enc_jpeg_to_buffer_ex(&strip->raw, &strip->out, &strip->outLen, strip->option, handle, strip->resizeMode);
  strip->done = strip->result != 0 ? 1 : 0;
  return 0;
}

int LUMVOKESP_PEncodeJpegToBuffer(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality) {
  if (raw == nullptr || buffer == nullptr || length == nullptr || (*buffer == nullptr && *length >= 1)) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  return EncodeStripsToBuffer(raw, buffer, length, quality, kDefaultStrips);
}

int LUMVOKESP_PEncodeJpegToBuffer2(RawInfo* raw, uint8_t** buffer, int64_t* length, int quality, int threads) {
  if (raw == nullptr || buffer == nullptr || length == nullptr || (*buffer == nullptr && *length >= 1) ||
      threads < 1) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  return EncodeStripsToBuffer(raw, buffer, length, quality, threads);
}

int LUMVOKESP_PEncodeJpegToFile(RawInfo* raw, const char* path, int quality) {
  if (raw == nullptr || path == nullptr) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  if (!__vek_jpeg_enc_check_source(raw)) return 0;
  const int H = raw->height;
  if (H < kMinStripImageRows || raw->progressive) return vek_enc_jpeg_to_file(raw, path, quality);
  if (!AcceptedType(raw->colorType)) {
    ENC_API_FAIL();
    return 0;
  }
  EncOption option;
  std::memset(&option, 0, sizeof(option));
  if (raw->optimizeHuffman && vek_multi_scanning_huffman(raw, quality, &option)) option.customTables = 1;
  option.quality = quality;

  const int count = UnitStripCount(H, 64);
  EncStripInfo* records = NewStrips(count);
  if (records == nullptr) return 0;
  lm_threadpool* pool = lm_threadpool_init(kPoolWorkers);
  for (int k = 0; k < count; ++k) {
    const int r = 64 * k;
    const int n = UnitStripRows(H, 64, k, count);
    EncStripInfo* st = &records[k];
    int64_t size = static_cast<int64_t>(raw->width) * (n > 16 ? n : 16);
    if (size < 1024) size = 1024;
    FillStrip(st, raw, r, n, H, k >= 1, k < count - 1, quality, &option, true);
    st->outLen = size;
    if (pool == nullptr || lm_threadpool_add_task(pool, StripTask, st, 0) != 1) {
      // Without a pool (or a free task record) the strip is encoded at once.
      if (pool == nullptr) EncodeStrip(st);
    }
  }
  if (pool != nullptr) lm_threadpool_run_pending(pool, 0);  // also frees the pool
  if (!BuffersMade(records, count, raw)) {
    FreeStrips(records, count);
    return 0;
  }
  FILE* f = LUMVOKESP_OsFopen(path, "wb");
  if (f == nullptr) {
    raw->error = ENC_ERR_OPEN;
    ENC_API_FAIL();
    FreeStrips(records, count);
    return 0;
  }
  bool ok = true;
  for (int k = 0; k < count; ++k) ok = ok && records[k].done != 0;
  if (ok) {
    for (int k = 0; k < count; ++k) {
      if (records[k].outLen > 0) LUMVOKESP_OsFwrite(records[k].out, 1, static_cast<size_t>(records[k].outLen), f);
    }
  }
  LUMVOKESP_OsFclose(f);
  FreeStrips(records, count);
  return ok ? 1 : 0;
}

namespace {

void FreeBilinearTemplate(resize_bilinear_band* t) {
  if (t == nullptr) return;
  free(t->xFrac);
  free(t->yFrac);
  free(t->xIndex);
  free(t->yIndex);
  free(t);
}

void FreeLanczosTemplate(resize_strip_handle* h) {
  if (h == nullptr) return;
  for (void* p : h->plane) {
    auto* b = static_cast<resize_lanczos_band*>(p);
    if (b == nullptr) continue;
    free(b->lookup);
    free(b->x_kernel);
    free(b->y_kernel);
    free(b->iu);
    free(b->iv);
    free(b);
  }
  free(h);
}

// The resampler copy of strip k (first output row 16k, `rows` rows); null when out of memory.
resize_strip_handle* StripResampler(bool bilinear, resize_bilinear_band* biTemplate, resize_strip_handle* lzTemplate,
                                    int k, int rows, const LmTransformInfo* desc, const int32_t* strides) {
  resize_strip_handle* h = static_cast<resize_strip_handle*>(calloc(1, sizeof(resize_strip_handle)));
  if (h == nullptr) return nullptr;
  if (bilinear) {
    auto* b = static_cast<resize_bilinear_band*>(malloc(sizeof(resize_bilinear_band)));
    if (b == nullptr) {
      free(h);
      return nullptr;
    }
    *b = *biTemplate;
    b->firstRow = 16 * k;
    b->endRow = 16 * k + rows;
    b->desc = desc;
    b->srcStride0 = strides[0];
    b->srcStride1 = strides[1];
    b->srcStride2 = strides[2];
    h->plane[0] = b;
    return h;
  }
  for (int p = 0; p < 3; ++p) {
    const auto* t = static_cast<const resize_lanczos_band*>(lzTemplate->plane[p]);
    if (t == nullptr) continue;
    auto* b = static_cast<resize_lanczos_band*>(malloc(sizeof(resize_lanczos_band)));
    if (b == nullptr) {
      for (int q = 0; q < p; ++q) free(h->plane[q]);
      free(h);
      return nullptr;
    }
    *b = *t;
    b->firstRow = p == 0 ? 16 * k : 8 * k;
    b->rowCount = p == 0 ? rows : rows / 2;
    b->desc = desc;
    b->srcStride0 = strides[0];
    b->srcStride1 = strides[1];
    b->srcStride2 = strides[2];
    h->plane[p] = b;
  }
  return h;
}

}  // namespace

int _ResizeEncodeByteArray(RawInfo* raw, int32_t* srcStrides, uint8_t** buffer, int64_t* length, int quality,
                           uint8_t** srcPlanes, int srcWidth, int srcHeight, int resizeMode) {
  if (raw == nullptr || buffer == nullptr || length == nullptr || (*buffer == nullptr && *length >= 1) ||
      srcPlanes == nullptr) {
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  if (!AcceptedType(raw->colorType)) {
    ENC_API_FAIL();
    return 0;
  }
  if (!__vek_jpeg_enc_check_source(raw)) return 0;
  if (srcStrides != nullptr && (srcStrides[0] < 0 || srcStrides[1] < 0 || srcStrides[2] < 0)) {
    raw->error = ENC_ERR_ARGUMENT;
    ENC_API_FAIL();
    SetError(ENC_ERR_ARGUMENT);
    return 0;
  }
  const int H = raw->height;
  int count = UnitStripCount(H, 16);
  if (count < 1 && H >= 1) count = 1;  // an image of one row is one strip
  if (count < 1) return 0;
  const int32_t zeroStrides[3] = {0, 0, 0};
  const int32_t* strides = srcStrides != nullptr ? srcStrides : zeroStrides;
  const bool bilinear = resizeMode == 1;
  const uint8_t* const planes[3] = {srcPlanes[0], srcPlanes[1], srcPlanes[2]};
  resize_bilinear_band* biTemplate = nullptr;
  resize_strip_handle* lzTemplate = nullptr;
  if (bilinear) {
    biTemplate = resize_bilinear_init(planes, srcWidth, srcHeight, raw->width, raw->height, 16, raw->colorType);
  } else {
    lzTemplate = resize_lanczos_init(planes, srcWidth, srcHeight, raw->width, raw->height, 16, raw->colorType);
  }
  // Only the types the strip resamplers handle get a template; any other type (or no memory) fails here.
  if ((bilinear && biTemplate == nullptr) || (!bilinear && (lzTemplate == nullptr || lzTemplate->plane[0] == nullptr))) {
    ENC_API_FAIL();
    FreeBilinearTemplate(biTemplate);
    FreeLanczosTemplate(lzTemplate);
    return 0;
  }
  LmTransformInfo* desc = static_cast<LmTransformInfo*>(calloc(1, sizeof(LmTransformInfo)));
  EncStripInfo* records = NewStrips(count);
  if (desc == nullptr || records == nullptr) {
    ENC_API_FAIL();
    free(desc);
    LUMVOKESP_OsFree(records);
    FreeBilinearTemplate(biTemplate);
    FreeLanczosTemplate(lzTemplate);
    return 0;
  }
  desc->srcWidth = srcWidth;
  desc->srcHeight = srcHeight;
  desc->srcStride = srcWidth;
  desc->srcSliceHeight = srcHeight;
  desc->srcType = raw->colorType;
  desc->canvasWidth = raw->width;
  desc->canvasHeight = raw->height;
  switch (raw->colorType) {
    case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888: desc->src = srcPlanes[0]; break;
    case LM_COLOR_NV21: case LM_COLOR_NV12:
      desc->src = srcPlanes[0];
      desc->srcChroma = srcPlanes[1];
      break;
    case LM_COLOR_YUV420:
      desc->src = srcPlanes[0];
      desc->srcU = srcPlanes[1];
      desc->srcV = srcPlanes[2];
      break;
    default: break;
  }
  EncOption option;
  std::memset(&option, 0, sizeof(option));
  option.quality = quality;

  lm_threadpool* pool = lm_threadpool_init(kPoolWorkers);
  bool ok = true;
  for (int k = 0; k < count && ok; ++k) {
    const int r = 16 * k;
    const int n = UnitStripRows(H, 16, k, count);
    EncStripInfo* st = &records[k];
    int64_t size = static_cast<int64_t>(raw->width) * (n > 16 ? n : 16);
    if (size < 1024) size = 1024;
    FillStrip(st, raw, r, n, H, k >= 1, k < count - 1, quality, &option, false);
    if (st->raw.pixels == nullptr && st->raw.planeY == nullptr) {
      // The core reads the resampled strip; the source planes only stand in for the input that its
      // set-up asks to be present.
      if (raw->colorType == LM_COLOR_RGBA8888 || raw->colorType == LM_COLOR_BGRA8888) {
        st->raw.pixels = srcPlanes[0];
      } else {
        st->raw.planeY = srcPlanes[0];
        st->raw.planeU = srcPlanes[1];
        st->raw.planeV = raw->colorType == LM_COLOR_YUV420 ? srcPlanes[2] : nullptr;
      }
    }
    st->out = NewStripBuffer(size);
    st->resize = st->out != nullptr ? StripResampler(bilinear, biTemplate, lzTemplate, k, n, desc, strides) : nullptr;
    if (st->out == nullptr || st->resize == nullptr) {
      raw->error = ENC_ERR_ALLOC;
      ENC_API_FAIL();
      ok = false;
      break;
    }
    st->resizeMode = bilinear ? 2 : 1;
    st->outLen = size;
    if (pool == nullptr) {
      _t_resize_encode_jpeg(st);
    } else if (lm_threadpool_add_task(pool, ResizeStripTask, st, 0) != 1) {
      // Not queued: the strip stays not done and fails the call.
    }
  }
  if (pool != nullptr) lm_threadpool_run_pending(pool, 0);  // every queued strip has run; frees the pool
  if (ok) ok = JoinIntoBuffer(records, count, buffer, length, raw, StripThreads{nullptr, nullptr});
  for (int k = 0; k < count; ++k) {
    // Resampler copies of strips that never ran are released here (the core releases the others).
    resize_strip_handle* h = records[k].resize;
    if (h != nullptr) {
      for (void* p : h->plane) free(p);
      free(h);
    }
  }
  FreeStrips(records, count);
  free(desc);
  FreeBilinearTemplate(biTemplate);
  FreeLanczosTemplate(lzTemplate);
  return ok ? 1 : 0;
}
