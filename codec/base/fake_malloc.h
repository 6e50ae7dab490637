// Companions of the aligned blocks of the decoder's tables (KESP_FakeMalloc, lumvo/codec/os.h).
#ifndef ORVANE_CODEC_BASE_FAKE_MALLOC_H
#define ORVANE_CODEC_BASE_FAKE_MALLOC_H

#include <stdint.h>
#include <string.h>

#include "lumvo/codec/os.h"

// A zeroed aligned block of `bytes` (free with KESP_FakeFree), or null.
inline void* KESP_FakeMallocZeroed(uint32_t bytes) {
  void* block = KESP_FakeMalloc(nullptr, bytes);
  if (block != nullptr) memset(block, 0, bytes);
  return block;
}

#endif
