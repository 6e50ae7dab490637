// Sample-row arrays: the row buffers that the set-up makes for the main controller and the upsampler
// and the teardown frees.
#ifndef ORVANE_CODEC_DECODER_SETUP_SAMPLE_ARRAYS_H
#define ORVANE_CODEC_DECODER_SETUP_SAMPLE_ARRAYS_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Sample rows: an aligned array of rowCount row pointers (followed by a null entry) whose rows lie in
// one aligned block, each row rounded up to a multiple of 64 bytes and filled with 128. rowCount 0
// gives the empty array. *flagOut (when given) receives 0. Null on allocation failure. `dec` is not
// used. Free with KESPJ_FreeSampleArry.
uint8_t** KESPJ_AllocSampleArry(DecoderInfo* dec, uint32_t rowBytes, uint32_t rowCount, int* flagOut);
void KESPJ_FreeSampleArry(uint8_t** rows);

#endif
