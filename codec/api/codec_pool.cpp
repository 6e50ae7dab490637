// Codec pools: JPEG compression and decompression of raw planes in memory, at once on the calling
// thread or as tasks of a worker pool that report through a completion callback.
#include <cstdlib>
#include <cstring>

#include "codec/api/api_internal.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/parser.h"

namespace {

// Turns raw planes into JPEG bytes and back, either before the call returns or later on a pool
// worker. Given a pool, the process functions copy their arguments into a heap job, which
// _encodePool or _decodePool runs and then frees. The copy covers values and pointers only, so
// pixels, JPEG bytes and result slots must outlive the task. Immediate and queued work meet in
// EncodeFresh and ljpeg_decoder. A pool from init_ljpeg_pool ends with destroy_ljpeg_pool.
constexpr size_t kInitialOutput = 524288;

// Encodes into a fresh output buffer; on success *out / *outLen receive it (the caller frees it with
// free()), on failure nothing is left allocated.
int EncodeFresh(uint8_t* const* planes, const int32_t* strides, int width, int height, int colorType, int quality,
                int threads, uint8_t** out, int64_t* outLen) {
  // The encoder receives the addresses of buffer and length, so both must be read again after the
  // call; the pointer from this malloc may no longer be the current one.
  uint8_t* buffer = static_cast<uint8_t*>(malloc(kInitialOutput));
  if (buffer == nullptr) return 0;
  int64_t length = static_cast<int64_t>(kInitialOutput);
  RawInfo raw;
  int ok = 0;
  // A colour type that BuildPlanarRaw does not know leaves ok at 0 and takes the same cleanup as a
  // failed encode.
  if (lumvo_api::BuildPlanarRaw(&raw, planes, strides, width, height, colorType)) {
    ok = threads != 0 ? LUMVOKESP_PEncodeJpegToBuffer2(&raw, &buffer, &length, quality, threads)
                      : LUMVOKESP_EncodeJpegToBuffer(&raw, &buffer, &length, quality);
  }
  if (!ok) {
    free(buffer);
    return 0;
  }
  *out = buffer;
  *outLen = length;
  return 1;
}

// These adapt the job functions to the pool's void pointer signature; the job is freed inside the
// call.
void EncodeTask(void* arg) { _encodePool(static_cast<EncodePoolJob*>(arg)); }
void DecodeTask(void* arg) { _decodePool(static_cast<DecodePoolJob*>(arg)); }

}  // namespace

lm_threadpool* init_ljpeg_pool(int n) {
  // A null pool handed on to the process functions makes them work on the calling thread.
  if (n < 1) return nullptr;
  return lm_threadpool_init(n);
}

// Returns 1 only for an encode finished on the calling thread. With a pool the result is 0 whether
// or not the task was queued, so completion shows through the callback and the output slots.
int process_ljpeg_encoder_pool(uint8_t** outBuffer, int64_t* outSize, uint8_t** planes, int32_t* strides, int width,
                               int height, int colorType, int quality, int threads, lm_threadpool* pool,
                               PoolDoneCallback callback, void* callbackArg) {
  if (width == 0 || height == 0 || planes == nullptr || planes[0] == nullptr) return 0;
  if (outBuffer == nullptr || outSize == nullptr) return 0;
  if (pool != nullptr) {
    EncodePoolJob* job = static_cast<EncodePoolJob*>(calloc(1, sizeof(EncodePoolJob)));
    if (job == nullptr) return 0;
    job->outBuffer = outBuffer;
    job->outSize = outSize;
    // All three entries are read whatever the colour type, so planes, and strides when given, need
    // three elements even for a packed image.
    for (int i = 0; i < 3; ++i) {
      job->planes[i] = planes[i];
      job->strides[i] = strides != nullptr ? strides[i] : 0;
    }
    job->width = width;
    job->height = height;
    job->colorType = colorType;
    job->quality = quality;
    job->threads = threads;
    job->callback = callback;
    job->callbackArg = callbackArg;
    if (lm_threadpool_add_task(pool, EncodeTask, job, 0) != 1) free(job);  // discarded, never run
    return 0;
  }
  uint8_t* out = nullptr;
  int64_t len = 0;
  if (!EncodeFresh(planes, strides, width, height, colorType, quality, threads, &out, &len)) return 0;
  *outBuffer = out;
  *outSize = len;
  // The output slots are filled before the callback runs, so it can read them; a failed encode
  // returned earlier without calling it.
  if (callback != nullptr) callback(callbackArg);
  return 1;
}

// Takes ownership of the job and frees it on success and failure alike. When the encode fails, the
// output slots keep their old values and no callback is made.
void _encodePool(EncodePoolJob* job) {
  if (job == nullptr) return;
  uint8_t* out = nullptr;
  int64_t len = 0;
  if (EncodeFresh(job->planes, job->strides, job->width, job->height, job->colorType, job->quality, job->threads,
                  &out, &len)) {
    *job->outBuffer = out;
    *job->outSize = len;
    if (job->callback != nullptr) job->callback(job->callbackArg);
  }
  free(job);
}

// The arguments are checked in ljpeg_decoder, which for a queued job means on the worker. The
// callback also follows a failed decode, unlike on the encoder side.
int process_ljpeg_decoder_pool(const uint8_t* jpeg, int64_t jpegSize, uint8_t* output, int width, int height,
                               int colorType, int threads, lm_threadpool* pool, PoolDoneCallback callback,
                               void* callbackArg) {
  if (pool != nullptr) {
    DecodePoolJob* job = static_cast<DecodePoolJob*>(calloc(1, sizeof(DecodePoolJob)));
    if (job == nullptr) return 0;
    job->jpeg = jpeg;
    job->jpegSize = jpegSize;
    job->output = output;
    job->width = width;
    job->height = height;
    job->colorType = colorType;
    job->threads = threads;
    job->callback = callback;
    job->callbackArg = callbackArg;
    // A job the pool did not accept is never run, so it must be freed here.
    if (lm_threadpool_add_task(pool, DecodeTask, job, 0) != 1) free(job);
    return 0;
  }
  const int r = ljpeg_decoder(jpeg, jpegSize, output, width, height, colorType, threads);
  if (callback != nullptr) callback(callbackArg);
  return r;
}

void _decodePool(DecodePoolJob* job) {
  if (job == nullptr) return;
  // The decode result is not passed on: the callback signals that the job has ended, not that it
  // succeeded.
  ljpeg_decoder(job->jpeg, job->jpegSize, job->output, job->width, job->height, job->colorType, job->threads);
  if (job->callback != nullptr) job->callback(job->callbackArg);
  free(job);
}

int destroy_ljpeg_pool(lm_threadpool* pool) {
  if (pool == nullptr) return 1;
  // The pool pointer is dead after this call and must not be used for further jobs.
  lm_threadpool_run_pending(pool, 0);  // runs the queue empty, then stops, joins and frees the pool
  return 1;
}

// Unlike EncodeFresh, this hands the caller's own buffer and length to the encoder and neither
// allocates nor frees.
int ljpeg_encoder(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides, int width, int height,
                  int colorType, int quality, int threads) {
  if (planes == nullptr) return 0;
  RawInfo raw;
  if (!lumvo_api::BuildPlanarRaw(&raw, planes, strides, width, height, colorType)) return 0;
  return threads != 0 ? LUMVOKESP_PEncodeJpegToBuffer2(&raw, buffer, length, quality, threads)
                      : LUMVOKESP_EncodeJpegToBuffer(&raw, buffer, length, quality);
}

int ljpeg_decoder(const uint8_t* jpeg, int64_t jpegSize, uint8_t* output, int width, int height, int colorType,
                  int threads) {
  if (height == 0 || width == 0 || jpegSize == 0 || jpeg == nullptr || output == nullptr) return 0;
  // The decoder takes a 32-bit length, so a larger one would wrap in the cast below: 4294967297
  // bytes would pass as 1.
  if (width < 0 || height < 0 || jpegSize < 0 || jpegSize > UINT32_MAX) return 0;
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg), static_cast<uint32_t>(jpegSize), colorType, 0);
  if (dec == nullptr) return 0;
  HInfo header;
  int r = 0;
  // The output size is the caller's width and height, not the parsed header's; the header serves
  // only to satisfy the parser.
  if (LUMVOKESP_Parser(dec, &header) == 1) {
    r = threads != 0 ? LUMVOKESP_PDecodeJPEG2(dec, output, width, height, 1, threads)
                     : LUMVOKESP_DecodeJPEG(dec, output, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  }
  lumvo_api::ReleaseDecInfo(dec, r == 1);
  return r;
}

// Reads the size from the headers without decoding pixels. Either output pointer may be null when
// only one side is wanted.
int get_jpeg_resolution(const uint8_t* jpeg, int64_t jpegSize, int32_t* width, int32_t* height) {
  if (jpeg == nullptr || jpegSize == 0) return 0;
  if (jpegSize < 0 || jpegSize > UINT32_MAX) return 0;
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(jpeg), static_cast<uint32_t>(jpegSize), 7, 0);
  if (dec == nullptr) return 0;
  HInfo header;
  // Zeroed because the parse result is not checked: dimensions the parser does not set come out as
  // 0, while the function still returns 1.
  std::memset(&header, 0, sizeof(header));
  LUMVOKESP_Parser(dec, &header);
  if (width != nullptr) *width = header.width;
  if (height != nullptr) *height = header.height;
  LUMVOKESP_DestroyDecInfo(dec);
  return 1;
}
