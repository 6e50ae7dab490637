// Handle functions that fill a handle's DecInfo from the handle and parse its input once.
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/dec_record.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace {

// The InputIO's own copy of a kind-0 handle's path: made once, refreshed in place when the path
// changed (freed with the InputIO).
bool KeepPathCopy(InputIO* io, const char* path) {
  if (path == nullptr) return true;
  const size_t n = strlen(path) + 1;
  if (io->pathCopy != nullptr && strcmp(io->pathCopy, path) == 0) return true;
  auto* copy = static_cast<char*>(LUMVOKESP_OsRealloc(io->pathCopy, n));
  if (copy == nullptr) return false;
  memcpy(copy, path, n);
  io->pathCopy = copy;
  return true;
}

DecInfo* HolderDecInfo(DecHandle* handle) {
  if (handle == nullptr || handle->holder == nullptr) return nullptr;
  return handle->holder->decInfo;
}

// Parses the DecInfo's input and keeps the result and the size in the handle.
void ParseOnce(DecHandle* handle, DecInfo* dec) {
  HInfo info;
  handle->parseResult = LUMVOKESP_Parser(dec, &info);
  handle->parsedSize[0] = info.width;
  handle->parsedSize[1] = info.height;
}

}  // namespace

DecInfo* vek_set_decinfo_from_handle(DecHandle* handle, int outputType) {
  DecInfo* dec = HolderDecInfo(handle);
  if (dec == nullptr || dec->inputIO == nullptr) return nullptr;
  dec->outputType = 0;
  dec->decOptions = handle->holder->holderOptions;
  InputIO* io = dec->inputIO;
  io->kind = handle->kind;
  io->source = handle->source;
  io->file = handle->file;
  io->size = static_cast<int64_t>(handle->size);
  io->position = 0;
  if (handle->kind == INPUT_KIND_PATH) KeepPathCopy(io, static_cast<const char*>(handle->source));
  dec->outputType = outputType;
  if (handle->parseResult != 0) return dec;
  if (handle->kind == INPUT_KIND_STREAM) {
    io->kind = INPUT_KIND_STREAM;
    io->source = handle->source;  // the user pointer of the callbacks
    io->readFn = handle->readFn;
    io->skipFn = handle->skipFn;
    io->rewindFn = handle->rewindFn;
    return dec;
  }
  ParseOnce(handle, dec);
  return dec;
}

DecInfo* LUMVOKESP_SetDecInfoFromHandle(int handle, int outputType) {
  KESP_SetError(DEC_ERR_NONE);
  DecHandle* rec = vek_dec_handle_get_struct(handle);
  if (rec == nullptr) return nullptr;
  rec->handleOutputType = outputType;
  return vek_set_decinfo_from_handle(rec, outputType);
}

DecInfo* vek_get_decinfo_from_handle(DecHandle* handle) {
  DecInfo* dec = HolderDecInfo(handle);
  if (dec == nullptr) return nullptr;
  dec->outputType = handle->handleOutputType;
  if (handle->parseResult == 0 && dec->inputIO != nullptr && dec->inputIO->kind != INPUT_KIND_HANDED_OVER) {
    ParseOnce(handle, dec);
  }
  return dec;
}

DecInfo* LUMVOKESP_GetDecInfoFromHandle(int handle) {
  KESP_SetError(DEC_ERR_NONE);
  DecHandle* rec = vek_dec_handle_get_struct(handle);
  if (rec == nullptr) return nullptr;
  return vek_get_decinfo_from_handle(rec);
}
