// Inverse DCT drivers of a progressive decode: the whole image and the window without a region map.
#include "codec/decoder/idct/progressive_idct.h"

#include "codec/base/ljpeg_log.h"
#include "codec/decoder/idct/progressive_blocks.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/window.h"
#include "lumvo/codec/dec_info.h"

namespace {

bool Usable(const DecoderInfo* dec, uint8_t*** rows) {
  return dec != nullptr && rows != nullptr && dec->coefController != nullptr && dec->components != nullptr;
}

// The window's first row in the rows the decode makes: its own first row at exact size, else the first
// decoded row under it (the converters map decoded rows onto output rows).
int64_t FirstWindowRow(const DecoderInfo* dec) {
  const DecInfo* info = dec->decInfo;
  const int64_t top = info->regionY > 0 ? info->regionY : 0;
  if (dec->oneToOne != 0 || dec->cropHeight <= 0) return top;
  return top * dec->cropSourceHeight / dec->cropHeight;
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
  // Rows are transformed from one iMCU row above the window's first decoded row on (division truncating
  // toward zero).
  const int64_t h = (dec->mcuPixelHeight >> dec->scaleIndex) > 0 ? (dec->mcuPixelHeight >> dec->scaleIndex) : 1;
  int64_t first = h * ((FirstWindowRow(dec) - h) / h);
  if (first < 0) first = 0;
  if (static_cast<int64_t>(dec->outputRow) >= first) {
    // The rows of an exact-size window start at its cut and end at its right edge; a resampled window's
    // rows are whole rows, which the converters shrink or sample.
    ProgColumnWindow window;
    const bool cut = KESPJ_WindowRowsAreCut(dec);
    if (cut) KESPJ_ProgWindowColumns(dec, 1, &window);
    if (!KESPJ_ProgTransformRow(dec, rows, cut ? &window : nullptr, nullptr)) {
      LJPEG_LOG_FAIL();
      return ROW_FAIL;
    }
  }
  return KESPJ_ProgFinishIMcuRow(dec);
}
