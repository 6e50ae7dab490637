// Upsampler selection of one decode: the inverse DCT of every block slot, the upsampling method of
// every component, the fused 1:1 writer where one applies, and the row buffers of the main controller
// and the upsampler.
#ifndef ORVANE_CODEC_DECODER_SETUP_UPSAMPLER_INIT_H
#define ORVANE_CODEC_DECODER_SETUP_UPSAMPLER_INIT_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

// Inverse DCT tables the selection copies from (slot = component index in the scan).
extern const IdctFn pIDctFunc[KESPJ_IDCT_SLOTS];       // full size: KESPJ_DoIdct_islow
extern const IdctFn pIDctFuncIslow[KESPJ_IDCT_SLOTS];  // same content, no reader
extern const IdctFn pIDctResizeFunc[7];                // no reader
extern const IdctFn pIDctResizeFunc2to1[7];
extern const IdctFn pIDctResizeFunc4to1[7];
extern const IdctFn pIDctResizeFunc8to1[7];
extern const IdctFn pIDctResizeFunc8to3[7];

// Allocates (first call) or resets (later scans) the Upsampler and the MainController, chooses the
// inverse DCTs, the upsamplers and the fused writer, and makes the row buffers. STEP_OK / STEP_FAIL
// (allocations stay for the teardown).
int KESPJ_InitUpsampler(DecoderInfo* dec);

#endif
