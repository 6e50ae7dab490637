// What the C translation unit of this folder offers the C++ tests.
#ifndef ORVANE_TESTS_PUBLIC_C_CALLERS_H
#define ORVANE_TESTS_PUBLIC_C_CALLERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The two process-wide error values as a C caller reads them.
int32_t c_decoder_error(void);
int32_t c_encoder_error(void);
// The codec's version text formed in C from the header's macros.
void c_codec_version_from_macros(char* out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
