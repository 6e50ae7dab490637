// What the line-iterator tests share: the test files, a parsed record over memory, the end of an
// iteration and its preparation.
#ifndef ORVANE_TESTS_CODEC_DECODER_MODES_ITERATOR_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_MODES_ITERATOR_FIXTURE_H

#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "support/paths.h"

namespace iterator_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A parsed record over `file` (which must outlive it); null when it cannot be parsed.
inline DecInfo* OpenMemory(Bytes& file, int type, int options) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), type,
                                         options);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  return dec;
}

inline void Close(DecInfo* dec) {
  LUMVOKESP_AbortJPEGIter(dec);
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

// The preparation: a progressive file has its scans collected over several calls.
inline int Prepare(DecInfo* dec, int w, int h) {
  int status = ITER_AGAIN;
  for (int calls = 0; status == ITER_AGAIN && calls < 100; ++calls) status = LUMVOKESP_PrepareJPEGIter(dec, w, h);
  return status;
}

}  // namespace iterator_test

#endif
