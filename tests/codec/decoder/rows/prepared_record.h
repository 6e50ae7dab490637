// One decode set up as the decode entry prepares it (header parsed, input at the JPEG's start, a stream
// buffer over it), at the request's size, which chooses the scale, over a copy of `data`; its output
// rows go to `pixels`, filled with `fill` first. dec() is null when the set-up refuses the request.
#ifndef ORVANE_TESTS_CODEC_DECODER_ROWS_PREPARED_RECORD_H
#define ORVANE_TESTS_CODEC_DECODER_ROWS_PREPARED_RECORD_H

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"

namespace rows_test {

class PreparedRecord {
 public:
  PreparedRecord(const std::vector<uint8_t>& data, int type, uint32_t width, uint32_t height, int decMode = 0,
                 uint8_t fill = 0xA5)
      : data_(data) {
    info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, data_.data(), static_cast<uint32_t>(data_.size()), type, 0);
    if (info_ == nullptr) return;
    HInfo header;
    if (LUMVOKESP_Parser(info_, &header) != 1) return;
    info_->decMode = decMode;
    InputIO* io = info_->inputIO;
    LUMVOKESP_Seek_IO(io, info_->jpegStart, 0);
    sb_ = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
    chunk_ = KESPJ_AllocateStreamBuffer(io);
    sb_->input = io;
    sb_->streamLength = static_cast<uint32_t>(io->size);
    sb_->window = chunk_;
    pixels.assign(static_cast<size_t>(width) * height * 4, fill);
    request_.requestWidth = width;
    request_.requestHeight = height;
    request_.outputBuffer = pixels.data();
    dec_ = KESPJ_Initialize(info_, sb_, &request_);
  }
  ~PreparedRecord() {
    if (dec_ != nullptr) KESPJ_ReleaseDecoderInfo(dec_);
    if (sb_ != nullptr) {
      KESPJ_ReleaseStreamBuffer(info_->inputIO, chunk_);
      free(sb_);
    }
    if (info_ != nullptr) LUMVOKESP_DestroyDecInfo(info_);
  }
  PreparedRecord(const PreparedRecord&) = delete;
  PreparedRecord& operator=(const PreparedRecord&) = delete;

  DecoderInfo* dec() const { return dec_; }
  DecInfo* info() const { return info_; }
  DecodeRequest* request() { return &request_; }

  std::vector<uint8_t> pixels;

 private:
  std::vector<uint8_t> data_;
  DecInfo* info_ = nullptr;
  StreamBuffer* sb_ = nullptr;
  uint8_t* chunk_ = nullptr;
  DecoderInfo* dec_ = nullptr;
  DecodeRequest request_ = {};
};

}  // namespace rows_test

#endif
