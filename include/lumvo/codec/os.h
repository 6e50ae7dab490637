/* The codec's OS layer, input abstraction and integer helpers.
 *
 * Every allocation, file operation, thread and lock of the codec goes through the LUMVOKESP_Os*
 * wrappers; every byte the decoder reads comes through an InputIO (a path, caller memory, a caller's
 * open FILE stream or caller callbacks); the marker parser and the entropy decoders read through a
 * StreamBuffer, a window over the InputIO refilled chunk by chunk. */
#ifndef LUMVO_CODEC_OS_H
#define LUMVO_CODEC_OS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "lumvo_export.h"

/* `InputKind`: the kind of an InputIO. 3 and values above 5 are no kind. */
typedef int32_t InputKind;
enum {
  INPUT_KIND_PATH = 0,        /* file named by a path; the InputIO opens and owns the FILE stream */
  INPUT_KIND_MEMORY = 1,      /* caller memory; the caller keeps ownership */
  INPUT_KIND_FILE = 2,        /* FILE stream opened by the caller; the caller keeps and closes it */
  INPUT_KIND_STREAM = 4,      /* caller callbacks (read, skip, rewind); made by LUMVOKESP_Open_Stream */
  INPUT_KIND_HANDED_OVER = 5  /* memory handed over; freed by LUMVOKESP_DestroyDecInfo */
};

/* `DecError`: the values of gLUMVOKESP_Error. Every public decoder entry sets it to DEC_ERR_NONE first
 * and leaves the reason of a failure in it. */
enum DecError {
  DEC_ERR_NONE = 0,
  DEC_ERR_NULL_ARGUMENT = 1,
  DEC_ERR_DECODE = 2,      /* decode or parse failure */
  DEC_ERR_ALLOC = 4,       /* allocation failure */
  DEC_ERR_HEADER = 5,      /* unreadable or invalid header */
  DEC_ERR_INPUT_KIND = 11, /* invalid InputKind */
  DEC_ERR_SIZE = 12,       /* memory input of size 0 */
  DEC_ERR_OPEN = 13        /* file cannot be opened (also a directory) */
};

/* Callbacks of an INPUT_KIND_STREAM input; each receives the InputIO's `source` (the user pointer) first.
 * StreamReadFn: writes up to `length` bytes into `buffer`, returns the count (0 at the end, negative on
 *   failure).
 * StreamSkipFn: called as (user, 0, delta): moves the stream by delta bytes and returns the new stream
 *   position (negative on failure).
 * StreamRewindFn: called as (user, 0, 0): moves the stream back to its start. */
typedef int (*StreamReadFn)(void* user, uint8_t* buffer, int32_t length);
typedef int32_t (*StreamSkipFn)(void* user, int32_t unused, int64_t delta);
typedef int (*StreamRewindFn)(void* user, int32_t unused, int64_t unused2);

/* One input of the decoder (one per DecInfo), allocated zeroed by the open functions and freed by
 * LUMVOKESP_Close_IO. */
typedef struct InputIO {
  InputKind kind;
  void* source;          /* kinds 1, 5: base of the memory; kind 4: user pointer; kind 0: caller's path */
  FILE* file;            /* kinds 0 and 2 */
  int64_t size;          /* total input size in bytes */
  int64_t position;      /* current read position from the start of the input */
  int64_t startOffset;   /* kind 2: the caller's file position at open (informational) */
  int32_t chunkSize;     /* bytes per chunk: 16384 at open */
  StreamReadFn readFn;   /* kind 4 */
  StreamSkipFn skipFn;   /* kind 4 */
  StreamRewindFn rewindFn; /* kind 4 */
  char* pathCopy;        /* kind 0: the record's own copy of the path (owned) */
} InputIO;

/* A window over an InputIO (one per DecoderInfo). While markers are parsed the next byte is
 * window[readPos] with bytesLeft unread bytes from there; from KESPJ_StartDecompression on the entropy
 * decoders treat `window` as the pointer of the next byte and `bytesLeft` as the bytes after it.
 * The window chunk belongs to the creator (KESPJ_AllocateStreamBuffer / KESPJ_ReleaseStreamBuffer);
 * for memory inputs refills move `window` into the input memory itself. */
typedef struct StreamBuffer {
  InputIO* input;
  int32_t bytesRead;      /* total bytes delivered into the window so far */
  uint32_t streamLength;  /* the input's size when the window was set up */
  int32_t readPos;        /* offset of the next unread byte in the window */
  int32_t bytesLeft;      /* unread bytes from readPos on */
  uint8_t* window;
} StreamBuffer;

LUMVO_EXTERN_C_BEGIN

/* ---- OS wrappers ---- */
LUMVO_API void* LUMVOKESP_OsMalloc(size_t size);
LUMVO_API void* LUMVOKESP_OsRealloc(void* pointer, size_t size);
LUMVO_API void LUMVOKESP_OsMemset(void* pointer, int fill, size_t length);
LUMVO_API void LUMVOKESP_OsMemcpy(void* destination, const void* source, size_t length);
LUMVO_API void LUMVOKESP_OsFree(void* pointer);
LUMVO_API int LUMVOKESP_OsSleep(uint32_t microseconds);
/* Writes the external status (0: no pause, no abort request) into *out. */
LUMVO_API void LUMVOKESP_CheckExStatus(int* out);

/* Opens a path for reading ("rb"); a directory or a failure gives the all-ones value (FILE*)-1, not null. */
LUMVO_API FILE* LUMVOKESP_OpenFile(const char* path);
/* fopen; with a mode beginning with 'r' a directory is refused with null. */
LUMVO_API FILE* LUMVOKESP_OsFopen(const char* path, const char* mode);
LUMVO_API int64_t LUMVOKESP_CloseFile(FILE* file);
LUMVO_API int64_t LUMVOKESP_OsFclose(FILE* file);
LUMVO_API int64_t LUMVOKESP_ReadFile(FILE* file, void* buffer, int64_t length);
LUMVO_API size_t LUMVOKESP_OsFread(void* buffer, size_t size, size_t count, FILE* file);
/* Seeks and returns the new absolute position; negative on failure. */
LUMVO_API int64_t LUMVOKESP_SeekFile(FILE* file, int64_t offset, int whence);
LUMVO_API int LUMVOKESP_OsFseek(FILE* file, long offset, int whence);
LUMVO_API long LUMVOKESP_OsFtell(FILE* file);
LUMVO_API int64_t LUMVOKESP_OsFwrite(const void* data, size_t size, size_t count, FILE* file);

/* Starts a thread (system contention scope); 1 with *id set, 0 on failure (*id untouched). */
LUMVO_API int LUMVOKESP_OsThreadCreate(void* (*start)(void*), void* argument, pthread_t* id);
/* Joins the thread without time-out (its result is discarded); returns the join code. */
LUMVO_API int LUMVOKESP_OsThreadWait(pthread_t id, void* scratch);
LUMVO_API clock_t LUMVOKESP_OsClock(void);
LUMVO_API int LUMVOKESP_OsThreadMutex_Init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes);
LUMVO_API int LUMVOKESP_OsThreadMutex_Lock(pthread_mutex_t* mutex);
LUMVO_API int LUMVOKESP_OsThreadMutex_Unlock(pthread_mutex_t* mutex);
/* Does nothing: the mutex is not destroyed. */
LUMVO_API void LUMVOKESP_OsThreadMutex_Close(pthread_mutex_t* mutex);

/* ---- Aligned blocks ----
 * A 16-byte aligned block with the address from LUMVOKESP_OsMalloc stored in the 8 bytes before it.
 * Free it with KESP_FakeFree only, never with LUMVOKESP_OsFree. The first argument is ignored. */
LUMVO_API void* KESP_FakeMalloc(void* ignored, uint32_t length);
LUMVO_API void KESP_FakeFree(void* block);

/* ---- Integer helpers ---- */
LUMVO_API int32_t GCD(int32_t a, int32_t b);
LUMVO_API int32_t LCM(int32_t a, int32_t b);
LUMVO_API int32_t round_up_pow2(int32_t v, int32_t a);
LUMVO_API int32_t KESPJ_GetGCD(int32_t a, int32_t b);

/* ---- Inputs ----
 * Kinds 0, 1, 2 and 5; null on failure with gLUMVOKESP_Error set (4, 11, 12, 13). */
LUMVO_API InputIO* LUMVOKESP_Open_IO(int kind, void* source, uint32_t size);
/* A kind-4 input over caller callbacks; readFn is required. */
LUMVO_API InputIO* LUMVOKESP_Open_Stream(void* user, StreamReadFn readFn, StreamSkipFn skipFn,
                                         StreamRewindFn rewindFn, int32_t size);
/* Chunk reader: up to `length` bytes. File and callback kinds read into *buffer; memory kinds point
 * *buffer into the input memory (no copy). Bytes delivered, 0 at the end, negative on failure. */
LUMVO_API int64_t LUMVOKESP_Read_IO2(InputIO* io, uint8_t** buffer, int64_t length);
/* Copying reader: up to `length` bytes into `destination`. */
LUMVO_API int64_t LUMVOKESP_Read_IO(InputIO* io, void* destination, int64_t length);
/* whence 0 set, 1 current, 2 end; the new position, -1 on failure. */
LUMVO_API int64_t LUMVOKESP_Seek_IO(InputIO* io, int64_t offset, int whence);
/* 1 when freed; 0 for a record of no kind (then not freed). */
LUMVO_API int LUMVOKESP_Close_IO(InputIO* io);

/* ---- Stream buffer ---- */
/* The window of a new StreamBuffer: the caller memory for kind 1, else a new chunk of chunkSize bytes. */
LUMVO_API uint8_t* KESPJ_AllocateStreamBuffer(InputIO* io);
/* Frees a chunk from KESPJ_AllocateStreamBuffer (nothing for null or kind 1). */
LUMVO_API void KESPJ_ReleaseStreamBuffer(InputIO* io, uint8_t* chunk);
/* 2 when n unread bytes are there, 1 when the window was refilled (compare bytesLeft with n again),
 * 0 when nothing could be added (the end of reading from this window). */
LUMVO_API int KESPJ_CheckBuffer(StreamBuffer* stream, int n);

LUMVO_EXTERN_C_END

/* The decoder's process-wide error value (a DecError), left by the last public decoder call; read it
 * right after the call (concurrent decoders overwrite each other's value). It is one 32-bit atomic
 * object: C++ sees std::atomic<int32_t>, C11 sees _Atomic int32_t with the same size, alignment and
 * representation; an older C compiler reads it as a volatile int32_t, which on the targets of this
 * library is a plain aligned 32-bit load. */
#ifdef __cplusplus
#include <atomic>
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && alignof(std::atomic<int32_t>) == alignof(int32_t) &&
                  std::atomic<int32_t>::is_always_lock_free,
              "the process-wide error values are shared with C as lock-free 32-bit atomics");
LUMVO_API extern std::atomic<int32_t> gLUMVOKESP_Error;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && !defined(__STDC_NO_ATOMICS__)
LUMVO_API extern _Atomic int32_t gLUMVOKESP_Error;
#else
LUMVO_API extern volatile int32_t gLUMVOKESP_Error;
#endif

#endif
