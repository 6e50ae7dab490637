// Row routines that convert contiguous YCbCr rows into 4-byte pixels, eight pixels per vector step.
//
// Arguments: width in pixels, three row-pointer arrays (Y, Cb, Cr; the DecoderInfo's yccRowCells),
// the first row index into them, the output row pointers and the row count: row (first + r) of each
// array becomes output row r. The H2V1 routines read half-width chroma rows, one chroma sample per two
// pixels. Byte orders: RGBA8888 R, G, B, 0xFF; BGRA8888 B, G, R, 0xFF; ARGB8888 0xFF, R, G, B.
// The H2V2 routines convert the two luma rows of a 4:2:0 row pair (y0, y1 to out0, out1) from their one
// pair of half-width chroma rows, each chroma sample serving four pixels.
// Each `_neon` routine has a scalar twin `_c` that states the rule and gives the same bytes.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCBCR_ROWS_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCBCR_ROWS_H

#include <stdint.h>

typedef void (*YccRowFn)(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output, int32_t rowCount);
typedef void (*YccRowPairFn)(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                             const uint8_t* cr, uint8_t* out0, uint8_t* out1);

void KESPJ_YcbcrToRGBA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount);
void KESPJ_YcbcrToBGRA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount);
void KESPJ_YcbcrToARGB8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                int32_t rowCount);
void KESPJ_YcbcrH2V1ToRGBA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                    int32_t rowCount);
void KESPJ_YcbcrH2V1ToBGRA8888_neon(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                    int32_t rowCount);

void KESPJ_YcbcrH2V2ToRGBA8888_neon(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                    const uint8_t* cr, uint8_t* out0, uint8_t* out1);
void KESPJ_YcbcrH2V2ToBGRA8888_neon(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                    const uint8_t* cr, uint8_t* out0, uint8_t* out1);

void KESPJ_YcbcrToRGBA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount);
void KESPJ_YcbcrToBGRA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount);
void KESPJ_YcbcrToARGB8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                             int32_t rowCount);
void KESPJ_YcbcrH2V1ToRGBA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                 int32_t rowCount);
void KESPJ_YcbcrH2V1ToBGRA8888_c(uint32_t width, uint8_t*** input, uint32_t firstRow, uint8_t** output,
                                 int32_t rowCount);
void KESPJ_YcbcrH2V2ToRGBA8888_c(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                 const uint8_t* cr, uint8_t* out0, uint8_t* out1);
void KESPJ_YcbcrH2V2ToBGRA8888_c(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb,
                                 const uint8_t* cr, uint8_t* out0, uint8_t* out1);


#endif
