// Progressive iMCU-row decoders: one iMCU row over every kept scan into the one-row coefficient buffer,
// then a progressive inverse-DCT driver; and the pre-scan form that only records reader positions.
#ifndef ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_PROGRESSIVE_H
#define ORVANE_CODEC_DECODER_ROWS_IMCU_ROWS_PROGRESSIVE_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Clears the ProgCoefRowBuffer, then for each kept scan restores its ScanInfo, decodes its data for this
// iMCU row with the pass's MCU decoder (by Ah and Ss) and saves the ScanInfo again; the first scan is
// restored last. Each MCU row of each scan is one slot of the region map (stateTableSlot, published for
// the MCU decoders); a scan whose slots would pass 30 is not visited, nor are the scans after it. A scan
// whose pass lacks a Huffman table ends the scan visits (an AC refinement fails the row instead).
//
// Decoding from a region map (regionReadMode), a scan decodes only the MCU columns of the window, from
// the record column at or before its left edge, whose first MCU restores the reader from the record (the
// region twins); at sample sizes of 8 and more only the first scan is visited, unless it holds a single
// component of several. In pre-scan mode (prescanMode) the pre-scan twins record the positions and no
// samples are made. An MCU that fails within the last 16 rows of the image is passed over; elsewhere the
// row fails (the position is kept in the CoefController). The row's coefficients then go through the
// inverse-DCT driver of the road: KESPJ_RegionProgIDct (KESPJ_RegionProgIDctMore16 from sample size 16)
// from a region map, KESPJ_ProgIDctPartial for a window, KESPJ_ProgIDct otherwise. Returns its
// RowStatus, or ROW_FAIL (logged).
int KESPJ_ProgDecodeSingleiMcu(DecoderInfo* dec, uint8_t*** rows);

// The pre-scan of one iMCU row: every MCU of every kept scan with the pre-scan twins; a missing table ends
// the scan visits without failing. Advances the iMCU-row counters: ROW_END after the last iMCU row, else
// ROW_DONE; ROW_FAIL (logged) for a failure above the last 16 rows.
int KESPJ_ProgDecodeSingleiMcuScan(DecoderInfo* dec);

#endif
