// Output dispatch of one row group: the step that upsamples the current row group of every component
// (or hands the inverse-DCT rows straight to the fused 1:1 writer) and feeds the colour converter, and
// its twin that keeps the bookkeeping without output. The upsampling methods themselves are kernels
// (codec/decoder/kernels.h).
#ifndef ORVANE_CODEC_DECODER_UPSAMPLE_UPSAMPLE_H
#define ORVANE_CODEC_DECODER_UPSAMPLE_UPSAMPLE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

// One step of output for the current row group of the main controller (rows of the group taken from the
// current pointer set at scaleFactor x rowGroupCtr >> scaleIndex row groups). Adds the rows handed on to
// *rowsOut, never more than rowLimit - *rowsOut on the converter path; advances rowGroupCtr by
// scaleStep when the group is complete. `outRows` is handed to the converter at *rowsOut (it may be null).
void KESPJ_SetupUpsample(DecoderInfo* dec, uint8_t** outRows, uint32_t* rowsOut, uint32_t rowLimit);

// The same bookkeeping with the upsampling but without any output.
void KESPJ_SkipRowUpsample(DecoderInfo* dec, uint8_t** ignored, uint32_t* rowsOut, uint32_t rowLimit);

// Rows of the scaled image above a centre-crop window belong to no output row: while the row loops pass
// them, the converter takes none of them, so that its first source row is the window's first and the
// writers place nothing for them. KESPJ_PassOverRows installs the converter that only hands the row on
// and returns the converter to put back with KESPJ_ResumeRows.
ColorConvertFn KESPJ_PassOverRows(DecoderInfo* dec);
void KESPJ_ResumeRows(DecoderInfo* dec, ColorConvertFn converter);

#endif
