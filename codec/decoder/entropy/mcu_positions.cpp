// Position records of the region map: locate, write, restore.
#include "codec/decoder/entropy/mcu_positions.h"

#include "codec/decoder/entropy/entropy_links.h"

namespace {

bool IsMemoryInput(const InputIO* io) {
  return io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER;
}

}  // namespace

int KESPJ_IsRecordColumn(const DecoderInfo* dec) {
  if (dec->recordInterval < 1) return 0;
  return static_cast<uint32_t>(dec->mcuColumn) % static_cast<uint32_t>(dec->recordInterval) == 0 ? 1 : 0;
}

McuPositionRecord* KESPJ_LocateMcuRecord(const DecoderInfo* dec) {
  if (dec->entropyStateTable == nullptr || !KESPJ_IsRecordColumn(dec)) return nullptr;
  const ComponentInfo* first = dec->scanComponents[0];
  const int64_t vSamp = first != nullptr ? first->vSamp : 1;
  const int64_t row = static_cast<int64_t>(dec->mcuSubRow) + static_cast<int64_t>(dec->mcuRow) * vSamp;
  const int64_t slot = static_cast<uint32_t>(dec->mcuColumn) / static_cast<uint32_t>(dec->recordInterval);
  if (row < 0 || row >= dec->stateRows || slot >= dec->recordsPerRow) return nullptr;
  McuPositionRecord* rowRecords = dec->entropyStateTable[row];
  if (rowRecords == nullptr) return nullptr;
  return rowRecords + slot;
}

void KESPJ_WriteMcuRecord(const DecoderInfo* dec, McuPositionRecord* rec) {
  const HuffDecoderState* st = dec->huffState;
  const InputIO* io = dec->inputIO;
  rec->inputPosition = io != nullptr ? static_cast<uint32_t>(static_cast<uint64_t>(io->position)) : 0;
  rec->unreadMarker = dec->unreadMarker;
  rec->bitBuffer = st->bitBuffer;
  rec->bytesAvailable = dec->streamBuffer->bytesLeft;
  rec->restartsToGo = static_cast<uint16_t>(static_cast<uint32_t>(st->restartsToGo));
  rec->nextRestart = dec->markerState != nullptr ? dec->markerState->nextRestart : 0;
  rec->bitsLeft = st->bitsLeft;
  for (int c = 0; c < 4; ++c) {
    rec->lastDc[c] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(st->lastDc[c])));
  }
  uint8_t flags = rec->flags;
  if (st->insufficientData) flags |= MCU_RECORD_INSUFFICIENT;
  if (dec->restartInterval == 0) flags |= MCU_RECORD_FAST_PATH;
  rec->flags = static_cast<uint8_t>(flags | MCU_RECORD_COMPLETE);
}

int KESPJ_RestoreMcuRecord(DecoderInfo* dec, const McuPositionRecord* rec) {
  InputIO* io = dec->inputIO;
  StreamBuffer* sb = dec->streamBuffer;
  HuffDecoderState* st = dec->huffState;
  if (io == nullptr || sb == nullptr || st == nullptr) return 0;
  const int64_t position = rec->inputPosition;
  const int64_t available = rec->bytesAvailable;
  // The chunk that ends at the recorded position: h bytes, fewer when the position lies closer to the
  // start of the input than a chunk.
  int64_t h = io->chunkSize < io->size ? io->chunkSize : io->size;
  if (h > position) h = position;
  // A record that cannot describe a byte of this input is refused before anything changes. For memory
  // inputs the window may reach back past the re-read chunk (it is the caller's memory); a read buffer
  // holds one chunk only.
  if (available < 0 || available > position || position > io->size || (h <= 0 && available > 0) ||
      (!IsMemoryInput(io) && available > h)) {
    return 0;
  }
  if (available == 0) {
    // Nothing was buffered at the recorded moment (the next byte is the first one of the next chunk,
    // possibly at the very start of the input): no chunk is re-read, the input goes to the position.
    if (LUMVOKESP_Seek_IO(io, position, 0) != position) return 0;
    dec->chunkPosition = 0;
  } else if (!(dec->chunkPosition == rec->inputPosition &&
               io->position == static_cast<int64_t>(dec->chunkPosition))) {
    if (LUMVOKESP_Seek_IO(io, position - h, 0) != position - h) return 0;
    if (LUMVOKESP_Read_IO2(io, &dec->readBuffer, h) != h || dec->readBuffer == nullptr) return 0;
    dec->chunkPosition = rec->inputPosition;
  }
  io->position = position;
  st->insufficientData = (rec->flags & MCU_RECORD_INSUFFICIENT) != 0 ? 1 : 0;
  st->bitsLeft = rec->bitsLeft < 0 ? 0 : (rec->bitsLeft > 64 ? 64 : rec->bitsLeft);
  st->bitBuffer = rec->bitBuffer;
  for (int c = 0; c < 4; ++c) st->lastDc[c] = rec->lastDc[c];
  st->restartsToGo = static_cast<int16_t>(rec->restartsToGo);
  dec->unreadMarker = rec->unreadMarker;
  if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>(rec->nextRestart & 7);
  sb->bytesLeft = static_cast<int32_t>(available);
  if (available == 0) {
    sb->window = dec->readBuffer;
  } else if (IsMemoryInput(io)) {
    // The caller's memory: the recorded byte lies `available` bytes before the recorded position.
    sb->window = static_cast<uint8_t*>(io->source) + (position - available);
  } else {
    sb->window = dec->readBuffer + (h - available);
  }
  return 1;
}
