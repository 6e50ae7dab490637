/* Decoder routines offered to outside callers that no decode of the library calls: the scan set-up of
 * a decoder resumed from a saved mid-point, the inverse-DCT getters of the reduced scales, and
 * iMCU-row decoders (the DecoderInfo's current iMCU row into the per-component sample rows rows[c][r],
 * returning 100 row done, 101 end of the image or window, 102 decode failure) of the region map, the
 * partial road and the per-sampling 1/8 scale. */
#ifndef LUMVO_CODEC_SCALED_ROWS_H
#define LUMVO_CODEC_SCALED_ROWS_H

#include <stdint.h>

#include "lumvo_export.h"

LUMVO_EXTERN_C_BEGIN

struct DecoderInfo;

/* An inverse DCT of the decoder: range-limit pointer (the table zero point + 128), multiplier table, 64
 * coefficients in natural order, output row-pointer array, output column. */
typedef void (*LumvoIdctRoutine)(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                                 uint8_t** rows, uint32_t column);

/* The scan set-up of a decoder resumed from a mid-point: as the decoder's own scan set-up, but a
 * sequential scan takes the derived Huffman tables the record already holds instead of building them
 * (a table it lacks fails the set-up). 200 done, 201 failed. */
LUMVO_API int KESPJ_SetupScanForMidPoint(struct DecoderInfo* dec);
/* The scan preparation of such a decoder: KESPJ_SetupScanForMidPoint, then the multiplier, range-limit
 * and controller set-up and the decoder slots of the ordinary preparation. 200 / 201. */
LUMVO_API int KESPJ_InitDecBeforeScanForMidPoint(struct DecoderInfo* dec);

/* The reduced-scale inverse DCTs: 4x4 at 1/2, 2x2 at 1/4, 1x1 at 1/8; null for 3/8. */
LUMVO_API LumvoIdctRoutine KESPJ_GetDctMethod2to1(void);
LUMVO_API LumvoIdctRoutine KESPJ_GetDctMethod4to1(void);
LUMVO_API LumvoIdctRoutine KESPJ_GetDctMethod8to1(void);
LUMVO_API LumvoIdctRoutine KESPJ_GetDctMethod8to3(void);
/* min(index, 6); and 0. */
LUMVO_API int KESPJ_GetDctMethodIndex(int index);
LUMVO_API int KESPJ_GetDctMethodIndexFirst(void);

/* The region-map dispatcher of the reduced scales: the record's row decoder, then the iMCU-row counters
 * (101 after the last iMCU row). */
LUMVO_API int KESPJ_RegionDecodeSingleiMcu_resize(struct DecoderInfo* dec, uint8_t*** rows);
/* The partial (window or strip) row of the 1/8 scale. */
LUMVO_API int KESPJ_PartialDecodeSingleiMcuResize8to1(struct DecoderInfo* dec, uint8_t*** rows);
/* The DC-only row of the scales below 1/8 over a region map: every MCU row restarts at the record at or
 * before the window's first column and decodes up to its right edge. */
LUMVO_API int KESPJ_RegionDecodeSingleiMcuResizeMore16(struct DecoderInfo* dec, uint8_t*** rows);
/* 1/8 rows per chroma sampling, one sample per block (each component at its own resolution in its own
 * rows): 4:2:0 (two luma rows and columns per MCU), 4:2:2 (two luma columns), 4:4:4. */
LUMVO_API int KESPJ_DecodeSingleiMcuResize8to1_YUV420(struct DecoderInfo* dec, uint8_t*** rows);
LUMVO_API int KESPJ_DecodeSingleiMcuResize8to1_YUV422H2V1(struct DecoderInfo* dec, uint8_t*** rows);
LUMVO_API int KESPJ_DecodeSingleiMcuResize8to1_YUV444(struct DecoderInfo* dec, uint8_t*** rows);

LUMVO_EXTERN_C_END

#endif
