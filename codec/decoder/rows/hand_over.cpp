// Reader-state hand-over: mid-point records of the pool decode and the two-thread exchange.
#include "codec/decoder/rows/hand_over.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/kernels.h"
#include "lumvo/codec/os.h"

namespace {

// For both kinds io->source is the data itself, so LOAD_MID_POINT can point the window into it
// without seeking or reading.
bool IsMemoryInput(const InputIO* io) { return io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER; }

}  // namespace

// Returns 1 once a record has been built, even if no place was free and it was dropped;
// processMidPoint therefore also tests currentMidPoint.
int SAVE_MID_POINT(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr || dec->inputIO == nullptr || dec->streamBuffer == nullptr ||
      dec->huffState == nullptr) {
    return 0;
  }
  DecInfo* info = dec->decInfo;
  auto* rec = static_cast<MidPointRecord*>(LUMVOKESP_OsMalloc(sizeof(MidPointRecord)));
  if (rec == nullptr) {
    KESP_SetError(DEC_ERR_ALLOC);
    LJPEG_LOG_FAIL();
    return 0;
  }
  memset(rec, 0, sizeof(MidPointRecord));
  const HuffDecoderState* st = dec->huffState;
  rec->streamSize = static_cast<uint32_t>(dec->inputIO->size);
  rec->frameWidth = dec->imageWidth;
  rec->frameHeight = dec->imageHeight;
  // Together with bytesLeftAt this gives the next unread byte on loading: inputPosition minus
  // bytesLeftAt.
  rec->inputPosition = static_cast<uint32_t>(dec->inputIO->position);
  rec->unreadMarker = dec->unreadMarker;
  rec->bitBuffer = st->bitBuffer;
  rec->bytesLeftAt = dec->streamBuffer->bytesLeft;
  rec->restartsToGo = st->restartsToGo;
  rec->outOfData = st->insufficientData;
  rec->nextRestart = dec->markerState != nullptr ? dec->markerState->nextRestart : 0;
  rec->bitsLeft = st->bitsLeft;
  // Predictors are kept as 16-bit values and widened again by KESPJ_RestoreReaderState.
  for (int i = 0; i < 4; ++i) rec->dcPredictors[i] = static_cast<int16_t>(st->lastDc[i]);
  rec->outputRow = dec->outputRow;
  if (info->multiscan != 0) {
    const int32_t row = dec->outputRow;
    // Converts the row for a multi-scan decode. Row 10 becomes 40 at sampleSize 2 and 20 at
    // sampleSize 4; otherwise, with maxVSamp 2, it becomes 78, to which LOAD_MID_POINT adds the 2
    // back at full scale, giving 80.
    rec->outputRow = info->sampleSize == 2 ? row * 4 : (info->sampleSize == 4 ? row * 2 : row * 8 - dec->maxVSamp);
  }
  rec->mcuRow = dec->mcuRow;
  rec->imcuRow = dec->inputRow;
  rec->rowGroup = dec->mainController != nullptr ? dec->mainController->iMcuRowsDone : 0;

  // A slot is used only when mid-points are counted and the index is 0 to 3.
  const bool slot = info->midPointCount != 0 && info->midPointIndex >= 0 && info->midPointIndex < 4;
  if (info->currentMidPoint == nullptr) {
    info->currentMidPoint = rec;
    if (slot) {
      // The slot shares the record with currentMidPoint; the slot owns it (freed with the DecInfo).
      if (info->midPoints[info->midPointIndex] != nullptr) LUMVOKESP_OsFree(info->midPoints[info->midPointIndex]);
      info->midPoints[info->midPointIndex] = rec;
    }
  } else if (slot) {
    // currentMidPoint is already taken and stays as it is; the new record replaces only the one in
    // the slot.
    if (info->midPoints[info->midPointIndex] != nullptr) LUMVOKESP_OsFree(info->midPoints[info->midPointIndex]);
    info->midPoints[info->midPointIndex] = rec;
  } else {
    LUMVOKESP_OsFree(rec);
  }
  return 1;
}

int LOAD_MID_POINT(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr || dec->decInfo->currentMidPoint == nullptr) return 0;
  DecInfo* info = dec->decInfo;
  MidPointRecord* rec = info->currentMidPoint;
  // Cleared before the checks, so a record is tried once: it is freed at the end whether or not
  // the load succeeds.
  info->currentMidPoint = nullptr;
  InputIO* io = dec->inputIO;
  StreamBuffer* sb = dec->streamBuffer;
  HuffDecoderState* st = dec->huffState;
  // Ensures that the start computed below lies inside the input: bytesLeftAt may not exceed
  // inputPosition, nor inputPosition the input's size.
  int ok = io != nullptr && sb != nullptr && st != nullptr && rec->bytesLeftAt >= 0 &&
           static_cast<int64_t>(rec->bytesLeftAt) <= static_cast<int64_t>(rec->inputPosition) &&
           static_cast<int64_t>(rec->inputPosition) <= io->size;
  if (ok) {
    KESPJ_RestoreReaderState(dec, rec);
    dec->outputRow = static_cast<uint16_t>(rec->outputRow + (dec->scaleIndex == KESPJ_SCALE_FULL ? dec->maxVSamp : 0));
    dec->mcuRow = rec->mcuRow;
    dec->inputRow = rec->imcuRow;
    // Input and output sides resume at the same iMCU row.
    dec->outputIMcuRow = rec->imcuRow;
    if (dec->mainController != nullptr) dec->mainController->iMcuRowsDone = rec->rowGroup;
    // First unread byte: inputPosition 5000 with 600 bytes left gives 4400.
    const int64_t from = static_cast<int64_t>(rec->inputPosition) - rec->bytesLeftAt;
    if (IsMemoryInput(io)) {
      sb->window = static_cast<uint8_t*>(io->source) + from;
      // Nothing is read on this road, so the position is set by hand to where the saving decode
      // had it.
      io->position = rec->inputPosition;
    } else if (LUMVOKESP_Seek_IO(io, from, SEEK_SET) != from) {
      LJPEG_LOG_FAIL();
      ok = 0;
    } else if (rec->bytesLeftAt > 0 &&
               (LUMVOKESP_Read_IO2(io, &dec->readBuffer, rec->bytesLeftAt) != rec->bytesLeftAt ||
                dec->readBuffer == nullptr)) {
      LJPEG_LOG_FAIL();
      ok = 0;
    } else {
      // Reached after the unread bytes were read back, or directly when there were none. The
      // second seek sets the input behind them, so that the next refill continues at
      // inputPosition.
      sb->window = dec->readBuffer;
      if (LUMVOKESP_Seek_IO(io, rec->inputPosition, SEEK_SET) != static_cast<int64_t>(rec->inputPosition)) {
        LJPEG_LOG_FAIL();
        ok = 0;
      }
    }
    if (ok) {
      // The window's counters change only on success.
      sb->readPos = 0;
      sb->bytesLeft = rec->bytesLeftAt;
    }
  }
  LUMVOKESP_OsFree(rec);
  return ok;
}

// Restores the bit reader, predictors and marker state only. Input position and window are left to
// the caller, and huffState must not be null.
void KESPJ_RestoreReaderState(DecoderInfo* dec, const MidPointRecord* rec) {
  HuffDecoderState* st = dec->huffState;
  st->insufficientData = rec->outOfData;
  st->bitBuffer = rec->bitBuffer;
  st->bitsLeft = rec->bitsLeft;
  st->restartsToGo = rec->restartsToGo;
  for (int i = 0; i < 4; ++i) st->lastDc[i] = rec->dcPredictors[i];
  dec->unreadMarker = rec->unreadMarker;
  if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>(rec->nextRestart);
}

// Serves two kinds of caller. A decode holding a currentMidPoint resumes from it; one without
// hands out the next parallel job once its rows have reached that job's start. A call queues at
// most one job.
void processMidPoint(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr) return;
  DecInfo* p = dec->decInfo;
  if (p->currentMidPoint != nullptr) {
    // A job's child: resume where the dispatching decode was.
    if (!LOAD_MID_POINT(dec)) p->abortFlag = 1;
    // Cleared even when the load failed; abortFlag carries the failure.
    p->partialMode = 0;
    return;
  }
  const int64_t mcuHeight = dec->mcuPixelHeight > 0 ? dec->mcuPixelHeight : 8;
  // Factor that scales job->y to the units of mcuRow * mcuHeight: sampleSize itself from 1 to 8,
  // the MCU height above 8, and 1 for zero or negative values.
  const int64_t a = p->sampleSize > 8 ? mcuHeight : (p->sampleSize > 0 ? p->sampleSize : 1);
  if (p->parallelJobs == nullptr || p->parallelNextJob < 0 || p->parallelNextJob >= p->parallelJobTotal) return;
  DecodeJob* job = &p->parallelJobs[p->parallelNextJob];
  if (job->height == 0) return;
  // Too early for this job. With MCU height 16, sampleSize 2 and y 100 the threshold is 200: row
  // 12 (192) returns, row 13 (208) goes on.
  if (static_cast<int64_t>(dec->mcuRow) * mcuHeight < a * job->y) return;
  bool queueIt = true;
  // Job 0 is queued without a mid-point; each later job needs the reader state at its start.
  if (p->parallelNextJob != 0) {
    // In step with a scan worker's records, the reader is where the last record taken says.
    const bool restored =
        !(dec->dualSync == DUAL_SYNC_TAKE && dec->blocksInMcu > 0 && dec->dualRecords != nullptr &&
          dec->dualSlot >= 0 && dec->dualSlot < 20 && dec->dualCursor >= 1 && dec->dualCursor <= dec->dualCount &&
          !KESPJ_RestoreFromDualRecord(dec, &dec->dualRecords[dec->dualSlot][dec->dualCursor - 1]));
    // currentMidPoint was null on entry to this branch, so a successful save puts the new record
    // there.
    const bool saved = SAVE_MID_POINT(dec) && p->currentMidPoint != nullptr;
    MidPointRecord* rec = p->currentMidPoint;
    // Must be cleared: a record left here would make the next call take the resume branch above
    // and stop handing out jobs.
    p->currentMidPoint = nullptr;
    if (rec != nullptr && p->midPointCount != 0) {
      // The slot keeps its own record; the job takes a copy.
      auto* copy = static_cast<MidPointRecord*>(LUMVOKESP_OsMalloc(sizeof(MidPointRecord)));
      if (copy != nullptr) memcpy(copy, rec, sizeof(MidPointRecord));
      rec = copy;
    }
    // Workers that wait for their job's mid-point read it under the record's mutex.
    LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
    if (!restored || !saved) p->parallelResult = 0;
    job->midPoint = rec;
    LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
    // A job without a record is not queued, yet parallelNextJob still moves past it below.
    queueIt = rec != nullptr;
  }
  const PoolJobQueueFn queue = KESPJ_PoolJobTailOf(p)->queueJob;
  // Queued before the index advances, since the queue function is given the job's number.
  if (queueIt && queue != nullptr) queue(dec, p, p->parallelNextJob);
  LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
  p->parallelNextJob += 1;
  // After the last job there is nothing more to hand out, which ends the partial mode.
  if (p->parallelNextJob >= p->parallelJobTotal) p->partialMode = 0;
  LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
}

// Copies the reader state into the shared record. KESPJ_LookUpOtherThread calls it with that
// record's handOverMutex held, so the other side sees the fields as one set. The pointers used
// here, markerState apart, must not be null.
void KESPJ_PublishReaderState(DecInfo* shared, const DecoderInfo* dec) {
  const HuffDecoderState* st = dec->huffState;
  // The taking side compares this with its own row and reads 0 as nothing published.
  shared->handOverRow = dec->inputRow;
  shared->handOverPosition = dec->inputIO->position;
  shared->handOverBytesLeft = dec->streamBuffer->bytesLeft;
  shared->handOverOutOfData = st->insufficientData;
  shared->handOverBitBuffer = st->bitBuffer;
  shared->handOverBitsLeft = st->bitsLeft;
  for (int c = 0; c < 4; ++c) shared->handOverDc[c] = st->lastDc[c];
  shared->handOverRestarts = st->restartsToGo;
  shared->handOverMarker = dec->unreadMarker;
  shared->handOverNextRestart = dec->markerState != nullptr ? dec->markerState->nextRestart : 0;
}

// Role 1 publishes its reader state in the parent's record and role 2 picks it up there when it
// stands at the same iMCU row. The partner's record is consulted only for handOverDone. Conditions
// that fit no case leave STEP_FAIL.
int KESPJ_LookUpOtherThread(DecoderInfo* dec) {
  if (dec == nullptr || dec->decInfo == nullptr) return STEP_FAIL;
  DecInfo* self = dec->decInfo;
  DecInfo* parent = self->parent;
  DecInfo* partner = self->handOver;
  if (parent == nullptr || partner == nullptr) return STEP_FAIL;
  if (self->threadRole != 1 && self->threadRole != 2) return STEP_FAIL;
  // The two roles are never assigned inside the library: no decoder reaches the exchange below without
  // an outside caller setting them, and such a caller owns the partner records.
  int status = STEP_FAIL;
  LUMVOKESP_OsThreadMutex_Lock(&parent->handOverMutex);
  if (self->threadRole == 1) {
    if (partner->handOverDone != 0) {
      status = HANDOVER_NONE;
    } else if (static_cast<int64_t>(dec->inputRow) < static_cast<int64_t>(dec->iMcuRows) / 2 - 1 &&
               dec->huffState != nullptr && dec->streamBuffer != nullptr && dec->inputIO != nullptr) {
      // Published only in the first half of the image: with 20 iMCU rows the limit is 9, so rows 0
      // to 8 publish.
      KESPJ_PublishReaderState(parent, dec);
      status = HANDOVER_PUBLISHED;
    }
  } else if (parent->handOverRow == 0) {
    status = HANDOVER_NONE;
  } else if (parent->handOverRow > dec->inputRow) {
    // The published row is still ahead of this decoder, so a later call can match it; once this
    // decoder is beyond it, the result is HANDOVER_PASSED.
    status = HANDOVER_NOT_YET;
  } else if (parent->handOverRow < dec->inputRow) {
    status = HANDOVER_PASSED;
  } else if (dec->inputIO != nullptr && dec->streamBuffer != nullptr && dec->huffState != nullptr) {
    InputIO* io = dec->inputIO;
    // An input shorter than a chunk is read whole; a size of 0 falls back to chunkSize.
    const int64_t chunk = io->size != 0 && io->size < io->chunkSize ? io->size : io->chunkSize;
    // Rereads the chunk that ends at the published position, so the unread bytes are its tail.
    // With position 10000, chunk 4096 and 96 bytes left, reading starts at 5904 and the window at
    // offset 4000, which is input byte 9904.
    const int64_t from = parent->handOverPosition - chunk;
    // A published position smaller than the chunk, or more unread bytes than a chunk holds, is
    // refused before the input is moved.
    if (from >= 0 && parent->handOverBytesLeft >= 0 && parent->handOverBytesLeft <= chunk &&
        LUMVOKESP_Seek_IO(io, from, SEEK_SET) == from &&
        LUMVOKESP_Read_IO2(io, &dec->readBuffer, chunk) == chunk && dec->readBuffer != nullptr) {
      io->position = parent->handOverPosition;
      dec->streamBuffer->window = dec->readBuffer + (chunk - parent->handOverBytesLeft);
      dec->streamBuffer->bytesLeft = parent->handOverBytesLeft;
      HuffDecoderState* st = dec->huffState;
      st->insufficientData = parent->handOverOutOfData;
      st->bitBuffer = parent->handOverBitBuffer;
      st->bitsLeft = parent->handOverBitsLeft;
      for (int i = 0; i < 4; ++i) st->lastDc[i] = parent->handOverDc[i];
      st->restartsToGo = parent->handOverRestarts;
      dec->unreadMarker = parent->handOverMarker;
      // Restart markers run from RST0 to RST7, so the next number is kept within 0 to 7.
      if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>(parent->handOverNextRestart & 7);
      status = HANDOVER_LOADED;
    }
  }
  // Every path taken after the lock comes through here, so the mutex is released whatever the
  // status.
  LUMVOKESP_OsThreadMutex_Unlock(&parent->handOverMutex);
  return status;
}
