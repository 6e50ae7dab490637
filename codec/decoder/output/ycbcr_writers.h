// Row writers of YCbCr decodes: one output row per call at the DecoderInfo's output cursor, in the
// decode's output colour type, then the cursor and rowsWritten advance. For a type a writer does not
// write, a call only adds one to rowsWritten (the cursor stays).
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCBCR_WRITERS_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCBCR_WRITERS_H

#include <stdint.h>

struct DecoderInfo;

// One exact-size row from three full-resolution sample rows (chroma already upsampled), `width`
// output pixels after the region column skip. Writes types 0, 2, 3, 5, 7, 8, 14, 15, 17, 18, 19.
void KESPJ_YcbcrWriteOutput1to1(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t width);

// One exact-size RGBA8888 or BGRA8888 row (two rows when `yNext` is given) whose chroma rows are at
// half the luma width, each chroma sample serving two pixels (the rows replicating 4:2:0 and 4:2:2
// upsampling would make, without making them; the two rows of a 4:2:0 pair share one chroma row). The
// same pixels as KESPJ_YcbcrWriteOutput1to1 over the replicated rows, with the chroma terms computed
// once per chroma sample.
void KESPJ_YcbcrWriteHalfChromaRows(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                                    const uint8_t* cr, int32_t width);

// The first row of a 4:2:0 pair as KESPJ_YcbcrWriteHalfChromaRows writes it, the pair's second row
// (`yNext`, the same chroma rows) converted with it into `ahead` (4 x width bytes) for
// KESPJ_WriteConvertedRow. False when `ahead` was not filled (the first row did not fit, or the
// output is placed other than left to right with 4-byte steps).
bool KESPJ_YcbcrWriteHalfChromaRowAhead(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                                        const uint8_t* cr, int32_t width, uint8_t* ahead);

// One exact-size row of `width` 4-byte pixels already converted, at the output cursor.
void KESPJ_WriteConvertedRow(DecoderInfo* dec, const uint8_t* pixels, int32_t width);

// One row of `width` sampleSum words (four-sample sums of Y, Cb, Cr per pixel). Writes types 0, 2, 3,
// 7, 8, 15, 17, 18, 19.
void KESPJ_YcbcrWriteOutput(DecoderInfo* dec, const uint32_t* sums, int32_t width);

// One shrunk row of cropWidth pixels chosen from source rows of `sourceWidth` samples by the centre
// rule (at most one output column per source column). Writes types 0, 2, 3, 7, 8, 18, 19.
void KESPJ_FastYcbcrWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t sourceWidth);

// Output columns first .. first + width - 1 of the centre-rule row KESPJ_FastYcbcrWriteOutput writes
// (a resampled window's pixels), at the start of the current row.
void KESPJ_FastYcbcrWriteWindow(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int32_t sourceWidth, int32_t first, int32_t width);

// One enlarged row of cropWidth pixels: every output column takes the source column under its centre,
// so source columns repeat. Writes types 0, 2, 3, 7, 8, 18, 19.
void KESPJ_FastYcbcrUpscaleWriteOutput(DecoderInfo* dec, const uint8_t* y, const uint8_t* cb,
                                       const uint8_t* cr, int32_t sourceWidth);

#endif
