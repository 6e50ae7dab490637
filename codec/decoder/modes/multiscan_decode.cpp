// The scaled multi-thread decode: group set-up, the scan workers, the merge of finished groups into the
// calling thread's record, and the plain row loops of the two-thread family.
//
// Who touches what: a worker copy is scanned by one pool task at a time and read by the merging thread
// only after it published groupDone under the DecInfo's handOverMutex; the calling thread's record is
// decoded by whichever thread holds the merge (mergeBusy, taken and given back under the same mutex): the
// calling thread before the first group and after the pool is gone, a worker in between.
#include "codec/decoder/modes/multiscan_decode.h"

#include <stdio.h>
#include <string.h>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/entropy/dual_mcu.h"
#include "codec/decoder/modes/decode_entry.h"
#include "codec/decoder/modes/prescan.h"
#include "codec/decoder/rows/dual_rows.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/lm_types.h"

namespace {

constexpr int32_t kGroupDone = 3;
constexpr size_t kTrialBytes = 2u << 20;  // workers start only when this much memory is at hand

bool IsMemoryKind(int32_t kind) { return kind == INPUT_KIND_MEMORY || kind == INPUT_KIND_HANDED_OVER; }

bool Sequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

void Lock(DecoderInfo* p) { LUMVOKESP_OsThreadMutex_Lock(&p->decInfo->handOverMutex); }
void Unlock(DecoderInfo* p) { LUMVOKESP_OsThreadMutex_Unlock(&p->decInfo->handOverMutex); }

// Input position of the next unread byte of a record's reader.
int64_t NextByte(const DecoderInfo* dec) { return dec->inputIO->position - dec->streamBuffer->bytesLeft; }

// The calling thread's row loop: KESPJ_ProcessData_resize one output step at a time up to `rowLimit`
// rows (and the rows the record produces), until STEP_FAIL, ROW_END, an abort (STEP_FAIL) or `stop`.
template <typename Stop>
int RunRows(DecoderInfo* dec, int rowLimit, Stop stop) {
  DecInfo* info = dec->decInfo;
  int64_t end = dec->cropSourceHeight;
  if (rowLimit < end) end = rowLimit;
  int status = ROW_DONE;
  while (static_cast<int64_t>(dec->outputRow) < end) {
    if (info->abortFlag != 0) {
      LJPEG_LOG_FAIL_AS("KESPJ_Decode_Dualcore_8to1_NoWait");
      return STEP_FAIL;
    }
    if (stop(dec)) break;
    uint32_t rowsOut = 0;
    status = KESPJ_ProcessData_resize(dec, nullptr, &rowsOut, 1);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    if (status == STEP_FAIL || status == ROW_END) break;
    if (rowsOut == 0 && status == 0) break;
  }
  return status;
}

bool NeverStop(const DecoderInfo*) { return false; }

// Input position where group g starts.
int64_t GroupStart(const DecoderInfo* p, int32_t g, int64_t d) {
  return p->scanStart + static_cast<int64_t>(p->inputIO->chunkSize) * (d * (static_cast<int64_t>(g) + 1) - 1);
}

// Puts a worker copy at the start of group g: its reader empty at the group's first byte, no records.
bool PlaceWorker(DecoderInfo* w, const DecoderInfo* p, int32_t g, int64_t d) {
  InputIO* io = w->inputIO;
  const int64_t start = GroupStart(p, g, d);
  if (start >= io->size) return false;
  if (IsMemoryKind(io->kind)) {
    io->position = start;
  } else if (LUMVOKESP_Seek_IO(io, start, SEEK_SET) != start) {
    return false;
  }
  w->streamBuffer->window = w->readBuffer;
  w->streamBuffer->readPos = 0;
  w->streamBuffer->bytesLeft = 0;
  HuffDecoderState* st = w->huffState;
  st->bitBuffer = 0;
  st->bitsLeft = 0;
  st->insufficientData = 0;
  w->unreadMarker = 0;
  const int64_t limit = start + d * io->chunkSize;
  w->scanLimit = limit < io->size ? limit : io->size;
  w->dualState = DUAL_STATE_IDLE;
  w->dualCount = 0;
  w->outputRow = 0;
  w->inputRow = 0;
  w->outputIMcuRow = 0;
  w->mcuRow = 0;
  w->coefController->mcuColumn = 0;
  w->coefController->mcuRowOffset = 0;
  KESPJ_SetupiMcu(w);
  return true;
}

void ReleaseWorker(DecoderInfo* w) {
  if (w == nullptr) return;
  if (w->inputIO != nullptr) {
    if (IsMemoryKind(w->inputIO->kind)) {
      LUMVOKESP_OsFree(w->inputIO);  // a copy of the record: the memory is not the copy's
    } else {
      KESPJ_ReleaseStreamBuffer(w->inputIO, w->readBuffer);
      LUMVOKESP_Close_IO(w->inputIO);
    }
  }
  LUMVOKESP_OsFree(w->streamBuffer);
  LUMVOKESP_OsFree(w->markerState);
  LUMVOKESP_OsFree(w->coefController);
  KESP_FakeFree(w->huffState);
  LUMVOKESP_OsFree(w);
}

// A worker copy of the calling thread's record: its own reader (input, window, stream record, Huffman
// state, marker state, MCU position), every table shared read-only, nothing that decodes rows.
DecoderInfo* MakeWorker(const DecoderInfo* p) {
  auto* w = static_cast<DecoderInfo*>(LUMVOKESP_OsMalloc(sizeof(DecoderInfo)));
  if (w == nullptr) return nullptr;
  memcpy(w, p, sizeof(DecoderInfo));
  w->scanChild = 1;
  w->inputIO = nullptr;
  w->streamBuffer = nullptr;
  w->markerState = nullptr;
  w->coefController = nullptr;
  w->huffState = nullptr;
  w->mainController = nullptr;
  w->upsampler = nullptr;
  w->colorConverter = nullptr;
  w->secondDecoder = nullptr;
  w->entropyStateTable = nullptr;
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) w->scanStateTables[i] = nullptr;
  const InputIO* io = p->inputIO;
  if (IsMemoryKind(io->kind)) {
    w->inputIO = static_cast<InputIO*>(LUMVOKESP_OsMalloc(sizeof(InputIO)));
    if (w->inputIO != nullptr) {
      memcpy(w->inputIO, io, sizeof(InputIO));
      w->inputIO->kind = INPUT_KIND_MEMORY;
      w->readBuffer = static_cast<uint8_t*>(io->source);
    }
  } else {
    void* path = io->pathCopy != nullptr ? io->pathCopy : io->source;
    w->inputIO = LUMVOKESP_Open_IO(INPUT_KIND_PATH, path, static_cast<uint32_t>(io->size));
    if (w->inputIO != nullptr) {
      w->inputIO->chunkSize = io->chunkSize;
      w->readBuffer = KESPJ_AllocateStreamBuffer(w->inputIO);
    }
  }
  w->streamBuffer = static_cast<StreamBuffer*>(LUMVOKESP_OsMalloc(sizeof(StreamBuffer)));
  w->markerState = static_cast<MarkerState*>(LUMVOKESP_OsMalloc(sizeof(MarkerState)));
  w->coefController = static_cast<CoefController*>(LUMVOKESP_OsMalloc(sizeof(CoefController)));
  w->huffState = static_cast<HuffDecoderState*>(KESP_FakeMalloc(nullptr, sizeof(HuffDecoderState)));
  if (w->inputIO == nullptr || w->readBuffer == nullptr || w->streamBuffer == nullptr || w->markerState == nullptr ||
      w->coefController == nullptr || w->huffState == nullptr) {
    ReleaseWorker(w);
    return nullptr;
  }
  memcpy(w->streamBuffer, p->streamBuffer, sizeof(StreamBuffer));
  w->streamBuffer->input = w->inputIO;
  memcpy(w->markerState, p->markerState, sizeof(MarkerState));
  memcpy(w->coefController, p->coefController, sizeof(CoefController));
  memcpy(w->huffState, p->huffState, sizeof(HuffDecoderState));
  return w;
}

// Scans the worker's group: pre-scan rows in dual mode until the input passes the group's end, the array
// is full, the data ends or the decode is aborted or stopped.
int ScanGroup(DecoderInfo* w) {
  DecInfo* info = w->decInfo;
  int status = ROW_DONE;
  for (;;) {
    if (info->abortFlag != 0 || w->dualState == DUAL_STATE_STOP) break;
    if (w->checkFn != nullptr && w->checkFn(info, static_cast<unsigned>(w->rowsWritten)) == 0) {
      ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]", "KESPJ_ProcessDataScan", __LINE__);
      status = STEP_FAIL;
      break;
    }
    const int row = KESPJ_RegionDecodeSingleiMcuScan(w, nullptr, 1, 1);
    if (row == ROW_END) {
      status = ROW_END;
      break;
    }
    if (row != ROW_DONE) {
      status = STEP_FAIL;
      break;
    }
    const int64_t position = w->inputIO->position;
    if (position > w->scanLimit || (position == w->scanLimit && w->streamBuffer->bytesLeft <= 0)) break;
  }
  if (w->dualCount >= w->dualCapacity) status = ROW_END;
  return status;
}

// The merge of group n into the calling thread's record p: the record decodes on (comparing its reader
// with the group's records at record columns) until it has met them and used them up, or until the
// search ends without a meeting. The last row status.
int MergeGroup(DecoderInfo* p, int32_t slot, int32_t count, int rowLimit) {
  if (count <= 2 * p->mcusPerRow) return ROW_DONE;  // too few records to be worth a search
  p->dualSlot = slot;
  p->dualSync = DUAL_SYNC_COMPARE;
  p->dualState = DUAL_STATE_SEARCH;
  p->dualCursor = 1;
  p->dualCount = count;
  const int status = RunRows(p, rowLimit, [](const DecoderInfo* d) {
    return d->dualSync == DUAL_SYNC_ALONE || (d->dualSync == DUAL_SYNC_COMPARE && d->dualState == DUAL_STATE_IDLE);
  });
  if (p->dualSync == DUAL_SYNC_TAKE && !KESPJ_LeaveDualRecords(p)) return STEP_FAIL;
  p->dualState = DUAL_STATE_IDLE;
  p->dualSync = DUAL_SYNC_ALONE;
  p->dualSlot = 0;
  return status;
}

// The interval and group size of the decode.
int64_t GroupChunks(const DecInfo* info) {
  const uint32_t least = KESPJ_MULTISCAN_MIN_INTERVAL;
  const uint32_t interval = info->multiscanInterval > least ? info->multiscanInterval : least;
  return static_cast<int64_t>(interval) + 2;
}

// Hands the ring slot of a merged group to the next group and queues its scan (with the pool alive);
// false when there is no next group or it cannot be queued.
bool ReuseSlot(DecoderInfo* p, int32_t slot, bool poolAlive) {
  if (!poolAlive || p->dualResult == STEP_FAIL || p->dualResult == ROW_END || p->nextGroup >= p->groupCount) {
    return false;
  }
  DecoderInfo* w = p->groupRing[slot];
  ScanTaskArg* arg = &p->scanTasks[slot];
  const int32_t m = p->nextGroup;
  if (w == nullptr || !PlaceWorker(w, p, m, GroupChunks(p->decInfo))) return false;
  p->nextGroup += 1;
  Lock(p);
  w->groupDone = 0;
  arg->group = m;
  Unlock(p);
  if (lm_threadpool_add_task(p->decInfo->multiscanPool, scan_n_merge_jpeg, arg, 0) != 1) {
    Lock(p);
    arg->group = -1;  // never scanned: merging stops there and the calling thread decodes on alone
    Unlock(p);
    return false;
  }
  return true;
}

// Merges the finished groups in order into p, from nextMerge - 1 on, for the thread that holds the merge
// (mergeBusy); gives the merge back once the next group is not finished. `rowLimit` bounds p's rows.
void MergeGroups(DecoderInfo* p, int rowLimit, bool poolAlive) {
  for (;;) {
    Lock(p);
    const int32_t n = p->nextMerge - 1;
    const int32_t slot = n % KESPJ_MULTISCAN_RING;
    DecoderInfo* w = n >= 0 && n < p->groupCount ? p->groupRing[slot] : nullptr;
    const bool ready = w != nullptr && p->scanTasks[slot].group == n && w->groupDone == kGroupDone &&
                       p->dualResult != STEP_FAIL && p->dualResult != ROW_END;
    const int32_t result = ready ? w->dualResult : STEP_FAIL;
    const int32_t count = ready ? w->dualCount : 0;
    if (!ready) {
      p->mergeBusy = 0;
      Unlock(p);
      return;
    }
    Unlock(p);
    // A group whose scan failed gives no records: the record decodes through it alone.
    const int status = result == STEP_FAIL ? ROW_DONE : MergeGroup(p, slot, count, rowLimit);
    if (status == STEP_FAIL || status == ROW_END) {
      Lock(p);
      p->dualResult = status;
      Unlock(p);
    }
    ReuseSlot(p, slot, poolAlive);
    Lock(p);
    p->nextMerge = n + 2;
    Unlock(p);
  }
}

// The task's shared step: scan, publish, then take the merge when nobody holds it.
void ScanAndPublish(ScanTaskArg* arg, bool merge) {
  DecoderInfo* w = arg->worker;
  DecoderInfo* p = arg->parent;
  const int status = ScanGroup(w);
  Lock(p);
  w->dualState = DUAL_STATE_DONE;
  w->groupDone = kGroupDone;
  w->dualResult = status;
  const bool take = merge && p->mergeBusy == 0;
  if (take) p->mergeBusy = 1;
  Unlock(p);
  if (take) MergeGroups(p, p->cropSourceHeight, true);
}

// The set-up's failure: everything made is released, error 4.
int SetUpFailed(DecoderInfo* p) {
  KESP_SetError(DEC_ERR_ALLOC);
  LJPEG_LOG_FAIL_AS("KESPJ_Decode_Dualcore_8to1_NoWait");
  (void)p;
  return STEP_FAIL;
}

// Worker copies, record arrays and task arguments of the decode.
void ReleaseWorkers(DecoderInfo* p, int32_t ring) {
  for (int32_t j = 0; j < ring && j < KESPJ_MULTISCAN_RING; ++j) {
    ReleaseWorker(p->groupRing[j]);
    p->groupRing[j] = nullptr;
    if (p->dualRecords != nullptr) LUMVOKESP_OsFree(p->dualRecords[j]);
  }
  LUMVOKESP_OsFree(p->dualRecords);
  p->dualRecords = nullptr;
  LUMVOKESP_OsFree(p->scanTasks);
  p->scanTasks = nullptr;
  p->dualActive = 0;
  p->dualSync = DUAL_SYNC_COMPARE;
  p->dualState = DUAL_STATE_IDLE;
  p->dualSlot = 0;
  p->dualCount = 0;
  p->dualCursor = 0;
}

}  // namespace

uint32_t KESPJ_MultiscanInterval(uint32_t width, uint32_t height, int64_t size, int32_t chunkSize) {
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (size <= 0 || chunkSize <= 0) return KESPJ_MULTISCAN_MIN_INTERVAL;
  const double x = pixels / static_cast<double>(size);
  if (x > static_cast<double>(6.2f) || pixels < 8000000.0) return KESPJ_MULTISCAN_MIN_INTERVAL;
  const int32_t b = static_cast<int32_t>((936.0 - 110.0 * x) * 1024.0) / chunkSize;
  if (b < 14) return KESPJ_MULTISCAN_MIN_INTERVAL;
  return static_cast<uint32_t>((b < 66 ? b : 66) - 2);
}

int KESPJ_Decode_Dualcore_8to1_NoWait(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* p, int rowLimit) {
  if (info == nullptr || p == nullptr || p->mainController == nullptr || p->inputIO == nullptr ||
      p->streamBuffer == nullptr || p->huffState == nullptr || p->coefController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (info->multiscan != 0) {
    // The 1/8 pass of a pool decode: its rows reach the pool's last job (they are not written).
    p->multiscanMarker = 1;
    if (info->multiscan >= 2) {
      const int32_t more = info->multiscan - 1;
      p->outputHeight += static_cast<uint32_t>(more);
      p->cropSourceHeight += more;
      rowLimit += more;
    }
  }
  InputIO* io = p->inputIO;
  const int32_t chunk = io->chunkSize;
  ljpeg_set_multiscan_interval(info, KESPJ_MultiscanInterval(p->imageWidth, p->imageHeight, io->size, chunk));
  if (!Sequential(p)) return 0;
  const int64_t interval = ljpeg_get_multiscan_interval(info);
  const int64_t d = GroupChunks(info);
  const int64_t groups = chunk > 0 ? io->size / (d * chunk) : 0;
  // Small inputs, restart intervals, inputs two readers cannot share, a second decoder or a region map
  // being recorded: the calling thread decodes alone.
  const bool plain = chunk <= 0 || io->size < 4 * interval * chunk || p->restartInterval != 0 ||
                     (!IsMemoryKind(io->kind) && io->kind != INPUT_KIND_PATH) || p->secondDecoder != nullptr ||
                     p->entropyStateTable != nullptr || groups < 1;
  if (plain) {
    p->dualActive = 0;
    return RunRows(p, rowLimit, NeverStop);
  }

  // Groups and their ring.
  const int32_t ring = groups < KESPJ_MULTISCAN_RING ? static_cast<int32_t>(groups) : KESPJ_MULTISCAN_RING;
  p->dualActive = 1;
  p->dualSlot = 0;
  p->groupCount = static_cast<int32_t>(groups);
  p->nextGroup = ring;
  info->scanWorkerCount = ring;
  const int64_t mcus = static_cast<int64_t>(p->mcusPerRow) * p->mcuRows;
  const int64_t k = p->maxVSamp == 1 ? 2 : 1;
  const int64_t most = p->maxVSamp == 1 ? 60000 : 30000;
  int64_t capacity = (2 * mcus / groups) * k;
  if (mcus / 4 < capacity) capacity = mcus / 4;
  if (8 * static_cast<int64_t>(p->mcuRows) > capacity) capacity = 8 * static_cast<int64_t>(p->mcuRows);
  if (capacity > most) capacity = most;
  p->dualCapacity = static_cast<int32_t>(capacity);
  p->scanStart = io->position;

  p->dualRecords = static_cast<DualMcuRecord**>(LUMVOKESP_OsMalloc(sizeof(DualMcuRecord*) * KESPJ_MULTISCAN_RING));
  p->scanTasks = static_cast<ScanTaskArg*>(LUMVOKESP_OsMalloc(sizeof(ScanTaskArg) * KESPJ_MULTISCAN_RING));
  if (p->dualRecords == nullptr || p->scanTasks == nullptr) {
    ReleaseWorkers(p, 0);
    return SetUpFailed(p);
  }
  memset(p->dualRecords, 0, sizeof(DualMcuRecord*) * KESPJ_MULTISCAN_RING);
  memset(p->scanTasks, 0, sizeof(ScanTaskArg) * KESPJ_MULTISCAN_RING);
  for (int32_t j = 0; j < KESPJ_MULTISCAN_RING; ++j) p->groupRing[j] = nullptr;
  for (int32_t j = 0; j < ring; ++j) {
    p->dualRecords[j] = static_cast<DualMcuRecord*>(LUMVOKESP_OsMalloc(sizeof(DualMcuRecord) * static_cast<size_t>(capacity)));
    DecoderInfo* w = MakeWorker(p);
    p->groupRing[j] = w;
    if (p->dualRecords[j] == nullptr || w == nullptr) {
      ReleaseWorkers(p, ring);
      return SetUpFailed(p);
    }
    w->dualRecords = p->dualRecords;
    w->dualSlot = j;
    w->dualCapacity = p->dualCapacity;
    w->groupDone = 0;
    p->scanTasks[j] = ScanTaskArg{w, p, info, 1, j};
    if (!PlaceWorker(w, p, j, d)) p->scanTasks[j].group = -1;
  }
  p->dualSync = DUAL_SYNC_COMPARE;
  p->dualState = DUAL_STATE_IDLE;
  p->dualCount = 0;
  p->dualResult = ROW_DONE;
  p->nextMerge = 0;
  p->mergeBusy = 1;  // the calling thread holds the merge until the first group's place
  void* trial = LUMVOKESP_OsMalloc(kTrialBytes);
  if (trial == nullptr) {
    ReleaseWorkers(p, ring);
    return SetUpFailed(p);
  }
  LUMVOKESP_OsFree(trial);
  const bool ownPool = info->multiscanPool == nullptr;
  if (ownPool) info->multiscanPool = lm_threadpool_init(info->multiscan != 0 ? 2 : 3);
  if (info->multiscanPool == nullptr) {
    ReleaseWorkers(p, ring);
    return SetUpFailed(p);
  }
  for (int32_t j = 0; j < ring; ++j) {
    if (p->scanTasks[j].group < 0) continue;
    if (lm_threadpool_add_task(info->multiscanPool, scan_n_merge_jpeg, &p->scanTasks[j], 0) != 1) {
      p->scanTasks[j].group = -1;
    }
  }

  // The data before the first group, then the merge of the groups finished by then.
  const int64_t firstGroup = GroupStart(p, 0, d);
  int status = RunRows(p, rowLimit, [firstGroup](const DecoderInfo* dec) { return NextByte(dec) >= firstGroup; });
  Lock(p);
  p->dualResult = status;
  p->nextMerge += 1;
  Unlock(p);
  if (status != STEP_FAIL && status != ROW_END) MergeGroups(p, rowLimit, true);

  // The calling thread helps to scan until the ring is empty; then the pool is gone.
  if (ownPool) {
    lm_threadpool_run_pending(info->multiscanPool, 0);
    info->multiscanPool = nullptr;
  }
  if (p->dualResult == STEP_FAIL) status = STEP_FAIL;

  // Groups finished after the last merge, in order, without reuse.
  if (status != STEP_FAIL && p->dualResult != ROW_END) {
    p->mergeBusy = 1;
    MergeGroups(p, rowLimit, false);
    if (p->dualResult == STEP_FAIL) status = STEP_FAIL;
  }
  ReleaseWorkers(p, ring);
  if (status == STEP_FAIL) return STEP_FAIL;

  // The rest of the image alone.
  return RunRows(p, rowLimit, NeverStop);
}

void scan_n_merge_jpeg(void* argument) {
  auto* arg = static_cast<ScanTaskArg*>(argument);
  if (arg == nullptr || arg->worker == nullptr || arg->parent == nullptr || arg->parent->dualRecords == nullptr) return;
  ScanAndPublish(arg, true);
}

void* scan_jpeg(void* argument) {
  auto* arg = static_cast<ScanTaskArg*>(argument);
  if (arg == nullptr || arg->worker == nullptr || arg->parent == nullptr || arg->worker->dualRecords == nullptr) {
    return nullptr;
  }
  ScanAndPublish(arg, false);
  return nullptr;
}

int KESPJ_Decode_Dualcore_Nowait(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* dec, int rowLimit, int scaled) {
  if (info == nullptr || dec == nullptr || dec->mainController == nullptr) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  if (!Sequential(dec)) return 0;
  int64_t end = dec->outputHeight;
  if (rowLimit < end) end = rowLimit;
  return KESPJ_PumpRows(info, dec, scaled != 0 ? KESPJ_ProcessData_resize : KESPJ_ProcessData, end, __func__);
}

int KESPJ_Decode_Dualcore_8to1(void) { return 0; }

void* dualdecode_jpeg(void* argument) {
  auto* arg = static_cast<DualDecodeArg*>(argument);
  if (arg == nullptr) return nullptr;
  arg->result = STEP_FAIL;
  DecoderInfo* dec = arg->decoder;
  DecInfo* shared = arg->decInfo;
  const int t = dec != nullptr ? dec->outputType : -1;
  // Rows are passed by the fused writers' skip, which moves the output cursor of the 2- and 4-byte types.
  if (dec == nullptr || shared == nullptr || arg->rowOwners == nullptr || arg->scaled != 0 || (arg->thread != 1 && arg->thread != 2) ||
      dec->mainController == nullptr || dec->colorConverter == nullptr || dec->colorConverter->fusedWrite == nullptr ||
      dec->scaleIndex != KESPJ_SCALE_FULL || dec->mcuPixelHeight == 0 || !Sequential(dec) ||
      (t != LM_COLOR_RGB565 && t != LM_COLOR_RGBA8888 && t != LM_COLOR_BGRA8888)) {
    LJPEG_LOG_FAIL();
    return nullptr;
  }
  int status = ROW_DONE;
  while (static_cast<int32_t>(dec->outputRow) < dec->cropSourceHeight) {
    if (shared->abortFlag != 0 || (dec->decInfo != nullptr && dec->decInfo->abortFlag != 0)) {
      status = STEP_FAIL;
      break;
    }
    const uint32_t row = dec->outputRow / dec->mcuPixelHeight;
    if (row >= dec->iMcuRows) break;
    LUMVOKESP_OsThreadMutex_Lock(&shared->handOverMutex);
    if (arg->rowOwners[row] == 0) arg->rowOwners[row] = arg->thread;
    const bool mine = arg->rowOwners[row] == arg->thread;
    LUMVOKESP_OsThreadMutex_Unlock(&shared->handOverMutex);
    // The other thread's rows are decoded as well (the next rows' context and the postponed row group
    // read them) but not written.
    dec->skipWrite = mine ? 0 : 1;
    uint32_t rowsOut = 0;
    status = KESPJ_ProcessData(dec, nullptr, &rowsOut, 1);
    dec->outputRow = static_cast<uint16_t>(dec->outputRow + rowsOut);
    if (mine) {
      LUMVOKESP_OsThreadMutex_Lock(&shared->handOverMutex);
      KESPJ_PublishReaderState(shared, dec);
      LUMVOKESP_OsThreadMutex_Unlock(&shared->handOverMutex);
    }
    if (status == STEP_FAIL || status == ROW_END) break;
    if (rowsOut == 0 && status == 0) break;
  }
  dec->skipWrite = 0;
  arg->result = status;
  return nullptr;
}
