// Dispatchers of the reduced-scale iMCU-row decoders (the members themselves are declared with their
// slot in codec/decoder/kernels.h). The scaled row driver calls them once per iMCU row.
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_SCALED_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_SCALED_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Whole image at a reduced scale: the mid-point saving (at 1/8 of a pool decode's pass, the jobs'
// dispatch), then the CoefController's decodeRow (1/2, 1/4, 1/8 and 3/8 of a sequential frame), the
// DC-only members below 1/8, or the DC-scan road of a progressive frame at 1/8. ROW_DONE with the next
// iMCU row started, ROW_END after the last one, ROW_FAIL, or STEP_FAIL for a scale or frame this road
// does not serve.
int KESPJ_DecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows);

// The member of the record's scale for one iMCU row (the CoefController's decodeRow down to 1/8, the
// DC-only members below), without mid-point steps and without advancing the row counters.
int KESPJ_ScaledRowMember(DecoderInfo* dec, uint8_t*** rows);

// Window (strip) road at a reduced scale: a pool job's child restores its mid-point and the dispatching
// decode queues jobs (processMidPoint, while the DecInfo's partialMode is set), a row before a two-thread
// partner's hand-over point is passed, then KESPJ_PartialDecodeSingleiMcuResizeNto1 and the row
// counters as above.
int KESPJ_PartialDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows);

// The region-map dispatcher: the CoefController's decodeRow, then the row counters as above.
int KESPJ_RegionDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows);

// The DC-only members (one sample per block, decimated), below 1/8.
int KESPJ_DecodeSingleiMcuResize16_YUV420(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV422H1V2(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV444(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV422H2V1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows);

// The DC sample of a block: T[((m x dc + 4) >> 3) & 0x3ff] with T the range table + 128 of the
// component and m the first multiplier of its table (the 1x1 inverse DCT).
uint8_t KESPJ_DcSample(const uint8_t* range, const void* multipliers, int16_t dc);

#endif
