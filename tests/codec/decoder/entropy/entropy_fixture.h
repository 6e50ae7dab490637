// A zeroed DecoderInfo with the sub-records the entropy code reads (marker state, Huffman state,
// DecInfo) and, on request, a memory input read through a StreamBuffer in entropy addressing.
#ifndef ORVANE_TESTS_CODEC_DECODER_ENTROPY_ENTROPY_FIXTURE_H
#define ORVANE_TESTS_CODEC_DECODER_ENTROPY_ENTROPY_FIXTURE_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/entropy/entropy_links.h"
#include "codec/decoder/entropy/huffman_tables.h"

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

}  // namespace entropy_test

#endif
