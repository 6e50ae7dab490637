// Parallel whole-image decoding. LUMVOKESP_PDecodeJPEG picks one of four roads: the single decoder, the
// 60/40 split and the restart strips of the two-thread decoder, or the worker pool. On the pool road the
// calling thread runs through the whole entropy-coded data (passing the MCUs above its own window without
// coefficients); each time it reaches the first iMCU row of a job it saves its reader state in a
// MidPointRecord and queues the job, whose child record resumes from that state and writes the job's
// rows into the caller's buffer. The caller's thread decodes the rows below the last job itself.
#include "codec/decoder/modes/parallel_decode.h"

#include <string.h>

#include <condition_variable>
#include <mutex>

#include "codec/base/dec_error.h"
#include "codec/base/ljpeg_log.h"
#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/modes/region_api.h"
#include "codec/decoder/modes/strip_decode.h"
#include "codec/decoder/parse/first_scan.h"
#include "codec/decoder/rows/hand_over.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/rows/row_pump.h"
#include "codec/decoder/setup/child_records.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/lm_types.h"

namespace {

constexpr int64_t kFewPixels = 2621440;
constexpr int64_t kManyPixels = 36700160;

// Source rows per pool job at full size: at least `rows`, and large enough that the image gives about
// two jobs per thread (plus the calling thread's share), in whole iMCU rows of `mcuH`. Every job costs
// a child record and one iMCU row decoded beyond its own, so short jobs on many threads spend more on
// those than the threads win.
int64_t PoolJobRows(int64_t rows, int64_t H, int T, int32_t mcuH) {
  const int64_t share = (H + 2 * T + 2) / (2 * T + 3);
  if (share <= rows || mcuH <= 0) return rows;
  return (share + mcuH - 1) / mcuH * mcuH;
}

// The output types with one chroma row per two output rows.
bool HalfHeightChroma(int type) {
  return type == LM_COLOR_YUV420 || type == LM_COLOR_NV21 || type == LM_COLOR_NV12 || type == LM_COLOR_YUV440;
}

// (int)(x + 0.5), taken as unsigned.
uint32_t Nearest(double x) { return static_cast<uint32_t>(static_cast<int64_t>(x + 0.5)); }

int SingleDecode(DecInfo* dec, void* out, int decW, int decH) {
  return LUMVOKESP_DecodeJPEG(dec, out, static_cast<uint32_t>(decW), static_cast<uint32_t>(decH));
}

// One queued job: its child record (made on the dispatching thread) and where it writes.
struct PoolTask {
  DecInfo* child;
  void* output;
  uint32_t width, height;
  int32_t* result;  // the job's slot in the pool decode's result array
};

int32_t* JobResults(DecInfo* p) { return KESPJ_PoolJobTailOf(p)->results; }

void decodeSubTP(void* argument) {
  auto* task = static_cast<PoolTask*>(argument);
  if (task == nullptr) return;
  if (task->child != nullptr) {
    *task->result = LUMVOKESP_DecodeJPEG(task->child, task->output, task->width, task->height);
    KESPJ_DestroyTemporaryDecInfo(task->child);
  }
  LUMVOKESP_OsFree(task);
}

// parallelResult, which waiting workers read, changes under the record's hand-over mutex.
void SetParallelResult(DecInfo* p, int32_t result) {
  LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
  p->parallelResult = result;
  LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
}

// The child of job `index` of the pool decode of p: the job's window at the pool's sample size, resuming
// from the job's mid-point (taken from the job under the record's hand-over mutex), decoding into an
// output of width x height. Null (logged, the pool's result 0) when it cannot be made; null without a
// failure for a later job whose mid-point is gone (another worker took the job, *taken set): each job is
// decoded once.
DecInfo* MakeJobChild(DecInfo* p, int32_t index, uint32_t width, uint32_t height, bool* taken = nullptr) {
  DecodeJob* job = &p->parallelJobs[index];
  LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
  MidPointRecord* midPoint = job->midPoint;
  job->midPoint = nullptr;
  LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
  if (index != 0 && midPoint == nullptr) {
    if (taken != nullptr) *taken = true;
    return nullptr;
  }
  DecInfo* child =
      KESPJ_CreateTemporaryDecInfo(p, LUMVOKESP_PackPair(job->x, job->y), LUMVOKESP_PackPair(job->width, job->height),
                                   p->sampleSize);
  if (child == nullptr) {
    // The job's rows stay undecoded; the pool decode reports through the calling thread's own result.
    LJPEG_LOG_FAIL();
    LUMVOKESP_OsFree(midPoint);
    SetParallelResult(p, 0);
    return nullptr;
  }
  if (static_cast<int64_t>(height) < static_cast<int64_t>(job->y) + 2 * job->height) {
    ORV_LOG_INFO(LJPEG_TAG,
                 "[ljpeg] - decodeSubTP[%d] index : %d, sampleSize : %d, skipRST : %d, startMCU : %d, decW : %d, "
                 "decH : %d, , x : %d, y : %d, w : %d, h : %d\n",
                 __LINE__, index, p->sampleSize, p->skipByRestart, job->firstMcu, static_cast<int>(width),
                 static_cast<int>(height), job->x, job->y, job->width, job->height);
  }
  child->currentMidPoint = midPoint;
  child->decodeWidth = width;
  child->decodeHeight = height;
  child->subDecoder = 1;
  child->partialMode = index != 0 ? 1 : 0;
  child->skipByRestart = p->skipByRestart;
  child->startMcu = job->firstMcu;
  child->keepIcc = 0;
  return child;
}

// ---- jobs of a pool decode ----
//
// A pool decode keeps its queued jobs in a PoolJobRun: the dispatching thread puts each job on the
// run's ready list and queues one pool task for it; a pool task takes the oldest ready job of its run
// (if the dispatching thread has not taken it already) and decodes it on a child record made there.
// Once its own decode is done, the dispatching thread takes the ready jobs left and decodes them
// itself, then waits until every pool task of the run has finished. Outside a pool decode (no run) a
// queued job has its child made on the queueing thread.

// The output size of a queued job's child.
struct JobSlot {
  uint32_t width, height;
};

}  // namespace

struct PoolJobRun {
  DecInfo* parent;
  JobSlot* slots;       // one per job
  int32_t* ready;       // job indices queued and not yet taken, oldest first
  int32_t readyHead = 0, readyTail = 0;
  int32_t tasks = 0;    // pool tasks queued for this run and not yet finished
  std::mutex lock;      // guards ready, readyHead, readyTail and tasks
  std::condition_variable tasksDone;
};

namespace {

// Decodes job `index` of the run on a child record of the parent, unless another worker has taken it.
void DecodeJobOnChild(PoolJobRun* run, int32_t index) {
  DecInfo* p = run->parent;
  const JobSlot slot = run->slots[index];
  bool taken = false;
  DecInfo* child = MakeJobChild(p, index, slot.width, slot.height, &taken);
  if (taken) return;
  // A child that cannot be made leaves the job's rows undecoded: its result stays 0.
  if (child == nullptr) return;
  JobResults(p)[index] = LUMVOKESP_DecodeJPEG(child, p->parallelOutput, slot.width, slot.height);
  KESPJ_DestroyTemporaryDecInfo(child);
}

// The oldest ready job of the run, taken off the list; false when none is ready.
bool TakeReadyJob(PoolJobRun* run, int32_t* index) {
  std::lock_guard<std::mutex> hold(run->lock);
  if (run->readyHead == run->readyTail) return false;
  *index = run->ready[run->readyHead++];
  return true;
}

// The pool task of a run: one ready job, if the dispatching thread has not taken them all.
void decodeRunTask(void* argument) {
  auto* run = static_cast<PoolJobRun*>(argument);
  int32_t index = 0;
  if (TakeReadyJob(run, &index)) DecodeJobOnChild(run, index);
  std::lock_guard<std::mutex> hold(run->lock);
  run->tasks -= 1;
  if (run->tasks == 0) run->tasksDone.notify_all();
}

// Puts job `index` on the run's ready list and queues a pool task for it; without a pool task the job is
// decoded at once, before the dispatching decode goes on. The queue's result.
int QueueOnRun(PoolJobRun* run, int32_t index, uint32_t width, uint32_t height) {
  DecInfo* p = run->parent;
  {
    std::lock_guard<std::mutex> hold(run->lock);
    run->slots[index] = JobSlot{width, height};
    run->ready[run->readyTail++] = index;
    run->tasks += 1;
  }
  const int queued = p->workerPool != nullptr ? lm_threadpool_add_task(p->workerPool, decodeRunTask, run, 0) : -1;
  if (queued != 1) decodeRunTask(run);
  return queued;
}

// The dispatching thread's part once its own decode is done: the ready jobs left (decoded, unless the
// decode has already failed), then the wait for the pool tasks of the run.
void FinishRun(PoolJobRun* run, bool decodeLeft) {
  int32_t index = 0;
  while (TakeReadyJob(run, &index)) {
    if (decodeLeft) DecodeJobOnChild(run, index);
  }
  std::unique_lock<std::mutex> hold(run->lock);
  run->tasksDone.wait(hold, [run] { return run->tasks == 0; });
}

// Queues job `index` of the pool decode of p with an output of width x height; a job that cannot be
// queued is decoded at once, before the dispatching decode goes on. The queue's result.
int QueueJobSized(DecInfo* p, int32_t index, uint32_t width, uint32_t height) {
  PoolJobRun* run = KESPJ_PoolJobTailOf(p)->run;
  if (run != nullptr) return QueueOnRun(run, index, width, height);
  auto* task = static_cast<PoolTask*>(LUMVOKESP_OsMalloc(sizeof(PoolTask)));
  DecInfo* child = task != nullptr ? MakeJobChild(p, index, width, height) : nullptr;
  if (child == nullptr) {
    LUMVOKESP_OsFree(task);
    return -1;
  }
  task->child = child;
  task->output = p->parallelOutput;
  task->width = width;
  task->height = height;
  task->result = &JobResults(p)[index];
  const int queued = p->workerPool != nullptr ? lm_threadpool_add_task(p->workerPool, decodeSubTP, task, 0) : -1;
  if (queued != 1) decodeSubTP(task);
  return queued;
}

// The output height of the jobs: the parallel decode's (the pass of a 1/8 dispatch decodes at 1/8).
uint32_t JobHeight(const DecInfo* p) {
  return p->multiscan != 0 ? static_cast<uint32_t>(p->parallelHeight) : p->decodeHeight;
}

// Queues job `index` of the pool decode of p (its midPoint already set).
void QueueJob(DecoderInfo* dec, DecInfo* p, int32_t index) {
  const uint32_t width = p->multiscan != 0 ? static_cast<uint32_t>(p->parallelWidth) : dec->outputWidth;
  QueueJobSized(p, index, width, JobHeight(p));
}

// ---- the worker pools ----
//
// One pool per thread count asked for, made on first use and kept for the life of the process: a pool
// decode queues its jobs on it instead of starting and joining threads of its own. Decodes that ask for
// the same count at the same time share its workers. Past kKeptPools different counts a decode makes a
// pool of its own, freed when it ends.
constexpr int kKeptPools = 8;

lm_threadpool* KeptPool(int threads) {
  static std::mutex lock;
  static int counts[kKeptPools];
  static lm_threadpool* pools[kKeptPools];
  static int kept = 0;
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < kept; ++i) {
    if (counts[i] == threads) return pools[i];
  }
  if (kept == kKeptPools) return nullptr;
  lm_threadpool* pool = lm_threadpool_init(threads);
  if (pool == nullptr) return nullptr;
  counts[kept] = threads;
  pools[kept] = pool;
  kept += 1;
  return pool;
}

}  // namespace

int checkOneToOne(int W, int H, int w, int h) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 0;
  const uint32_t c = Nearest(static_cast<double>(W) / w);
  if (c != Nearest(static_cast<double>(H) / h)) return 0;
  const uint32_t m = c < 32 ? c : 32;
  int64_t f = 1;
  bool approximate = true;
  if (m >= 32) {
    f = 32;
    approximate = false;
  } else if (m >= 16) {
    f = 16;
    approximate = false;
  } else if (m >= 8) {
    f = 8;
  } else if (m >= 4) {
    f = 4;
  } else if (m >= 2) {
    f = 2;
  }
  const bool wOk = W == w * f || (approximate && static_cast<uint32_t>(w) == Nearest(static_cast<double>(W) / f));
  const bool hOk = H == h * f || (approximate && static_cast<uint32_t>(h) == Nearest(static_cast<double>(H) / f));
  return wOk && hOk ? 1 : 0;
}

namespace {
int SampleSizeFrom(int W, int H, int w, int h, const int* sizes, int count) {
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return 0;
  const bool byHeight = static_cast<int64_t>(W) * h > static_cast<int64_t>(H) * w;
  const double dim = byHeight ? H : W;
  const uint32_t want = static_cast<uint32_t>(byHeight ? h : w);
  for (int i = 0; i < count; ++i) {
    if (Nearest(dim / sizes[i]) >= want) return sizes[i];
  }
  return 1;
}
}  // namespace

int getSampleSize(int W, int H, int w, int h) {
  static const int kSizes[] = {8, 4, 2};
  return SampleSizeFrom(W, H, w, h, kSizes, 3);
}

int getSampleSize2(int W, int H, int w, int h) {
  static const int kSizes[] = {16, 8, 4, 2};
  return SampleSizeFrom(W, H, w, h, kSizes, 4);
}

int KESPJ_Decode_Dualcore_Nto1(DecInfo* info, DecodeRequest* /*request*/, DecoderInfo* dec, int rowLimit, int scaled) {
  if (info == nullptr || dec == nullptr || dec->mainController == nullptr || info->progressive != 0) {
    LJPEG_LOG_FAIL();
    return STEP_FAIL;
  }
  const RowDriverFn driver = scaled != 0 ? KESPJ_ProcessData_resize : KESPJ_ProcessDataPartial;
  return KESPJ_PumpRows(info, dec, driver, rowLimit, __func__);
}

namespace {

#define PDECODER_COUNT_LINE                                                                                     \
  "[lumvo][ljpeg] - pdecoder[%d] - orgW : %d, orgH : %d, decW : %d, decH : %d, count : %d, multiscan : %d, " \
  "non_align_rst : %d, decStep : %d, mcusPerRow : %d, rst : %d, maxVSample : %d, maxHSample : %d"

// The pool decode of a sequential image: K row jobs of O output rows, the rest on the calling thread.
int PoolDecode(DecInfo* dec, void* out, int decW, int decH, int c, int T, int K, int J, int skip, int u) {
  dec->parent = dec;
  dec->sampleSize = c;
  dec->parallelJobCount = T;
  const int32_t O = J / c;
  const bool multiscan = dec->multiscan != 0;
  // The 1/8 pass's extra job may start at or below the output's bottom: no job starts there.
  if (multiscan && O > 0) {
    while (K > 1 && static_cast<int64_t>(K - 1) * O >= decH) --K;
  }
  dec->parallelJobTotal = K;
  dec->parallelNextJob = 0;
  const size_t bytes = KESPJ_PoolJobBlockBytes(K);
  auto* jobs = static_cast<DecodeJob*>(LUMVOKESP_OsMalloc(bytes));
  if (jobs == nullptr) {
    dec->parallelJobTotal = 0;
    return SingleDecode(dec, out, decW, decH);
  }
  memset(jobs, 0, bytes);
  auto* slots = static_cast<JobSlot*>(LUMVOKESP_OsMalloc(sizeof(JobSlot) * static_cast<size_t>(K)));
  auto* ready = static_cast<int32_t*>(LUMVOKESP_OsMalloc(sizeof(int32_t) * static_cast<size_t>(K)));
  if (slots == nullptr || ready == nullptr) {
    LUMVOKESP_OsFree(slots);
    LUMVOKESP_OsFree(ready);
    LUMVOKESP_OsFree(jobs);
    dec->parallelJobTotal = 0;
    return SingleDecode(dec, out, decW, decH);
  }
  memset(slots, 0, sizeof(JobSlot) * static_cast<size_t>(K));
  PoolJobRun run;
  run.parent = dec;
  run.slots = slots;
  run.ready = ready;
  dec->parallelJobs = jobs;
  KESPJ_PoolJobTailOf(dec)->queueJob = QueueJob;
  KESPJ_PoolJobTailOf(dec)->run = &run;
  dec->partialMode = 1;
  ORV_LOG_INFO(LJPEG_TAG, PDECODER_COUNT_LINE "\n", __LINE__, static_cast<int>(dec->imageWidth),
               static_cast<int>(dec->imageHeight), decW, decH, K, dec->multiscan, 0, J, u, dec->restartInterval,
               dec->maxVSample, dec->maxHSample);
  for (int i = 0; i < K; ++i) {
    jobs[i].x = 0;
    jobs[i].y = i * O;
    jobs[i].width = decW;
    jobs[i].height = O;
  }
  // The 1/8 pass dispatches every job: the last one ends at the bottom of the output (it reached past it
  // when the output's height is not a whole number of jobs, and its window was refused).
  if (multiscan) jobs[K - 1].height = decH - jobs[K - 1].y;
  if (!multiscan) {
    // The record decodes the rows below the last job itself.
    dec->regionMode = 1;
    dec->regionX = 0;
    dec->subDecoder = 1;
    dec->skipByRestart = skip;
    dec->startMcu = 0;
    dec->regionY = O * K;
    dec->regionWidth = decW;
    dec->regionHeight = decH - O * K;
  }
  // A pool the record brings is used and freed at the end; otherwise the kept pool of T threads.
  const bool ownPool = dec->workerPool != nullptr;
  if (!ownPool) dec->workerPool = KeptPool(T);
  const bool privatePool = !ownPool && dec->workerPool == nullptr;
  if (privatePool) dec->workerPool = lm_threadpool_init(K < T ? K : T);
  dec->parallelOutput = out;
  int passW = decW, passH = decH;
  if (!multiscan) {
    ORV_LOG_INFO(LJPEG_TAG,
                 "[ljpeg] - PDecodeJPEG[%d] sampleSize : %d, skipRST : %d, startMCU : %d, decW : %d, decH : %d, , x : "
                 "%d, y : %d, w : %d, h : %d\n",
                 __LINE__, c, skip, 0, decW, decH, dec->regionX, dec->regionY, dec->regionWidth, dec->regionHeight);
  } else {
    const int32_t w8 = static_cast<int32_t>(Nearest(static_cast<double>(dec->imageWidth) / 8));
    const int32_t h8 = static_cast<int32_t>(Nearest(static_cast<double>(dec->imageHeight) / 8));
    const int32_t t = static_cast<int32_t>(Nearest(static_cast<double>(decH) / (8 / c)));
    if (h8 < t && dec->maxVSample == 2) dec->multiscan += t - h8;
    dec->parallelWidth = decW;
    dec->parallelHeight = decH;
    ORV_LOG_INFO(LJPEG_TAG,
                 "[ljpeg] - PDecodeJPEG[%d] sampleSize : %d, skipRST : %d, startMCU : %d, decW : %d, decH : %d, , x : "
                 "%d, y : %d, w : %d, h : %d, wdt_8 : %d, hgt_8 : %d\n",
                 __LINE__, c, skip, 0, decW, decH, dec->regionX, dec->regionY, dec->regionWidth, dec->regionHeight, w8,
                 h8);
    passW = w8;
    passH = h8;
  }
  SetParallelResult(dec, 1);
  int result = SingleDecode(dec, out, passW, passH);
  LUMVOKESP_OsThreadMutex_Lock(&dec->handOverMutex);
  if (dec->parallelResult == 0) result = 0;
  dec->parallelResult = result;
  LUMVOKESP_OsThreadMutex_Unlock(&dec->handOverMutex);
  FinishRun(&run, result == 1);
  // Every job has run; a pool of the record's own or of this decode alone goes (run_pending frees it).
  if (ownPool || privatePool) lm_threadpool_run_pending(dec->workerPool, 1);
  dec->workerPool = nullptr;
  KESPJ_PoolJobTailOf(dec)->run = nullptr;
  for (int i = 0; i < K; ++i) {
    if (jobs[i].midPoint != nullptr) LUMVOKESP_OsFree(jobs[i].midPoint);
  }
  LUMVOKESP_OsFree(slots);
  LUMVOKESP_OsFree(ready);
  // A job that failed or was never reached leaves its rows undecoded: the image is not complete.
  const int32_t* results = JobResults(dec);
  for (int i = 0; i < K; ++i) {
    if (results[i] != 1) result = 0;
  }
  LUMVOKESP_OsFree(jobs);
  dec->parallelJobs = nullptr;
  dec->parallelOutput = nullptr;
  dec->parallelJobTotal = 0;
  dec->partialMode = 0;
  dec->regionHeight = 0;
  dec->parallelNextJob = 0;
  return result;
}

}  // namespace

namespace {

int ParallelDecode(DecInfo* dec, void* out, int decW, int decH, int c, int threads) {
  if (dec == nullptr || out == nullptr || decW <= 0 || decH <= 0) {
    KESP_SetError(dec == nullptr || out == nullptr ? DEC_ERR_NULL_ARGUMENT : DEC_ERR_SIZE);
    LJPEG_LOG_FAIL();
    return 0;
  }
  if (dec->imageWidth == 0 || dec->imageHeight == 0) {
    HInfo hinfo;
    memset(&hinfo, 0, sizeof(hinfo));
    if (LUMVOKESP_JpgParser(dec, &hinfo) != 1 || dec->imageWidth == 0 || dec->imageHeight == 0) {
      LJPEG_LOG_FAIL();
      return 0;
    }
  }
  const int64_t W = dec->imageWidth;
  const int64_t H = dec->imageHeight;
  const bool suitable = dec->progressive == 0 && W >= 512 && H >= 512 && decW <= W && decH <= H &&
                        ((decW > 139 && decH > 139) || c >= 8) && ((decW > 63 && decH > 63) || c <= 8) &&
                        ((decW > 256 && decH > 256) || c != 2) && dec->outputType != 0 &&
                        dec->cropEncoder == nullptr;  // a crop is coded by the one decode that feeds it
  const bool ownInput = dec->inputIO != nullptr && dec->inputIO->kind != INPUT_KIND_FILE &&
                        dec->inputIO->kind != INPUT_KIND_STREAM;
  if (!suitable || !ownInput) {
    ORV_LOG_INFO(LJPEG_TAG,
                 "[lumvo][ljpeg] - pdecoder[%d] - prog : %d, width : %d, imageWidth : %d, height : %d, "
                 "pDecInfo->imageHeight : %d, sampleSize : %d, pDecInfo->outputType : %d\n",
                 __LINE__, dec->progressive, decW, static_cast<int>(W), decH, static_cast<int>(H), c, dec->outputType);
    return SingleDecode(dec, out, decW, decH);
  }
  const int s = getSampleSize(static_cast<int>(W), static_cast<int>(H), decW, decH);
  if (c < s) {
    const uint32_t n = Nearest(static_cast<double>(W) / decW);
    c = n >= 9 ? static_cast<int>(n) : s;
  }
  if (!checkOneToOne(static_cast<int>(W), static_cast<int>(H), decW, decH)) return SingleDecode(dec, out, decW, decH);
  const int RI = dec->restartInterval;
  int m = c == 4 ? 8 : (c == 2 ? 16 : 48);
  if ((c == 2 || c == 4) && RI == 0) {
    // Large inputs dispatch their jobs from a 1/8 pass with scan workers.
    if (dec->inputIO->size >= 96LL * dec->inputIO->chunkSize) {
      dec->multiscan = 1;
      dec->scanWorkerCount = 1;
    } else {
      m = 48;
    }
  }
  int T = threads > 0 ? (W * H < kFewPixels ? threads - 1 : threads) : (W * H < kFewPixels ? 5 : 6);
  if (T < 1) T = 1;
  if (W * H > kManyPixels && dec->multiscan == 0) m += 48;
  dec->parallelOk = 1;
  const int32_t mcuW = 8 * dec->maxHSample;
  const int32_t mcuH = 8 * dec->maxVSample;
  const int32_t u = mcuW > 0 ? static_cast<int32_t>((W + mcuW - 1) / mcuW) : 0;
  const int32_t D = mcuH > 0 ? static_cast<int32_t>((H + mcuH - 1) / mcuH) : 0;
  bool rowJobs = true;
  int nonAlignRst = 0;
  int64_t J = 0;
  int skip = 1;
  int64_t K = 0;
  const bool aligned = (mcuW == 0 || W % mcuW == 0) && (mcuH == 0 || H % mcuH == 0);
  if (RI == 0) {
    if (aligned && c >= 5) return SingleDecode(dec, out, decW, decH);
    J = static_cast<int64_t>(m) * c;
    if (J == 0) J = 128;
    if (c == 1) J = PoolJobRows(J, H, T, mcuH);
    K = (H - c) / J;
  } else {
    if (dec->maxVSample == 0) return 0;
    int64_t R = c < 5 ? static_cast<int64_t>(m) * c : ((H + 15) / 16) / T;
    if (c == 1) R = PoolJobRows(R, H, T, mcuH);
    R = (R + mcuH - 1) / mcuH * mcuH;
    const int64_t P = RI / KESPJ_GetGCD(u > 0 ? u : 1, RI);
    int64_t rows = R / mcuH;
    rows = (rows + P - 1) / P * P;
    R = rows * mcuH;
    if (c < 2 || R <= decH || dec->maxVSample > 2 || dec->maxHSample > 2 || static_cast<int64_t>(D) * u <= RI) {
      rowJobs = true;
    } else if (u <= RI) {
      rowJobs = false;
      R = decH / (static_cast<int64_t>(D) * u / RI);
    } else {
      dec->parallelOk = 0;
      ORV_LOG_INFO(LJPEG_TAG, PDECODER_COUNT_LINE ", non_align_block : %d\n", __LINE__, static_cast<int>(W),
                   static_cast<int>(H), decW, decH, 0, dec->multiscan, 1, 0, u, RI, dec->maxVSample, dec->maxHSample,
                   aligned ? 0 : 1);
      return SingleDecode(dec, out, decW, decH);
    }
    if (c >= 9) R = R * c / 8;
    skip = R <= decH / 2 ? 1 : 0;
    J = R <= decH / 2 ? R : 64;
    if (J == 0) J = 128;
    // The half-height chroma types take a chroma row from the even output row of its pair, which a job
    // starting on an odd row would write from its own first row: every job starts on an even row.
    if (HalfHeightChroma(dec->outputType) && (J / c) % 2 != 0) J *= 2;
    if (rowJobs) {
      K = (H - c) / J;
    } else {
      K = static_cast<int64_t>(D) * u / RI - 1;
      nonAlignRst = 1;
    }
  }
  if (dec->multiscan != 0) K += 1;
  if (K <= 0) {
    if (c >= 5 && !aligned && RI == 0) dec->parallelOk = 0;
    ORV_LOG_INFO(LJPEG_TAG, PDECODER_COUNT_LINE ", non_align_block : %d\n", __LINE__, static_cast<int>(W),
                 static_cast<int>(H), decW, decH, static_cast<int>(K), dec->multiscan, nonAlignRst,
                 static_cast<int>(J), u, RI, dec->maxVSample, dec->maxHSample, aligned ? 0 : 1);
    return SingleDecode(dec, out, decW, decH);
  }
  // A pool job resumes one reader from its mid-point; a non-interleaved frame (a first scan of fewer
  // components than the frame) needs two, so it takes a road of window children instead.
  const bool twoScans = dec->nonInterleaved != 0 ||
                        (dec->componentCount > 1 && KESPJ_FirstScanComponentCount(dec) < dec->componentCount);
  if ((rowJobs && K < 4) || dec->componentCount != 3 || dec->regionHeight != 0 || !rowJobs || twoScans) {
    ORV_LOG_INFO(LJPEG_TAG, PDECODER_COUNT_LINE "\n", __LINE__, static_cast<int>(W), static_cast<int>(H), decW, decH,
                 static_cast<int>(K), dec->multiscan, nonAlignRst, static_cast<int>(J), u, RI, dec->maxVSample,
                 dec->maxHSample);
    return RI == 0 ? LUMVOKESP_PDecodeJPEG_No_RST(dec, out, decW, decH, c)
                   : LUMVOKESP_PDecodeJPEG_RST(dec, out, decW, decH, c);
  }
  if (c >= 16 && (dec->maxVSample < 1 || dec->maxVSample > 2 || dec->maxHSample < 1 || dec->maxHSample > 2)) {
    if (!aligned) dec->parallelOk = 0;
    return SingleDecode(dec, out, decW, decH);
  }
  return PoolDecode(dec, out, decW, decH, c, T, static_cast<int>(K), static_cast<int>(J), skip, u);
}

}  // namespace

int LUMVOKESP_PDecodeJPEG2(DecInfo* dec, void* out, int decW, int decH, int c, int threads) {
  KESP_SetError(DEC_ERR_NONE);
  return KESP_WithReason(ParallelDecode(dec, out, decW, decH, c, threads));
}

int LUMVOKESP_PDecodeJPEG(DecInfo* dec, void* out, int decW, int decH, int c) {
  return LUMVOKESP_PDecodeJPEG2(dec, out, decW, decH, c, 0);
}

int partialDecodeOnThread(DecInfo* dec, int width, int index) {
  if (dec == nullptr || dec->parallelJobs == nullptr || index < 0 || index >= dec->parallelJobTotal || width <= 0) {
    LJPEG_LOG_FAIL();
    return -1;
  }
  DecodeJob* job = &dec->parallelJobs[index];
  LUMVOKESP_OsThreadMutex_Lock(&dec->handOverMutex);
  LUMVOKESP_OsFree(job->midPoint);
  job->midPoint = dec->currentMidPoint;
  LUMVOKESP_OsThreadMutex_Unlock(&dec->handOverMutex);
  dec->currentMidPoint = nullptr;
  return QueueJobSized(dec, index, static_cast<uint32_t>(width), JobHeight(dec));
}

void* decodeSub(void* argument) {
  auto* arg = static_cast<StripTaskArg*>(argument);
  if (arg == nullptr) return nullptr;
  DecInfo* p = arg->decInfo;
  const int32_t step = p != nullptr && p->parallelJobCount > 0 ? p->parallelJobCount : 1;
  for (int32_t i = arg->index; p != nullptr && p->parallelJobs != nullptr && i >= 0 && i < p->parallelJobTotal;
       i += step) {
    if (i != 0) {
      // The job's mid-point comes with the dispatching decode; it is given up once that decode has failed,
      // finished dispatching or lost its parent link.
      bool ready = false;
      for (;;) {
        LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
        ready = p->parallelJobs[i].midPoint != nullptr;
        const bool over = p->parent == nullptr || p->parallelResult == 0 || (p->partialMode == 0 && !ready);
        LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
        if (ready || over) break;
        LUMVOKESP_OsSleep(1);
      }
      if (!ready) break;
    }
    const uint32_t width = static_cast<uint32_t>(arg->outWidth > 0 ? arg->outWidth : p->parallelWidth);
    const uint32_t height = static_cast<uint32_t>(arg->outHeight > 0 ? arg->outHeight : static_cast<int32_t>(JobHeight(p)));
    bool taken = false;
    DecInfo* child = MakeJobChild(p, i, width, height, &taken);
    if (taken) continue;
    const int result = child != nullptr ? LUMVOKESP_DecodeJPEG(child, p->parallelOutput, width, height) : 0;
    KESPJ_DestroyTemporaryDecInfo(child);
    LUMVOKESP_OsThreadMutex_Lock(&p->handOverMutex);
    if (i > p->parallelLastJob) p->parallelLastJob = i;
    JobResults(p)[i] = result;
    LUMVOKESP_OsThreadMutex_Unlock(&p->handOverMutex);
    if (result != 1) break;
  }
  LUMVOKESP_OsFree(arg);
  return nullptr;
}

MidPointPair SetMidPoint(int32_t first, int32_t second) { return MidPointPair{first, second}; }
