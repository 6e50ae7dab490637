// The header of a baseline JPEG, SOI to SOS, and the segment writers.
#include <cstring>

#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"

namespace {

// Writes the segments that precede the coded data into the destination buffer, in the order
// decoders need them. The byte writers do no bounds check, so the header maker reserves 2048 bytes
// first and reserves again after a caller-supplied APP1 or ICC payload, which may have used up the
// room. Those payloads can exceed the buffer and are copied in pieces with flushes between them.
// Quantisation and Huffman tables carry a sent flag, so a table already written is skipped.
inline void Put(EncDestination* d, uint8_t v) { d->buffer[d->writePos++] = v; }
// JPEG stores 16-bit fields high byte first; bits above the low 16 are dropped.
inline void Put2(EncDestination* d, uint32_t v) {
  Put(d, static_cast<uint8_t>(v >> 8));
  Put(d, static_cast<uint8_t>(v));
}

// Copies a payload into the sink, emptying or growing it when it does not fit; 0 when a memory sink
// cannot grow.
int CopyWithRoom(JEInfo* info, const uint8_t* data, uint64_t length) {
  EncDestination* d = info->dest;
  bool flushed = false;
  // An exact fit also flushes, so at least one byte stays free after the copy. With capacity 4096,
  // position 4000 and 200 bytes to copy, 96 go in, the buffer is flushed and 104 remain. Position
  // and capacity are read again each round because the flush can change them.
  while (d->writePos + length >= d->capacity) {
    // The subtraction is unsigned and would wrap to a huge size if the position were past the
    // capacity.
    const uint64_t room = d->capacity > d->writePos ? d->capacity - d->writePos : 0;
    std::memcpy(d->buffer + d->writePos, data, room);
    d->writePos += room;
    data += room;
    length -= room;
    if (!__vek_jpeg_enc_flush_buffer(info, d)) return 0;
    flushed = true;
  }
  std::memcpy(d->buffer + d->writePos, data, length);
  d->writePos += length;
  // Once a payload has spilled over, a sink other than memory is flushed again, so the tail does
  // not take up room needed by the next segments.
  if (flushed && d->kind != ENC_OUTPUT_MEMORY) __vek_jpeg_enc_flush_buffer(info, d);
  return 1;
}

// Room for the fixed segments that follow (written without further checks); 0 when a memory sink
// cannot grow.
constexpr uint64_t kHeaderRoom = 2048;
// Flushes at most once and then checks again. For three components, the segments from DQT to SOS
// take at most 4 * 69 + 19 + 4 * 277 + 6 + 14 = 1423 bytes, which fits the reserve.
int EnsureRoom(JEInfo* info) {
  EncDestination* d = info->dest;
  if (d->buffer != nullptr && d->writePos + kHeaderRoom < d->capacity) return 1;
  if (!__vek_jpeg_enc_flush_buffer(info, d)) return 0;
  return d->buffer != nullptr && d->writePos + kHeaderRoom < d->capacity;
}

// Largest payload of one segment (the 16-bit length counts itself).
constexpr uint32_t kMaxSegmentPayload = 65533;
// Each chunk gives up 14 bytes to the 12-byte identifier, sequence number and chunk count, leaving
// 65519 for profile data.
constexpr uint32_t kMaxIccChunk = kMaxSegmentPayload - 14;

int WriteIcc(JEInfo* info) {
  static const uint8_t kId[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  EncDestination* d = info->dest;
  const uint8_t* p = info->iccProfile;
  const uint32_t n = static_cast<uint32_t>(info->iccLength);
  // Data that already starts with the identifier and chunk 1 of 1 is a finished payload and is
  // copied as it is. Comparing 14 bytes relies on the caller's minimum length of 17.
  if (std::memcmp(p, kId, 14) == 0) {
    if (n > kMaxSegmentPayload) return 0;  // a caller-made segment that does not fit one APP2
    Put(d, 0xFF);
    Put(d, 0xE2);
    Put2(d, n + 2);
    return CopyWithRoom(info, p, n);
  }
  // A profile longer than one segment holds is split into numbered chunks.
  const uint32_t count = (n + kMaxIccChunk - 1) / kMaxIccChunk;
  // Sequence number and count are single bytes, which limits a profile to 255 * 65519 = 16707345
  // bytes.
  if (count > 255) return 0;
  for (uint32_t seq = 1; seq <= count; ++seq) {
    // The last chunk takes the remainder: 100000 bytes give chunks of 65519 and 34481.
    const uint32_t chunk = seq < count ? kMaxIccChunk : n - kMaxIccChunk * (count - 1);
    // The previous chunk may have filled the buffer, and the segment head below is written
    // unchecked.
    if (!EnsureRoom(info)) return 0;
    Put(d, 0xFF);
    Put(d, 0xE2);
    Put2(d, chunk + 16);
    // Only the 12 identifier bytes are copied; the actual sequence number and count replace the
    // last two.
    std::memcpy(d->buffer + d->writePos, kId, 12);
    d->writePos += 12;
    Put(d, static_cast<uint8_t>(seq));
    Put(d, static_cast<uint8_t>(count));
    if (!CopyWithRoom(info, p, chunk)) return 0;
    p += chunk;
  }
  return 1;
}

}  // namespace

int __vek_jpeg_enc_write_app0_marker(JEInfo* info) {
  static const uint8_t kApp0[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                    0x01, 0x02, 0x00, 0x3B, 0x00, 0x3B, 0x00, 0x00};
  EncDestination* d = info->dest;
  std::memcpy(d->buffer + d->writePos, kApp0, sizeof(kApp0));
  d->writePos += sizeof(kApp0);
  return 1;
}

// __vek_jpeg_enc_write_app1_marker (the Exif segment): enc_exif_marker.cpp.

int __vek_jpeg_enc_write_dqt_marker(JEInfo* info, int n) {
  EncQuantSpec* q = info->quantTableSpecs[n];
  // An empty slot or a table already sent counts as success, so callers can ask for slots without
  // checking them.
  if (q == nullptr || q->sent) return 1;
  EncDestination* d = info->dest;
  Put(d, 0xFF);
  Put(d, 0xDB);
  // The length is 2 for itself, 1 for the precision and slot byte, and 64 values.
  Put2(d, 67);
  Put(d, static_cast<uint8_t>(n));
  // Values are kept in row order but the file needs zigzag order. Each is written as one byte, so
  // it must not exceed 255.
  for (int k = 0; k < 64; ++k) Put(d, static_cast<uint8_t>(q->values[kEncNaturalOrder[k]]));
  q->sent = 1;
  return 1;
}

int __vek_jpeg_enc_write_sof_marker(JEInfo* info, int marker) {
  EncDestination* d = info->dest;
  const int n = info->numComponents;
  // The caller passes the whole marker, 0xFF byte included.
  Put2(d, static_cast<uint32_t>(marker));
  Put2(d, static_cast<uint32_t>(8 + 3 * n));
  Put(d, 8);
  Put2(d, static_cast<uint32_t>(info->height));
  Put2(d, static_cast<uint32_t>(info->width));
  Put(d, static_cast<uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const EncComponentInfo* c = &info->componentInfo[i];
    Put(d, c->componentId);
    // Horizontal sampling goes in the high four bits, so 2x2 is written as 0x22.
    Put(d, static_cast<uint8_t>((c->hSamp << 4) + c->vSamp));
    Put(d, c->quantTableNo);
  }
  return 1;
}

int __vek_jpeg_enc_write_dht_marker(JEInfo* info, int n, int isAc) {
  EncHuffSpec* h = isAc ? info->acHuffSpecs[n] : info->dcHuffSpecs[n];
  if (h == nullptr || h->sent) return 1;
  EncDestination* d = info->dest;
  int count = 0;
  for (int k = 1; k <= 16; ++k) count += h->bits[k];
  // The cap keeps the segment length and the number of values read from huffval in step, at no
  // more than 256 symbols.
  if (count > 256) count = 256;
  Put(d, 0xFF);
  Put(d, 0xC4);
  Put2(d, static_cast<uint32_t>(19 + count));
  // The high four bits give the class: AC table 1 is 0x11, DC table 1 is 0x01.
  Put(d, static_cast<uint8_t>(isAc ? 0x10 + n : n));
  for (int k = 1; k <= 16; ++k) Put(d, h->bits[k]);
  for (int k = 0; k < count; ++k) Put(d, h->huffval[k]);
  h->sent = 1;
  return 1;
}

int __vek_jpeg_enc_write_dri_marker(JEInfo* info, int interval) {
  EncDestination* d = info->dest;
  Put(d, 0xFF);
  Put(d, 0xDD);
  Put2(d, 4);
  Put2(d, static_cast<uint32_t>(interval));
  return 1;
}

int __vek_jpeg_enc_write_sos_marker(JEInfo* info) {
  EncDestination* d = info->dest;
  const int n = info->compsInScan;
  Put(d, 0xFF);
  Put(d, 0xDA);
  Put2(d, static_cast<uint32_t>(6 + 2 * n));
  Put(d, static_cast<uint8_t>(n));
  for (int i = 0; i < n; ++i) {
    const EncComponentInfo* c = info->curCompInfo[i];
    int td = c->dcTableNo, ta = c->acTableNo;
    // A progressive scan names only the tables it uses. A first DC scan needs its DC table, a DC
    // refinement (Ah not 0) sends plain bits and needs none, and an AC scan needs only the AC
    // table.
    if (info->isProgressive) {
      if (info->Ss == 0) {
        td = info->Ah == 0 ? c->dcTableNo : 0;
        ta = 0;
      } else {
        td = 0;
      }
    }
    Put(d, c->componentId);
    Put(d, static_cast<uint8_t>((td << 4) + ta));
  }
  if (info->isProgressive) {
    Put(d, static_cast<uint8_t>(info->Ss));
    Put(d, static_cast<uint8_t>(info->Se));
    Put(d, static_cast<uint8_t>((info->Ah << 4) + info->Al));
  } else {
    // A baseline scan covers coefficients 0 to 63 in one go, without successive approximation.
    Put(d, 0);
    Put(d, 63);
    Put(d, 0);
  }
  return 1;
}

int __vek_jpeg_enc_make_header(JEInfo* info) {
  EncDestination* d = info->dest;
  if (!EnsureRoom(info)) {
    info->errorCode = ENC_ERR_ALLOC;
    return 0;
  }
  Put(d, 0xFF);
  Put(d, 0xD8);
  // A progressive file carries JFIF only; its tables and frame header come with the first output pass.
  if (info->isProgressive) return __vek_jpeg_enc_write_app0_marker(info);
  // A caller-supplied APP1 payload replaces both the JFIF segment and the Exif segment built from
  // exifInfo. If it is set with a length of 0 or less, none of the three is written.
  if (info->app1Data == nullptr) {
    __vek_jpeg_enc_write_app0_marker(info);
    if (info->exifInfo != nullptr && !__vek_jpeg_enc_write_app1_marker(info)) return 0;
  } else if (info->app1Length > 0) {
    if (static_cast<uint32_t>(info->app1Length) > kMaxSegmentPayload) {
      info->errorCode = ENC_ERR_ARGUMENT;
      ENC_LOG("[%s : APP1 payload too long!!(%d)]\n");
      return 0;
    }
    Put(d, 0xFF);
    Put(d, 0xE1);
    Put2(d, static_cast<uint32_t>(info->app1Length + 2));
    if (!CopyWithRoom(info, info->app1Data, static_cast<uint64_t>(info->app1Length)) || !EnsureRoom(info)) {
      info->errorCode = ENC_ERR_ALLOC;
      return 0;
    }
  }
  // Shorter profiles are left out without an error.
  if (info->iccProfile != nullptr && info->iccLength >= 17) {
    if (!WriteIcc(info)) {
      info->errorCode = info->errorCode != ENC_ERR_NONE ? info->errorCode : ENC_ERR_ARGUMENT;
      ENC_LOG("[%s : ICC profile not written!!(%d)]\n");
      return 0;
    }
    if (!EnsureRoom(info)) {
      info->errorCode = ENC_ERR_ALLOC;
      return 0;
    }
  }
  if (info->hasTableInfo) {
    for (int n = 0; n < info->tableInfo->quantTableCount && n < 4; ++n) __vek_jpeg_enc_write_dqt_marker(info, n);
  } else if (info->numComponents == 1) {
    // A single-component image refers only to table 0, so table 1 is not sent.
    __vek_jpeg_enc_write_dqt_marker(info, 0);
  } else if (info->quantTableCount > 0) {
    for (int n = 0; n < info->quantTableCount && n < 4; ++n) __vek_jpeg_enc_write_dqt_marker(info, n);
  } else {
    __vek_jpeg_enc_write_dqt_marker(info, 0);
    __vek_jpeg_enc_write_dqt_marker(info, 1);
  }
  __vek_jpeg_enc_write_sof_marker(info, 0xFFC0);
  __vek_jpeg_enc_write_dht_marker(info, 0, 0);
  __vek_jpeg_enc_write_dht_marker(info, 0, 1);
  if (info->numComponents > 1) {
    __vek_jpeg_enc_write_dht_marker(info, 1, 0);
    __vek_jpeg_enc_write_dht_marker(info, 1, 1);
  }
  if (info->hasTableInfo) {
    // With caller tables the restart interval is one row of MCUs. The segment has to come before
    // SOS to apply to that scan.
    if (info->tableInfo->restart) __vek_jpeg_enc_write_dri_marker(info, info->mcusPerRow);
  } else if (info->restartInterval != 0) {
    __vek_jpeg_enc_write_dri_marker(info, info->restartInterval);
  }
  __vek_jpeg_enc_write_sos_marker(info);
  return 1;
}
