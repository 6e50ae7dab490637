// Kernels that the set-up installs but that are not written yet. Each definition here fails cleanly so
// that every decode road links and stops with a failure instead of producing output: iMCU-row decoders
// return ROW_FAIL, the mid-point saver 0. The real kernel replaces its definition here: delete the
// pending one in the same change that adds the kernel.
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"

#define PENDING_ROW_DECODER(name) \
  int name(DecoderInfo*, uint8_t***) { return ROW_FAIL; }

PENDING_ROW_DECODER(KESPJ_DecompressOnepass)
PENDING_ROW_DECODER(KESPJ_RegionDecompressOnepass)
PENDING_ROW_DECODER(KESPJ_PartialDecompressOnepass)

int KESPJ_CropDecodeNEncodeSingleiMcu(DecoderInfo*) { return ROW_FAIL; }

// The crop encoder's NULL writer belongs to the set-up's contract but writes nothing by definition.
void KESPJ_YcbcrWriteOutput1to1_NULL(DecoderInfo*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                     int32_t) {}

