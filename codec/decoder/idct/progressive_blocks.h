// The blocks of one iMCU row of a progressive decode as the progressive inverse-DCT drivers transform
// them: where each block of a frame component lies in the ProgCoefRowBuffer, where its samples go, and
// which inverse DCT and which coefficients it takes.
//
// A progressive file and its baseline twin (the same coefficients, coded in one sequential scan) give the
// same pixels on every road: a block takes the kernel that the sequential decoder of the same scale gives
// the same block (the edge kernels of the last MCU column and row of a frame that is not a whole number
// of MCUs, from the record's idctLastCol / idctLastRow tables), and at 1/2 and 1/4 it is transformed from
// the coefficients that decoder keeps of it (KESPJ_KeepScaledCoefficients).
#ifndef ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_BLOCKS_H
#define ORVANE_CODEC_DECODER_IDCT_PROGRESSIVE_BLOCKS_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Frame component c of the current iMCU row.
struct ProgComponentRow {
  int component;
  const ComponentInfo* comp;
  const int16_t* plane;  // block row r, block k at plane + r x stride + k x 64
  int32_t stride;        // coefficients per block row (DecoderInfo::progRowValues)
  int32_t blockRows;     // block rows of the image in this iMCU row
  int32_t blocksWide;    // blocks across the image (widthInBlocks)
  int32_t outWidth, outHeight;  // samples per block at the decode scale
  uint8_t** rows;        // the component's sample rows of the iMCU row
  const uint8_t* range;  // range-limit table + 128 of the component
  bool lastIMcuRow;
};

// Output columns of a window, per frame component in its samples at the decode scale: a block whose
// first column X satisfies cut <= X < right is transformed and written at X - cut.
struct ProgColumnWindow {
  int64_t cut[KESPJ_MAX_COMPONENTS];
  int64_t right[KESPJ_MAX_COMPONENTS];
};

// Fills `row` for frame component c; false when the row buffer, the output rows or the component's
// geometry do not fit one another.
bool KESPJ_ProgComponentRow(const DecoderInfo* dec, uint8_t*** rows, int c, ProgComponentRow* row);

// The coefficients of `in` that the sequential decoder of scale index `scale` keeps of a block (1/2:
// zigzag positions up to 17, 1/4: up to 3, each with the first non-zero coefficient past the limit when
// no zero run code lies before it; 1/8: the DC), the others zero. Natural order.
void KESPJ_KeepScaledCoefficients(const int16_t* in, int16_t* out, int scale);

// Inverse DCT of block (r, k) of `row` into its block row's sample rows at `column`; `interior`, when
// not null, is the kernel of blocks that need no edge kernel.
void KESPJ_ProgTransformBlock(const DecoderInfo* dec, const ProgComponentRow& row, int32_t r, int32_t k,
                              uint32_t column, IdctFn interior);

// Transforms every block of the current iMCU row of the first scNf components (within `window` when it
// is not null). false (nothing more is transformed) when a component's row does not fit.
bool KESPJ_ProgTransformRow(const DecoderInfo* dec, uint8_t*** rows, const ProgColumnWindow* window,
                            IdctFn interior);

// The columns of the DecInfo's window (regionX, regionWidth in output pixels) in every component's
// samples at the decode scale, `factor` decode samples per output pixel: from the window's cut (see
// codec/decoder/window.h) to its right edge.
void KESPJ_ProgWindowColumns(const DecoderInfo* dec, int64_t factor, ProgColumnWindow* window);

// The end of a progressive iMCU row: both iMCU-row counters advance; ROW_END after the last iMCU row,
// else the CoefController starts the next one (MCU column 0, first MCU row 0, one MCU row) and ROW_DONE.
int KESPJ_ProgFinishIMcuRow(DecoderInfo* dec);

#endif
