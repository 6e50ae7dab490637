// Output rows passed without writing.
#include "codec/decoder/output/pass_rows.h"

#include "codec/decoder/output/ycc_pixel.h"

using namespace kespj_output;

// Moves the cursor by the stride that belongs to the output type: rowStep for the RGB and 4:2:0
// types, strides derived from bufferWidth for the others. No buffer check is made here, since
// nothing is written.
void KESPJ_PassOutputRow(DecoderInfo* dec) {
  if (dec == nullptr) return;
  const bool evenRow = (dec->rowsWritten & 1) == 0;
  switch (dec->outputType) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT:
    case LM_COLOR_ARGB8888:
    case LM_COLOR_RGBA8888:
    case LM_COLOR_BGRA8888:
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12:
      // Chroma moves on even rows only, once per luma pair: passing rows 0, 1 and 2 moves it
      // twice.
      if (evenRow) AdvanceHalfChroma(dec, dec->rowStep);
      dec->rowStart += dec->rowStep;
      break;
    case LM_COLOR_YUV440:
      if (evenRow) {
        dec->planeU += dec->bufferWidth;
        dec->planeV += dec->bufferWidth;
      }
      dec->rowStart += dec->bufferWidth;
      break;
    case LM_COLOR_YUV422:
      AdvancePlanar422Row(dec);
      break;
    case LM_COLOR_YUV444:
      AdvancePlanar444Row(dec);
      break;
    case LM_COLOR_YUYV:
      dec->rowStart += YuyvStride(dec->bufferWidth);
      break;
    case LM_COLOR_GRAY: {
      const DecInfo* info = dec->decInfo;
      // Grey rows are packed at the region's width when there is one, otherwise at bufferWidth.
      dec->rowStart += info != nullptr && info->regionWidth > 0 ? info->regionWidth : static_cast<int32_t>(dec->bufferWidth);
      break;
    }
    default:
      break;
  }
  dec->rowsWritten += 1;
}
