// The crop road of the window decode: the iMCU rows are entropy-decoded as on the partial road (rows
// above the window passed with the skipping decoder), and instead of being transformed the quantised
// blocks of every MCU inside the window go straight to the crop encoder attached to the DecInfo, which
// codes them into a new JPEG with the source's quantisation tables.
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"

int KESPJ_CropDecodeNEncodeSingleiMcu(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr || dec->components == nullptr || dec->coefController == nullptr ||
      dec->decInfo->cropEncoder == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  DecInfo* info = dec->decInfo;
  if (const int passed = KESPJ_BeginWindowRow(dec)) return passed;

  const int64_t pixelHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;
  const int64_t pixelWidth = dec->mcuPixelWidth > 0 ? dec->mcuPixelWidth : 8;
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  const McuDecodeFn decodeMcu = rowIndex * pixelHeight < info->regionY ? KESPJ_SkipMcu : KESPJ_DecodeMcu;
  // The window's MCU columns, and whether this row is one of its MCU rows.
  const int64_t firstColumn = info->regionX / pixelWidth;
  const int64_t endColumn = firstColumn + info->regionWidth / pixelWidth;
  int64_t top = static_cast<int64_t>(info->regionY) - dec->maxVSamp;
  if (top < 0) top = 0;
  const bool encode = static_cast<int64_t>(dec->outputRow) >= top;

  JEInfo* encoder = info->cropEncoder;
  int16_t** blocks = dec->coefController->blocks;
  bool encoded = true;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [decodeMcu](int32_t) { return decodeMcu; },
      [&](int32_t c, int32_t) {
        if (encode && c >= firstColumn && c < endColumn && ljpeg_crop_encoder_enc(encoder, blocks) != 1) {
          encoded = false;
        }
      });
  if (!decoded || !encoded) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  dec->mcuRow += 1;
  return KESPJ_FinishIMcuRow(dec);
}
