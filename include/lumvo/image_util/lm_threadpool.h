/* The toolkit's worker pool.
 *
 * A fixed block: two rings of LM_THREADPOOL_CAPACITY slots and as many task records, so the pool never
 * allocates after creation. A task reports through its own argument; a submitter learns that its tasks
 * are done only by freeing the pool with waiting (lm_threadpool_free(pool, 1)), optionally after helping
 * to run them (lm_threadpool_run_pending, which ends with that free).
 *
 * Locks: freeLock guards freeQueue, pendingLock guards pendingQueue and stopFlag; the two are never held
 * together and tasks run with no pool lock held. Any thread may queue, including a running task. */
#ifndef LUMVO_IMAGE_UTIL_LM_THREADPOOL_H
#define LUMVO_IMAGE_UTIL_LM_THREADPOOL_H

#include <pthread.h>
#include <stdint.h>

#include "lumvo_export.h"

#define LM_THREADPOOL_CAPACITY 2000

/* The function of a task; it receives the task's argument. */
typedef void (*lm_threadpool_task_fn)(void* arg);

/* One task record. The pool never looks into arg or frees it. */
typedef struct lm_threadpool_task {
  lm_threadpool_task_fn fn;
  void* arg;
} lm_threadpool_task;

/* A ring of task-record pointers; the slots from head to tail (wrapping) hold records, every other slot
 * holds null. */
typedef struct lm_threadpool_queue {
  uint32_t head;  /* slot of the oldest record */
  uint32_t tail;  /* slot that the next record goes into */
  int32_t size;   /* records held, 0 to LM_THREADPOOL_CAPACITY */
  lm_threadpool_task* slots[LM_THREADPOOL_CAPACITY];
} lm_threadpool_queue;

/* The pool, one block allocated by lm_threadpool_init. pendingQueue is the first member, so a pool
 * pointer is also a pointer to its pending ring. */
typedef struct lm_threadpool {
  lm_threadpool_queue pendingQueue;  /* queued tasks; guarded by pendingLock */
  lm_threadpool_queue freeQueue;     /* idle task records; guarded by freeLock */
  lm_threadpool_task taskRecords[LM_THREADPOOL_CAPACITY];  /* owned by the pool, never freed singly */
  uint16_t threadCount;              /* valid handles at the start of threads */
  uint16_t stopFlag;                 /* 1 once a stop or shutdown was requested; guarded by pendingLock */
  pthread_t* threads;
  pthread_mutex_t freeLock;
  pthread_mutex_t pendingLock;
  pthread_cond_t recordFreed;        /* broadcast when freeQueue goes from empty to not empty */
  pthread_cond_t taskQueued;         /* broadcast when pendingQueue goes from empty to not empty, and on stop */
} lm_threadpool;

LUMVO_EXTERN_C_BEGIN

/* A pool with threadCount workers (0: no workers, its tasks run only through lm_threadpool_run_pending),
 * or null on failure. Destroy it with lm_threadpool_free or lm_threadpool_run_pending, exactly once. */
LUMVO_API lm_threadpool* lm_threadpool_init(int threadCount);

/* Queues fn(arg): 1 queued, -1 failure, -2 no free record while block is 0 (the task is then not run).
 * With block nonzero waits until a worker hands a record back (forever on a pool without workers). */
LUMVO_API int lm_threadpool_add_task(lm_threadpool* pool, lm_threadpool_task_fn fn, void* arg, int block);

/* Lets the workers run every task already queued, joins them and frees the pool. wait nonzero: on the
 * calling thread, yields 0 when done; wait 0: on a new detached thread, yields 0 at once (or the
 * thread-creation error number, the pool then stays allocated and stopped). A null pool yields 0.
 * The pool pointer is dead once this is called; never call it from one of the pool's own tasks. */
LUMVO_API int lm_threadpool_free(lm_threadpool* pool, int wait);

/* Lets the workers finish the pending ring, then joins them without freeing anything. 0 for a null pool,
 * else 0 or the error number of the first failed lock, broadcast or unlock, or the last join's result. */
LUMVO_API int lm_threadpool_stop(lm_threadpool* pool);

/* Clears stopFlag: -1 for a null pool, else 1. Joined workers are not restarted. */
LUMVO_API int lm_threadpool_resume(lm_threadpool* pool);

/* Blocking take of the oldest pending record, waiting as a worker does; null once stopFlag is set and the
 * ring is empty, or when a lock or wait fails. */
LUMVO_API lm_threadpool_task* lm_threadpool_task_get_task(lm_threadpool* pool);

/* Ring operations. No locking: the caller holds the ring's lock. Enqueue yields 0, or -1 when the ring
 * is full, the slot at tail is taken, or an argument is null; dequeue yields the oldest record, or null
 * for a null or empty ring. */
LUMVO_API int lm_threadpool_queue_enqueue(lm_threadpool_queue* queue, lm_threadpool_task* task);
LUMVO_API lm_threadpool_task* lm_threadpool_queue_dequeue(lm_threadpool_queue* queue);
/* 1 when the ring holds no record (or is null), else 0. */
LUMVO_API int lm_threadpool_queue_is_empty(const lm_threadpool_queue* queue);
/* Records held (0 for a null ring). */
LUMVO_API int32_t lm_threadpool_queue_getsize(const lm_threadpool_queue* queue);

/* Clears fn and arg of task and yields task. */
LUMVO_API lm_threadpool_task* lm_threadpool_task_init(lm_threadpool_task* task);

/* Contract: run_pending FREES the pool (it ends with lm_threadpool_free(pool, 1)); never free it again. */
/* The submitter's helping wait: takes pending tasks off the ring (tryLock 0: blocking lock; nonzero: gives
 * up at once when the lock is held) and runs them on the calling thread until the ring is empty, then
 * frees the pool with waiting, so every queued task has run when it returns (a pool without workers
 * runs only what the helper took). Yields 1 when it ran the ring empty, 0 when it stopped early because
 * the lock was not taken. A null pool yields 1. Records it runs do not go back to the free ring. */
LUMVO_API int lm_threadpool_run_pending(lm_threadpool* pool, int tryLock);

LUMVO_EXTERN_C_END

#endif
