// The twins of the four progressive passes (progressive_mcu.h) that serve region maps. The pre-scan twins
// (`...Scan`) record reader positions while they decode; the region twins (`...Region`) restore the
// reader from them before they decode. Both address the current slot's table (mcu_positions.h:
// DecoderInfo::stateTableSlot, the iMCU row DecoderInfo::inputRow and the MCU column
// DecoderInfo::mcuColumn, which the caller publishes before each call); their bodies are those of the
// plain passes, with the same results.
#ifndef ORVANE_CODEC_DECODER_ENTROPY_PROGRESSIVE_REGION_MCU_H
#define ORVANE_CODEC_DECODER_ENTROPY_PROGRESSIVE_REGION_MCU_H

#include <stdint.h>

#include "codec/decoder/decoder_info.h"

// Pre-scan twins: the slot's table is made on first use (0 when it cannot be); at a record column the
// record of the reader before the MCU (before its restart processing) is written with its end-of-band
// run and marked complete. A record outside the table is not written.
int KESPJ_ProgDecodeMcu_DCScan(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcu_ACScan(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcuRefine_DCScan(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcuRefine_ACScan(DecoderInfo* dec, int16_t** blocks);

// Region twins: 0 without a table for the slot or for an iMCU row outside it; at a record column the
// reader is restored from the record (0 when it is missing or was never written), then the MCU decoded.
int KESPJ_ProgDecodeMcu_DCRegion(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcu_ACRegion(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcuRefine_DCRegion(DecoderInfo* dec, int16_t** blocks);
int KESPJ_ProgDecodeMcuRefine_ACRegion(DecoderInfo* dec, int16_t** blocks);

#endif
