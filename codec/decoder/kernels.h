// Function-pointer slots of the JPEG decoder and the status sets its steps return.
//
// The set-up chooses, per decode, the MCU decoders (`McuDecodeFn`), the iMCU-row decoders
// (`IMcuRowFn`), the inverse DCTs (`IdctFn`), the upsamplers (`UpsampleFn`), the colour converter
// (`ColorConvertFn`) and the fused 1:1 writer (`FusedWriteFn`) and stores them in the `DecoderInfo`
// and its sub-records (decoder_info.h). This header is the one contract between the set-up, the row
// drivers, the kernels and their tests: every kernel that the set-up may install is declared below its
// slot type, by whoever writes it.
#ifndef ORVANE_CODEC_DECODER_KERNELS_H
#define ORVANE_CODEC_DECODER_KERNELS_H

#include <stdint.h>

struct DecoderInfo;
struct ComponentInfo;

// Results of the decoder's internal steps (parse, set-up, scan set-up, decode loops).
enum StepStatus : int32_t {
  STEP_OK = 200,
  STEP_FAIL = 201,
};

// Results of one iMCU row (row drivers, iMCU-row decoders, progressive IDCT drivers).
enum RowStatus : int32_t {
  ROW_DONE = 100,  // the row was decoded; more follow
  ROW_END = 101,   // end of the image or of the window
  ROW_FAIL = 102,  // decode failure
};

// Decodes one MCU into the caller's blocks (one pointer per block of the MCU in scan order, each to 64
// int16 coefficients in natural order, zeroed by the caller). 1 decoded, 0 entropy-data failure.
typedef int (*McuDecodeFn)(DecoderInfo* dec, int16_t** blocks);

// Decodes one iMCU row into the per-component sample rows (rows[c][r] is row r of component c).
// Returns a RowStatus.
typedef int (*IMcuRowFn)(DecoderInfo* dec, uint8_t*** rows);

// Inverse DCT of one block: range-limit pointer (the RangeLimitTable zero point + 128, read at
// v & 0x3FF), the component's IdctMultiplierTable (16-bit form, or 32-bit for the 3/8 kernel), 64
// coefficients in natural order, the output row-pointer array starting at the block's first output
// row, and the output column. Writes exactly its output block.
typedef void (*IdctFn)(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                       uint8_t** rows, uint32_t column);

// The partialRow slot of the CoefController (the parameter list of the partial members above).
typedef int (*PartialRowFn)(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn mainDecoder, McuDecodeFn recordDecoder,
                            int (*indexGetter)(void), IdctFn (*idctGetter)(void), int fullBlock, int scaledBlock,
                            int rowShift, int columnStep, int leftMask, int clearBytes);

// Brings one component's row group to full output resolution: input sample rows of the component,
// and the slot that receives the array of upsampled row pointers.
typedef void (*UpsampleFn)(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);

// Slot 0 of the ColorConverter: converts `rowCount` upsampled source rows (from the Upsampler's row
// index) into output pixels at the DecoderInfo's output cursor. `outRows` is not read.
typedef void (*ColorConvertFn)(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);

// Slot 1 of the ColorConverter: writes one or two exact-size YCbCr rows (luma row, next luma row,
// Cb row, Cr row) of `width` pixels, upsampling the chroma itself.
typedef void (*FusedWriteFn)(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                             const uint8_t* cr, int32_t width);

// ---- kernels the set-up installs ----
// KESPJ_DoIdct_islow is declared in codec/decoder/idct/idct.h.

// MCU decoders (McuDecodeFn): full size, its region twin (restores the reader from the region map at
// the first MCU of a row), and the reduced-scale decoders that keep fewer coefficients.
int KESPJ_DecodeMcu(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcuRegion(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_2to1(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_4to1(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_8to1(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_2to1Region(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_4to1Region(DecoderInfo* dec, int16_t** blocks);
int KESPJ_DecodeMcu_8to1Region(DecoderInfo* dec, int16_t** blocks);

// Skipping MCU decoder of the rows above a window: keeps the DC predictors, passes the AC data over.
int KESPJ_SkipMcu(DecoderInfo* dec, int16_t** blocks);

// Full-size iMCU-row decoders (IMcuRowFn): the whole-image decoder that the row drivers call directly
// (rows above a window are passed with KESPJ_SkipMcu), the region decoder that restarts from the region
// map at the window's first record column of every MCU row, the window (partial) decoder of strips and
// parts, the crop route that hands the window's MCUs to the crop encoder, and the slot-driven one-pass
// forms of the whole-image, region-map and window decoders (rows/onepass_rows.cpp: every MCU decoder
// from the record's slots, at full size and the reduced block scales; they advance mcuRow only, and no
// set-up path installs them). KESPJ_SetupiMcu starts an iMCU row (MCU column 0, first MCU row 0, MCU
// rows of the row).
int KESPJ_DecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_PartialDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_CropDecodeNEncodeSingleiMcu(DecoderInfo* dec);
int KESPJ_DecompressOnepass(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_RegionDecompressOnepass(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_PartialDecompressOnepass(DecoderInfo* dec, uint8_t*** rows);
void KESPJ_SetupiMcu(DecoderInfo* dec);

// iMCU-row decoders (IMcuRowFn) installed in the CoefController.
int KESPJ_RegionDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_RegionDecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_RegionDecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_RegionDecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize2to1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize4to1(DecoderInfo* dec, uint8_t*** rows);
int KESPJ_DecodeSingleiMcuResize8to1(DecoderInfo* dec, uint8_t*** rows);

// The partial (window or strip) members of the reduced scales, in the CoefController's partialRow slot
// (PartialRowFn): the main MCU decoder, the decoder of a row's first MCU on a region map, the slot-index
// and inverse-DCT getters, the full and scaled block sizes, the row shift, the column step, the left-edge
// mask and the coefficient bytes to clear. The members take the cut and the inverse DCTs from the
// record (codec/decoder/window.h, the idct tables) so that a window equals the whole decode; the getters,
// shift, step, mask and byte count are the dispatcher's statement of the scale.
int KESPJ_PartialDecodeSingleiMcuResizeNto1(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn mainDecoder,
                                            McuDecodeFn recordDecoder, int (*indexGetter)(void),
                                            IdctFn (*idctGetter)(void), int fullBlock, int scaledBlock,
                                            int rowShift, int columnStep, int leftMask, int clearBytes);
// Below 1/8: the DC-only rows of the whole-image member for the frame, whole (the writers skip to the
// window's first column); of its parameters nothing is read.
int KESPJ_PartialDecodeSingleiMcuResizeMore16(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn mainDecoder,
                                              McuDecodeFn recordDecoder, int (*indexGetter)(void),
                                              IdctFn (*idctGetter)(void), int fullBlock, int scaledBlock,
                                              int rowShift, int columnStep, int leftMask, int clearBytes);
// The whole-image member with the same parameters (the DC scan of a progressive frame at 1/8): the
// given MCU decoder clearing `clearBytes` of each block, the getter's inverse DCT, rows from
// rowsPerBlockRow x the MCU row, columns scaledBlock x column x mcuSampleWidth / fullBlock, block rows and
// columns `columnStep` apart; rows above a window entropy-skipped. The second, third and eleventh
// parameters are not read.
int KESPJ_DecodeSingleiMcuResizeNto1(DecoderInfo* dec, uint8_t*** rows, McuDecodeFn decoder, McuDecodeFn unused,
                                     int (*unusedGetter)(void), IdctFn (*idctGetter)(void), int fullBlock,
                                     int scaledBlock, int rowsPerBlockRow, int columnStep, int unusedMask,
                                     int clearBytes);

// Inverse DCTs (IdctFn). Multiplier form: 16-bit for all but KESPJ_DoIdct_8to3, which reads the 32-bit
// AAN-scaled form.
void KESPJ_DoIdct_4x4(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_2x2(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_1x1(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_8to3(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                       uint32_t column);
void KESPJ_DoIdct_islow_to_4x4(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                               uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_islow_to_2x2(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                               uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_islow_to_1x1(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                               uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_8x4(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_4x8(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_4x2(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_2x4(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_2x1(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
void KESPJ_DoIdct_1x2(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef, uint8_t** rows,
                      uint32_t column);
// Region progressive decoding under perComponentIdct: the IJG reduced-size 4x4 and 2x2 methods
// (row and column 4, or rows and columns 2, 4, 6, are not read).
void KESPJ_DoIdct_4x4_Prog(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                           uint8_t** rows, uint32_t column);
void KESPJ_DoIdct_2x2_Prog(const uint8_t* rangeLimit, const void* multipliers, const int16_t* coef,
                           uint8_t** rows, uint32_t column);

// Upsamplers (UpsampleFn).
void KESPJ_DoFullsizeUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);
void KESPJ_DoH2V1Upsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);
void KESPJ_DoH2V1FancyUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);
void KESPJ_DoH2V2Upsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);
void KESPJ_DoH2V2FancyUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);
void KESPJ_DoIntegralUpsample(DecoderInfo* dec, ComponentInfo* comp, uint8_t** input, uint8_t*** output);

// Colour converters (ColorConvertFn, slot 0), by JPEG colour space; `_Partial` serves region decodes.
void KESPJ_DoGrayConvert(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoGrayConvert_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoGrayUpscaleConvert(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoRgbConvert(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoRgbConvert_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoRgbUpscaleConvert(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoYcbcrToRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoFastYcbcrToRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoFastYcbcrToRgb_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoYcbcrToUpscaleRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoFastYcbcrToUpscaleRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoCMYKToRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoCMYKToRgb_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoYCCKToRgb(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);
void KESPJ_DoYCCKToRgb_Partial(DecoderInfo* dec, uint8_t** outRows, int32_t rowCount);

// Fused 1:1 writers (FusedWriteFn, slot 1), one family per chroma sampling: the YUV form (no suffix) and
// the RGB565, RGBA8888 and BGRA8888 forms; the NULL writer feeds the crop encoder and writes nothing.
#define KESPJ_DECLARE_FUSED_FAMILY(sampling)                                                              \
  void KESPJ_YcbcrWriteOutput1to1_##sampling(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext,    \
                                             const uint8_t* cb, const uint8_t* cr, int32_t width);       \
  void KESPJ_YcbcrWriteOutput1to1_##sampling##_toRGB565(DecoderInfo* dec, const uint8_t* y,               \
                                                        const uint8_t* yNext, const uint8_t* cb,          \
                                                        const uint8_t* cr, int32_t width);                \
  void KESPJ_YcbcrWriteOutput1to1_##sampling##_toRGBA8888(DecoderInfo* dec, const uint8_t* y,             \
                                                          const uint8_t* yNext, const uint8_t* cb,        \
                                                          const uint8_t* cr, int32_t width);              \
  void KESPJ_YcbcrWriteOutput1to1_##sampling##_toBGRA8888(DecoderInfo* dec, const uint8_t* y,             \
                                                          const uint8_t* yNext, const uint8_t* cb,        \
                                                          const uint8_t* cr, int32_t width);
KESPJ_DECLARE_FUSED_FAMILY(YUV420)
KESPJ_DECLARE_FUSED_FAMILY(YUV422_H2V1)
KESPJ_DECLARE_FUSED_FAMILY(YUV422_H1V2)
KESPJ_DECLARE_FUSED_FAMILY(YUV444)
#undef KESPJ_DECLARE_FUSED_FAMILY
void KESPJ_YcbcrWriteOutput1to1_NULL(DecoderInfo* dec, const uint8_t* y, const uint8_t* yNext, const uint8_t* cb,
                                     const uint8_t* cr, int32_t width);

// The crop encoder's header step (encoder side): installs the source quantisation tables (four slots)
// with the components' table indices and writes the JPEG header; 1 or 0.
struct JEInfo;
extern "C" int ljpeg_crop_encoder_make_header(struct JEInfo* encoder, uint16_t** quantTables,
                                              const int32_t* tableIndices);

#endif
