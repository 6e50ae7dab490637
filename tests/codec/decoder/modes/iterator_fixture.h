// What the line-iterator tests share: the test files, a parsed record over memory, the end of an
// iteration and its preparation.
#ifndef ORVANE_TESTS_CODEC_DECODER_MODES_ITERATOR_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_MODES_ITERATOR_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/region.h"
#include "support/paths.h"

namespace iterator_test {

using decode_test::Bytes;

inline Bytes ReadFile(const std::string& relative) {
  return decode_test::ReadFile(orvane_test::TestDataPath("jpeg/" + relative));
}

// A parsed record over `file` (which must outlive it); null when it cannot be parsed.
inline DecInfo* OpenMemory(Bytes& file, int type, int options) {
  return decode_test::OpenParsed(file, type, std::string(), options);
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
