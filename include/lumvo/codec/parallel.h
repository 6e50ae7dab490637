/* Parallel whole-image decoding: the same contract as LUMVOKESP_DecodeJPEG (the image of a DecInfo into
 * a caller buffer of decW x decH pixels at 1 / sampleSize), with large sequential images spread over
 * several threads. The output equals the single-thread decode byte for byte. Results are 1 / 0. */
#ifndef LUMVO_CODEC_PARALLEL_H
#define LUMVO_CODEC_PARALLEL_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

/* Chooses between the single decoder, the 60/40 split, the restart strips and the worker pool. */
LUMVO_API int LUMVOKESP_PDecodeJPEG(DecInfo* dec, void* output, int decW, int decH, int sampleSize);
/* The same with the caller's thread count for the pool. */
LUMVO_API int LUMVOKESP_PDecodeJPEG2(DecInfo* dec, void* output, int decW, int decH, int sampleSize, int threads);
/* 1 when w x h is W x H scaled by one power-of-two factor (exact from 16 on, nearest below), else 0. */
LUMVO_API int checkOneToOne(int W, int H, int w, int h);
/* The sample size (8, 4, 2 or 1; getSampleSize2 tries 16 first) whose output still covers w x h. */
LUMVO_API int getSampleSize(int W, int H, int w, int h);
LUMVO_API int getSampleSize2(int W, int H, int w, int h);

LUMVO_EXTERN_C_END

#endif
