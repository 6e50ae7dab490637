// Child records of a decode: a DecInfo over a new input of its parent's source, made for each window,
// strip and job of the region, strip and parallel decodes.
#ifndef ORVANE_CODEC_DECODER_SETUP_CHILD_RECORDS_H
#define ORVANE_CODEC_DECODER_SETUP_CHILD_RECORDS_H

#include <stdint.h>

#include "lumvo/codec/dec_info.h"

// A child of `parent` over a new input of the parent's source with the window (x, y, width, height) at
// `sampleSize`, registered in the parent's children; null for a null parent, a parent reading a FILE
// stream or an input of no kind, or a failed allocation or open.
DecInfo* KESPJ_CreateTemporaryDecInfo(DecInfo* parent, uint64_t xy, uint64_t size, int sampleSize);
// A child of `parent` over another input (kind, source, size), without window or sample size.
DecInfo* KESPJ_CreateTemporaryDecInfoWithIIO(DecInfo* parent, int kind, void* source, int size);
// Points the child's keptDecoder at its parent's region map when the child has none and the parent has one.
void KESPJ_ShareParentMap(DecInfo* child);
// Lets go of the child's keptDecoder: the record it shares with its parent (the parent's region map) is
// left to the parent, a record the child made itself (a map or kept decode of its own) is released.
void KESPJ_DropChildKeptDecoder(DecInfo* child);
// Lets go of the child's keptDecoder and destroys it (null is ignored).
void KESPJ_DestroyTemporaryDecInfo(DecInfo* child);

#endif
