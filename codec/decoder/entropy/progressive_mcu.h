// Progressive (SOF2) MCU decoders: ITU-T T.81 Annex G spectral selection and successive approximation
// with Huffman coding, organised like the IJG progressive Huffman decoder (a pending end-of-band run,
// correction bits for coefficients that are already non-zero, new coefficients of plus or minus one
// shifted by Al).
//
// A progressive decode works iMCU row by iMCU row: for each row the caller clears the row's coefficient
// buffer, restores each kept scan's reader state, calls that scan's decoder once per MCU with block
// pointers into the buffer and saves the state again. First passes set coefficients, refinement passes
// modify what the earlier scans left. The decoders never clear blocks.
//
// All are McuDecodeFn: 1 when the MCU was decoded (or passed over after the data ran out at a marker),
// 0 on failure (restart processing failed, the input ended or could not be read, or the record lacks
// what the decoder reads). After 0 the HuffDecoderState's bit buffer, bit count and DC predictors and the
// StreamBuffer position are those from before the call (for the combined refinement: after its last
// completed block), restarts to go is not decremented, the end-of-band run may have changed and the
// blocks may be partly written; an AC refinement sets the coefficients it made non-zero back to 0.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_PROGRESSIVE_MCU_H
#define ORVANE_CODEC_DECODER_ENTROPY_PROGRESSIVE_MCU_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/entropy.h"

// DC first pass (Ss = 0, Ah = 0): every block of the MCU gets predictor << Al in coefficient 0.
int KESPJ_ProgDecodeMcu_DC(DecoderInfo* dec, int16_t** blocks);
// AC first pass (Ss > 0, Ah = 0) of the MCU's one block.
int KESPJ_ProgDecodeMcu_AC(DecoderInfo* dec, int16_t** blocks);
// DC refinement (Ss = 0, Ah > 0): one bit per block ORed in at bit Al.
int KESPJ_ProgDecodeMcuRefine_DC(DecoderInfo* dec, int16_t** blocks);
// AC refinement (Ss > 0, Ah > 0) of the MCU's first block.
int KESPJ_ProgDecodeMcuRefine_AC(DecoderInfo* dec, int16_t** blocks);
// Combined first pass over every block: the DC first pass when Ss = 0, then the AC first pass of
// positions max(Ss, 1) to Se; an end-of-band run passes the following blocks (of this and the next MCUs).
int KESPJ_ProgDecodeMcu(DecoderInfo* dec, int16_t** blocks);
// The combined refinement KESPJ_ProgDecodeMcuRefine is exported: lumvo/codec/entropy.h.

#endif
