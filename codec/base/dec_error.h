// Access to the decoder's process-wide error value (declared with the DecError codes in
// lumvo/codec/os.h; defined in dec_error.cpp).
#ifndef ORVANE_CODEC_BASE_DEC_ERROR_H
#define ORVANE_CODEC_BASE_DEC_ERROR_H

#include <stdint.h>

#include <atomic>

#include "lumvo/codec/os.h"

inline void KESP_SetError(int32_t value) { gLUMVOKESP_Error.store(value, std::memory_order_relaxed); }
inline int32_t KESP_GetError() { return gLUMVOKESP_Error.load(std::memory_order_relaxed); }

// The result of a public decode entry: a failure no step named a reason for is a decode failure, so
// that every failed call leaves its error value.
inline int KESP_WithReason(int result) {
  if (result == 0 && KESP_GetError() == DEC_ERR_NONE) KESP_SetError(DEC_ERR_DECODE);
  return result;
}

#endif
