// The crop road of the window decode: the iMCU rows are entropy-decoded as on the partial road (rows
// above the window passed with the skipping decoder), and instead of being transformed the quantised
// blocks of every MCU inside the window go straight to the crop encoder attached to the DecInfo, which
// codes them into a new JPEG with the source's quantisation tables.
#include "codec/decoder/rows/imcu_rows_crop.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows.h"
#include "codec/decoder/rows/mcu_loop.h"
#include "codec/encoder/enc_crop.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/encoder.h"

namespace {

int64_t McuWidth(const DecoderInfo* dec) { return dec->mcuPixelWidth > 0 ? dec->mcuPixelWidth : 8; }
int64_t McuHeight(const DecoderInfo* dec) { return dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8; }

bool Sequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

}  // namespace

KESPJ_CropMcus KESPJ_CropMcusOf(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t mw = McuWidth(dec), mh = McuHeight(dec);
  const int64_t x = info->regionX, y = info->regionY;
  KESPJ_CropMcus m;
  m.firstColumn = x / mw;
  m.endColumn = (x + info->regionWidth + mw - 1) / mw;
  m.firstRow = y / mh;
  m.endRow = (y + info->regionHeight + mh - 1) / mh;
  return m;
}

int KESPJ_CropWindowUsable(const DecoderInfo* dec) {
  const DecInfo* info = dec != nullptr ? dec->decInfo : nullptr;
  if (info == nullptr || info->cropEncoder == nullptr || dec->components == nullptr) return 0;
  // Blocks of one interleaved scan, at full size, as the source holds them.
  if (!Sequential(dec) || dec->scaleIndex != KESPJ_SCALE_FULL || dec->oneToOne == 0 || info->nonInterleaved != 0 ||
      dec->scanComponentCount != dec->componentCount || dec->componentCount < 1 || dec->componentCount > 4) {
    return 0;
  }
  // A strip or job of a parallel decode sees part of the picture only; a decode over a region map runs
  // the map's window decoders, which code nothing.
  if (info->subDecoder != 0 || info->partialMode != 0 || dec->regionReadMode != REGION_RECORDS_WRITTEN ||
      dec->prescanMode != PRESCAN_NONE) {
    return 0;
  }
  const int64_t x = info->regionX, y = info->regionY, w = info->regionWidth, h = info->regionHeight;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > static_cast<int64_t>(dec->imageWidth) ||
      y + h > static_cast<int64_t>(dec->imageHeight) || x % McuWidth(dec) != 0 || y % McuHeight(dec) != 0) {
    return 0;
  }
  uint8_t hSamp[4] = {0, 0, 0, 0}, vSamp[4] = {0, 0, 0, 0};
  for (int c = 0; c < dec->componentCount; ++c) {
    hSamp[c] = static_cast<uint8_t>(dec->components[c].hSamp);
    vSamp[c] = static_cast<uint8_t>(dec->components[c].vSamp);
  }
  return ljpeg_crop_encoder_takes(info->cropEncoder, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                  dec->componentCount, hSamp, vSamp);
}

int KESPJ_CropDecodeNEncodeSingleiMcu(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr || dec->components == nullptr || dec->coefController == nullptr ||
      dec->decInfo->cropEncoder == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  DecInfo* info = dec->decInfo;
  if (const int passed = KESPJ_BeginWindowRow(dec)) return passed;

  const KESPJ_CropMcus crop = KESPJ_CropMcusOf(dec);
  const int64_t rowIndex = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : dec->inputRow;
  // The crop's last MCU row is coded: nothing below it is read.
  if (rowIndex >= crop.endRow) return ROW_END;
  const bool encode = rowIndex >= crop.firstRow;
  const McuDecodeFn decodeMcu = encode ? KESPJ_DecodeMcu : KESPJ_SkipMcu;

  JEInfo* encoder = info->cropEncoder;
  int16_t** blocks = dec->coefController->blocks;
  bool encoded = true;
  const bool decoded = KESPJ_DecodeMcuRows(
      dec, 0, KESPJ_AllColumns, [decodeMcu](int32_t) { return decodeMcu; },
      [&](int32_t c, int32_t) {
        if (encode && encoded && c >= crop.firstColumn && c < crop.endColumn &&
            ljpeg_crop_encoder_enc(encoder, blocks) != 1) {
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
