// The two-thread mode of the 1/8 and DC-only row routines in the scaled multi-thread decode: while the
// record is synchronised with a scan worker's group (dualSync DUAL_SYNC_TAKE) an MCU's DC values come
// from the group's DualMcuRecords instead of the entropy data; otherwise the rows decode with the
// hand-over decoders of entropy/dual_mcu.h, which look for the place where the records can be taken.
// Once fewer records than a row of MCUs are left the reader is put where the last record taken says and
// the record decodes alone again (DUAL_SYNC_ALONE).
#ifndef ORVANE_CODEC_DECODER_ROWS_DUAL_ROWS_H
#define ORVANE_CODEC_DECODER_ROWS_DUAL_ROWS_H

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

// True while the record decodes in the two-thread mode (dualSync or dualState nonzero).
bool KESPJ_DualRowsActive(const DecoderInfo* dec);

// The MCU decoder of the two-thread mode in place of a row's own decoder `own`: for the 1/8 decoder and
// the skipping decoder of rows above a window, the records while synchronised and the hand-over decoders
// otherwise; for an edge decoder that keeps AC coefficients (the last column or row of an image off the
// MCU grid) the MCU is decoded by `own` from the reader the previous record gives, and its record is
// passed over. Any other decoder is returned unchanged.
McuDecodeFn KESPJ_DualDecoderFor(McuDecodeFn own);

// At the start and at the end of an MCU row: too few records left for a row ends the synchronisation
// (the reader is restored from the last record taken, the slot returns to 0). false when the restore
// fails.
bool KESPJ_DualRowCheck(DecoderInfo* dec);

// Ends the synchronisation at once: the reader as the last record taken says, dualSlot 0, dualSync
// DUAL_SYNC_ALONE. false when the restore fails.
bool KESPJ_LeaveDualRecords(DecoderInfo* dec);

#endif
