// A zeroed DecoderInfo with the sub-records the entropy code reads (marker state, Huffman state,
// DecInfo) and, on request, a memory input read through a StreamBuffer in entropy addressing; and a
// decode of a file set up to its first scan.
#ifndef ORVANE_TESTS_CODEC_DECODER_ENTROPY_ENTROPY_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_ENTROPY_ENTROPY_FIXTURE_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "lumvo/codec/parser.h"
#include "lumvo/image_util/lm_types.h"

namespace entropy_test {

class EntropyRecord {
 public:
  explicit EntropyRecord(uint8_t frameKind = FRAME_SEQUENTIAL) {
    dec = static_cast<DecoderInfo*>(calloc(1, sizeof(DecoderInfo)));
    info = static_cast<DecInfo*>(calloc(1, sizeof(DecInfo)));
    marker = static_cast<MarkerState*>(calloc(1, sizeof(MarkerState)));
    state = static_cast<HuffDecoderState*>(calloc(1, sizeof(HuffDecoderState)));
    stream = static_cast<StreamBuffer*>(calloc(1, sizeof(StreamBuffer)));
    info->lookAheadBits = 12;
    info->sampleSize = 1;
    marker->frameKind = frameKind;
    dec->decInfo = info;
    dec->markerState = marker;
    dec->huffState = state;
    dec->streamBuffer = stream;
    dec->scanComponentCount = 1;
  }
  ~EntropyRecord() {
    for (int i = 0; i < dec->derivedTableCount; ++i) KESP_FakeFree(dec->derivedTables[i]);
    for (uint16_t* skip : state->skipTables) KESP_FakeFree(skip);
    if (dec->inputIO != nullptr) LUMVOKESP_Close_IO(dec->inputIO);
    free(stream);
    free(state);
    free(marker);
    free(info);
    free(dec);
  }
  EntropyRecord(const EntropyRecord&) = delete;
  EntropyRecord& operator=(const EntropyRecord&) = delete;

  // The entropy-coded data: a memory input over a copy of `bytes`, read in chunks of `chunk` bytes;
  // the window starts empty, so the first read fetches the first chunk.
  void SetData(const std::vector<uint8_t>& bytes, int32_t chunk = 16384) {
    data = bytes;
    if (data.empty()) data.push_back(0);  // a memory input needs a size; the size below says 0
    if (dec->inputIO != nullptr) LUMVOKESP_Close_IO(dec->inputIO);
    dec->inputIO = LUMVOKESP_Open_IO(1, data.data(), static_cast<uint32_t>(data.size()));
    dec->inputIO->size = static_cast<int64_t>(bytes.size());
    dec->inputIO->chunkSize = chunk;
    dec->readBuffer = data.data();
    stream->input = dec->inputIO;
    stream->window = data.data();
    stream->bytesLeft = 0;
    stream->readPos = 0;
  }

  // The whole data as the current window (the input read to its end).
  void Preload() {
    stream->window = data.data();
    stream->bytesLeft = static_cast<int32_t>(dec->inputIO->size);
    dec->inputIO->position = dec->inputIO->size;
  }

  // The next unread byte of the window, or -1 when the window is empty.
  int NextWindowByte() const { return stream->bytesLeft > 0 ? stream->window[0] : -1; }

  // Bytes of the input not yet taken into the window or the bit buffer.
  int64_t Unread() const { return dec->inputIO->size - dec->inputIO->position + stream->bytesLeft; }

  DecoderInfo* dec;
  DecInfo* info;
  MarkerState* marker;
  HuffDecoderState* state;
  StreamBuffer* stream;
  std::vector<uint8_t> data;
};

// One sequential decode set up to its first scan over memory read in chunks of `chunk` bytes, for an
// RGBA output of 1 / `divisor` of the image (into `output` when given), with AC skip tables also at full
// size.
class ScanAtStart {
 public:
  ScanAtStart(std::vector<uint8_t>& file, int32_t chunk, uint32_t divisor = 1, uint8_t* output = nullptr) {
    info_ = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                    LM_COLOR_RGBA8888, DEC_OPT_SKIP_TABLES);
    if (info_ == nullptr) return;
    HInfo header;
    if (LUMVOKESP_Parser(info_, &header) != 1) return;
    info_->inputIO->chunkSize = chunk;
    memset(&sb_, 0, sizeof(sb_));
    sb_.input = info_->inputIO;
    sb_.streamLength = static_cast<uint32_t>(info_->inputIO->size);
    chunk_ = KESPJ_AllocateStreamBuffer(info_->inputIO);
    sb_.window = chunk_;
    if (LUMVOKESP_Seek_IO(info_->inputIO, info_->jpegStart, SEEK_SET) < 0) return;
    if (output == nullptr) pixels_.resize(static_cast<size_t>(info_->imageWidth) * info_->imageHeight * 4);
    DecodeRequest request;
    memset(&request, 0, sizeof(request));
    request.outputBuffer = output != nullptr ? output : pixels_.data();
    request.requestWidth = info_->imageWidth / divisor;
    request.requestHeight = info_->imageHeight / divisor;
    dec_ = KESPJ_Initialize(info_, &sb_, &request);
  }
  ~ScanAtStart() {
    if (dec_ != nullptr) {
      KESPJ_DeleteDecoderInfo(dec_);
      LUMVOKESP_OsFree(dec_);
    }
    if (info_ != nullptr) {
      KESPJ_ReleaseStreamBuffer(info_->inputIO, chunk_);
      LUMVOKESP_DestroyDecInfo(info_);
    }
  }
  DecoderInfo* dec() const { return dec_; }
  DecInfo* info() const { return info_; }

 private:
  DecInfo* info_ = nullptr;
  StreamBuffer sb_;
  uint8_t* chunk_ = nullptr;
  std::vector<uint8_t> pixels_;
  DecoderInfo* dec_ = nullptr;
};

}  // namespace entropy_test

#endif
