// The table of small integer decoder handles (1 to 255) over an input and its DecInfo.
#include <limits.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/dec_record.h"
#include "lumvo/codec/os.h"

// Maps small integers to decoder records, so callers can hold a number and not a pointer. Opening
// a handle claims a slot, opens or notes the source, and attaches a holder with a fresh DecInfo
// and InputIO. __vek_codec_ctrl_set_dec_info then copies the source details into that InputIO, and
// closing tears everything down and frees the slot. Slot 0 stays empty because 0 is the failure
// result. The table is shared by the whole process.
DecHandle* gDecHandleTable[KESP_HANDLE_SLOTS] = {};

namespace {

bool ValidHandle(int handle) { return handle >= 1 && handle < KESP_HANDLE_SLOTS; }

// Numbers are reused: with 1, 2 and 3 open, closing 2 makes 2 the next handle given out. 0 means
// the table is full.
int LowestFreeSlot() {
  for (int h = 1; h < KESP_HANDLE_SLOTS; ++h) {
    if (gDecHandleTable[h] == nullptr) return h;
  }
  return 0;
}

// The record's own copy of a path (freed with the InputIO).
bool RefreshPathCopy(InputIO* io, const char* path) {
  // The old copy goes first, so repeated setup doesn't leak, and the pointer is nulled so that a
  // failed allocation leaves nothing dangling.
  LUMVOKESP_OsFree(io->pathCopy);
  io->pathCopy = nullptr;
  if (path == nullptr) return true;
  const size_t n = strlen(path) + 1;
  io->pathCopy = static_cast<char*>(LUMVOKESP_OsMalloc(n));
  if (io->pathCopy == nullptr) return false;
  memcpy(io->pathCopy, path, n);
  return true;
}

}  // namespace

DecInfoHolder* vek_create_dec_info(void) {
  DecInfoHolder* holder = static_cast<DecInfoHolder*>(LUMVOKESP_OsMalloc(sizeof(DecInfoHolder)));
  if (holder == nullptr) return nullptr;
  memset(holder, 0, sizeof(DecInfoHolder));
  DecInfo* dec = static_cast<DecInfo*>(LUMVOKESP_OsMalloc(sizeof(DecInfo)));
  InputIO* io = static_cast<InputIO*>(LUMVOKESP_OsMalloc(sizeof(InputIO)));
  if (dec == nullptr || io == nullptr) {
    LUMVOKESP_OsFree(dec);
    LUMVOKESP_OsFree(io);
    LUMVOKESP_OsFree(holder);
    return nullptr;
  }
  memset(dec, 0, sizeof(DecInfo));
  memset(io, 0, sizeof(InputIO));
  io->chunkSize = KESP_INPUT_CHUNK;  // as an opened input reads
  dec->inputIO = io;
  // Comes after the memset, which would wipe the defaults.
  KESP_SetDefaultLookAhead(dec);
  holder->decInfo = dec;
  return holder;
}

void vek_destroy_dec_info(DecInfoHolder* holder) {
  if (holder == nullptr) return;
  DecInfo* dec = holder->decInfo;
  if (dec != nullptr) {
    // The input of a handle's record borrows the handle's FILE stream: the handle closes it.
    if (dec->inputIO != nullptr) dec->inputIO->file = nullptr;
    // Works on the DecInfo, so it has to run before the call that destroys it.
    KESPJ_DestroyJpegInfo(dec);
    LUMVOKESP_DestroyDecInfo(dec);
  }
  LUMVOKESP_OsFree(holder);
}

int vek_dec_handle_create(void) {
  const int h = LowestFreeSlot();
  if (h == 0) return 0;
  DecHandle* rec = static_cast<DecHandle*>(LUMVOKESP_OsMalloc(sizeof(DecHandle)));
  if (rec == nullptr) return 0;
  memset(rec, 0, sizeof(DecHandle));
  gDecHandleTable[h] = rec;
  return h;
}

DecHandle* vek_dec_handle_get_struct(int handle) {
  if (!ValidHandle(handle)) return nullptr;
  return gDecHandleTable[handle];
}

// Frees just the record and its slot; the stream and holder of an opened handle are released by
// vek_dec_handle_close.
int vek_dec_handle_destory(int handle) {
  if (!ValidHandle(handle) || gDecHandleTable[handle] == nullptr) return 0;
  LUMVOKESP_OsFree(gDecHandleTable[handle]);
  gDecHandleTable[handle] = nullptr;
  return 1;
}

int __vek_dec_handle_contorl(int handle, int* handleOut, DecHandle** structOut, int op) {
  switch (op) {
    case 0: {
      if (handleOut == nullptr) return 0;
      const int h = vek_dec_handle_create();
      *handleOut = h;
      return h != 0 ? 1 : 0;
    }
    case 1:
      // An unused slot still counts as success: *structOut becomes null and the result is 1, so
      // callers must test the pointer.
      if (!ValidHandle(handle) || structOut == nullptr) return 0;
      *structOut = gDecHandleTable[handle];
      return 1;
    case 2:
      return vek_dec_handle_destory(handle);
    default:
      return 0;
  }
}

int vek_dec_handle_close(int handle) {
  if (!ValidHandle(handle) || gDecHandleTable[handle] == nullptr) return 0;
  DecHandle* rec = gDecHandleTable[handle];
  if (rec->kind == 0 && rec->file != nullptr) LUMVOKESP_OsFclose(rec->file);  // the one close
  rec->file = nullptr;
  vek_destroy_dec_info(rec->holder);
  rec->holder = nullptr;
  LUMVOKESP_OsFree(rec);
  gDecHandleTable[handle] = nullptr;
  return 1;
}

int vek_dec_handle_open(void* source, int size, int kind) {
  KESP_SetError(DEC_ERR_NONE);
  // Kind 0 is a path, where size 0 means measure the file; kind 1 is a memory buffer and needs a
  // positive size.
  if (source == nullptr || (kind != 0 && kind != 1) || size < 0 || (kind == 1 && size == 0)) return 0;
  const int h = vek_dec_handle_create();
  if (h == 0) return 0;
  DecHandle* rec = gDecHandleTable[h];
  if (kind == 0) {
    rec->file = LUMVOKESP_OsFopen(static_cast<const char*>(source), "rb");
    if (rec->file == nullptr) {
      vek_dec_handle_close(h);
      return 0;
    }
    rec->kind = 0;  // the close releases the stream from here on
    if (size == 0) {
      // Measures by seeking to the end and back: a 5000-byte file gives end 5000 and is left at
      // position 0. Sizes over INT_MAX are refused because rec->size is 32 bits wide.
      if (LUMVOKESP_OsFseek(rec->file, 0, SEEK_END) != 0) {
        vek_dec_handle_close(h);
        return 0;
      }
      const long end = LUMVOKESP_OsFtell(rec->file);
      if (end < 0 || end > INT_MAX || LUMVOKESP_OsFseek(rec->file, 0, SEEK_SET) != 0) {
        vek_dec_handle_close(h);
        return 0;
      }
      rec->size = static_cast<int32_t>(end);
    } else {
      rec->size = size;
    }
  } else {
    rec->size = size;
  }
  rec->kind = kind;
  // Keeps the caller's pointer, not a copy, so the buffer or path string must stay valid for as
  // long as the handle's source is used.
  rec->source = source;
  rec->holder = vek_create_dec_info();
  if (rec->holder == nullptr) {
    vek_dec_handle_close(h);
    return 0;
  }
  return h;
}

int LUMVOKESP_OpenDecHandle(void* source, int size, int kind) { return vek_dec_handle_open(source, size, kind); }

void __vek_codec_ctrl_set_dec_info(DecHandle* handle, int outputType, int options) {
  if (handle == nullptr || handle->holder == nullptr || handle->holder->decInfo == nullptr) return;
  DecInfo* dec = handle->holder->decInfo;
  dec->outputType = outputType;
  dec->decOptions = options;
  InputIO* io = dec->inputIO;
  if (io == nullptr) return;
  io->kind = handle->kind;
  io->source = handle->source;
  // Lent, not handed over: the handle closes the stream, which is why vek_destroy_dec_info nulls
  // this field first.
  io->file = handle->file;
  io->size = handle->size;
  io->position = 0;
  if (handle->kind == 0) RefreshPathCopy(io, static_cast<const char*>(handle->source));
}

int LUMVOKESP_CloseDecHandle(int handle) {
  KESP_SetError(DEC_ERR_NONE);
  if (!ValidHandle(handle) || gDecHandleTable[handle] == nullptr) return 0;
  DecHandle* rec = gDecHandleTable[handle];
  if (rec->holder != nullptr && rec->holder->decInfo != nullptr) {
    InputIO* io = rec->holder->decInfo->inputIO;
    // A source of kind 5 is freed here, while the DecInfo still exists to reach it; kinds 0 and 1
    // hold the caller's pointer, which must not be freed.
    if (io != nullptr && io->kind == 5 && io->source != nullptr) {
      LUMVOKESP_OsFree(io->source);
      io->source = nullptr;
    }
  }
  return vek_dec_handle_close(handle);
}
