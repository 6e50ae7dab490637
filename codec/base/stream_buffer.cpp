// The StreamBuffer window over an InputIO: its chunk and its refill.
#include <string.h>

#include "lumvo/codec/os.h"

namespace {

bool IsMemoryKind(int32_t kind) { return kind == INPUT_KIND_MEMORY || kind == INPUT_KIND_HANDED_OVER; }

int32_t AddCount(int32_t total, int64_t more) {
  // bytesRead counts modulo 2^32 for inputs beyond 2 GiB.
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(more));
}

}  // namespace

uint8_t* KESPJ_AllocateStreamBuffer(InputIO* io) {
  if (io == nullptr) return nullptr;
  if (io->kind == INPUT_KIND_MEMORY) return static_cast<uint8_t*>(io->source);
  if (io->chunkSize <= 0) return nullptr;
  return static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(io->chunkSize)));
}

void KESPJ_ReleaseStreamBuffer(InputIO* io, uint8_t* chunk) {
  // Without the input the chunk cannot be told from caller memory: it is left alone.
  if (io == nullptr || chunk == nullptr || io->kind == INPUT_KIND_MEMORY) return;
  LUMVOKESP_OsFree(chunk);
}

int KESPJ_CheckBuffer(StreamBuffer* stream, int n) {
  if (stream == nullptr || stream->input == nullptr) return 0;
  InputIO* io = stream->input;
  if (stream->bytesLeft >= n) return 2;
  if (stream->bytesLeft < 0 || stream->window == nullptr) return 0;
  const int64_t chunk = io->chunkSize;
  int result = 0;

  if (stream->bytesLeft == 0) {
    // Memory inputs move the window onto the input memory itself.
    const int64_t got = LUMVOKESP_Read_IO2(io, &stream->window, chunk);
    if (got < 1) return 0;
    stream->readPos = 0;
    stream->bytesLeft = static_cast<int32_t>(got);
    stream->bytesRead = AddCount(stream->bytesRead, got);
    if (stream->bytesLeft >= n) return 1;
    result = 1;  // a short read: top up below
  }

  // Some bytes are left, fewer than n: keep them at the front of the window and add behind them.
  const int32_t consumed = stream->readPos;
  const int32_t unread = stream->bytesLeft;
  if (static_cast<int64_t>(unread) + n > chunk || consumed > chunk || consumed < 0 ||
      static_cast<int64_t>(consumed) + unread > chunk) {
    return result;
  }
  if (IsMemoryKind(io->kind)) {
    // The unread bytes are followed by the rest of the input in memory.
    stream->window += consumed;
  } else {
    memmove(stream->window, stream->window + consumed, static_cast<size_t>(unread));
  }
  // The window now starts at the unread bytes, whatever the refill brings.
  stream->readPos = 0;
  // Fill the free part of the window until n bytes are there: reads may come back short (callbacks).
  while (stream->bytesLeft < n) {
    uint8_t* behind = stream->window + stream->bytesLeft;
    const int64_t got = LUMVOKESP_Read_IO2(io, &behind, chunk - stream->bytesLeft);
    if (got < 1) break;
    stream->bytesLeft += static_cast<int32_t>(got);
    stream->bytesRead = AddCount(stream->bytesRead, got);
    result = 1;
  }
  return result;
}
