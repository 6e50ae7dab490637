// Inverse DCT drivers of a progressive decode: the whole image and the window without a region map.
#include "codec/decoder/idct/progressive_idct.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/idct/progressive_blocks.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/dec_info.h"

namespace {

bool Usable(const DecoderInfo* dec, uint8_t*** rows) {
  return dec != nullptr && rows != nullptr && dec->coefController != nullptr && dec->components != nullptr;
}

}  // namespace

int KESPJ_LOGN(int32_t n) {
  int log = -1;
  while (n != 0) {
    n /= 2;
    ++log;
  }
  return log;
}

int KESPJ_ProgIDct(DecoderInfo* dec, uint8_t*** rows) {
  if (!Usable(dec, rows) || !KESPJ_ProgTransformRow(dec, rows, nullptr, nullptr)) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  return KESPJ_ProgFinishIMcuRow(dec);
}

int KESPJ_ProgIDctPartial(DecoderInfo* dec, uint8_t*** rows) {
  if (!Usable(dec, rows) || dec->decInfo == nullptr) {
    LJPEG_LOG_FAIL();
    return ROW_FAIL;
  }
  const DecInfo* info = dec->decInfo;
  // Rows are transformed from one iMCU row above the window on (division truncating toward zero).
  const int64_t h = (dec->mcuPixelHeight >> dec->scaleIndex) > 0 ? (dec->mcuPixelHeight >> dec->scaleIndex) : 1;
  int64_t first = h * ((static_cast<int64_t>(info->regionY) - h) / h);
  if (first < 0) first = 0;
  if (static_cast<int64_t>(dec->outputRow) >= first) {
    ProgColumnWindow window;
    KESPJ_ProgWindowColumns(dec, 1, &window);
    if (!KESPJ_ProgTransformRow(dec, rows, &window, nullptr)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
  }
  return KESPJ_ProgFinishIMcuRow(dec);
}
