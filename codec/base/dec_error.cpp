// Definition of the decoder's process-wide error value.
#include "codec/base/dec_error.h"

std::atomic<int32_t> gLUMVOKESP_Error{0};
