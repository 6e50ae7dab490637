// Sample-row arrays of the main controller and the upsampler.
#include "codec/decoder/setup/sample_arrays.h"

#include <string.h>

#include "codec/base/fake_malloc.h"
#include "codec/base/ljpeg_log.h"
#include "lumvo/codec/os.h"

// Sample rows are two allocations, a zeroed pointer array and one block that entry 0 owns, so the
// array pointer alone is enough to free both.
uint8_t** KESPJ_AllocSampleArry(DecoderInfo* dec, uint32_t rowBytes, uint32_t rowCount, int* flagOut) {
  (void)dec;
  if (flagOut != nullptr) *flagOut = 0;
  const uint64_t pointerBytes = (static_cast<uint64_t>(rowCount) + 1) * sizeof(uint8_t*);
  // 100 bytes give 163 & ~63 = 128, while 64 stays 64.
  const uint64_t stride = (static_cast<uint64_t>(rowBytes) + 63) & ~static_cast<uint64_t>(63);
  const uint64_t total = stride * rowCount;
  // The 64-bit products cannot wrap, so the casts to uint32_t below lose nothing.
  if (pointerBytes > UINT32_MAX / 2 || total > UINT32_MAX / 2) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  uint8_t** rows = static_cast<uint8_t**>(KESP_FakeMallocZeroed(static_cast<uint32_t>(pointerBytes)));
  if (rows == nullptr) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  // The one zeroed entry leaves rows[0] null, which tells the free routine there is no block.
  if (rowCount == 0) return rows;
  uint8_t* block = static_cast<uint8_t*>(KESP_FakeMalloc(nullptr, static_cast<uint32_t>(total)));
  if (block == nullptr) {
    KESP_FakeFree(rows);
    return nullptr;
  }
  memset(block, 128, static_cast<size_t>(total));
  for (uint32_t r = 0; r < rowCount; ++r) rows[r] = block + stride * r;
  return rows;
}

// Entry 0 must still hold its original address, so callers may not reorder the pointers before
// this.
void KESPJ_FreeSampleArry(uint8_t** rows) {
  if (rows == nullptr) return;
  if (rows[0] != nullptr) KESP_FakeFree(rows[0]);  // the rows' block starts at the first row
  KESP_FakeFree(rows);
}
