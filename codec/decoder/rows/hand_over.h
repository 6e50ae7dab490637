// Reader-state hand-over between decoders of one image: the mid-point records that carry a reader
// state from the dispatching run of a pool decode to a job's child record, and the exchange of two
// decoders that split an image between two threads. The iMCU-row decoders call these at the start of a
// row; the modes that start such decodes only prepare the records.
#ifndef ORVANE_CODEC_DECODER_ROWS_HAND_OVER_H
#define ORVANE_CODEC_DECODER_ROWS_HAND_OVER_H

#include <stddef.h>
#include <stdint.h>

#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/region.h"

// Reader state at the start of an iMCU row, as the pool decode hands it to a job's child.
struct MidPointRecord {
  uint32_t streamSize;
  uint16_t frameWidth, frameHeight;
  uint32_t inputPosition;  // the input's position (end of the chunk being consumed)
  int32_t unreadMarker;
  uint64_t bitBuffer;
  int32_t bytesLeftAt;     // unread bytes of the window
  int32_t restartsToGo;
  uint8_t outOfData;
  uint16_t nextRestart;
  int32_t bitsLeft;
  int16_t dcPredictors[4];
  int32_t outputRow;
  int32_t mcuRow;
  int32_t imcuRow;
  int32_t rowGroup;
};

// Queues job `index` of the pool decode `pool` (its midPoint already set); `dec` is the dispatching
// record.
typedef void (*PoolJobQueueFn)(DecoderInfo* dec, DecInfo* pool, int32_t index);

// The pool decode's block behind DecInfo::parallelJobs: the parallelJobTotal jobs, then the function
// that queues a job and the list its jobs wait in (both set by the pool decode), then one result per
// job (1 decoded, 0 failed or not run).
struct PoolJobRun;
struct PoolJobTail {
  PoolJobQueueFn queueJob;
  PoolJobRun* run;
  int32_t results[1];  // parallelJobTotal entries
};
inline size_t KESPJ_PoolJobBlockBytes(int32_t jobs) {
  return sizeof(DecodeJob) * static_cast<size_t>(jobs) + offsetof(PoolJobTail, results) +
         sizeof(int32_t) * static_cast<size_t>(jobs);
}
inline PoolJobTail* KESPJ_PoolJobTailOf(DecInfo* pool) {
  return reinterpret_cast<PoolJobTail*>(pool->parallelJobs + pool->parallelJobTotal);
}

// Saves the reader state at a mid-point of a parallel whole-image decode; 1 saved, 0 failure.
int SAVE_MID_POINT(DecoderInfo* dec);
// Restores the child's currentMidPoint into the reader and frees it; 1 restored, 0 none or failure.
int LOAD_MID_POINT(DecoderInfo* dec);
// The reader state a mid-point record keeps (bit buffer and its count, out-of-data flag, restart count,
// DC predictors, unread marker, next RSTn) into dec's Huffman state and marker state.
void KESPJ_RestoreReaderState(DecoderInfo* dec, const MidPointRecord* rec);
// Per-iMCU-row hook of the pool decode: a job's child restores its mid-point; the dispatching decode
// saves one and queues the next job once its first row is reached.
void processMidPoint(DecoderInfo* dec);

// Publishes dec's reader state (iMCU row, input position, window bytes left, bit buffer, DC predictors,
// restart count, unread marker, next RSTn) in the hand-over fields of `shared`, whose handOverMutex the
// caller holds; dec has its input, window, Huffman state.
void KESPJ_PublishReaderState(DecInfo* shared, const DecoderInfo* dec);

// Two-thread hand-over (HandOverStatus); STEP_FAIL for a record without parent or partner or with a
// role other than 1 or 2. Nothing in the library assigns the roles.
int KESPJ_LookUpOtherThread(DecoderInfo* dec);

#endif
