// Output rows passed without writing: the output cursor of an exact-size decode moves over one row as the
// row writers of the output type move it, so that the rows below land where a decode that wrote this row
// puts them (the rows another decoder of the same image writes).
#ifndef ORVANE_CODEC_DECODER_OUTPUT_PASS_ROWS_H
#define ORVANE_CODEC_DECODER_OUTPUT_PASS_ROWS_H

struct DecoderInfo;

// One row: the cursor as after a written row of the output type, and rowsWritten counts it.
void KESPJ_PassOutputRow(DecoderInfo* dec);

#endif
