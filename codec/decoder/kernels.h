// Function-pointer slots of the JPEG decoder and the status sets its steps return.
//
// The set-up chooses, per decode, the MCU decoders (`McuDecodeFn`), the iMCU-row decoders
// (`IMcuRowFn`), the inverse DCTs (`IdctFn`), the upsamplers (`UpsampleFn`), the colour converter
// (`ColorConvertFn`) and the fused 1:1 writer (`FusedWriteFn`) and stores them in the `DecoderInfo`
// and its sub-records (decoder_info.h). This header is the one contract between the set-up, the row
// drivers, the kernels and their tests: every kernel that the set-up may install is declared below its
// slot type, by whoever writes it. A kernel that is declared but not written yet must still be defined
// and fail cleanly (0 / ROW_FAIL / no output), so that every build links.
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

// ---- kernels the set-up installs (declared by their authors) ----

#endif
