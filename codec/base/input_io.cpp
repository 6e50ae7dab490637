// The decoder's inputs: a file named by a path, caller memory, a caller's open FILE stream, caller
// callbacks, or memory handed over to the DecInfo. Open, chunk read, copying read, seek and close.
#include <stdio.h>
#include <string.h>

#include <climits>

#include "codec/base/dec_error.h"
#include "lumvo/codec/os.h"

namespace {

constexpr int32_t kDefaultChunkSize = 16384;

bool IsMemoryKind(int32_t kind) { return kind == INPUT_KIND_MEMORY || kind == INPUT_KIND_HANDED_OVER; }
bool IsFileKind(int32_t kind) { return kind == INPUT_KIND_PATH || kind == INPUT_KIND_FILE; }

InputIO* NewRecord() {
  auto* io = static_cast<InputIO*>(LUMVOKESP_OsMalloc(sizeof(InputIO)));
  if (io != nullptr) LUMVOKESP_OsMemset(io, 0, sizeof(InputIO));
  return io;
}

// Frees a record that failed to open, with what it owns (path copy; the stream of a kind-0 record).
InputIO* FailOpen(InputIO* io) {
  if (io->kind == INPUT_KIND_PATH && io->file != nullptr) LUMVOKESP_CloseFile(io->file);
  LUMVOKESP_OsFree(io->pathCopy);
  LUMVOKESP_OsFree(io);
  return nullptr;
}

// Measures a file by seeking to its end and back to its start; false when either seek fails.
bool MeasureFile(InputIO* io) {
  const int64_t end = LUMVOKESP_SeekFile(io->file, 0, SEEK_END);
  if (end < 0) return false;
  io->size = end;
  io->position = end;
  if (LUMVOKESP_SeekFile(io->file, 0, SEEK_SET) < 0) return false;
  io->position = 0;
  return true;
}

char* CopyPath(const char* path) {
  const size_t length = strlen(path);
  auto* copy = static_cast<char*>(LUMVOKESP_OsMalloc(length + 1));
  if (copy != nullptr) memcpy(copy, path, length + 1);
  return copy;
}

// One callback read of at most `length` bytes into `destination`. A negative count, or a count larger
// than asked for, is a failure that leaves the position where it was.
int64_t ReadFromCallback(InputIO* io, uint8_t* destination, int64_t length) {
  if (io->readFn == nullptr || destination == nullptr) return -1;
  const int32_t asked = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
  const int got = io->readFn(io->source, destination, asked);
  if (got < 0) return got;
  if (got > asked) return -1;
  io->position += got;
  return got;
}

// Bytes of a memory input from `position` to its end (0 when nothing is left).
int64_t MemoryRemaining(const InputIO* io) {
  const int64_t rest = io->size - io->position;
  return rest > 0 ? rest : 0;
}

int64_t SeekMemory(InputIO* io, int64_t offset, int whence) {
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      if (offset < 0) return -1;
      target = offset < io->size ? offset : io->size;
      break;
    case SEEK_CUR:
      // Clamped to the end; a position before the start is a failure, like a negative absolute seek.
      if (offset > io->size - io->position) {
        target = io->size;
      } else {
        target = io->position + offset;
        if (target < 0) return -1;
      }
      break;
    case SEEK_END:
      if (offset > 0) return -1;
      target = io->size + offset;
      if (target < 0) return -1;
      break;
    default:
      return io->position;
  }
  io->position = target;
  return target;
}

int64_t SeekStream(InputIO* io, int64_t offset, int whence) {
  switch (whence) {
    case SEEK_SET: {
      if (offset < 0) return -1;
      if (io->rewindFn == nullptr) {
        // Without a rewind the stream can only stay where it is.
        return offset == io->position ? io->position : -1;
      }
      io->rewindFn(io->source, 0, 0);
      io->position = 0;
      if (offset != 0) {
        if (io->skipFn == nullptr) return -1;
        const int32_t now = io->skipFn(io->source, 0, offset);
        if (now < 0) return -1;
        io->position = now;
      }
      return io->position;
    }
    case SEEK_CUR: {
      int64_t target;
      if (io->skipFn == nullptr || __builtin_add_overflow(io->position, offset, &target) || target < 0) {
        return -1;
      }
      if (io->skipFn(io->source, 0, offset) < 0) return -1;
      io->position = target;
      return target;
    }
    case SEEK_END: {
      if (offset > 0 || io->skipFn == nullptr) return -1;
      const int64_t target = io->size + offset;
      if (target < 0) return -1;
      if (io->skipFn(io->source, 0, target - io->position) < 0) return -1;
      io->position = target;
      return target;
    }
    default:
      return io->position;
  }
}

}  // namespace

InputIO* LUMVOKESP_Open_IO(int kind, void* source, uint32_t size) {
  KESP_SetError(DEC_ERR_NONE);
  InputIO* io = NewRecord();
  if (io == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return nullptr;
  }
  io->kind = kind;
  io->chunkSize = kDefaultChunkSize;
  switch (kind) {
    case INPUT_KIND_MEMORY:
    case INPUT_KIND_HANDED_OVER:
      if (size == 0) {
        KESP_SetError(DEC_ERR_SIZE);
        return FailOpen(io);
      }
      if (source == nullptr) {
        KESP_SetError(DEC_ERR_NULL_ARGUMENT);
        return FailOpen(io);
      }
      io->source = source;
      io->size = size;
      io->position = 0;
      return io;

    case INPUT_KIND_PATH: {
      const char* path = static_cast<const char*>(source);
      FILE* file = LUMVOKESP_OpenFile(path);
      if (file == reinterpret_cast<FILE*>(~static_cast<uintptr_t>(0))) {
        KESP_SetError(DEC_ERR_OPEN);
        return FailOpen(io);
      }
      io->file = file;
      if (size != 0) {
        io->size = size;
      } else if (!MeasureFile(io)) {
        return FailOpen(io);
      }
      io->pathCopy = CopyPath(path);
      if (io->pathCopy == nullptr) return FailOpen(io);
      io->source = source;
      io->position = 0;
      return io;
    }

    case INPUT_KIND_FILE: {
      FILE* file = static_cast<FILE*>(source);
      if (file == nullptr) {
        KESP_SetError(DEC_ERR_OPEN);
        return FailOpen(io);
      }
      io->file = file;
      io->startOffset = static_cast<int64_t>(ftello(file));
      if (size != 0) {
        io->size = size;
      } else if (!MeasureFile(io)) {
        // Size 0: the stream is measured and read from its beginning.
        return FailOpen(io);
      }
      io->position = 0;
      return io;
    }

    default:
      KESP_SetError(DEC_ERR_INPUT_KIND);
      return FailOpen(io);
  }
}

InputIO* LUMVOKESP_Open_Stream(void* user, StreamReadFn readFn, StreamSkipFn skipFn, StreamRewindFn rewindFn,
                               int32_t size) {
  KESP_SetError(DEC_ERR_NONE);
  if (readFn == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return nullptr;
  }
  InputIO* io = NewRecord();
  if (io == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return nullptr;
  }
  io->kind = INPUT_KIND_STREAM;
  io->source = user;
  io->readFn = readFn;
  io->skipFn = skipFn;
  io->rewindFn = rewindFn;
  io->size = size;
  io->position = 0;
  io->chunkSize = kDefaultChunkSize;
  return io;
}

int64_t LUMVOKESP_Read_IO2(InputIO* io, uint8_t** buffer, int64_t length) {
  if (io == nullptr || buffer == nullptr || length < 0) return -1;
  if (IsFileKind(io->kind)) {
    if (*buffer == nullptr) return -1;
    const int64_t got = LUMVOKESP_ReadFile(io->file, *buffer, length);
    if (got > 0) io->position += got;
    return got;
  }
  if (IsMemoryKind(io->kind)) {
    const int64_t rest = MemoryRemaining(io);
    if (rest == 0) return 0;
    const int64_t take = length < rest ? length : rest;
    *buffer = static_cast<uint8_t*>(io->source) + io->position;
    io->position += take;
    return take;
  }
  if (io->kind == INPUT_KIND_STREAM) return ReadFromCallback(io, *buffer, length);
  return -1;
}

int64_t LUMVOKESP_Read_IO(InputIO* io, void* destination, int64_t length) {
  if (io == nullptr || destination == nullptr || length < 0) return -1;
  if (IsFileKind(io->kind)) {
    const int64_t got = LUMVOKESP_ReadFile(io->file, destination, length);
    if (got > 0) io->position += got;
    return got;
  }
  if (IsMemoryKind(io->kind)) {
    const int64_t rest = MemoryRemaining(io);
    const int64_t take = length < rest ? length : rest;
    if (take == 0) return 0;
    memcpy(destination, static_cast<const uint8_t*>(io->source) + io->position, static_cast<size_t>(take));
    io->position += take;
    return take;
  }
  if (io->kind == INPUT_KIND_STREAM) return ReadFromCallback(io, static_cast<uint8_t*>(destination), length);
  return -1;
}

int64_t LUMVOKESP_Seek_IO(InputIO* io, int64_t offset, int whence) {
  if (io == nullptr) return -1;
  if (IsFileKind(io->kind)) {
    // A failed seek leaves the file, and so the position, where it was.
    const int64_t now = LUMVOKESP_SeekFile(io->file, offset, whence);
    if (now >= 0) io->position = now;
    return now;
  }
  if (IsMemoryKind(io->kind)) return SeekMemory(io, offset, whence);
  if (io->kind == INPUT_KIND_STREAM) return SeekStream(io, offset, whence);
  return -1;
}

int LUMVOKESP_Close_IO(InputIO* io) {
  if (io == nullptr) return 0;
  switch (io->kind) {
    case INPUT_KIND_PATH:
      LUMVOKESP_OsFree(io->pathCopy);
      LUMVOKESP_CloseFile(io->file);
      LUMVOKESP_OsFree(io);
      return 1;
    case INPUT_KIND_MEMORY:
    case INPUT_KIND_FILE:
    case INPUT_KIND_STREAM:
    case INPUT_KIND_HANDED_OVER:
      // The caller's stream and memory stay; handed-over memory is freed with the DecInfo.
      LUMVOKESP_OsFree(io);
      return 1;
    default:
      return 0;
  }
}
