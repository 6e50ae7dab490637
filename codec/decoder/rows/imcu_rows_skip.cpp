// The iMCU-row skip of the two-thread decode: a row another thread decodes is passed with the
// hand-over decoders' slow pass, keeping the reader and the DC predictors exact.
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "lumvo/codec/dec_info.h"

int KESPJ_SkipSingleiMcu(DecoderInfo* dec) {
  if (dec == nullptr || dec->coefController == nullptr || dec->huffState == nullptr ||
      dec->coefController->blocks[0] == nullptr || dec->blocksInMcu > KESPJ_MAX_BLOCKS_IN_MCU) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  if (info != nullptr && dec->cropSourceHeight > 0 &&
      static_cast<int64_t>(info->regionY) + info->regionHeight <
          static_cast<int64_t>(dec->cropHeight) * dec->outputRow / dec->cropSourceHeight) {
    return ROW_END;
  }
  CoefController* cc = dec->coefController;
  for (int32_t y = cc->mcuRowOffset; y < cc->mcuRowsPerIMcuRow; ++y) {
    dec->mcuSubRow = y;
    for (int32_t c = y == cc->mcuRowOffset ? cc->mcuColumn : 0; c < dec->mcusPerRow; ++c) {
      dec->mcuColumn = c;
      KESPJ_ZeroMcuBlocks(dec);
      if (!KESPJ_SkipMcuDual(dec, cc->blocks)) {
        if (static_cast<int64_t>(dec->cropSourceHeight) - dec->outputRow < 16) return ROW_END;
        cc->mcuColumn = c;
        cc->mcuRowOffset = y;
        LJPEG_LOG_FAIL();
        return ROW_FAIL;
      }
    }
  }
  dec->mcuRow += 1;
  return KESPJ_FinishIMcuRow(dec);
}
