// Steps shared by the full-size iMCU-row decoders (the decoders themselves are declared with their slot
// in codec/decoder/kernels.h).
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

enum : int32_t { KESPJ_BLOCK_COEFFICIENTS = 64 };

// 1 when the record holds what an iMCU-row decoder reads: the CoefController with its block buffer, the
// Huffman state, the full-size inverse DCT, the range-limit table, and for every scan component a row
// array, a multiplier table and a block layout that fits the MCU's blocks.
int KESPJ_IMcuRowUsable(const DecoderInfo* dec, uint8_t*** rows);

// Zeroes the MCU's blocks (blocksInMcu x 64 coefficients, one buffer).
void KESPJ_ZeroMcuBlocks(DecoderInfo* dec);

// Runs the full-size inverse DCT over the blocks of the MCU at `column` of MCU row `mcuSubRow`, in block
// order, skipping the dummy blocks of the last MCU column and of the last iMCU row. With `windowCut`, a
// block is transformed only when it lies right of the window's cut (codec/decoder/window.h) and left
// of `rightEdge` (first-component samples), both taken in the component's samples, and it is written
// at its column minus the cut.
void KESPJ_TransformMcu(DecoderInfo* dec, uint8_t*** rows, int32_t column, int32_t mcuSubRow, int64_t rightEdge,
                        bool windowCut);

// A first-component column (a window's cut or edge) in the samples of `comp`, rounded down or up.
int64_t KESPJ_ComponentColumn(const DecoderInfo* dec, const ComponentInfo* comp, int64_t column, bool roundUp);

// true when an MCU failure lies within the last 16 rows of the image: it is then output as flat blocks.
bool KESPJ_TolerateMcuFailure(const DecoderInfo* dec);

// The mid-point saving of a parallel decode, when one is due for the current MCU row. 0 when it fails.
int KESPJ_SaveMidPointIfDue(DecoderInfo* dec);

// Passes one iMCU row by entropy skipping, without output (rows above a window, rows another thread
// decodes), the reader and the DC predictors left where decoding the row leaves them: ROW_END once the window's bottom lies above
// the row (or at a failure within the last 16 rows of the image), ROW_FAIL for a failure above them
// (its place kept in the CoefController), else the row counters advance as KESPJ_FinishIMcuRow does.
int KESPJ_SkipSingleiMcu(DecoderInfo* dec);

// The end of an iMCU row: the two iMCU-row counters (inputRow, outputIMcuRow) advance; ROW_END after
// the last iMCU row, else the next row is started and ROW_DONE returned.
int KESPJ_FinishIMcuRow(DecoderInfo* dec);

#endif
