// Parses JPEG headers with the decoder's marker parser over memory or callback inputs, and edits JPEG
// byte streams segment by segment to build malformed headers.
#ifndef ORVANE_TESTS_CODEC_DECODER_PARSE_HEADER_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_PARSE_HEADER_FIXTURE_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/parse/marker_parser.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "support/paths.h"

namespace header_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadTestFile(const std::string& relative) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/" + relative), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A caller stream over a byte vector (kind-4 input).
struct CallbackSource {
  const Bytes* data = nullptr;
  size_t pos = 0;
  static int Read(void* user, uint8_t* buffer, int32_t length) {
    auto* s = static_cast<CallbackSource*>(user);
    size_t n = s->data->size() - s->pos;
    if (n > static_cast<size_t>(length)) n = static_cast<size_t>(length);
    memcpy(buffer, s->data->data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
  }
  static int32_t Skip(void* user, int32_t, int64_t delta) {
    auto* s = static_cast<CallbackSource*>(user);
    int64_t p = static_cast<int64_t>(s->pos) + delta;
    if (p < 0) p = 0;
    if (p > static_cast<int64_t>(s->data->size())) p = static_cast<int64_t>(s->data->size());
    s->pos = static_cast<size_t>(p);
    return static_cast<int32_t>(p);
  }
  static int Rewind(void* user, int32_t, int64_t) {
    static_cast<CallbackSource*>(user)->pos = 0;
    return 0;
  }
};

// One header parse: the DecInfo over the input, a StreamBuffer and a zeroed DecoderInfo as the set-up
// prepares them, and the parse result. Releases everything it made.
class HeaderParse {
 public:
  // Memory input (kind 1) over `data`, which must outlive the parse.
  explicit HeaderParse(const Bytes& data, bool keepIcc = false, int nonInterleaved = 0) {
    info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(data.data()),
                                    static_cast<uint32_t>(data.size()), 7, 0);
    Run(keepIcc, nonInterleaved);
  }
  // Callback input (kind 4) with the given declared size.
  HeaderParse(const Bytes& data, int32_t declaredSize) {
    source_.data = &data;
    info_ = LUMVOKESP_CreateDecInfoWithStream(&source_, declaredSize, &CallbackSource::Read, &CallbackSource::Skip,
                                              &CallbackSource::Rewind, 7, 0);
    Run(false, 0);
  }
  ~HeaderParse() {
    if (dec_ != nullptr) {
      KESPJ_FreeParsedTables(dec_);
      free(dec_);
    }
    if (sb_ != nullptr) {
      KESPJ_ReleaseStreamBuffer(info_->inputIO, chunk_);
      free(sb_);
    }
    if (info_ != nullptr) LUMVOKESP_DestroyDecInfo(info_);
  }
  HeaderParse(const HeaderParse&) = delete;
  HeaderParse& operator=(const HeaderParse&) = delete;

  int status() const { return status_; }
  bool ok() const { return status_ == STEP_OK; }
  DecoderInfo* dec() const { return dec_; }
  DecInfo* info() const { return info_; }
  StreamBuffer* stream() const { return sb_; }

 private:
  void Run(bool keepIcc, int nonInterleaved) {
    if (info_ == nullptr) return;
    info_->keepIcc = keepIcc ? 1 : 0;
    info_->nonInterleaved = nonInterleaved;
    InputIO* io = info_->inputIO;
    sb_ = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
    dec_ = static_cast<DecoderInfo*>(calloc(1, sizeof(DecoderInfo)));
    chunk_ = KESPJ_AllocateStreamBuffer(io);
    sb_->input = io;
    sb_->streamLength = static_cast<uint32_t>(io->size);
    sb_->window = chunk_;
    dec_->decInfo = info_;
    dec_->streamBuffer = sb_;
    dec_->inputIO = io;
    dec_->readBuffer = chunk_;
    status_ = KESPJ_ParseHeader(dec_);
  }

  CallbackSource source_;
  DecInfo* info_ = nullptr;
  StreamBuffer* sb_ = nullptr;
  DecoderInfo* dec_ = nullptr;
  uint8_t* chunk_ = nullptr;
  int status_ = STEP_FAIL;
};

// The marker segments of a JPEG header in file order, up to and including the first SOS.
struct Segment {
  uint8_t code;
  size_t offset;  // of the 0xFF
  size_t length;  // the segment's length field (0 for markers without one)
};

inline std::vector<Segment> HeaderSegments(const Bytes& data) {
  std::vector<Segment> out;
  size_t p = 2;  // after SOI
  while (p + 4 <= data.size() && data[p] == 0xFF) {
    const uint8_t code = data[p + 1];
    const size_t len = (static_cast<size_t>(data[p + 2]) << 8) | data[p + 3];
    out.push_back({code, p, len});
    if (code == 0xDA) break;
    p += 2 + len;
  }
  return out;
}

inline size_t FindSegment(const Bytes& data, uint8_t code, int nth = 0) {
  for (const Segment& s : HeaderSegments(data)) {
    if (s.code == code && nth-- == 0) return s.offset;
  }
  return 0;
}

inline Bytes Replace(const Bytes& data, size_t offset, size_t count, const Bytes& with) {
  Bytes out(data.begin(), data.begin() + static_cast<long>(offset));
  out.insert(out.end(), with.begin(), with.end());
  out.insert(out.end(), data.begin() + static_cast<long>(offset + count), data.end());
  return out;
}

inline Bytes Insert(const Bytes& data, size_t offset, const Bytes& with) { return Replace(data, offset, 0, with); }

inline Bytes MakeSegment(uint8_t code, const Bytes& payload) {
  const size_t len = payload.size() + 2;
  Bytes out(payload.size() + 4);
  out[0] = 0xFF;
  out[1] = code;
  out[2] = static_cast<uint8_t>(len >> 8);
  out[3] = static_cast<uint8_t>(len & 0xFF);
  if (!payload.empty()) memcpy(out.data() + 4, payload.data(), payload.size());
  return out;
}

}  // namespace header_test

#endif
