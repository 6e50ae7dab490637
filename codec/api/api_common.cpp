// Helpers shared by the codec pools and the one-call functions.
#include <cstring>

#include "codec/api/api_internal.h"
#include "codec/base/dec_error.h"
#include "lumvo/image_util/lm_types.h"

namespace lumvo_api {

// Wraps caller planes in the RawInfo that the encoders take, and closes decoders in a way that
// keeps the error value meaningful. RawInfo holds only the caller's pointers, so the planes must
// stay valid until the encode has finished. ReleaseDecInfo and ReportRefusal write the same error
// value, so a later call replaces what an earlier one left.
bool BuildPlanarRaw(RawInfo* raw, uint8_t* const* planes, const int32_t* strides, int width, int height,
                    int colorType) {
  static const int32_t kZero[3] = {0, 0, 0};
  if (strides == nullptr) strides = kZero;
  std::memset(raw, 0, sizeof(*raw));
  raw->width = width;
  raw->height = height;
  raw->colorType = colorType;
  raw->strideY = strides[0];
  switch (colorType) {
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      raw->pixels = planes[0];
      return true;
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      // The second entry is read even for a contiguous buffer, so the array must have it, set to
      // null.
      if (planes[1] != nullptr) {
        raw->planeY = planes[0];
        raw->planeU = planes[1];
        raw->strideU = strides[1];
      } else {
        raw->pixels = planes[0];
      }
      return true;
    case LM_COLOR_YUV420:
      if (planes[1] != nullptr && planes[2] != nullptr) {
        raw->planeY = planes[0];
        raw->planeU = planes[1];
        raw->planeV = planes[2];
        raw->strideU = strides[1];
        raw->strideV = strides[2];
      } else {
        raw->pixels = planes[0];
      }
      return true;
    default:
      return false;
  }
}

void ReleaseDecInfo(DecInfo* dec, bool ok) {
  const int32_t reason = KESP_GetError();
  LUMVOKESP_DestroyDecInfo(dec);
  if (!ok) KESP_SetError(reason != DEC_ERR_NONE ? reason : DEC_ERR_DECODE);
}

void ReportRefusal(int32_t reason) { KESP_SetError(reason); }

}  // namespace lumvo_api
