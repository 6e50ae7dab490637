// MCU decoders that pass a sequential scan's MCUs without producing coefficients: KESPJ_SkipMcu (the
// rows above a window; declared with its slot in codec/decoder/kernels.h) and KESPJ_DecodeMcuScan (the
// entropy pre-scan that fills the region map). Both keep the DC predictors and the reader exact and pass
// the AC data with the block's AcSkipTable, several symbols per look-up; neither writes a block.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_SKIP_MCU_H
#define ORVANE_CODEC_DECODER_ENTROPY_SKIP_MCU_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Passes one MCU and, at a record column, first writes its McuPositionRecord (flags gain the reader's
// out-of-data bit and 2). With `leaveIncomplete` 0 the record is marked complete once the MCU has been
// passed; a call that ends early leaves it incomplete. 1 passed (also for a code longer than 16 bits,
// which ends the call with nothing stored), 0 failure (restart processing, input error or end, or a
// record outside the table).
int KESPJ_DecodeMcuScan(DecoderInfo* dec, int16_t** blocks, int leaveIncomplete);

// The MCU pass of the two-thread DC hand-over decoders (entropy/dual_mcu.h): every block's DC difference
// decoded and added to its component's predictor at once, its AC data passed with the AcSkipTable, the
// reader stored after the last block and restarts to go counted down; no restart processing and no
// insufficient-data test (the callers make them). The fast path serves, unless `slowOnly`, when 128 bytes
// per block are buffered and no marker is unread. `differences` (null, or room for blocksInMcu values)
// receives the DC differences. 1 passed, 0 a read failure, -1 a code longer than 16 bits in the AC data;
// after 0 and -1 the reader is not stored (the predictors of the blocks before have moved).
int KESPJ_PassMcuForDc(DecoderInfo* dec, int slowOnly, int32_t* differences);

#endif
