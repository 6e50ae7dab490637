/* The codec's one-call layer: codec pools (compress and decompress in memory, at once or as pool tasks
 * with a completion callback) and the convenience decode and encode functions of three families.
 *
 * Results are 1 for success and 0 for failure unless stated otherwise. Buffer encoders take the address
 * of the caller's buffer pointer (LUMVOKESP_OsMalloc memory or null with a capacity of 0) and the
 * address of an int64 holding its capacity on entry and the JPEG length on return. */
#ifndef LUMVO_CODEC_API_H
#define LUMVO_CODEC_API_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/lm_types.h"
#include "lumvo_export.h"

/* Completion callback of a pool job; receives the callback argument given with the call. */
typedef void (*PoolDoneCallback)(void* argument);

/* One queued encode (freed by the task that runs it). */
typedef struct EncodePoolJob {
  uint8_t** outBuffer;
  int64_t* outSize;
  uint8_t* planes[3];
  int32_t strides[3];
  int32_t width;
  int32_t height;
  int32_t colorType;
  int32_t quality;
  int32_t threads;
  PoolDoneCallback callback;
  void* callbackArg;
} EncodePoolJob;

/* One queued decode (freed by the task that runs it). */
typedef struct DecodePoolJob {
  const uint8_t* jpeg;
  int64_t jpegSize;
  uint8_t* output;
  int32_t width;
  int32_t height;
  int32_t colorType;
  int32_t threads;
  PoolDoneCallback callback;
  void* callbackArg;
} DecodePoolJob;

/* Option record of the *DecodeFileOpt / *DecodeBufferOpt calls. */
typedef struct DecodeOpt {
  uint8_t unused0;
  uint8_t flags;        /* 0x10: turn the decoded image by its Exif orientation */
  uint8_t unused1[2];
  int32_t outWidth;     /* written: the output size */
  int32_t outHeight;
} DecodeOpt;

#define DECODE_OPT_EXIF_ROTATE 0x10

/* One queued encode of encodeJPEGToBufferAsync (freed by its task). */
typedef struct EncodeAsyncJob {
  const uint8_t* pixels;
  uint8_t** outBuffer;
  const char* path; /* always null */
  int64_t* outLength;
  int32_t colorType;
  int32_t width;
  int32_t height;
  int32_t quality;
} EncodeAsyncJob;

LUMVO_EXTERN_C_BEGIN

/* ---- Codec pools ---- */
/* A worker pool of n threads, or null when n < 1. */
LUMVO_API lm_threadpool* init_ljpeg_pool(int n);
/* Encodes planes (colour types 2, 7, 8, 18, 19; strides 0 = packed rows) into a new 512 KiB buffer that
 * grows as needed; a non-zero thread count selects the strip-parallel encoder. With a pool: queues the
 * job and returns 0. Without: on success stores the buffer (malloc memory, the caller frees it) and its
 * length, calls the callback and returns 1; on failure returns 0 and stores nothing. */
LUMVO_API int process_ljpeg_encoder_pool(uint8_t** outBuffer, int64_t* outSize, uint8_t** planes, int32_t* strides,
                                         int width, int height, int colorType, int quality, int threads,
                                         lm_threadpool* pool, PoolDoneCallback callback, void* callbackArg);
/* Decodes JPEG bytes into the output at width x height in the colour type. With a pool: queues the job
 * and returns 0. Without: decodes, calls the callback (whatever the result) and returns the result. */
LUMVO_API int process_ljpeg_decoder_pool(const uint8_t* jpeg, int64_t jpegSize, uint8_t* output, int width,
                                         int height, int colorType, int threads, lm_threadpool* pool,
                                         PoolDoneCallback callback, void* callbackArg);
/* Runs every queued job, stops and frees the pool; 1 (also for null). */
LUMVO_API int destroy_ljpeg_pool(lm_threadpool* pool);
/* Encodes into the caller's own buffer and capacity. */
LUMVO_API int ljpeg_encoder(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides, int width,
                            int height, int colorType, int quality, int threads);
/* One in-memory decode fitted to width x height: a non-zero thread count decodes through
 * LUMVOKESP_PDecodeJPEG2 with that many threads, 0 through the single decoder (the same pixels). A failed
 * decode leaves the decoder's reason in gLUMVOKESP_Error. */
LUMVO_API int ljpeg_decoder(const uint8_t* jpeg, int64_t jpegSize, uint8_t* output, int width, int height,
                            int colorType, int threads);
/* The header's width and height (0 when no header is found); 0 for null bytes or a count of 0. */
LUMVO_API int get_jpeg_resolution(const uint8_t* jpeg, int64_t jpegSize, int32_t* width, int32_t* height);
/* Pool task bodies. */
LUMVO_API void _encodePool(EncodePoolJob* job);
LUMVO_API void _decodePool(DecodePoolJob* job);

/* The one-call decoders decode through the parallel whole-image decoder (LUMVOKESP_PDecodeJPEG) at the
 * sample size given (1 below 2), into (width / s) x (height / s) pixels. A call that fails leaves its
 * reason in gLUMVOKESP_Error (the decoder's, or for refusals of the call itself the decoder's code for the
 * same input: null argument, size, file that cannot be opened, allocation); one that succeeds leaves 0. */

/* ---- Image-utility calls (log tag "LM_IMAGE_UTIL") ---- */
/* size 0: source is a file path. */
LUMVO_API int decodeJPEG(const uint8_t* source, int size, uint8_t* output, int width, int height, int colorType);
/* A DecInfo holding the parsed Exif data (release it with destroyExif), or null. */
LUMVO_API DecInfo* getExif(const uint8_t* source, int size);
LUMVO_API int destroyExif(DecInfo* info);
LUMVO_API int encodeJPEGToFile(uint8_t* pixels, int width, int height, int colorType, const char* path,
                               int quality);
LUMVO_API int encodeJPEGToFileOpt(uint8_t* pixels, int width, int height, int colorType, const char* path,
                                  int quality);
LUMVO_API int encodeJPEGToFile2(uint8_t* pixels, int width, int height, int colorType, const char* path,
                                int quality, int rotation);
LUMVO_API int encodeJPEGToBuffer(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer,
                                 int64_t* length, int quality);
LUMVO_API int encodeJPEGToBufferOpt(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer,
                                    int64_t* length, int quality);
LUMVO_API int encodeJPEGToBuffer2(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer,
                                  int64_t* length, int quality, int rotation);
LUMVO_API int encodeScaledJPEGToFile(uint8_t* pixels, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                                     int colorType, const char* path, int quality);
LUMVO_API int encodeScaledJPEGToBuffer(uint8_t* pixels, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                                       int colorType, uint8_t** buffer, int64_t* length, int quality);
LUMVO_API lm_threadpool* initTask(int threads);
/* 1 queued, -1 or -2 not queued (a job that was not queued is released). */
LUMVO_API int encodeJPEGToBufferAsync(uint8_t* pixels, int width, int height, int colorType, uint8_t** buffer,
                                      int64_t* length, int quality, lm_threadpool* pool);
/* Exported for compatibility only: queues nothing and returns -1 (not queued). */
LUMVO_API int encodeJPEGToFileAsync(uint8_t* pixels, int width, int height, int colorType, const char* path,
                                    int quality, lm_threadpool* pool);
LUMVO_API void encodeAsync(EncodeAsyncJob* job);
/* Runs every queued encode, joins the pool's threads and frees the pool. */
LUMVO_API int waitTask(lm_threadpool* pool);

/* ---- Ljpg calls (log tag "LjpgDecode") ---- */
LUMVO_API int64_t LjpgGetFileSize(const char* path);
LUMVO_API int LjpgGetImageInfoFromBuffer(const uint8_t* data, int offset, int size, int32_t* width,
                                         int32_t* height);
LUMVO_API int LjpgGetImageInfoFromFile(const char* path, int ignored0, int ignored1, int32_t* width,
                                       int32_t* height);
LUMVO_API int LjpgDecodeFile(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize);
LUMVO_API int LjpgDecodeFileOpt(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize,
                                DecodeOpt* option);
LUMVO_API int LjpgDecodeBuffer(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize);
LUMVO_API int LjpgDecodeBufferOpt(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize,
                                  DecodeOpt* option);
LUMVO_API int LjpgEncodeToFile(const char* path, uint8_t* pixels, int width, int height, int colorType,
                               int quality);
LUMVO_API int LjpgEncodeToFile_Ex(const char* path, uint8_t* pixels, int width, int height, int colorType,
                                  int quality, int32_t* error);
LUMVO_API int LjpgEncodeToFile_YUV(const char* path, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height,
                                   int colorType, int quality);
LUMVO_API int LjpgEncodeToFile_NV(const char* path, uint8_t* y, uint8_t* chroma, int width, int height,
                                  int colorType, int quality);
LUMVO_API int LjpgEncodeToFile2(const char* path, uint8_t** planes, int32_t* strides, int width, int height,
                                int colorType, int quality);
LUMVO_API int LjpgEncodeToBuffer(uint8_t** buffer, int64_t* length, uint8_t* pixels, int width, int height,
                                 int colorType, int quality);
LUMVO_API int LjpgEncodeToBuffer_Ex(uint8_t** buffer, int64_t* length, uint8_t* pixels, int width, int height,
                                    int colorType, int quality, int32_t* error);
LUMVO_API int LjpgEncodeToBuffer_YUV(uint8_t** buffer, int64_t* length, uint8_t* y, uint8_t* u, uint8_t* v,
                                     int width, int height, int colorType, int quality);
LUMVO_API int LjpgEncodeToBuffer_NV(uint8_t** buffer, int64_t* length, uint8_t* y, uint8_t* chroma, int width,
                                    int height, int colorType, int quality);
LUMVO_API int LjpgEncodeToBuffer2(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides,
                                  int width, int height, int colorType, int quality);
LUMVO_API int LjpgEncodeToBuffer3(uint8_t** buffer, int64_t* length, uint8_t** planes, int32_t* strides,
                                  int width, int height, int colorType, int quality, uint8_t* app1,
                                  int32_t app1Length);
/* resize mode 1 bilinear, otherwise Lanczos. */
LUMVO_API int ResizeEncodeByteArray(uint8_t** srcPlanes, int32_t* srcStrides, int srcWidth, int srcHeight,
                                    uint8_t** buffer, int64_t* length, int dstWidth, int dstHeight, int quality,
                                    int colorType, int resizeMode);

/* ---- Lumvo calls (log tag "LUMVO_STAT") ---- */
LUMVO_API int64_t LumvoGetFileSize(const char* path);
LUMVO_API int LumvoGetImageInfoFromBuffer(const uint8_t* data, int offset, int size, int32_t* width,
                                          int32_t* height);
LUMVO_API int LumvoGetImageInfoFromBuffer2(const uint8_t* data, int offset, int size, int32_t* width,
                                           int32_t* height, int32_t* icc, int32_t* progressive);
LUMVO_API int LumvoGetImageInfoFromFile(const char* path, int ignored0, int ignored1, int32_t* width,
                                        int32_t* height);
LUMVO_API int LumvoGetImageInfoFromFile2(const char* path, int ignored0, int ignored1, int32_t* width,
                                         int32_t* height, int32_t* icc, int32_t* progressive);
LUMVO_API int LumvoDecodeFile(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize);
LUMVO_API int LumvoDecodeFile_ICC(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize);
LUMVO_API int LumvoDecodeFileOpt(const char* path, uint8_t* output, int ignored, int colorType, int sampleSize,
                                 DecodeOpt* option);
LUMVO_API int LumvoDecodeBuffer(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize);
LUMVO_API int LumvoDecodeBuffer_ICC(const uint8_t* data, uint8_t* output, int size, int colorType,
                                    int sampleSize);
LUMVO_API int LumvoDecodeBufferOpt(const uint8_t* data, uint8_t* output, int size, int colorType, int sampleSize,
                                   DecodeOpt* option);
/* size 0: source is a file path. The DecInfo's ICC-present flag. */
LUMVO_API int is_lm_icc_profile(const uint8_t* source, int size);
LUMVO_API const char* get_lumvo_decoder_version(void);

LUMVO_EXTERN_C_END

#endif
