// The public decoder record: creation, destruction, options, decode mode and the per-row check hook.
#include "codec/base/dec_record.h"

#include <string.h>

#include "codec/base/dec_error.h"
#include "lumvo/codec/os.h"

// Builds, configures and tears down the record that a decode works from. Both creators take a
// zeroed record with defaults from one helper, attach an opened input to it and drop the record
// again when the open fails. Destruction releases the input and the buffers and unhooks the record
// from its parent's child slot. The default check hook takes a row number, returns 1 to go on or 0
// to stop, and paces the progress callback through this counter, which all records share.
std::atomic<int32_t> gCheckFnCounter{0};

namespace {

DecInfo* NewDecInfo(InputIO* input, int outputType, int options) {
  DecInfo* dec = static_cast<DecInfo*>(LUMVOKESP_OsMalloc(sizeof(DecInfo)));
  if (dec == nullptr) return nullptr;
  // Zeroing leaves the pointers null and the counts 0, so the record can be destroyed before any
  // decode has filled it.
  memset(dec, 0, sizeof(DecInfo));
  dec->inputIO = input;
  dec->outputType = outputType;
  dec->decOptions = options;
  dec->checkFn = LUMVOKESP_CheckFn;
  dec->parallelResult = -1;
  KESP_SetDefaultLookAhead(dec);
  return dec;
}

}  // namespace

void KESP_SetDefaultLookAhead(DecInfo* dec) {
  dec->lookAheadBits = KESP_LOOKAHEAD_BITS;
  dec->lookAheadMask = (1 << KESP_LOOKAHEAD_BITS) - 1;
  dec->lookAheadSize = 1 << KESP_LOOKAHEAD_BITS;
  dec->lookAheadBytes = 1 << (KESP_LOOKAHEAD_BITS + 1);
}

DecInfo* LUMVOKESP_CreateDecInfo(int kind, void* source, uint32_t size, int outputType, int options) {
  KESP_SetError(DEC_ERR_NONE);
  // The record is made first, so that a failed allocation leaves no input open.
  DecInfo* dec = NewDecInfo(nullptr, outputType, options);
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return nullptr;
  }
  dec->inputIO = LUMVOKESP_Open_IO(kind, source, size);
  if (dec->inputIO == nullptr) {  // the open has set the error
    LUMVOKESP_OsFree(dec);
    return nullptr;
  }
  return dec;
}

DecInfo* LUMVOKESP_CreateDecInfoWithStream(void* user, int32_t size, StreamReadFn readFn, StreamSkipFn skipFn,
                                           StreamRewindFn rewindFn, int outputType, int options) {
  KESP_SetError(DEC_ERR_NONE);
  DecInfo* dec = NewDecInfo(nullptr, outputType, options);
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    return nullptr;
  }
  dec->inputIO = LUMVOKESP_Open_Stream(user, readFn, skipFn, rewindFn, size);
  if (dec->inputIO == nullptr) {
    LUMVOKESP_OsFree(dec);
    return nullptr;
  }
  return dec;
}

int LUMVOKESP_DestroyDecInfo(DecInfo* dec) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr) {
    KESP_SetError(DEC_ERR_NULL_ARGUMENT);
    return 0;
  }
  LUMVOKESP_OsFree(dec->progress);
  dec->progress = nullptr;
  InputIO* io = dec->inputIO;
  if (io != nullptr) {
    // Handed-over memory belongs to the record, with or without a region map (window children read it
    // as caller memory and never free it).
    if (io->kind != INPUT_KIND_HANDED_OVER) {
      LUMVOKESP_Close_IO(io);
    } else {
      LUMVOKESP_OsFree(io->source);
      io->source = nullptr;
      LUMVOKESP_OsFree(io);
    }
    dec->inputIO = nullptr;
  }
  LUMVOKESP_OsFree(dec->regionMapFlag);
  dec->regionMapFlag = nullptr;
  for (int i = 0; i < 32; ++i) dec->children[i] = nullptr;
  dec->childCount = 0;
  if (dec->parent != nullptr) {
    // The slot is cleared only while it still points at this record, so a slot since given to
    // another child is left alone. A childSlot outside 0 to 31 is not used as an index.
    if (dec->childSlot >= 0 && dec->childSlot < 32 && dec->parent->children[dec->childSlot] == dec) {
      dec->parent->children[dec->childSlot] = nullptr;
    }
    dec->childSlot = 0;
  }
  // The cap keeps a larger midPointCount from running the loop past the fourth pointer; a negative
  // count frees nothing.
  const int midPoints = dec->midPointCount < 4 ? dec->midPointCount : 4;
  for (int i = 0; i < midPoints; ++i) {
    LUMVOKESP_OsFree(dec->midPoints[i]);
    dec->midPoints[i] = nullptr;
  }
  LUMVOKESP_OsFree(dec->parallelJobs);
  LUMVOKESP_OsFree(dec->extraBuffer0);
  LUMVOKESP_OsFree(dec->extraBuffer1);
  LUMVOKESP_OsFree(dec->iccData);
  dec->iccData = nullptr;
  dec->iccLength = 0;
  LUMVOKESP_OsFree(dec);
  return 1;
}

int LUMVOKESP_DestroyInputBuffer(DecInfo* dec) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr || dec->inputIO == nullptr) return 0;
  InputIO* io = dec->inputIO;
  if (io->kind != 1 || io->source == nullptr) return 0;
  LUMVOKESP_OsFree(io->source);
  // With the pointer nulled, a second call returns 0 instead of freeing the block again.
  io->source = nullptr;
  return 1;
}

int LUMVOKESP_SetDecOption(DecInfo* dec, int options) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr) return 0;
  dec->decOptions = options;
  return 1;
}

int LUMVOKESP_SetDecMode(DecInfo* dec, int mode) {
  KESP_SetError(DEC_ERR_NONE);
  if (dec == nullptr) return 0;
  // A mode out of range is clamped to the nearer limit, not refused, so the call still returns 1.
  dec->decMode = mode < DEC_MODE_ACCURATE ? DEC_MODE_ACCURATE : (mode > DEC_MODE_MAX ? DEC_MODE_MAX : mode);
  return 1;
}

int LUMVOKESP_CheckFn(DecInfo* dec, unsigned row) {
  int status = 0;
  LUMVOKESP_CheckExStatus(&status);
  // A negative status ends the work at once; a positive one is passed on as the sleep length, and
  // the row then continues.
  if (status < 0) return 0;
  if (status > 0) LUMVOKESP_OsSleep(status);
  if (dec == nullptr || dec->progress == nullptr) return 1;
  // Calls without a progress record have returned above and are not counted. At 3 the callback is
  // due; the reset to 0 and the add below leave 1, so two calls pass before the next report.
  if (gCheckFnCounter.load(std::memory_order_relaxed) == 3) {
    ProgressCallback* p = dec->progress;
    if (p->callback != nullptr) {
      // Row 50 of 200 reports 25; a height of 0 reports 0 instead of dividing by it.
      const unsigned percent = dec->decodeHeight == 0 ? 0u : row * 100u / dec->decodeHeight;
      // Returning here skips the reset, so the counter stays at 3 and the next counted call
      // reports again.
      if (p->callback(p->user, percent) == 0) return 0;
    }
    gCheckFnCounter.store(0, std::memory_order_relaxed);
  }
  gCheckFnCounter.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

int LUMVOKESP_ZoomCheckFn(void) { return 1; }
