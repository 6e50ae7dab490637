// The toolkit's worker pool: a fixed block of two rings and their task records, worker threads that take
// records off the pending ring, and the helping wait of the submitters.
//
// Every field that more than one thread touches is guarded: the pending ring and stopFlag by
// pendingLock, the free ring by freeLock. A task record is handed from thread to thread only through a
// ring under its lock, so its fields need no lock of their own.
#include "lumvo/image_util/lm_threadpool.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

constexpr uint32_t kCapacity = LM_THREADPOOL_CAPACITY;

uint32_t NextSlot(uint32_t slot) { return slot + 1 == kCapacity ? 0 : slot + 1; }

// Puts a record on a ring under the ring's lock and wakes the threads waiting on `wake` when the ring
// was empty. 0, or -1 when the ring refuses the record or a lock call fails (the lock is released).
int EnqueueAndWake(pthread_mutex_t* lock, lm_threadpool_queue* queue, pthread_cond_t* wake,
                   lm_threadpool_task* task) {
  if (pthread_mutex_lock(lock) != 0) return -1;
  const bool wasEmpty = lm_threadpool_queue_is_empty(queue) != 0;
  if (lm_threadpool_queue_enqueue(queue, task) != 0 || (wasEmpty && pthread_cond_broadcast(wake) != 0)) {
    pthread_mutex_unlock(lock);
    return -1;
  }
  return pthread_mutex_unlock(lock) == 0 ? 0 : -1;
}

// Hands a record that has been run back to the free ring, waking blocked submitters when the ring was
// empty: 0 or -1 as EnqueueAndWake.
int ReturnRecord(lm_threadpool* pool, lm_threadpool_task* task) {
  return EnqueueAndWake(&pool->freeLock, &pool->freeQueue, &pool->recordFreed, task);
}

// Waits with pendingLock held until a record is pending (yields it) or a stop was requested on an empty
// ring (yields null). A failed wait also yields null. The lock is held on return in every case except
// a failed wait, after which it has been released.
lm_threadpool_task* TakePendingLocked(lm_threadpool* pool, bool* lockHeld) {
  *lockHeld = true;
  for (;;) {
    lm_threadpool_task* task = lm_threadpool_queue_dequeue(&pool->pendingQueue);
    if (task != nullptr) return task;
    if (pool->stopFlag != 0) return nullptr;
    if (pthread_cond_wait(&pool->taskQueued, &pool->pendingLock) != 0) {
      pthread_mutex_unlock(&pool->pendingLock);
      *lockHeld = false;
      return nullptr;
    }
  }
}

// Body of each worker thread. It ends only when the pending ring is empty and a stop was requested, so
// a shutdown first lets the workers run every task already queued.
void* lm_threadpool_worker(void* arg) {
  lm_threadpool* pool = static_cast<lm_threadpool*>(arg);
  for (;;) {
    if (pthread_mutex_lock(&pool->pendingLock) != 0) return nullptr;
    bool lockHeld = false;
    lm_threadpool_task* task = TakePendingLocked(pool, &lockHeld);
    if (!lockHeld) return nullptr;
    if (pthread_mutex_unlock(&pool->pendingLock) != 0) return nullptr;
    if (task == nullptr) return nullptr;
    // A record without a function is dropped: it returns to no ring.
    if (task->fn == nullptr) continue;
    task->fn(task->arg);
    lm_threadpool_task_init(task);
    if (ReturnRecord(pool, task) != 0) return nullptr;
  }
}

void DestroySync(lm_threadpool* pool) {
  pthread_cond_destroy(&pool->taskQueued);
  pthread_cond_destroy(&pool->recordFreed);
  pthread_mutex_destroy(&pool->pendingLock);
  pthread_mutex_destroy(&pool->freeLock);
}

// Sets stopFlag and wakes every waiting worker. 0, or the error number of the failed call.
int RequestStop(lm_threadpool* pool) {
  int rc = pthread_mutex_lock(&pool->pendingLock);
  if (rc != 0) return rc;
  pool->stopFlag = 1;
  rc = pthread_cond_broadcast(&pool->taskQueued);
  if (rc != 0) {
    pthread_mutex_unlock(&pool->pendingLock);
    return rc;
  }
  return pthread_mutex_unlock(&pool->pendingLock);
}

// Joins the workers in start order; they are not joined again afterwards. The last join's result.
int JoinWorkers(lm_threadpool* pool) {
  int rc = 0;
  for (uint16_t i = 0; i < pool->threadCount; ++i) rc = pthread_join(pool->threads[i], nullptr);
  pool->threadCount = 0;
  return rc;
}

// Lets the workers finish the pending ring, joins them and frees the pool. When the stop cannot even be
// requested the pool stays allocated (freeing it under running workers would be worse).
void lm_threadpool_shutdown(lm_threadpool* pool) {
  if (RequestStop(pool) != 0) return;
  JoinWorkers(pool);
  DestroySync(pool);
  free(pool->threads);
  free(pool);
}

void* ShutdownThread(void* arg) {
  lm_threadpool_shutdown(static_cast<lm_threadpool*>(arg));
  return nullptr;
}

}  // namespace

extern "C" {

lm_threadpool* lm_threadpool_init(int threadCount) {
  // threadCount is a 16-bit field: a larger request could not be joined completely.
  if (threadCount > UINT16_MAX) return nullptr;
  lm_threadpool* pool = static_cast<lm_threadpool*>(calloc(1, sizeof(lm_threadpool)));
  if (pool == nullptr) return nullptr;
  pool->stopFlag = 0;

  if (pthread_mutex_init(&pool->freeLock, nullptr) != 0) {
    free(pool);
    return nullptr;
  }
  if (pthread_mutex_init(&pool->pendingLock, nullptr) != 0) {
    pthread_mutex_destroy(&pool->freeLock);
    free(pool);
    return nullptr;
  }
  if (pthread_cond_init(&pool->recordFreed, nullptr) != 0) {
    pthread_mutex_destroy(&pool->pendingLock);
    pthread_mutex_destroy(&pool->freeLock);
    free(pool);
    return nullptr;
  }
  if (pthread_cond_init(&pool->taskQueued, nullptr) != 0) {
    pthread_cond_destroy(&pool->recordFreed);
    pthread_mutex_destroy(&pool->pendingLock);
    pthread_mutex_destroy(&pool->freeLock);
    free(pool);
    return nullptr;
  }

  memset(&pool->pendingQueue, 0, sizeof(pool->pendingQueue));
  memset(&pool->freeQueue, 0, sizeof(pool->freeQueue));
  for (uint32_t i = 0; i < kCapacity; ++i) {
    lm_threadpool_queue_enqueue(&pool->freeQueue, lm_threadpool_task_init(&pool->taskRecords[i]));
  }

  const size_t handles = threadCount > 0 ? static_cast<size_t>(threadCount) : 1;
  pool->threads = static_cast<pthread_t*>(calloc(handles, sizeof(pthread_t)));
  if (pool->threads == nullptr) {
    DestroySync(pool);
    free(pool);
    return nullptr;
  }
  pool->threadCount = 0;
  while (pool->threadCount < threadCount) {
    if (pthread_create(&pool->threads[pool->threadCount], nullptr, lm_threadpool_worker, pool) != 0) {
      // Join the workers started so far before answering, so that a failed creation leaves none running.
      lm_threadpool_shutdown(pool);
      return nullptr;
    }
    ++pool->threadCount;
  }
  return pool;
}

int lm_threadpool_add_task(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg, int block) {
  if (pool == nullptr) return -1;
  if (pthread_mutex_lock(&pool->freeLock) != 0) return -1;
  while (lm_threadpool_queue_is_empty(&pool->freeQueue)) {
    if (block == 0) return pthread_mutex_unlock(&pool->freeLock) == 0 ? -2 : -1;
    if (pthread_cond_wait(&pool->recordFreed, &pool->freeLock) != 0) {
      pthread_mutex_unlock(&pool->freeLock);
      return -1;
    }
  }
  lm_threadpool_task* task = lm_threadpool_queue_dequeue(&pool->freeQueue);
  if (pthread_mutex_unlock(&pool->freeLock) != 0 || task == nullptr) return -1;

  task->fn = fn;
  task->arg = arg;
  return EnqueueAndWake(&pool->pendingLock, &pool->pendingQueue, &pool->taskQueued, task) == 0 ? 1 : -1;
}

int lm_threadpool_free(lm_threadpool* pool, int wait) {
  if (pool == nullptr) return 0;
  if (wait != 0) {
    lm_threadpool_shutdown(pool);
    return 0;
  }
  pthread_t thread;
  const int rc = pthread_create(&thread, nullptr, ShutdownThread, pool);
  if (rc != 0) {
    RequestStop(pool);
    return rc;
  }
  pthread_detach(thread);
  return 0;
}

int lm_threadpool_stop(lm_threadpool* pool) {
  if (pool == nullptr) return 0;
  const int rc = RequestStop(pool);
  if (rc != 0) return rc;
  return JoinWorkers(pool);
}

int lm_threadpool_resume(lm_threadpool* pool) {
  if (pool == nullptr) return -1;
  if (pthread_mutex_lock(&pool->pendingLock) != 0) return -1;
  pool->stopFlag = 0;
  pthread_mutex_unlock(&pool->pendingLock);
  return 1;
}

lm_threadpool_task* lm_threadpool_task_get_task(lm_threadpool* pool) {
  if (pool == nullptr) return nullptr;
  if (pthread_mutex_lock(&pool->pendingLock) != 0) return nullptr;
  bool lockHeld = false;
  lm_threadpool_task* task = TakePendingLocked(pool, &lockHeld);
  if (lockHeld) pthread_mutex_unlock(&pool->pendingLock);
  return task;
}

int lm_threadpool_queue_enqueue(lm_threadpool_queue* queue, lm_threadpool_task* task) {
  if (queue == nullptr || task == nullptr) return -1;
  if (queue->size >= static_cast<int32_t>(kCapacity) || queue->tail >= kCapacity ||
      queue->slots[queue->tail] != nullptr) {
    return -1;
  }
  queue->slots[queue->tail] = task;
  queue->tail = NextSlot(queue->tail);
  ++queue->size;
  return 0;
}

lm_threadpool_task* lm_threadpool_queue_dequeue(lm_threadpool_queue* queue) {
  if (queue == nullptr || queue->size <= 0 || queue->head >= kCapacity) return nullptr;
  lm_threadpool_task* task = queue->slots[queue->head];
  queue->slots[queue->head] = nullptr;
  --queue->size;
  if (queue->size == 0) {
    queue->head = 0;
    queue->tail = 0;
  } else {
    queue->head = NextSlot(queue->head);
  }
  return task;
}

int lm_threadpool_queue_is_empty(const lm_threadpool_queue* queue) {
  return queue == nullptr || queue->size == 0 ? 1 : 0;
}

int32_t lm_threadpool_queue_getsize(const lm_threadpool_queue* queue) {
  return queue == nullptr ? 0 : queue->size;
}

lm_threadpool_task* lm_threadpool_task_init(lm_threadpool_task* task) {
  if (task != nullptr) {
    task->fn = nullptr;
    task->arg = nullptr;
  }
  return task;
}

int lm_threadpool_run_pending(lm_threadpool* pool, int tryLock) {
  if (pool == nullptr) return 1;
  // The try-lock is a timed lock whose deadline (one second after the epoch) has always passed: it takes
  // a free lock and gives up at once on a held one.
  const struct timespec deadline = {1, 0};
  int result = 0;
  for (;;) {
    const int rc = tryLock != 0 ? pthread_mutex_timedlock(&pool->pendingLock, &deadline)
                                : pthread_mutex_lock(&pool->pendingLock);
    if (rc != 0) break;
    lm_threadpool_task* task = lm_threadpool_queue_dequeue(&pool->pendingQueue);
    const bool released = pthread_mutex_unlock(&pool->pendingLock) == 0;
    if (task == nullptr) {
      result = released ? 1 : 0;
      break;
    }
    // Records run here do not go back to the free ring; the pool is freed below in any case.
    if (task->fn != nullptr) task->fn(task->arg);
    lm_threadpool_task_init(task);
    if (!released) break;
  }
  lm_threadpool_free(pool, 1);
  return result;
}

}  // extern "C"
