// The pool decode's job helpers for outside callers: a worker over every T-th job (decodeSub) and the
// queueing of one job on the record's pool (partialDecodeOnThread). Job 0 needs no mid-point and writes
// exactly its rows of the single decode; a later job waits for its mid-point and gives up when the
// dispatching decode fails or has finished without giving it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "codec/decoder/modes/parallel_decode.h"
#include "codec/decoder/rows/hand_over.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_threadpool.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kFill = 0x5A;
constexpr int32_t kJobRows = 48;

Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath(relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DecInfo* Open(const Bytes& file) { return decode_test::OpenParsed(file); }

// A record set up as a pool decode of `jobs` row jobs of kJobRows rows into `out`, with no queue function
// (the caller's workers take the jobs) and the dispatch state given.
class PoolRecord {
 public:
  PoolRecord(Bytes& file, int32_t jobs, Bytes& out) : dec_(Open(file)) {
    if (dec_ == nullptr) return;
    width_ = static_cast<int32_t>(dec_->imageWidth);
    height_ = static_cast<int32_t>(dec_->imageHeight);
    out.assign(static_cast<size_t>(width_) * height_ * 4, kFill);
    const size_t bytes = KESPJ_PoolJobBlockBytes(jobs);
    block_.assign((bytes + 7) / 8, 0);
    dec_->parent = dec_;
    dec_->sampleSize = 1;
    dec_->parallelJobCount = jobs;
    dec_->parallelJobTotal = jobs;
    dec_->parallelJobs = reinterpret_cast<DecodeJob*>(block_.data());
    for (int32_t i = 0; i < jobs; ++i) {
      dec_->parallelJobs[i].width = width_;
      dec_->parallelJobs[i].y = i * kJobRows;
      dec_->parallelJobs[i].height = kJobRows;
    }
    dec_->parallelOutput = out.data();
    dec_->decodeWidth = static_cast<uint32_t>(width_);  // as while the record's own decode runs
    dec_->decodeHeight = static_cast<uint32_t>(height_);
    dec_->parallelResult = 1;
    dec_->parallelLastJob = -1;
  }
  ~PoolRecord() {
    if (dec_ == nullptr) return;
    dec_->parallelJobs = nullptr;
    dec_->parallelJobTotal = 0;
    dec_->parent = nullptr;
    LUMVOKESP_DestroyJpegInfo(dec_);
    LUMVOKESP_DestroyDecInfo(dec_);
  }
  DecInfo* dec() const { return dec_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t result(int32_t job) { return KESPJ_PoolJobTailOf(dec_)->results[job]; }

  StripTaskArg* Worker(int32_t index) const {
    auto* arg = static_cast<StripTaskArg*>(LUMVOKESP_OsMalloc(sizeof(StripTaskArg)));
    memset(arg, 0, sizeof(*arg));
    arg->decInfo = dec_;
    arg->outWidth = width_;
    arg->outHeight = height_;
    arg->index = index;
    return arg;
  }

 private:
  DecInfo* dec_;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint64_t> block_;  // the job block, 8-byte aligned
};

Bytes SingleDecode(Bytes& file) {
  DecInfo* dec = Open(file);
  if (dec == nullptr) return Bytes();
  Bytes out(static_cast<size_t>(dec->imageWidth) * dec->imageHeight * 4);
  const int ok = LUMVOKESP_DecodeJPEG(dec, out.data(), dec->imageWidth, dec->imageHeight);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
  if (ok != 1) out.clear();
  return out;
}

// Rows [0, rows) equal the reference, the rest still hold the fill.
void ExpectOnlyFirstRows(const Bytes& out, const Bytes& ref, int32_t width, int32_t rows) {
  const size_t split = static_cast<size_t>(width) * rows * 4;
  ASSERT_EQ(out.size(), ref.size());
  EXPECT_TRUE(memcmp(out.data(), ref.data(), split) == 0);
  bool untouched = true;
  for (size_t i = split; i < out.size(); ++i) untouched = untouched && out[i] == kFill;
  EXPECT_TRUE(untouched);
}

const char* const kFile = "jpeg/camera/Reconyx_HC500_Hyperfire.jpg";

// Worker 0 of two takes job 0 (and job 2 is past the jobs); worker 1's job never gets a mid-point and
// the dispatch is over, so it ends at once without decoding or reporting.
TEST(DecodeSub, TakesItsJobsAndEndsWhenAMidPointCannotCome) {
  Bytes file = ReadFile(kFile);
  const Bytes ref = SingleDecode(file);
  ASSERT_FALSE(ref.empty());
  Bytes out;
  PoolRecord pool(file, 2, out);
  ASSERT_NE(pool.dec(), nullptr);
  pool.dec()->partialMode = 0;
  EXPECT_EQ(decodeSub(pool.Worker(0)), nullptr);
  EXPECT_EQ(pool.result(0), 1);
  EXPECT_EQ(pool.dec()->parallelLastJob, 0);
  EXPECT_EQ(decodeSub(pool.Worker(1)), nullptr);
  EXPECT_EQ(pool.result(1), 0);
  EXPECT_EQ(pool.dec()->parallelLastJob, 0);
  ExpectOnlyFirstRows(out, ref, pool.width(), kJobRows);
  EXPECT_EQ(decodeSub(nullptr), nullptr);
}

void* RunWorker(void* argument) { return decodeSub(argument); }

// A worker waiting for its job's mid-point while jobs are still being dispatched gives up when the
// dispatching decode fails.
TEST(DecodeSub, WaitingWorkerGivesUpWhenTheDispatchingDecodeFails) {
  Bytes file = ReadFile(kFile);
  Bytes out;
  PoolRecord pool(file, 2, out);
  ASSERT_NE(pool.dec(), nullptr);
  pool.dec()->partialMode = 1;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, RunWorker, pool.Worker(1)), 0);
  LUMVOKESP_OsSleep(2000);
  LUMVOKESP_OsThreadMutex_Lock(&pool.dec()->handOverMutex);
  pool.dec()->parallelResult = 0;
  LUMVOKESP_OsThreadMutex_Unlock(&pool.dec()->handOverMutex);
  pthread_join(thread, nullptr);
  EXPECT_EQ(pool.result(1), 0);
  EXPECT_EQ(pool.dec()->parallelLastJob, -1);
  bool untouched = true;
  for (uint8_t b : out) untouched = untouched && b == kFill;
  EXPECT_TRUE(untouched);
}

// partialDecodeOnThread queues job 0 on the record's pool; the job writes its rows once the pool has run.
// Indexes outside the jobs, records without jobs and empty widths are refused.
TEST(PartialDecodeOnThread, QueuesTheJobOnThePoolAndRefusesBadArguments) {
  Bytes file = ReadFile(kFile);
  const Bytes ref = SingleDecode(file);
  ASSERT_FALSE(ref.empty());
  Bytes out;
  PoolRecord pool(file, 2, out);
  ASSERT_NE(pool.dec(), nullptr);
  EXPECT_EQ(partialDecodeOnThread(nullptr, pool.width(), 0), -1);
  EXPECT_EQ(partialDecodeOnThread(pool.dec(), pool.width(), 2), -1);
  EXPECT_EQ(partialDecodeOnThread(pool.dec(), pool.width(), -1), -1);
  EXPECT_EQ(partialDecodeOnThread(pool.dec(), 0, 0), -1);
  pool.dec()->workerPool = lm_threadpool_init(1);
  ASSERT_NE(pool.dec()->workerPool, nullptr);
  EXPECT_EQ(partialDecodeOnThread(pool.dec(), pool.width(), 0), 1);
  lm_threadpool_run_pending(pool.dec()->workerPool, 1);
  pool.dec()->workerPool = nullptr;
  EXPECT_EQ(pool.result(0), 1);
  ExpectOnlyFirstRows(out, ref, pool.width(), kJobRows);
}

}  // namespace
