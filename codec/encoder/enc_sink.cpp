// The output sink: hand-over of staged bytes to a file or callback, growth of a memory sink, restart
// markers between MCUs and the closing of the entropy-coded data.
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

namespace {

// Hands the staged bytes of a file or callback sink on.
void HandOver(EncDestination* dest) {
  if (dest->writePos == 0) return;
  if (dest->kind == ENC_OUTPUT_FILE) {
    LUMVOKESP_OsFwrite(dest->buffer, 1, dest->writePos, dest->file);
  } else if (dest->kind == ENC_OUTPUT_CALLBACK && dest->callback != nullptr) {
    dest->callback(dest->user, dest->buffer, static_cast<int32_t>(dest->writePos));
  }
  dest->total += dest->writePos;
  dest->writePos = 0;
}

// Grows a memory sink by `step` bytes, keeping its bytes (a reallocation, which large blocks move without
// copying); 0 (old buffer kept) when that cannot be done.
int Grow(EncDestination* dest, uint64_t step) {
  uint8_t* grown = static_cast<uint8_t*>(LUMVOKESP_OsRealloc(dest->buffer, dest->capacity + step));
  if (grown == nullptr) return 0;
  dest->buffer = grown;
  dest->total = dest->writePos;
  dest->capacity += step;
  return 1;
}

// Writes out every whole byte of the pending bits after padding them with 1-bits to a byte boundary.
void FlushBits(EncDestination* dest, uint64_t* putBuffer, int32_t* putBits) {
  if (*putBits <= 0) {
    *putBuffer = 0;
    *putBits = 0;
    return;
  }
  uint64_t acc = (*putBuffer << 7) | 0x7F;
  int32_t bits = *putBits + 7;
  while (bits >= 8) {
    bits -= 8;
    const uint8_t byte = static_cast<uint8_t>(acc >> bits);
    dest->buffer[dest->writePos++] = byte;
    if (byte == 0xFF) dest->buffer[dest->writePos++] = 0;
  }
  *putBuffer = 0;
  *putBits = 0;
}

int CloseData(JEInfo* info, bool withEoi) {
  EncDestination* dest = info->dest;
  if (dest == nullptr) return 1;
  if (dest->writePos + 10 >= dest->capacity) {
    if (dest->kind == ENC_OUTPUT_MEMORY) {
      if (!Grow(dest, 10)) return 0;
    } else {
      HandOver(dest);
    }
  }
  if (dest->buffer == nullptr) return 0;
  EncEntropyState* e = info->entropy;
  if (e != nullptr) FlushBits(dest, &e->putBuffer, &e->putBits);
  if (withEoi) {
    dest->buffer[dest->writePos++] = 0xFF;
    dest->buffer[dest->writePos++] = 0xD9;
  }
  if (dest->kind == ENC_OUTPUT_MEMORY) {
    dest->total = dest->writePos;
  } else if (dest->kind == ENC_OUTPUT_FILE || dest->kind == ENC_OUTPUT_CALLBACK) {
    HandOver(dest);
    if (info->staging != nullptr) {
      LUMVOKESP_OsFree(info->staging);
      info->staging = nullptr;
      dest->buffer = nullptr;
      dest->capacity = 0;
    }
  }
  return 1;
}

}  // namespace

int __vek_jpeg_enc_flush_buffer(JEInfo* info, EncDestination* dest) {
  (void)info;
  if (dest == nullptr) return 0;
  if (dest->kind == ENC_OUTPUT_MEMORY) return Grow(dest, kEncStagingSize);
  HandOver(dest);
  return 1;
}

int __vek_jpeg_write_restart_marker(JEInfo* info, EncBlockState* state) {
  if (info == nullptr || state == nullptr) return 0;
  const int32_t interval = info->restartInterval;
  if (interval < 1) return 1;
  // Called for every MCU: the usual intervals (four MCUs) are powers of two, which need no division.
  const int32_t count = info->mcusSinceRestart;
  const bool due = (interval & (interval - 1)) == 0 ? (count & (interval - 1)) == 0 : count % interval == 0;
  if (count == -1) {
    info->mcusSinceRestart = 0;
  } else if (due) {
    FlushBits(info->dest, &state->putBuffer, &state->putBits);
    EncDestination* dest = info->dest;
    dest->buffer[dest->writePos++] = 0xFF;
    dest->buffer[dest->writePos++] = static_cast<uint8_t>(0xD0 + (info->nextRestartNum & 7));
    const int comps = info->compsInScan > 1 ? info->compsInScan : 1;
    for (int i = 0; i < comps && i < 3; ++i) state->lastDc[i] = 0;
    info->nextRestartNum++;
  }
  info->mcusSinceRestart++;
  return 1;
}

int __vek_jpeg_enc_make_end_mark(JEInfo* info) { return CloseData(info, true); }

int __vek_jpeg_enc_make_without_end_mark(JEInfo* info) { return CloseData(info, false); }

int __vek_jpeg_enc_finish_compression(JEInfo* info) {
  if (info->dest != nullptr && info->entropy != nullptr)
    FlushBits(info->dest, &info->entropy->putBuffer, &info->entropy->putBits);
  return 1;
}
