// Progressive iMCU-row decoder: one iMCU row over every kept scan into the one-row coefficient buffer,
// then the progressive inverse-DCT driver.
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_PROGRESSIVE_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_PROGRESSIVE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Clears the ProgCoefRowBuffer, then for each kept scan restores its ScanInfo, decodes its data for this
// iMCU row with the pass's MCU decoder (by Ah and Ss) and saves the ScanInfo again; the first scan is
// restored last. A scan whose pass lacks a Huffman table ends the scan visits (an AC refinement fails
// the row instead); so does a scan whose slots (one per MCU row of a full iMCU row) would pass 30. An MCU that
// fails within the last 16 rows of the image is passed over; elsewhere the row fails (the position is
// kept in the CoefController). The row's coefficients then go through KESPJ_ProgIDct. Returns its
// RowStatus, or ROW_FAIL (logged).
int KESPJ_ProgDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows);

#endif
