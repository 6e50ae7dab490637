// Child records: a DecInfo over a new input of its parent's source, with the parent's output, options
// and header facts, registered in the parent's children.
#include "codec/decoder/setup/child_records.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/os.h"

namespace {

int32_t Low(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
int32_t High(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair >> 32)); }

InputIO* OpenLike(const InputIO* io) {
  switch (io->kind) {
    case INPUT_KIND_PATH: {
      void* path = io->pathCopy != nullptr ? io->pathCopy : io->source;
      return path != nullptr ? LUMVOKESP_Open_IO(INPUT_KIND_PATH, path, static_cast<uint32_t>(io->size)) : nullptr;
    }
    case INPUT_KIND_MEMORY:
    case INPUT_KIND_HANDED_OVER:  // read as caller memory: destroying the child never frees it
      return LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, io->source, static_cast<uint32_t>(io->size));
    case INPUT_KIND_STREAM:
      return LUMVOKESP_Open_Stream(io->source, io->readFn, io->skipFn, io->rewindFn, static_cast<int32_t>(io->size));
    default:
      return nullptr;
  }
}

// A zeroed child with the parent's output, options and header facts, registered in the parent.
DecInfo* NewChild(DecInfo* parent, InputIO* io) {
  DecInfo* child = static_cast<DecInfo*>(LUMVOKESP_OsMalloc(sizeof(DecInfo)));
  if (child == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LUMVOKESP_Close_IO(io);
    return nullptr;
  }
  memset(child, 0, sizeof(DecInfo));
  child->inputIO = io;
  child->outputType = parent->outputType;
  child->decOptions = parent->decOptions;
  child->decMode = parent->decMode;
  child->checkFn = parent->checkFn;
  child->imageWidth = parent->imageWidth;
  child->imageHeight = parent->imageHeight;
  child->decodeWidth = parent->decodeWidth;
  child->decodeHeight = parent->decodeHeight;
  child->imageType = parent->imageType;
  // The header facts of the parse, so that the child decodes the same frame the same way.
  child->jpegStart = parent->jpegStart;
  child->progressive = parent->progressive;
  child->restartInterval = parent->restartInterval;
  child->maxVSample = parent->maxVSample;
  child->maxHSample = parent->maxHSample;
  child->componentCount = parent->componentCount;
  child->fancyUpsampling = parent->fancyUpsampling;
  child->regionResize = parent->regionResize;
  child->lookAheadBits = parent->lookAheadBits;
  child->lookAheadMask = parent->lookAheadMask;
  child->lookAheadSize = parent->lookAheadSize;
  child->lookAheadBytes = parent->lookAheadBytes;
  child->parallelResult = -1;
  child->parent = parent;
  KESPJ_ShareParentMap(child);
  if (parent->regionMapFlag != nullptr && *parent->regionMapFlag != 0) {
    child->regionMapFlag = static_cast<int32_t*>(LUMVOKESP_OsMalloc(sizeof(int32_t)));
    if (child->regionMapFlag == nullptr) {
      KESP_SetError(DEC_ERR_ALLOC);
      child->keptDecoder = nullptr;
      child->parent = nullptr;
      LUMVOKESP_DestroyDecInfo(child);
      return nullptr;
    }
    *child->regionMapFlag = *parent->regionMapFlag;
  }
  // Job threads make children of one record at once: the slots change under its mutex.
  child->childSlot = -1;
  LUMVOKESP_OsThreadMutex_Lock(&parent->handOverMutex);
  for (int i = 0; i < 32; ++i) {
    if (parent->children[i] == nullptr) {
      parent->children[i] = child;
      child->childSlot = i;
      parent->childCount += 1;
      break;
    }
  }
  LUMVOKESP_OsThreadMutex_Unlock(&parent->handOverMutex);
  return child;
}

}  // namespace

DecInfo* KESPJ_CreateTemporaryDecInfo(DecInfo* parent, uint64_t xy, uint64_t size, int sampleSize) {
  if (parent == nullptr || parent->inputIO == nullptr) return nullptr;
  InputIO* io = OpenLike(parent->inputIO);
  if (io == nullptr) return nullptr;
  DecInfo* child = NewChild(parent, io);
  if (child == nullptr) return nullptr;
  child->sampleSize = sampleSize;
  child->regionX = Low(xy);
  child->regionY = High(xy);
  child->regionWidth = Low(size);
  child->regionHeight = High(size);
  child->regionMode = 1;
  return child;
}

DecInfo* KESPJ_CreateTemporaryDecInfoWithIIO(DecInfo* parent, int kind, void* source, int size) {
  if (parent == nullptr) return nullptr;
  InputIO* io = LUMVOKESP_Open_IO(kind, source, size > 0 ? static_cast<uint32_t>(size) : 0);
  if (io == nullptr) return nullptr;
  return NewChild(parent, io);
}

void KESPJ_ShareParentMap(DecInfo* child) {
  if (child == nullptr || child->keptDecoder != nullptr) return;
  const DecInfo* parent = child->parent;
  if (parent != nullptr && (parent->decOptions & DEC_OPT_REGION_MAP) != 0 && parent->keptDecoder != nullptr) {
    child->keptDecoder = parent->keptDecoder;
  }
}

void KESPJ_DropChildKeptDecoder(DecInfo* child) {
  if (child == nullptr || child->keptDecoder == nullptr) return;
  const DecInfo* parent = child->parent;
  if (parent == nullptr || child->keptDecoder != parent->keptDecoder) {
    // The child's own map goes with its record: a later decode of the child maps the image again.
    KESPJ_ReleaseDecoderInfo(child->keptDecoder);
    LUMVOKESP_OsFree(child->regionMapFlag);
    child->regionMapFlag = nullptr;
  }
  child->keptDecoder = nullptr;
}

void KESPJ_DestroyTemporaryDecInfo(DecInfo* child) {
  if (child == nullptr) return;
  // The public destroy clears the error value: a child's failure stays what the caller reads.
  const int32_t error = KESP_GetError();
  KESPJ_DropChildKeptDecoder(child);
  DecInfo* parent = child->parent;
  if (parent != nullptr) {
    LUMVOKESP_OsThreadMutex_Lock(&parent->handOverMutex);
    if (child->childSlot >= 0 && child->childSlot < 32 && parent->children[child->childSlot] == child) {
      parent->children[child->childSlot] = nullptr;
      parent->childCount -= 1;
    }
    LUMVOKESP_OsThreadMutex_Unlock(&parent->handOverMutex);
    child->parent = nullptr;
  }
  LUMVOKESP_DestroyDecInfo(child);
  KESP_SetError(error);
}

