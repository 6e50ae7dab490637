/* A C11 caller of the toolkit: every public header of the toolkit compiles as C, and the process-wide
 * error values are read through their C declarations. */
#include "lumvo_image_util.h"
#include "lumvo_jpeg_decoder.h"
#include "lumvo/codec/api.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/icc.h"
#include "lumvo/codec/idct.h"
#include "lumvo/codec/parallel.h"
#include "lumvo/codec/region.h"
#include "orvane_version.h"

#include <stdio.h>

#include "public/c_callers.h"

int32_t c_decoder_error(void) { return gLUMVOKESP_Error; }

int32_t c_encoder_error(void) { return debug_KespCodecError; }

void c_codec_version_from_macros(char* out, size_t size) {
  snprintf(out, size, "%d.%d.%d.%d", LUMVO_CODEC_VERSION_MAJOR, LUMVO_CODEC_VERSION_MINOR, LUMVO_CODEC_VERSION_PATCH,
           LUMVO_CODEC_VERSION_BUILD);
}
