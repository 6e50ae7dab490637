// Kernels that the set-up installs but that are not written yet. Each definition here fails cleanly so
// that every decode road links and stops with a failure instead of producing output: MCU decoders
// return 0, iMCU-row decoders ROW_FAIL, converters clear converterBusy (the row driver then moves on)
// and write nothing, inverse DCTs and fused writers write nothing, the crop encoder's
// header step returns 0. The real kernel replaces its definition here: delete the pending one in the
// same change that adds the kernel.
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

#define PENDING_MCU_DECODER(name) \
  int name(DecoderInfo*, int16_t**) { return 0; }
#define PENDING_ROW_DECODER(name) \
  int name(DecoderInfo*, uint8_t***) { return ROW_FAIL; }
#define PENDING_IDCT(name) \
  void name(const uint8_t*, const void*, const int16_t*, uint8_t**, uint32_t) {}
#define PENDING_CONVERTER(name)                    \
  void name(DecoderInfo* dec, uint8_t**, int32_t) { \
    if (dec != nullptr) dec->converterBusy = 0;     \
  }

PENDING_MCU_DECODER(KESPJ_DecodeMcu_2to1)
PENDING_MCU_DECODER(KESPJ_DecodeMcu_4to1)
PENDING_MCU_DECODER(KESPJ_DecodeMcu_8to1)
PENDING_MCU_DECODER(KESPJ_DecodeMcu_2to1Region)
PENDING_MCU_DECODER(KESPJ_DecodeMcu_4to1Region)
PENDING_MCU_DECODER(KESPJ_DecodeMcu_8to1Region)

PENDING_MCU_DECODER(KESPJ_SkipMcu)

PENDING_ROW_DECODER(KESPJ_PartialDecodeSingleiMcu)
PENDING_ROW_DECODER(KESPJ_DecompressOnepass)
PENDING_ROW_DECODER(KESPJ_RegionDecompressOnepass)
PENDING_ROW_DECODER(KESPJ_PartialDecompressOnepass)
PENDING_ROW_DECODER(KESPJ_RegionDecodeSingleiMcuResize2to1)
PENDING_ROW_DECODER(KESPJ_RegionDecodeSingleiMcuResize4to1)
PENDING_ROW_DECODER(KESPJ_RegionDecodeSingleiMcuResize8to1)
PENDING_ROW_DECODER(KESPJ_DecodeSingleiMcuResize2to1)
PENDING_ROW_DECODER(KESPJ_DecodeSingleiMcuResize4to1)
PENDING_ROW_DECODER(KESPJ_DecodeSingleiMcuResize8to1)
PENDING_ROW_DECODER(KESPJ_PartialDecodeSingleiMcuResizeNto1)

PENDING_IDCT(KESPJ_DoIdct_4x4)
PENDING_IDCT(KESPJ_DoIdct_2x2)
PENDING_IDCT(KESPJ_DoIdct_1x1)
PENDING_IDCT(KESPJ_DoIdct_8to3)
PENDING_IDCT(KESPJ_DoIdct_islow_to_4x4)
PENDING_IDCT(KESPJ_DoIdct_islow_to_2x2)
PENDING_IDCT(KESPJ_DoIdct_islow_to_1x1)
PENDING_IDCT(KESPJ_DoIdct_8x4)
PENDING_IDCT(KESPJ_DoIdct_4x8)
PENDING_IDCT(KESPJ_DoIdct_4x2)
PENDING_IDCT(KESPJ_DoIdct_2x4)
PENDING_IDCT(KESPJ_DoIdct_2x1)
PENDING_IDCT(KESPJ_DoIdct_1x2)


PENDING_CONVERTER(KESPJ_DoYcbcrToRgb_Partial)
PENDING_CONVERTER(KESPJ_DoFastYcbcrToRgb_Partial)
PENDING_CONVERTER(KESPJ_DoYcbcrToUpscaleRgb)
PENDING_CONVERTER(KESPJ_DoFastYcbcrToUpscaleRgb)
PENDING_CONVERTER(KESPJ_DoCMYKToRgb)
PENDING_CONVERTER(KESPJ_DoCMYKToRgb_Partial)
PENDING_CONVERTER(KESPJ_DoYCCKToRgb)
PENDING_CONVERTER(KESPJ_DoYCCKToRgb_Partial)

int KESPJ_CropDecodeNEncodeSingleiMcu(DecoderInfo*) { return ROW_FAIL; }

// Mid-point records of the parallel whole-image decode.
int SAVE_MID_POINT(DecoderInfo*) { return 0; }

// The crop encoder's NULL writer belongs to the set-up's contract but writes nothing by definition.
void KESPJ_YcbcrWriteOutput1to1_NULL(DecoderInfo*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                     int32_t) {}

extern "C" int ljpeg_crop_encoder_make_header(struct JEInfo*, uint16_t**, const int32_t*) { return 0; }
