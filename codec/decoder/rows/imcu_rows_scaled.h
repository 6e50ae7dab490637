// Dispatchers of the reduced-scale iMCU-row decoders (the members themselves are declared with their
// slot in codec/decoder/kernels.h). The scaled row driver calls them once per iMCU row.
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_SCALED_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_SCALED_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/scaled_rows.h"

// Whole image at a reduced scale: the mid-point saving (at 1/8 of a pool decode's pass, the jobs'
// dispatch), then the CoefController's decodeRow (1/2, 1/4, 1/8 and 3/8 of a sequential frame), the
// DC-only members below 1/8, or the DC-scan road of a progressive frame at 1/8. ROW_DONE with the next
// iMCU row started, ROW_END after the last one, ROW_FAIL, or STEP_FAIL for a scale or frame this road
// does not serve.
int KESPJ_DecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows);

// The window (partial) dispatcher: the partial member of the scale (the CoefController's partialRow,
// below 1/8 the DC-only partial member), then the row counters as above; STEP_FAIL for a scale this road
// does not serve and for the DC scan of a progressive frame.
int KESPJ_PartialDecodeSingleiMcu_resize(DecoderInfo* dec, uint8_t*** rows);

// The region-map dispatcher KESPJ_RegionDecodeSingleiMcu_resize and the exported members are declared
// in lumvo/codec/scaled_rows.h.

// The DC-only members (one sample per block, decimated), below 1/8.
int KESPJ_DecodeSingleiMcuResize16_YUV420(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV422H1V2(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV444(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize16_YUV422H2V1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows);

// The DC-only member the frame takes below 1/8 (a sampling member for a three-component sequential frame
// of one of the four layouts, the generic member otherwise), with `first` decoding the first MCU of the
// row when not null (the record restore of a region map).
int KESPJ_DcOnlyRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn first);

// What the partial (window or strip) road asks of the sequential scaled member: the first scaled row
// of the window (rows wholly above it are only entropy-skipped, rows from it on are decoded and cut to
// the window's columns), the first MCU column of the row (a strip's first row) and the decoder of the
// first MCU of a row when the record reads a region map (null: the row's own decoders).
struct KESPJ_ScaledPartial {
  int64_t firstRow;
  int32_t firstColumn;
  McuDecodeFn recordDecoder;
};

// One iMCU row of a partial decode at the scale of `scaledBlock` (4, 2, 1 samples per block side; 3 at
// 3/8) with the scale's MCU decoder: the sequential member's tables and edge rules over the window.
// ROW_DONE (mcuRow advanced), ROW_FAIL.
int KESPJ_ScaledPartialRow(DecoderInfo* dec, uint8_t*** rows, int scaledBlock, McuDecodeFn mainDecoder,
                           const KESPJ_ScaledPartial& partial, const char* name);

// The sequential member and the region member at the record's reduced block scale (1/2, 1/4, 1/8, 3/8)
// with the MCU decoder of the columns before the last (`decoder`), or of the first MCU of every MCU row
// on a region map (`regionDecoder`); the other decoders and the inverse DCTs come from the record's
// slots as for KESPJ_DecodeSingleiMcuResize2to1 and KESPJ_RegionDecodeSingleiMcuResize2to1 and their
// kin. ROW_DONE (mcuRow advanced), ROW_END once the window is passed, ROW_FAIL; ROW_FAIL at a scale
// without reduced blocks.
int KESPJ_ScaledWholeRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn decoder, const char* name);
int KESPJ_ScaledRegionRow(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn regionDecoder, const char* name);

// The DC sample of a block: T[((m x dc + 4) >> 3) & 0x3ff] with T the range table + 128 of the
// component and m the first multiplier of its table (the 1x1 inverse DCT).
uint8_t KESPJ_DcSample(const uint8_t* range, const void* multipliers, int16_t dc);

#endif
