// Aligned blocks for the decoder's tables: 16-byte aligned, the raw allocation's address kept in the
// 8 bytes before the block.
#include <stdint.h>
#include <string.h>

#include "lumvo/codec/os.h"

namespace {

constexpr size_t kSlack = 47;     // room for the stored address and the alignment step
constexpr uintptr_t kStep = 23;   // 8 bytes for the address, then up to 15 to the next multiple of 16

}  // namespace

void* KESP_FakeMalloc(void* ignored, uint32_t length) {
  (void)ignored;
  // Size arithmetic in size_t: a length close to 4 GiB must not wrap into a small block.
  if (static_cast<size_t>(length) > SIZE_MAX - kSlack) return nullptr;
  const size_t total = (static_cast<size_t>(length) + kSlack) & ~static_cast<size_t>(15);
  void* raw = LUMVOKESP_OsMalloc(total);
  if (raw == nullptr) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  uint8_t* block = static_cast<uint8_t*>(raw) + (((base + kStep) & ~static_cast<uintptr_t>(15)) - base);
  memcpy(block - sizeof(void*), &raw, sizeof(void*));
  return block;
}

void KESP_FakeFree(void* block) {
  if (block == nullptr) return;
  void* raw = nullptr;
  memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
  LUMVOKESP_OsFree(raw);
}
