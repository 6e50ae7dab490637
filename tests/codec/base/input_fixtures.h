// Shared fixtures of the input tests: the bytes of a real JPEG file, a callback stream over memory that
// serves at most `maxPerRead` bytes per call, and a DecInfo over a private copy of some bytes.
#ifndef ORVANE_TESTS_CODEC_BASE_INPUT_FIXTURES_H
#define ORVANE_TESTS_CODEC_BASE_INPUT_FIXTURES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "support/paths.h"
#include "support/test_files.h"

namespace os_test {

inline std::string JpegPath() { return orvane_test::TestDataPath("jpeg/reference/testorig.jpg"); }

using orvane_test::FileBytes;

// A stream over a byte vector, as a caller would implement the three callbacks.
struct MemoryStream {
  const std::vector<uint8_t>* data = nullptr;
  int64_t at = 0;
  int32_t maxPerRead = INT32_MAX;
  int readResultOverride = 0;  // nonzero: every read returns this value and moves nothing
  int skipCalls = 0;
  int rewindCalls = 0;

  static int Read(void* user, uint8_t* buffer, int32_t length) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->readResultOverride != 0) return s->readResultOverride;
    int64_t n = static_cast<int64_t>(s->data->size()) - s->at;
    if (n > length) n = length;
    if (n > s->maxPerRead) n = s->maxPerRead;
    if (n <= 0) return 0;
    memcpy(buffer, s->data->data() + s->at, static_cast<size_t>(n));
    s->at += n;
    return static_cast<int>(n);
  }
  static int32_t Skip(void* user, int32_t, int64_t delta) {
    auto* s = static_cast<MemoryStream*>(user);
    ++s->skipCalls;
    const int64_t to = s->at + delta;
    if (to < 0 || to > static_cast<int64_t>(s->data->size())) return -1;
    s->at = to;
    return static_cast<int32_t>(to);
  }
  static int Rewind(void* user, int32_t, int64_t) {
    auto* s = static_cast<MemoryStream*>(user);
    ++s->rewindCalls;
    s->at = 0;
    return 0;
  }
};

// A DecInfo over a private copy of some bytes (kind-1 memory).
struct MemoryDec {
  std::vector<uint8_t> data;
  DecInfo* dec = nullptr;
  explicit MemoryDec(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data.data(), static_cast<uint32_t>(data.size()), 0, 0);
  }
  ~MemoryDec() { LUMVOKESP_DestroyDecInfo(dec); }
  MemoryDec(const MemoryDec&) = delete;
  MemoryDec& operator=(const MemoryDec&) = delete;
};

}  // namespace os_test

#endif
