// The MCU streaming encoder: an outside caller feeds an image one iMCU row at a time (pixels or ready
// coefficient blocks), or one MCU column at a time into one entropy stream per iMCU row that is joined
// with restart markers at the end.
#include <cstring>

#include "codec/encoder/enc_kernels.h"
#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"
#include "lumvo/codec/os.h"

namespace {

// One iMCU row's stream of the column mode and its saved entropy state.
struct RowSink {
  EncDestination dest;
  uint64_t putBuffer;
  int32_t putBits;
  int32_t lastDc[3];
};

// The header and all row sinks share one allocation; rows[1] already counts the first entry.
struct RowSinks {
  int32_t count;
  int32_t column;  // MCU columns coded so far
  // The sink that info->dest named before the column mode began, needed because info->dest points
  // into `rows` while a row is coded.
  EncDestination* mainDest;
  RowSink rows[1];  // `count` entries
};

RowSinks* Sinks(JEInfo* info) { return static_cast<RowSinks*>(info->rowSinks); }

// info->dest goes back to the main sink before the block is freed, since it may still point at a
// row inside it. Without row sinks this does nothing, so it may be called again after the join.
void FreeSinks(JEInfo* info) {
  RowSinks* s = Sinks(info);
  if (s == nullptr) return;
  for (int i = 0; i < s->count; ++i) LUMVOKESP_OsFree(s->rows[i].dest.buffer);
  if (s->mainDest != nullptr) info->dest = s->mainDest;
  LUMVOKESP_OsFree(s);
  info->rowSinks = nullptr;
}

// The row sinks go first because freeing them resets info->dest; info goes last because the steps
// before it read its fields.
void Release(JEInfo* info) {
  FreeSinks(info);
  __vek_jpeg_enc_release_mem(info);
  LUMVOKESP_OsFree(info->staging);
  LUMVOKESP_OsFree(info);
}

int IMcuHeight(const JEInfo* info) { return 8 * info->maxVSamp; }

// Grows a row sink (doubling) until `need` more bytes fit below its capacity; 0 when out of memory.
int RoomInRow(RowSink* row, uint64_t need) {
  EncDestination* d = &row->dest;
  // The comparison is strict, so a byte stays spare beyond `need`. With capacity 4096, 4000 bytes
  // written and 100 more needed, 4100 does not fit and the loop settles on 8192.
  if (d->writePos + need < d->capacity) return 1;
  uint64_t capacity = d->capacity > 0 ? d->capacity : 4096;
  while (d->writePos + need >= capacity) capacity *= 2;
  uint8_t* grown = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(capacity));
  if (grown == nullptr) return 0;
  // A new row has no buffer to copy from. The old buffer is freed only after the copy, so a failed
  // allocation leaves the row's bytes intact.
  if (d->writePos > 0) std::memcpy(grown, d->buffer, d->writePos);
  LUMVOKESP_OsFree(d->buffer);
  d->buffer = grown;
  d->capacity = capacity;
  return 1;
}

// Makes the shared entropy state continue this row's stream: info->dest refers to the row's sink
// directly, while the bit buffer and lastDc are copied in. SaveState must follow the coding, or
// the next LoadState overwrites what changed.
void LoadState(JEInfo* info, RowSink* row) {
  info->dest = &row->dest;
  info->entropy->putBuffer = row->putBuffer;
  info->entropy->putBits = row->putBits;
  std::memcpy(info->entropy->lastDc, row->lastDc, sizeof(row->lastDc));
}

// The write position needs no saving, since it advances in row->dest itself.
void SaveState(JEInfo* info, RowSink* row) {
  row->putBuffer = info->entropy->putBuffer;
  row->putBits = info->entropy->putBits;
  std::memcpy(row->lastDc, info->entropy->lastDc, sizeof(row->lastDc));
}

// Appends bytes to the main sink, emptying or growing it as needed; 0 when a memory sink cannot grow.
int Append(JEInfo* info, const uint8_t* data, uint64_t length) {
  EncDestination* d = info->dest;
  while (length > 0) {
    if (d->buffer == nullptr || d->writePos >= d->capacity) {
      // A flush empties a file or callback sink but enlarges a memory sink. Room is tested again
      // because a sink without a buffer or capacity may still have none, and the loop would then
      // make no progress.
      if (!__vek_jpeg_enc_flush_buffer(info, d) || d->buffer == nullptr || d->writePos >= d->capacity) return 0;
    }
    uint64_t n = d->capacity - d->writePos;
    if (n > length) n = length;
    std::memcpy(d->buffer + d->writePos, data, n);
    d->writePos += n;
    data += n;
    length -= n;
  }
  return 1;
}

// The row step shared by the pixel entry points: places the planes of the row and codes it.
int ProcessRow(JEInfo* info, uint8_t* data, int32_t* rowCounter) {
  if (info == nullptr || data == nullptr || info->sampleBuffer->rowsDone >= info->totalIMcuRows) return 0;
  const int64_t w = info->width;
  info->planeY = data;
  // The planes lie back to back: 16 luma lines of w bytes, then two chroma planes of 8 lines at
  // half the width, rounded up. For w = 101, U starts at 1616 and V at 1616 + 8 * 51 = 2024.
  info->planeU = data + 16 * w;
  info->planeV = info->planeU + 8 * ((w + 1) / 2);
  if (!__vek_jpeg_enc_process_image_data(info)) return 0;
  info->nextRow = static_cast<uint16_t>(info->nextRow + IMcuHeight(info));
  if (rowCounter != nullptr) *rowCounter = info->nextRow;
  return 1;
}

}  // namespace

JEInfo* vek_jpeg_enc_mcu_init(RawInfo* raw, EncOutput* output, EncOption* option, EncTableInfo* tableInfo) {
  JEInfo* info = enc_initialize_for_blocks(raw, output, option, tableInfo);
  if (info == nullptr) {
    ENC_LOG("[%s : pJEInfo fail!!(%d)]\n");
    return nullptr;
  }
  if (!__vek_jpeg_enc_make_header(info)) {
    // The error code lives in info, so it must be copied out before Release; a failure that set no
    // code is reported as an allocation error.
    if (raw != nullptr) raw->error = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ALLOC;
    Release(info);
    return nullptr;
  }
  return info;
}

int vek_jpeg_enc_muc_process(JEInfo* info, uint8_t* data, int32_t* rowCounter) {
  return ProcessRow(info, data, rowCounter);
}

int vek_jpeg_enc_col_muc_process(JEInfo* info, uint8_t* data, int32_t* rowCounter) {
  return ProcessRow(info, data, rowCounter);
}

int __vek_jpeg_enc_entroy_encoder(JEInfo* info, int16_t** blocks, int32_t* rowCounter) {
  if (info == nullptr || blocks == nullptr) return 0;
  EncCoefController* coef = info->coefController;
  if (coef->iMcuRow >= info->totalIMcuRows) return 0;
  for (int y = coef->mcuVertOffset; y < coef->mcuRowsPerIMcuRow; ++y) {
    for (int x = coef->mcuCounter; x < info->mcusPerRow; ++x) {
      // Each MCU owns kEncMaxBlocksInMcu pointer slots, even if it uses fewer. With 10 MCUs per
      // row, y = 1 and x = 3 select the slots of MCU 13.
      int16_t** mcu = blocks + static_cast<size_t>(kEncMaxBlocksInMcu) * (static_cast<size_t>(y) * info->mcusPerRow + x);
      if (__vek_jpeg_enc_encode_1mcu_blk(info, mcu) != 1) {
        // The position of the failed MCU is kept, so a later call with the same row resumes there
        // instead of coding earlier MCUs twice.
        coef->mcuCounter = x;
        coef->mcuVertOffset = y;
        ENC_LOG("[%s : __vek_jpeg_enc_encode_1mcu_blk Fail!!(%d)]\n");
        return 0;
      }
    }
    coef->mcuCounter = 0;
  }
  coef->iMcuRow++;
  __vek_jpeg_enc_setup_imcu(info);
  info->nextRow = static_cast<uint16_t>(info->nextRow + IMcuHeight(info));
  if (rowCounter != nullptr) *rowCounter = info->nextRow;
  return 1;
}

int __OstrelJpegEncEntroyEncoder(JEInfo* info, int16_t** blocks, int32_t* rowCounter) {
  return __vek_jpeg_enc_entroy_encoder(info, blocks, rowCounter);
}

int __vek_jpeg_enc_col_encoder_init(JEInfo* info) {
  if (info == nullptr || info->rowSinks != nullptr || info->totalIMcuRows < 1) return 0;
  const int n = info->totalIMcuRows;
  const size_t bytes = sizeof(RowSinks) + sizeof(RowSink) * static_cast<size_t>(n - 1);
  RowSinks* s = static_cast<RowSinks*>(LUMVOKESP_OsMalloc(bytes));
  if (s == nullptr) {
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  // Zeroing gives each row an empty bit buffer, zero lastDc and the null buffer with zero capacity
  // that RoomInRow takes as a new sink.
  std::memset(s, 0, bytes);
  s->count = n;
  s->mainDest = info->dest;
  // Attached before the loop so that FreeSinks can find the rows already allocated if a later one
  // fails.
  info->rowSinks = s;
  const uint64_t initial = 2 * (kEncBlockReserve * kEncMaxBlocksInMcu + kEncRestartReserve);
  for (int i = 0; i < n; ++i) {
    RowSink* row = &s->rows[i];
    row->dest.kind = ENC_OUTPUT_MEMORY;
    if (!RoomInRow(row, initial / 2)) {
      ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
      FreeSinks(info);
      return 0;
    }
  }
  return 1;
}

int __vek_jpeg_enc_col_entroy_encoder(JEInfo* info, int16_t** blocks, int32_t* columnCounter) {
  RowSinks* s = info != nullptr ? Sinks(info) : nullptr;
  if (s == nullptr || blocks == nullptr || s->column >= info->mcusPerRow) return 0;
  // Each row sink holds one restart interval: the markers come with the join, not between MCUs.
  const int32_t interval = info->restartInterval;
  // With 0, __vek_jpeg_write_restart_marker returns before touching the sink or its counters. The
  // saved value is restored below, after a failure too.
  info->restartInterval = 0;
  int ok = 1;
  for (int i = 0; i < s->count && ok; ++i) {
    RowSink* row = &s->rows[i];
    ok = RoomInRow(row, kEncBlockReserve * info->blocksInMcu + kEncRestartReserve + 1);
    if (!ok) break;
    LoadState(info, row);
    ok = __vek_jpeg_enc_encode_1mcu_blk(info, blocks + static_cast<size_t>(kEncMaxBlocksInMcu) * i) == 1;
    SaveState(info, row);
  }
  // Reached from a failed row as well, so info->dest does not stay on a row sink after the call.
  info->dest = s->mainDest;
  info->restartInterval = interval;
  if (!ok) {
    ENC_LOG("[%s : __vek_jpeg_enc_encode_1mcu_blk Fail!!(%d)]\n");
    return 0;
  }
  s->column++;
  info->coefController->mcuCounter = s->column;
  // Reported in pixels: 3 coded columns at a maximum horizontal factor of 2 give 48.
  if (columnCounter != nullptr) *columnCounter = s->column * 8 * info->maxHSamp;
  return 1;
}

// Pads each row's stream to a whole byte, then joins the rows in order. As each row becomes one
// restart interval, a decoder needs the header to announce an interval of mcusPerRow.
int __vek_jpeg_enc_col_encoder_finish(JEInfo* info) {
  RowSinks* s = info != nullptr ? Sinks(info) : nullptr;
  if (s == nullptr) return 0;
  int ok = 1;
  for (int i = 0; i < s->count; ++i) {
    RowSink* row = &s->rows[i];
    // The 64-bit bit buffer can yield 8 bytes at most, and each 0xFF takes a stuffed 0 after it,
    // hence 16.
    if (!RoomInRow(row, 16)) {
      ok = 0;
      break;
    }
    LoadState(info, row);
    __vek_jpeg_enc_finish_compression(info);
    SaveState(info, row);
  }
  info->dest = s->mainDest;
  // Leftover row bits must not reach the main sink, where CloseData would flush them before the
  // end marker.
  info->entropy->putBuffer = 0;
  info->entropy->putBits = 0;
  for (int i = 0; ok && i < s->count; ++i) {
    ok = Append(info, s->rows[i].dest.buffer, s->rows[i].dest.writePos);
    if (ok && i + 1 < s->count) {
      // Markers stand between rows, with none after the last. Their number cycles through eight
      // values: rows 0 to 7 give 0xD0 to 0xD7, and row 8 gives 0xD0 again.
      const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(0xD0 + (i % 8))};
      ok = Append(info, marker, 2);
    }
  }
  FreeSinks(info);
  if (!ok) ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
  return ok;
}

void vek_jpeg_enc_mcu__get_encdata(JEInfo* info, uint8_t** buffer, int32_t* length) {
  if (info == nullptr || info->dest == nullptr) return;
  // This is the sink's own buffer, not a copy; growing a memory sink can move it, so the pointer
  // should be fetched again after more coding.
  if (buffer != nullptr) *buffer = info->dest->buffer;
  if (length != nullptr) *length = static_cast<int32_t>(info->dest->writePos);
}

void vek_jpeg_enc_mcu_finish(JEInfo* info, uint8_t** buffer, int32_t* length) {
  if (info == nullptr) return;
  // Rows not yet joined are dropped here, and the end marker then goes to the main sink.
  FreeSinks(info);
  const int ended = __vek_jpeg_enc_make_end_mark(info);
  EncDestination* d = info->dest;
  if (buffer != nullptr) *buffer = d != nullptr ? d->buffer : nullptr;
  // Read before Release, which frees info. For a file or callback sink, total counts the bytes
  // handed over during the whole run.
  if (length != nullptr) *length = ended && d != nullptr ? static_cast<int32_t>(d->total) : 0;
  Release(info);
}
