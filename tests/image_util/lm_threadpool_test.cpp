// The worker pool: rings, queuing results, workers, the helping wait and the shutdown joins.
#include "lumvo/image_util/lm_threadpool.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kCapacity = LM_THREADPOOL_CAPACITY;

// Counts how often each task ran and on which thread.
struct RunLog {
  explicit RunLog(size_t n) : runs(n), threads(n) {}
  std::vector<std::atomic<int>> runs;
  std::vector<std::thread::id> threads;
};

struct Job {
  RunLog* log;
  size_t index;
};

void RecordRun(void* arg) {
  Job* job = static_cast<Job*>(arg);
  job->log->threads[job->index] = std::this_thread::get_id();
  job->log->runs[job->index].fetch_add(1);
}

void CountRun(void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); }

// A gate that tasks wait at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void AwaitWaiters(int n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return waiting >= n; });
  }
};

void WaitAtGate(void* arg) {
  Gate* gate = static_cast<Gate*>(arg);
  std::unique_lock<std::mutex> lock(gate->m);
  ++gate->waiting;
  gate->cv.notify_all();
  gate->cv.wait(lock, [&] { return gate->open; });
}

std::vector<Job> MakeJobs(RunLog* log, size_t n) {
  std::vector<Job> jobs(n);
  for (size_t i = 0; i < n; ++i) jobs[i] = Job{log, i};
  return jobs;
}

void ExpectEachRanOnce(const RunLog& log) {
  for (size_t i = 0; i < log.runs.size(); ++i) ASSERT_EQ(log.runs[i].load(), 1) << "task " << i;
}

// ---- Rings ----------------------------------------------------------------------------------------

TEST(ThreadpoolQueue, KeepsOrderWrapsAndRestartsAtSlotZero) {
  auto queue = std::make_unique<lm_threadpool_queue>();
  *queue = lm_threadpool_queue{};
  std::vector<lm_threadpool_task> records(kCapacity + 1);

  EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), nullptr);
  EXPECT_EQ(lm_threadpool_queue_is_empty(queue.get()), 1);

  // A ring emptied by a dequeue restarts at slot 0.
  ASSERT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[0]), 0);
  ASSERT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[1]), 0);
  EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[0]);
  EXPECT_EQ(queue->head, 1u);
  EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[1]);
  EXPECT_EQ(queue->head, 0u);
  EXPECT_EQ(queue->tail, 0u);
  ASSERT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[2]), 0);
  EXPECT_EQ(queue->slots[0], &records[2]);
  EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[2]);

  // Fill to capacity: tail wraps from the last slot to 0 and the next record is refused.
  for (int i = 0; i < kCapacity; ++i) ASSERT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[i]), 0);
  EXPECT_EQ(lm_threadpool_queue_getsize(queue.get()), kCapacity);
  EXPECT_EQ(queue->tail, 0u);
  EXPECT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[kCapacity]), -1);

  // Take three, put three back: they go into slots 0..2 behind the rest and come out last, in order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[i]);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lm_threadpool_queue_enqueue(queue.get(), &records[i]), 0);
  for (int i = 3; i < kCapacity; ++i) ASSERT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lm_threadpool_queue_dequeue(queue.get()), &records[i]);
  EXPECT_EQ(lm_threadpool_queue_is_empty(queue.get()), 1);
  for (int i = 0; i < kCapacity; ++i) ASSERT_EQ(queue->slots[i], nullptr) << "slot " << i;
}

TEST(ThreadpoolQueue, RefusesTakenSlotAndNullArguments) {
  auto queue = std::make_unique<lm_threadpool_queue>();
  *queue = lm_threadpool_queue{};
  lm_threadpool_task a{}, b{};
  queue->slots[0] = &a;  // a slot at tail that is not free
  EXPECT_EQ(lm_threadpool_queue_enqueue(queue.get(), &b), -1);
  EXPECT_EQ(lm_threadpool_queue_getsize(queue.get()), 0);
  queue->slots[0] = nullptr;
  EXPECT_EQ(lm_threadpool_queue_enqueue(queue.get(), nullptr), -1);
  EXPECT_EQ(lm_threadpool_queue_enqueue(nullptr, &a), -1);
  EXPECT_EQ(lm_threadpool_queue_dequeue(nullptr), nullptr);
  EXPECT_EQ(lm_threadpool_queue_getsize(nullptr), 0);
  EXPECT_EQ(lm_threadpool_queue_is_empty(nullptr), 1);

  lm_threadpool_task t{CountRun, &a};
  EXPECT_EQ(lm_threadpool_task_init(&t), &t);
  EXPECT_EQ(t.fn, nullptr);
  EXPECT_EQ(t.arg, nullptr);
  EXPECT_EQ(lm_threadpool_task_init(nullptr), nullptr);
}

// ---- Creation and queuing -------------------------------------------------------------------------

TEST(Threadpool, InitFillsFreeRingAndPoolIsItsPendingRing) {
  lm_threadpool* pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->threadCount, 0);
  EXPECT_EQ(pool->stopFlag, 0);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->freeQueue), kCapacity);
  EXPECT_EQ(pool->freeQueue.head, 0u);
  EXPECT_EQ(pool->freeQueue.tail, 0u);
  EXPECT_EQ(lm_threadpool_queue_dequeue(&pool->freeQueue), &pool->taskRecords[0]);
  EXPECT_EQ(lm_threadpool_queue_enqueue(&pool->freeQueue, &pool->taskRecords[0]), 0);
  // The exported ring functions take the pool itself for its pending ring.
  std::atomic<int> counter{0};
  ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  EXPECT_EQ(lm_threadpool_queue_getsize(reinterpret_cast<lm_threadpool_queue*>(pool)), 1);
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
  EXPECT_EQ(counter.load(), 0);  // no worker, no helper: a pool freed at once runs nothing
}

TEST(Threadpool, ThreadCountBeyondItsFieldIsRefused) { EXPECT_EQ(lm_threadpool_init(70000), nullptr); }

TEST(Threadpool, AddTaskResults) {
  std::atomic<int> counter{0};
  EXPECT_EQ(lm_threadpool_add_task(nullptr, CountRun, &counter, 0), -1);

  // Without workers every record stays pending: 2000 tasks fit, the next finds no free record.
  lm_threadpool* pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < kCapacity; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1) << i;
  EXPECT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), -2);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->pendingQueue), kCapacity);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->freeQueue), 0);
  EXPECT_EQ(lm_threadpool_run_pending(pool, 0), 1);
  EXPECT_EQ(counter.load(), kCapacity);

  // A pending ring that refuses the record: -1, and the record is in neither ring.
  pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  lm_threadpool_task stray{};
  pool->pendingQueue.slots[0] = &stray;
  EXPECT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), -1);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->freeQueue), kCapacity - 1);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->pendingQueue), 0);
  pool->pendingQueue.slots[0] = nullptr;
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
}

TEST(Threadpool, BlockingAddWaitsForARecordAndNonBlockingGivesMinusTwo) {
  Gate gate;
  std::atomic<int> counter{0};
  lm_threadpool* pool = lm_threadpool_init(1);
  ASSERT_NE(pool, nullptr);
  // The one worker holds the first record at the gate; the others wait in the pending ring.
  ASSERT_EQ(lm_threadpool_add_task(pool, WaitAtGate, &gate, 0), 1);
  gate.AwaitWaiters(1);
  for (int i = 1; i < kCapacity; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1) << i;
  EXPECT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), -2);

  std::atomic<int> blockedResult{0};
  std::thread submitter([&] { blockedResult = lm_threadpool_add_task(pool, CountRun, &counter, 1); });
  gate.Open();  // the worker's record comes back to the free ring and wakes the submitter
  submitter.join();
  EXPECT_EQ(blockedResult.load(), 1);
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
  EXPECT_EQ(counter.load(), kCapacity);  // 1999 plus the one that waited for a record
}

// ---- Workers and many submitters ------------------------------------------------------------------

TEST(Threadpool, ManySubmittersEveryTaskRunsExactlyOnce) {
  constexpr size_t kSubmitters = 8;
  constexpr size_t kPerSubmitter = 750;  // 6000 tasks: records must come back from the workers
  RunLog log(kSubmitters * kPerSubmitter);
  std::vector<Job> jobs = MakeJobs(&log, log.runs.size());
  lm_threadpool* pool = lm_threadpool_init(4);
  ASSERT_NE(pool, nullptr);

  std::vector<std::thread> submitters;
  std::atomic<int> failures{0};
  for (size_t s = 0; s < kSubmitters; ++s) {
    submitters.emplace_back([&, s] {
      for (size_t i = 0; i < kPerSubmitter; ++i) {
        Job* job = &jobs[s * kPerSubmitter + i];
        int rc;
        while ((rc = lm_threadpool_add_task(pool, RecordRun, job, 0)) == -2) std::this_thread::yield();
        if (rc != 1) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : submitters) t.join();
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
  EXPECT_EQ(failures.load(), 0);
  ExpectEachRanOnce(log);
}

// A task that queues its successor from the worker it runs on.
struct Chain {
  lm_threadpool* pool;
  std::atomic<int> ran{0};
  int length;
};

void ChainStep(void* arg) {
  Chain* chain = static_cast<Chain*>(arg);
  if (chain->ran.fetch_add(1) + 1 < chain->length) lm_threadpool_add_task(chain->pool, ChainStep, chain, 0);
}

TEST(Threadpool, FreeWithWaitJoinsEverythingIncludingTasksQueuedByTasks) {
  Chain chain;
  chain.length = 300;
  chain.pool = lm_threadpool_init(3);
  ASSERT_NE(chain.pool, nullptr);
  RunLog log(64);
  std::vector<Job> jobs = MakeJobs(&log, log.runs.size());
  for (Job& job : jobs) ASSERT_EQ(lm_threadpool_add_task(chain.pool, RecordRun, &job, 0), 1);
  ASSERT_EQ(lm_threadpool_add_task(chain.pool, ChainStep, &chain, 0), 1);
  EXPECT_EQ(lm_threadpool_free(chain.pool, 1), 0);
  // Everything queued before the call, and every successor its tasks queued, ran to its end.
  EXPECT_EQ(chain.ran.load(), chain.length);
  ExpectEachRanOnce(log);
}

TEST(Threadpool, FreeWithoutWaitReturnsAtOnceAndStillRunsEveryTask) {
  // Nobody joins the shutdown: the gate must outlive the task that leaves it.
  static Gate gate;
  std::atomic<int> counter{0};
  lm_threadpool* pool = lm_threadpool_init(2);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(lm_threadpool_add_task(pool, WaitAtGate, &gate, 0), 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  gate.AwaitWaiters(1);
  EXPECT_EQ(lm_threadpool_free(pool, 0), 0);  // returns although a task still waits at the gate
  gate.Open();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (counter.load() < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(counter.load(), 100);
}

TEST(Threadpool, RecordWithNullFunctionIsDroppedNotReturned) {
  std::atomic<int> counter{0};
  lm_threadpool* pool = lm_threadpool_init(1);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(lm_threadpool_add_task(pool, nullptr, &counter, 0), 1);
  ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  EXPECT_EQ(lm_threadpool_stop(pool), 0);  // the worker drains the ring, then ends
  EXPECT_EQ(counter.load(), 1);
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->freeQueue), kCapacity - 1);
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
}

// ---- The helping wait ----------------------------------------------------------------------------

TEST(ThreadpoolRunPending, SubmitterRunsEveryTaskItselfOnAPoolWithoutWorkers) {
  RunLog log(500);
  std::vector<Job> jobs = MakeJobs(&log, log.runs.size());
  lm_threadpool* pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  for (Job& job : jobs) ASSERT_EQ(lm_threadpool_add_task(pool, RecordRun, &job, 0), 1);
  ASSERT_EQ(lm_threadpool_add_task(pool, nullptr, nullptr, 0), 1);  // skipped, not run
  EXPECT_EQ(log.runs[0].load(), 0);
  EXPECT_EQ(lm_threadpool_run_pending(pool, 0), 1);  // and the pool is gone
  ExpectEachRanOnce(log);
  for (const std::thread::id& id : log.threads) ASSERT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(lm_threadpool_run_pending(nullptr, 0), 1);
  EXPECT_EQ(lm_threadpool_run_pending(nullptr, 1), 1);
}

// Submitter and workers share the ring; when run_pending returns, every task has run exactly once.
TEST(ThreadpoolRunPending, HelpsWorkersAndReturnsWhenAllIsDone) {
  for (int tryLock = 0; tryLock <= 1; ++tryLock) {
    Gate gate;
    RunLog log(1500);
    std::vector<Job> jobs = MakeJobs(&log, log.runs.size());
    lm_threadpool* pool = lm_threadpool_init(4);
    ASSERT_NE(pool, nullptr);
    // Hold every worker at the gate so that the submitter is sure to run tasks of its own.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, WaitAtGate, &gate, 0), 1);
    gate.AwaitWaiters(4);
    for (Job& job : jobs) ASSERT_EQ(lm_threadpool_add_task(pool, RecordRun, &job, 0), 1);
    std::thread opener([&] {
      while (log.runs[100].load() == 0) std::this_thread::yield();
      gate.Open();
    });
    const int result = lm_threadpool_run_pending(pool, tryLock);
    opener.join();
    ExpectEachRanOnce(log);
    EXPECT_EQ(log.threads[0], std::this_thread::get_id());
    if (tryLock == 0) EXPECT_EQ(result, 1);
    else EXPECT_GE(result, 0);  // with a try-lock a busy moment may end the helping early
  }
}

// Holds `lock` on another thread for `ms` milliseconds; the constructor returns once it is held.
class LockHeldElsewhere {
 public:
  LockHeldElsewhere(pthread_mutex_t* lock, int ms)
      : thread_([this, lock, ms] {
          pthread_mutex_lock(lock);
          {
            std::lock_guard<std::mutex> g(m_);
            held_ = true;
          }
          cv_.notify_all();
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          pthread_mutex_unlock(lock);
        }) {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return held_; });
  }
  ~LockHeldElsewhere() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

// With tryLock a held pending lock ends the helping at once (result 0); the free that follows still
// waits for the workers, so every task has run. A blocking lock instead waits and helps (result 1).
TEST(ThreadpoolRunPending, TryLockGivesUpWhenTheLockIsHeld) {
  int sawGiveUp = 0;
  for (int attempt = 0; attempt < 5 && sawGiveUp == 0; ++attempt) {
    std::atomic<int> counter{0};
    lm_threadpool* pool = lm_threadpool_init(2);
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
    LockHeldElsewhere other(&pool->pendingLock, 50);
    const int result = lm_threadpool_run_pending(pool, 1);
    other.Join();
    EXPECT_EQ(counter.load(), 200);
    if (result == 0) ++sawGiveUp;  // else the holder let go before the attempt: try again
  }
  EXPECT_EQ(sawGiveUp, 1);
}

TEST(ThreadpoolRunPending, BlockingLockWaitsForAHeldLock) {
  std::atomic<int> counter{0};
  lm_threadpool* pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  LockHeldElsewhere other(&pool->pendingLock, 20);
  EXPECT_EQ(lm_threadpool_run_pending(pool, 0), 1);
  other.Join();
  EXPECT_EQ(counter.load(), 50);  // no workers: only the submitter can have run them
}

// ---- Stop, resume and direct takes ----------------------------------------------------------------

TEST(Threadpool, StopJoinsWorkersResumeLeavesTasksToSubmitters) {
  EXPECT_EQ(lm_threadpool_stop(nullptr), 0);
  EXPECT_EQ(lm_threadpool_resume(nullptr), -1);

  std::atomic<int> counter{0};
  lm_threadpool* pool = lm_threadpool_init(3);
  ASSERT_NE(pool, nullptr);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  EXPECT_EQ(lm_threadpool_stop(pool), 0);
  EXPECT_EQ(counter.load(), 30);  // the workers finished the ring before ending
  EXPECT_EQ(pool->stopFlag, 1);
  EXPECT_EQ(lm_threadpool_stop(pool), 0);  // nothing left to join
  EXPECT_EQ(lm_threadpool_resume(pool), 1);
  EXPECT_EQ(pool->stopFlag, 0);

  for (int i = 0; i < 10; ++i) ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &counter, 0), 1);
  EXPECT_EQ(counter.load(), 30);  // no worker is left to run them
  EXPECT_EQ(lm_threadpool_queue_getsize(&pool->pendingQueue), 10);
  // Freeing a stopped pool must not join its workers a second time.
  EXPECT_EQ(lm_threadpool_run_pending(pool, 0), 1);
  EXPECT_EQ(counter.load(), 40);
}

TEST(Threadpool, GetTaskTakesOldestAndGivesNullOnceStoppedAndEmpty) {
  EXPECT_EQ(lm_threadpool_task_get_task(nullptr), nullptr);
  std::atomic<int> a{0}, b{0};
  lm_threadpool* pool = lm_threadpool_init(0);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &a, 0), 1);
  ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &b, 0), 1);
  lm_threadpool_task* first = lm_threadpool_task_get_task(pool);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->arg, &a);
  EXPECT_EQ(lm_threadpool_stop(pool), 0);
  lm_threadpool_task* second = lm_threadpool_task_get_task(pool);  // still pending despite the stop
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->arg, &b);
  EXPECT_EQ(lm_threadpool_task_get_task(pool), nullptr);  // stopped and empty: no wait

  // A blocked take wakes for a task queued by another thread.
  EXPECT_EQ(lm_threadpool_resume(pool), 1);
  lm_threadpool_task* taken = nullptr;
  std::thread taker([&] { taken = lm_threadpool_task_get_task(pool); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(lm_threadpool_add_task(pool, CountRun, &a, 0), 1);
  taker.join();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->arg, &a);
  EXPECT_EQ(lm_threadpool_free(pool, 1), 0);
  EXPECT_EQ(a.load() + b.load(), 0);  // taken records are the taker's to run
}

}  // namespace
