// The shrinking paths of the whole-image YCbCr converters (KESPJ_DoYcbcrToRgb, KESPJ_DoFastYcbcrToRgb),
// for decodes that are not exact size. Each converts `rowCount` source rows from the Upsampler's row
// index, adds one to sourceRow per row and clears converterBusy.
#ifndef ORVANE_CODEC_DECODER_OUTPUT_YCBCR_RESAMPLE_H
#define ORVANE_CODEC_DECODER_OUTPUT_YCBCR_RESAMPLE_H

#include <stdint.h>

struct DecoderInfo;

// The four-point rule over the crop window into the sum writer.
void KESPJ_YcbcrShrinkFourPoint(DecoderInfo* dec, int32_t rowCount);

// The centre rule: a source row holding the vertical centre of an output row goes to the fast writer,
// which picks its columns from the whole scaled row.
void KESPJ_YcbcrShrinkCentre(DecoderInfo* dec, int32_t rowCount);

#endif
