// Position records of the region map: locate, write, restore.
#include "codec/decoder/entropy/mcu_positions.h"

#include <string.h>

#include "codec/base/fake_malloc.h"
#include "codec/decoder/entropy/entropy_links.h"

namespace {

bool IsMemoryInput(const InputIO* io) {
  return io->kind == INPUT_KIND_MEMORY || io->kind == INPUT_KIND_HANDED_OVER;
}

// The Huffman reader's part of a record: out-of-data flag, bits, DC predictors and restart count
// (both sign-extended from 16 bits), the unread marker and the next restart number.
void RestoreReaderFields(DecoderInfo* dec, const McuPositionRecord* rec) {
  HuffDecoderState* st = dec->huffState;
  st->insufficientData = (rec->flags & MCU_RECORD_INSUFFICIENT) != 0 ? 1 : 0;
  st->bitsLeft = rec->bitsLeft < 0 ? 0 : (rec->bitsLeft > 64 ? 64 : rec->bitsLeft);
  st->bitBuffer = rec->bitBuffer;
  for (int c = 0; c < 4; ++c) st->lastDc[c] = rec->lastDc[c];
  st->restartsToGo = static_cast<int16_t>(rec->restartsToGo);
  dec->unreadMarker = rec->unreadMarker;
  if (dec->markerState != nullptr) dec->markerState->nextRestart = static_cast<uint8_t>(rec->nextRestart & 7);
}

// Moves the input to `next` and reads one chunk from there into the read buffer, the window at its start.
bool ReadFrom(DecoderInfo* dec, int64_t next) {
  InputIO* io = dec->inputIO;
  StreamBuffer* sb = dec->streamBuffer;
  if (LUMVOKESP_Seek_IO(io, next, 0) != next) return false;
  const int64_t got = LUMVOKESP_Read_IO2(io, &dec->readBuffer, io->chunkSize);
  if (got < 0 || (got > 0 && dec->readBuffer == nullptr)) return false;
  sb->window = dec->readBuffer;
  sb->bytesLeft = static_cast<int32_t>(got > io->chunkSize ? io->chunkSize : got);
  dec->chunkPosition = static_cast<uint32_t>(static_cast<uint64_t>(io->position));
  return true;
}

int64_t TableBytes(int64_t rows, int64_t columns) {
  return rows * static_cast<int64_t>(sizeof(McuPositionRecord*)) + rows * columns * static_cast<int64_t>(sizeof(McuPositionRecord));
}

void FreeTable(McuPositionRecord** table, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) KESP_FakeFree(table[r]);
  KESP_FakeFree(table);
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
  // A record that cannot describe a byte of this input is refused before anything changes.
  if (available < 0 || available > position || position > io->size) return 0;
  if (available == 0) {
    // Nothing was buffered at the recorded moment (the next byte is the first one of the next chunk,
    // possibly at the very start of the input): no chunk is re-read, the input goes to the position.
    if (LUMVOKESP_Seek_IO(io, position, 0) != position) return 0;
    dec->chunkPosition = 0;
    sb->window = dec->readBuffer;
  } else if (!IsMemoryInput(io) && available > h) {
    // The unread bytes begin before the chunk that ends at the position (the record was made while the
    // input was read in larger chunks): read from the first of them. The read buffer holds one chunk,
    // which must not be read from before its start.
    if (!ReadFrom(dec, position - available)) return 0;
    RestoreReaderFields(dec, rec);
    return 1;
  } else {
    if (!(dec->chunkPosition == rec->inputPosition && io->position == static_cast<int64_t>(dec->chunkPosition))) {
      if (LUMVOKESP_Seek_IO(io, position - h, 0) != position - h) return 0;
      if (LUMVOKESP_Read_IO2(io, &dec->readBuffer, h) != h || dec->readBuffer == nullptr) return 0;
      dec->chunkPosition = rec->inputPosition;
    }
    // The caller's memory: the recorded byte lies `available` bytes before the recorded position.
    sb->window = IsMemoryInput(io) ? static_cast<uint8_t*>(io->source) + (position - available)
                                   : dec->readBuffer + (h - available);
  }
  io->position = position;
  sb->bytesLeft = static_cast<int32_t>(available);
  RestoreReaderFields(dec, rec);
  return 1;
}

int KESPJ_CreateScanStateTable(DecoderInfo* dec) {
  const int slot = dec->stateTableSlot;
  if (slot < 0 || slot >= KESPJ_MAX_SCANS) return 0;
  if (dec->scanStateTables[slot] != nullptr) return 1;
  const int64_t rows = dec->iMcuRows;
  const int64_t interval = dec->recordInterval > 0 ? dec->recordInterval : 0;
  const int64_t columns = interval > 0 ? (static_cast<int64_t>(dec->mcusPerRow) + interval) / interval : 1;
  if (rows <= 0 || columns <= 0 || dec->mcusPerRow < 0) return 0;
  int64_t held = 0;
  for (int i = 0; i < KESPJ_MAX_SCANS; ++i) {
    if (dec->scanStateTables[i] != nullptr) held += TableBytes(dec->stateTableRows[i], dec->stateTableColumns[i]);
  }
  if (held + TableBytes(rows, columns) > KESPJ_SCAN_TABLES_MAX_BYTES) return 0;
  auto* table = static_cast<McuPositionRecord**>(KESP_FakeMallocZeroed(static_cast<uint32_t>(rows * static_cast<int64_t>(sizeof(void*)))));
  if (table == nullptr) return 0;
  const uint32_t rowBytes = static_cast<uint32_t>(columns * static_cast<int64_t>(sizeof(McuPositionRecord)));
  for (int64_t r = 0; r < rows; ++r) {
    table[r] = static_cast<McuPositionRecord*>(KESP_FakeMallocZeroed(rowBytes));
    if (table[r] == nullptr) {
      FreeTable(table, static_cast<int32_t>(r));
      return 0;
    }
  }
  dec->scanStateTables[slot] = table;
  dec->stateTableRows[slot] = static_cast<int32_t>(rows);
  dec->stateTableColumns[slot] = static_cast<int32_t>(columns);
  dec->stateRows = static_cast<int32_t>(rows);
  dec->recordsPerRow = static_cast<int32_t>(columns);
  return 1;
}

McuPositionRecord* KESPJ_LocateScanRecord(const DecoderInfo* dec) {
  const int slot = dec->stateTableSlot;
  if (slot < 0 || slot >= KESPJ_MAX_SCANS || dec->scanStateTables[slot] == nullptr) return nullptr;
  if (dec->mcuColumn < 0) return nullptr;
  int64_t entry = 0;
  if (dec->recordInterval > 0) {
    if (!KESPJ_IsRecordColumn(dec)) return nullptr;
    entry = dec->mcuColumn / dec->recordInterval;
  } else if (dec->mcuColumn != 0) {
    return nullptr;  // without an interval only the row's first column has a record
  }
  const int64_t row = dec->inputRow;
  if (row < 0 || row >= dec->stateTableRows[slot] || entry >= dec->stateTableColumns[slot]) return nullptr;
  McuPositionRecord* records = dec->scanStateTables[slot][row];
  return records != nullptr ? records + entry : nullptr;
}

void KESPJ_WriteScanRecord(const DecoderInfo* dec, McuPositionRecord* rec) {
  KESPJ_WriteMcuRecord(dec, rec);
  rec->eobRun = dec->eobRun;
}

int KESPJ_RestoreScanRecord(DecoderInfo* dec, const McuPositionRecord* rec) {
  InputIO* io = dec->inputIO;
  if (io == nullptr || dec->streamBuffer == nullptr || dec->huffState == nullptr) return 0;
  if ((rec->flags & MCU_RECORD_COMPLETE) == 0) return 0;
  const int64_t position = rec->inputPosition;
  const int64_t available = rec->bytesAvailable;
  if (available < 0 || available > position || position > io->size) return 0;
  if (!ReadFrom(dec, position - available)) return 0;
  RestoreReaderFields(dec, rec);
  dec->eobRun = rec->eobRun < 0 ? 0 : rec->eobRun;
  return 1;
}
