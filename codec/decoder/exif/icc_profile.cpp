// Reading of the ICC profile embedded in a JPEG: the first APP2 profile chunk that the header scan
// recorded is copied out of the input and handed to the caller when the profile already matches the
// output colour space chosen for it (no colour transform needed).
#include <stdint.h>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/icc.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

// Reads exactly `length` bytes (callback inputs may deliver fewer per call); false when the input ends
// or fails first.
bool ReadFully(InputIO* io, uint8_t* block, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    const int64_t got = LUMVOKESP_Read_IO(io, block + done, length - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

uint8_t* LUMVOKESP_GetICCProfile(DecInfo* dec, HInfo* info) {
  if (dec == nullptr || info == nullptr || info->iccChunkCount < 1 || info->iccChunkSize[0] < 1) return nullptr;
  InputIO* io = dec->inputIO;
  if (io == nullptr) return nullptr;
  const int32_t size = info->iccChunkSize[0];
  const int64_t offset = info->iccChunkOffset[0];
  uint8_t* block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(size)));
  if (block == nullptr) return nullptr;
  // A profile cut short by the end of the input is no profile.
  if (offset < 0 || LUMVOKESP_Seek_IO(io, offset, 0) != offset || !ReadFully(io, block, size)) {
    LUMVOKESP_OsFree(block);
    return nullptr;
  }
  if (checkColorXform(block, size) != 0) {
    LUMVOKESP_OsFree(block);
    return nullptr;
  }
  return block;
}
