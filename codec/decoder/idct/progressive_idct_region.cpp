// Inverse DCT drivers of a progressive window decoded from a region map.
#include "codec/decoder/idct/progressive_blocks.h"
#include "codec/decoder/idct/progressive_idct.h"

#include "codec/decoder/idct/idct.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/dec_info.h"

const IdctFn pIDctRegionProgFunc[4] = {KESPJ_DoIdct_islow, KESPJ_DoIdct_4x4, KESPJ_DoIdct_2x2, KESPJ_DoIdct_1x1};

namespace {

int TransformWindow(DecoderInfo* dec, uint8_t*** rows, int64_t factor) {
  if (dec == nullptr || rows == nullptr || dec->coefController == nullptr || dec->components == nullptr ||
      dec->scaleIndex < KESPJ_SCALE_FULL || dec->scaleIndex > KESPJ_SCALE_EIGHTH) {
    return ROW_FAIL;
  }
  ProgColumnWindow window;
  KESPJ_ProgWindowColumns(dec, factor, &window);
  if (!KESPJ_ProgTransformRow(dec, rows, &window, pIDctRegionProgFunc[dec->scaleIndex])) return ROW_FAIL;
  return KESPJ_ProgFinishIMcuRow(dec);
}

// The sample size of the window: the DecInfo's, or the one of the decode's scale for a whole-image
// decode over the map (no sample size) and for an exact-size output at another sample size (an image so
// small that r(side / s) is the scaled side less its last, partial, sample), whose window is in the
// scale's samples.
int32_t SampleSize(const DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr) return 0;
  const int32_t s = dec->decInfo->sampleSize;
  if (s > 0 && (dec->oneToOne == 0 || s == (1 << dec->scaleIndex))) return s;
  return 1 << dec->scaleIndex;
}

}  // namespace

int KESPJ_RegionProgIDct(DecoderInfo* dec, uint8_t*** rows) {
  const int32_t l = SampleSize(dec);
  const int k = KESPJ_LOGN(l);
  if (l < 1 || l > 8 || l != (1 << k)) return STEP_FAIL;
  return TransformWindow(dec, rows, 1);
}

int KESPJ_RegionProgIDctMore16(DecoderInfo* dec, uint8_t*** rows) {
  const int32_t l = SampleSize(dec);
  if (l < 16 || dec->scaleIndex != KESPJ_SCALE_EIGHTH) return STEP_FAIL;
  return TransformWindow(dec, rows, l / 8);
}
