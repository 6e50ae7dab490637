// The codec's OS wrappers: memory, files, sleeping, threads and locks, each a thin layer over the C
// runtime or POSIX threads.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>

#include "lumvo/codec/os.h"

namespace {

// The value LUMVOKESP_OpenFile gives for a failure or a directory.
FILE* const kOpenFailed = reinterpret_cast<FILE*>(~static_cast<uintptr_t>(0));

// Two failure values are in use: LUMVOKESP_OsFopen gives null, LUMVOKESP_OpenFile the all-ones
// pointer. Testing for both lets the wrappers below take the result of either.
bool UsableFile(FILE* file) { return file != nullptr && file != kOpenFailed; }

// Opens `path` with `mode` and refuses a directory. The check runs on the opened stream (fstat), so
// that it holds for the file actually read, also through symbolic links.
FILE* OpenRefusingDirectory(const char* path, const char* mode) {
  FILE* file = fopen(path, mode);
  if (file == nullptr) return nullptr;
  struct stat st;
  // On Linux, fopen can open a directory for reading and only the later reads fail, so the type is
  // tested here. A failed fstat counts as a refusal too, and the stream is closed before null is
  // returned.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace

void* LUMVOKESP_OsMalloc(size_t size) { return malloc(size); }

void* LUMVOKESP_OsRealloc(void* pointer, size_t size) { return realloc(pointer, size); }

void LUMVOKESP_OsMemset(void* pointer, int fill, size_t length) {
  if (pointer != nullptr && length > 0) memset(pointer, fill, length);
}

void LUMVOKESP_OsMemcpy(void* destination, const void* source, size_t length) {
  if (destination != nullptr && source != nullptr && length > 0) memcpy(destination, source, length);
}

void LUMVOKESP_OsFree(void* pointer) { free(pointer); }

int LUMVOKESP_OsSleep(uint32_t microseconds) { return usleep(static_cast<useconds_t>(microseconds)); }

void LUMVOKESP_CheckExStatus(int* out) {
  if (out != nullptr) *out = 0;
}

FILE* LUMVOKESP_OpenFile(const char* path) {
  if (path == nullptr) return kOpenFailed;
  FILE* file = OpenRefusingDirectory(path, "rb");
  // Callers must compare with the all-ones value; a null test does not detect this failure.
  return file != nullptr ? file : kOpenFailed;
}

FILE* LUMVOKESP_OsFopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  // Only read modes need the directory check: fopen itself fails on a directory when the mode asks
  // for writing.
  if (mode[0] == 'r') return OpenRefusingDirectory(path, mode);
  return fopen(path, mode);
}

int64_t LUMVOKESP_CloseFile(FILE* file) {
  if (!UsableFile(file)) return -1;
  return fclose(file);
}

int64_t LUMVOKESP_OsFclose(FILE* file) { return LUMVOKESP_CloseFile(file); }

int64_t LUMVOKESP_ReadFile(FILE* file, void* buffer, int64_t length) {
  if (!UsableFile(file) || buffer == nullptr || length < 0) return -1;
  if (length == 0) return 0;
  // A short count means end of file or a read error alike; after the argument checks the result is
  // not negative.
  return static_cast<int64_t>(fread(buffer, 1, static_cast<size_t>(length), file));
}

size_t LUMVOKESP_OsFread(void* buffer, size_t size, size_t count, FILE* file) {
  if (!UsableFile(file) || buffer == nullptr) return 0;
  // Counts whole items, not bytes: with size 4, count 10 and 22 bytes left it returns 5.
  return fread(buffer, size, count, file);
}

int64_t LUMVOKESP_SeekFile(FILE* file, int64_t offset, int whence) {
  if (!UsableFile(file)) return -1;
  // A failed seek must not report the old position as the new one.
  if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return -1;
  // Gives the new absolute offset, so seeking 0 from SEEK_END in a 500-byte file returns 500.
  // LUMVOKESP_OsFseek returns 0 on success instead.
  return static_cast<int64_t>(ftello(file));
}

int LUMVOKESP_OsFseek(FILE* file, long offset, int whence) {
  if (!UsableFile(file)) return -1;
  return fseek(file, offset, whence);
}

long LUMVOKESP_OsFtell(FILE* file) {
  if (!UsableFile(file)) return -1;
  return ftell(file);
}

int64_t LUMVOKESP_OsFwrite(const void* data, size_t size, size_t count, FILE* file) {
  // An empty write is reported as -1, whereas an empty LUMVOKESP_ReadFile gives 0.
  if (data == nullptr || size == 0 || count == 0 || !UsableFile(file)) return -1;
  return static_cast<int64_t>(fwrite(data, size, count, file));
}

int LUMVOKESP_OsThreadCreate(void* (*start)(void*), void* argument, pthread_t* id) {
  // Returns 1 for success and 0 for failure, the reverse of the join and mutex wrappers, which
  // pass on the pthread codes.
  if (start == nullptr || id == nullptr) return 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, start, argument);
  // The attributes are needed only during pthread_create, so they are released before the result
  // is tested, on both paths.
  pthread_attr_destroy(&attributes);
  if (rc != 0) return 0;
  *id = thread;
  return 1;
}

int LUMVOKESP_OsThreadWait(pthread_t id, void* scratch) {
  (void)scratch;
  // The thread's own return value is dropped. An id may be joined only once.
  return pthread_join(id, nullptr);
}

// Processor time of the whole process, summed over its threads, not elapsed time.
clock_t LUMVOKESP_OsClock(void) { return clock(); }

int LUMVOKESP_OsThreadMutex_Init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  if (mutex == nullptr) return EINVAL;
  return pthread_mutex_init(mutex, attributes);
}

int LUMVOKESP_OsThreadMutex_Lock(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return EINVAL;
  return pthread_mutex_lock(mutex);
}

int LUMVOKESP_OsThreadMutex_Unlock(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return EINVAL;
  return pthread_mutex_unlock(mutex);
}

void LUMVOKESP_OsThreadMutex_Close(pthread_mutex_t* mutex) { (void)mutex; }
