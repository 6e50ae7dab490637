// JPEG marker parser (ITU-T T.81 markers as the decoder reads them).
//
// The parser reads the StreamBuffer window through the byte reader (codec/base/byte_reader.h) and fills
// the DecoderInfo: frame header, Huffman and
// quantisation tables, restart interval, scan header, and the JFIF / Adobe / ICC facts. Only 8-bit
// sequential (SOF0, SOF1) and progressive (SOF2) Huffman frames are accepted.
#include "codec/decoder/parse/marker_parser.h"

#include <stdint.h>
#include <string.h>

#include <climits>

#include "codec/base/fake_malloc.h"
#include "codec/base/format_sniff.h"
#include "codec/base/jpeg_markers.h"
#include "codec/base/ljpeg_log.h"
#include "codec/base/quant_tables.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"

// Turns the marker segments in front of a scan into decoder state and stops once a scan header has
// been read. KESPJ_ParseHeader makes a new MarkerState, runs the KESPJ_ParseNextMarker loop up to
// the first SOS, picks the colour space and checks that the needed segments came by. The loop
// hands each segment to a parser that consumes it from the shared StreamBuffer and answers false
// when it is malformed. Flags and tables stay in the DecoderInfo between calls, so a later call
// goes on with them until KESPJ_FreeParsedTables drops them. A frame header must come before a
// scan header and may come only once.
const uint8_t KESPJ_NATURAL_ORDER[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

bool KESPJ_ProgressiveScanUsable(int componentsInScan, int ss, int se, int ah, int al) {
  constexpr int kMaxPointTransform = 13;
  const bool dc = ss == 0 && se == 0;
  const bool ac = ss >= 1 && ss <= se && se <= 63 && componentsInScan == 1;
  if (!dc && !ac) return false;
  // Ah is 0 in a first pass; a refinement pass adds exactly one bit, so Ah 2 with Al 1 passes and
  // Ah 3 with Al 1 is refused.
  if (ah != 0 && ah != al + 1) return false;
  return al >= 0 && al <= kMaxPointTransform;
}

namespace {

using byte_reader::NeedBytes;
using byte_reader::ReadBe16;
using byte_reader::ReadBytes;
using byte_reader::ReadU8;
using byte_reader::SkipBytes;

// A segment's length field, which counts itself (at least 2); `fn` names the parser in the log.
bool ReadSegmentLength(StreamBuffer* sb, int* length, const char* fn) {
  if (!ReadBe16(sb, length)) {
    LJPEG_LOG_FAIL_AS(fn);
    return false;
  }
  // Callers subtract 2 to get the payload size, which would be negative for a smaller length.
  if (*length < 2) {
    LJPEG_LOG_EXT_AS(fn, ", length : %d]", *length);
    return false;
  }
  return true;
}

// ---- frame header ----

// A progressive frame needs random access: a callback input is copied into memory, bounded by its
// declared size, and continues as handed-over memory (kind 5). The old window chunk stays the decode
// entry's, which made it and releases it with its stream; it is not kept anywhere else, so that no
// record holds it once it is freed.
bool CallbackInputToMemory(DecoderInfo* dec) {
  StreamBuffer* sb = dec->streamBuffer;
  InputIO* io = sb->input;
  const int64_t size = io->size;
  // The window holds the bytes already consumed (readPos) and those still unread (bytesLeft), and
  // the input position is just behind them. With position 32768, readPos 1000 and bytesLeft 15384,
  // the window is 16384 bytes long and starts at input offset 16384.
  const int64_t windowBytes = static_cast<int64_t>(sb->readPos) + sb->bytesLeft;
  const int64_t windowStart = io->position - windowBytes;
  // The declared size is the end of the input: bytes the window holds beyond it are dropped, and a
  // parse that has already passed it cannot go on.
  if (size <= 0 || size > UINT32_MAX || windowStart < 0 || windowStart + sb->readPos > size) {
    LJPEG_LOG_FAIL();
    return false;
  }
  // With a declared size of 20000 and a window starting at 16384, only 3616 of its 16384 bytes are
  // kept.
  const int64_t keep = windowBytes < size - windowStart ? windowBytes : size - windowStart;
  // Nothing after this allocation can fail, so no path has to free the block: it always ends up as
  // the InputIO's source.
  uint8_t* block = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(size)));
  if (block == nullptr) {
    LJPEG_LOG_FAIL();
    return false;
  }
  // Bytes before the window were consumed from the callbacks and cannot be read again.
  memset(block, 0, static_cast<size_t>(windowStart));
  if (keep > 0) memcpy(block + windowStart, sb->window, static_cast<size_t>(keep));
  int64_t filled = windowStart + keep;
  const int64_t chunk = io->chunkSize > 0 ? io->chunkSize : 16384;
  while (filled < size) {  // never past the declared size
    const int64_t want = (size - filled) < chunk ? (size - filled) : chunk;
    // These reads have to come before the kind and the callbacks are replaced below, because the
    // rest of the data still comes from the callbacks.
    const int64_t got = LUMVOKESP_Read_IO(io, block + filled, want);
    if (got <= 0) break;  // callbacks may hand out fewer bytes than asked: only nothing is the end
    filled += got;
  }
  io->kind = INPUT_KIND_HANDED_OVER;
  io->source = block;
  io->readFn = nullptr;
  io->skipFn = nullptr;
  io->rewindFn = nullptr;
  // A stream that ends early shrinks the size to the bytes received, so the unfilled tail of the
  // block lies outside the input.
  io->size = filled;
  // The window continues inside the block over the same unread bytes; refills follow them.
  io->position = windowStart + keep;
  sb->window = block + windowStart;
  // readPos keeps its value because the new window starts at the same input offset. The result
  // cannot be negative: the check above made sure that windowStart + readPos is within the size,
  // so keep is at least readPos. With keep 3616 and readPos 1000, 2616 bytes stay unread.
  sb->bytesLeft = static_cast<int32_t>(keep) - sb->readPos;
  sb->streamLength = static_cast<uint32_t>(filled);
  return true;
}

// Reads a SOF segment into the DecoderInfo: size, component count, and each component's id,
// sampling factors and quantisation table number. The marker itself is already consumed, so the
// window stands at the length field. A failure may leave some fields written, but frameKind is set
// only at the end.
bool ParseFrameHeader(DecoderInfo* dec, int kind) {
  StreamBuffer* sb = dec->streamBuffer;
  MarkerState* ms = dec->markerState;
  // One frame header per MarkerState: a second SOF would change the size and components under
  // scans that were set up for the first.
  if (ms->frameKind != FRAME_NONE) {
    LJPEG_LOG_FAIL();
    return false;
  }
  // The input is switched before any byte of the segment is read; the window then continues at the
  // same unread byte, so the reads below need not know about it. Sequential frames stay on the
  // callbacks.
  if (kind == FRAME_PROGRESSIVE && sb->input->kind == INPUT_KIND_STREAM && !CallbackInputToMemory(dec)) return false;
  int length = 0;
  uint8_t precision = 0;
  int height = 0;
  int width = 0;
  uint8_t nf = 0;
  if (!ReadBe16(sb, &length) || !ReadU8(sb, &precision) || !ReadBe16(sb, &height) ||
      !ReadBe16(sb, &width) || !ReadU8(sb, &nf)) {
    LJPEG_LOG_FAIL();
    return false;
  }
  if (precision != 8) {
    LJPEG_LOG_EXT(", val : %d]", precision);
    return false;
  }
  // A zero side would reach the geometry's divisions; frames beyond the parsers' size limit are not
  // decoded.
  if (!sniff::SizeAcceptable(width, height) || nf > 4) {
    LJPEG_LOG_FAIL();
    return false;
  }
  // The fixed part takes 8 bytes, length field included, and each component 3, so three components
  // need a length of 17.
  if (length != 3 * nf + 8) {
    if (kind == FRAME_PROGRESSIVE) {
      LJPEG_LOG_EXT(", length : %d, no : %d]", length, nf);
    } else {
      LJPEG_LOG_EXT(", length : %d]", length);
    }
    return false;
  }
  dec->imageWidth = static_cast<uint16_t>(width);
  dec->imageHeight = static_cast<uint16_t>(height);
  dec->componentCount = nf;
  if (dec->components == nullptr) {
    // Room for every possible component, so that no index into the array depends on Nf.
    dec->components = static_cast<ComponentInfo*>(KESP_FakeMallocZeroed(sizeof(ComponentInfo) * KESPJ_MAX_COMPONENTS));
    if (dec->components == nullptr) {
      LJPEG_LOG_FAIL();
      return false;
    }
  }
  for (int i = 0; i < nf; ++i) {
    uint8_t id = 0;
    uint8_t sampling = 0;
    uint8_t tq = 0;
    if (!ReadU8(sb, &id) || !ReadU8(sb, &sampling) || !ReadU8(sb, &tq)) {
      LJPEG_LOG_FAIL();
      return false;
    }
    // One byte carries both factors, H in the high four bits: 0x21 means h = 2 and v = 1.
    const int h = sampling >> 4;
    const int v = sampling & 15;
    if (h < 1 || h > 4 || v < 1 || v > 4) {
      LJPEG_LOG_EXT(", h : %d, v : %d]", h, v);
      return false;
    }
    if (tq > 3) {
      LJPEG_LOG_FAIL();
      return false;
    }
    ComponentInfo* c = &dec->components[i];
    c->componentId = id;
    c->componentIndex = static_cast<uint8_t>(i);
    c->hSamp = static_cast<uint8_t>(h);
    c->vSamp = static_cast<uint8_t>(v);
    c->quantIndex = tq;
    // Kept apart from the component array for the 'R', 'G', 'B' test in KESPJ_ParseHeader.
    ms->componentIds[i] = id;
    if (h > dec->maxHSamp) dec->maxHSamp = static_cast<uint8_t>(h);
    if (v > dec->maxVSamp) dec->maxVSamp = static_cast<uint8_t>(v);
  }
  // Set last, so that ParseScanHeader refuses a scan unless the whole frame header was read.
  ms->frameKind = static_cast<uint8_t>(kind);
  return true;
}

// ---- tables ----

bool ParseHuffmanTables(DecoderInfo* dec) {
  StreamBuffer* sb = dec->streamBuffer;
  dec->markerState->dhtSeen = 1;
  int length = 0;
  if (!ReadSegmentLength(sb, &length, __func__)) return false;
  int remaining = length - 2;
  // One segment may hold several tables, each with an index byte, 16 counts and its symbols. A
  // length of 31 leaves 29 bytes: 17 for the index and counts, then 12 symbols. A rest of 1 to 16
  // bytes cannot hold a table and fails the check behind the loop.
  while (remaining >= 17) {
    uint8_t index = 0;
    if (!ReadU8(sb, &index)) {
      LJPEG_LOG_FAIL();
      return false;
    }
    // Bit 4 selects AC, the low bits the slot: 0x11 is AC slot 1. Other high bits push the slot
    // out of range, as 0x20 gives 32, and are refused below.
    const bool isAc = (index & 0x10) != 0;
    const int slot = isAc ? index - 16 : index;
    if (slot < 0 || slot > 3) {
      LJPEG_LOG_EXT(", tableIndex : %d]", index);
      return false;
    }
    RawHuffTable** slots = isAc ? dec->acHuffTables : dec->dcHuffTables;
    // A slot is allocated once and refilled in place when a later DHT redefines it. rawTables
    // holds the pointer that KESPJ_FreeParsedTables frees; the slot arrays only point at the same
    // table.
    if (slots[slot] == nullptr) {
      if (dec->rawTableCount >= KESPJ_MAX_TABLES) {
        LJPEG_LOG_EXT(", count : %d]", dec->rawTableCount);
        return false;
      }
      RawHuffTable* table = static_cast<RawHuffTable*>(KESP_FakeMallocZeroed(sizeof(RawHuffTable)));
      if (table == nullptr) {
        LJPEG_LOG_FAIL();
        return false;
      }
      dec->rawTables[dec->rawTableCount++] = table;
      slots[slot] = table;
    }
    RawHuffTable* table = slots[slot];
    // Clears the counts and symbols of an earlier definition, which a shorter new table would not
    // overwrite completely.
    memset(table, 0, sizeof(RawHuffTable));
    int total = 0;
    // The index is the code length in bits, so counts[0] stays 0.
    for (int l = 1; l <= 16; ++l) {
      if (!ReadU8(sb, &table->counts[l])) {
        LJPEG_LOG_FAIL();
        return false;
      }
      total += table->counts[l];
    }
    remaining -= 17;
    // Checked before any symbol is read: the total must fit the table and must not run past the
    // end of this segment into the next one.
    if (total > 255 || total > remaining) {
      LJPEG_LOG_EXT(", count : %d]", total);
      return false;
    }
    for (int i = 0; i < total; ++i) {
      if (!ReadU8(sb, &table->symbols[i])) {
        LJPEG_LOG_FAIL();
        return false;
      }
    }
    remaining -= total;
  }
  if (remaining != 0) {
    LJPEG_LOG_EXT(", length : %d]", remaining);
    return false;
  }
  return true;
}

// Reads one or more tables from a DQT segment and refreshes the quality estimate. A length of 132
// leaves 130 bytes, which is two 8-bit tables of 65 bytes each.
bool ParseQuantTables(DecoderInfo* dec) {
  StreamBuffer* sb = dec->streamBuffer;
  int length = 0;
  if (!ReadSegmentLength(sb, &length, __func__)) return false;
  int remaining = length - 2;
  while (remaining > 0) {
    uint8_t pqtq = 0;
    if (!ReadU8(sb, &pqtq)) {
      LJPEG_LOG_FAIL();
      return false;
    }
    const int tq = pqtq & 15;
    if (tq > 3) {
      LJPEG_LOG_EXT(", tq : %d]", tq);
      return false;
    }
    // Any non-zero high half of the byte means 16-bit values, so a table takes 1 + 128 bytes
    // instead of 1 + 64.
    const bool wide = pqtq > 15;
    const int entryBytes = wide ? 129 : 65;
    if (remaining - entryBytes < 0) {
      LJPEG_LOG_EXT(", length : %d]", remaining - entryBytes);
      return false;
    }
    // Allocated and given its neutral factors only the first time; a later definition of the same
    // slot replaces just the first 64 values.
    if (dec->quantTables[tq] == nullptr) {
      // 64 values, then the correction factors the scan set-up points each block at (none yet).
      dec->quantTables[tq] = static_cast<uint16_t*>(KESP_FakeMallocZeroed(KESPJ_QUANT_TABLE_BYTES));
      if (dec->quantTables[tq] == nullptr) {
        LJPEG_LOG_FAIL();
        return false;
      }
      for (int k = 64; k < KESPJ_QUANT_TABLE_BYTES / 2; ++k) dec->quantTables[tq][k] = KESPJ_QUANT_NEUTRAL_CORRECTION;
    }
    uint16_t* table = dec->quantTables[tq];
    for (int k = 0; k < 64; ++k) {
      int value = 0;
      uint8_t byte = 0;
      if (wide) {
        if (!ReadBe16(sb, &value)) {
          LJPEG_LOG_FAIL();
          return false;
        }
      } else {
        if (!ReadU8(sb, &byte)) {
          LJPEG_LOG_FAIL();
          return false;
        }
        value = byte;
      }
      // Values arrive in zigzag order and are stored row by row: the value at k = 2 goes to
      // position 8, the first column of the second row. Code that reads these tables must
      // therefore not apply the order again.
      table[KESPJ_NATURAL_ORDER[k]] = static_cast<uint16_t>(value);
    }
    remaining -= entryBytes;
  }
  dec->markerState->dqtSeen = 1;
  // The lowest filled slot decides the quality, and the estimate is renewed after each DQT
  // segment.
  for (int t = 0; t < 4; ++t) {
    if (dec->quantTables[t] != nullptr) {
      if (dec->decInfo != nullptr) dec->decInfo->quality = KESPJ_EstimateQuality(dec->quantTables[t]);
      break;
    }
  }
  return true;
}

// Stores the interval for the scans that follow. The length is fixed at 4: two bytes for itself
// and two for the interval.
bool ParseRestartInterval(DecoderInfo* dec) {
  StreamBuffer* sb = dec->streamBuffer;
  int length = 0;
  int interval = 0;
  if (!ReadBe16(sb, &length)) {
    LJPEG_LOG_FAIL();
    return false;
  }
  if (length != 4) {
    LJPEG_LOG_EXT(", length : %d]", length);
    return false;
  }
  if (!ReadBe16(sb, &interval)) {
    LJPEG_LOG_FAIL();
    return false;
  }
  dec->restartInterval = interval;
  // The per-scan table has room for the scans a progressive decode keeps; a DRI after them has no slot.
  if (dec->markerState->frameKind == FRAME_PROGRESSIVE && dec->scanCount < KESPJ_MAX_SCANS) {
    dec->scanRestartIntervals[dec->scanCount] = interval;
  }
  return true;
}

// ---- scan header ----


enum ScanResult { SCAN_READ, SCAN_PASSED, SCAN_FAILED };

// Reads a SOS segment and binds its components to those of the frame. SCAN_READ leaves the window
// at the first byte of entropy-coded data, SCAN_PASSED tells the marker loop to go on to the next
// marker, and SCAN_FAILED ends the parse.
ScanResult ParseScanHeader(DecoderInfo* dec) {
  StreamBuffer* sb = dec->streamBuffer;
  MarkerState* ms = dec->markerState;
  if (ms->frameKind == FRAME_NONE) {
    LJPEG_LOG_FAIL();
    return SCAN_FAILED;
  }
  dec->scanNf = dec->componentCount;
  int length = 0;
  uint8_t ns = 0;
  if (!ReadBe16(sb, &length) || !ReadU8(sb, &ns)) {
    LJPEG_LOG_FAIL();
    return SCAN_FAILED;
  }
  // Only the length and Ns are consumed here; the marker loop then searches on through the rest of
  // the header and the scan's data. sosSeen stays as it was, so a passed scan does not count as
  // the first one.
  if (ns == 1 && dec->decInfo != nullptr && dec->decInfo->nonInterleaved != 0) return SCAN_PASSED;
  // -1 says that the first scan holds all components of the frame; otherwise the value is its own
  // count, such as 1 for a three-component frame whose first scan names one.
  if (ms->sosSeen == 0) dec->firstScanComponents = (ns == dec->componentCount) ? -1 : ns;
  // Two bytes per component and six fixed ones, so a scan of three components has a length of 12.
  if (ns < 1 || ns > 4 || length != 2 * ns + 6) {
    LJPEG_LOG_EXT(", length : %d, compInScan : %d]", length, ns);
    return SCAN_FAILED;
  }
  dec->scanComponentCount = ns;
  // Each frame component can be bound once per scan. If two of them share an id, the first
  // selector takes the earlier one and the second the next; with distinct ids, a selector that is
  // repeated finds no match and fails.
  unsigned named = 0;  // frame components already named by this scan
  for (int j = 0; j < ns; ++j) {
    uint8_t cs = 0;
    uint8_t tables = 0;
    if (!ReadU8(sb, &cs) || !ReadU8(sb, &tables)) {
      LJPEG_LOG_FAIL();
      return SCAN_FAILED;
    }
    int match = -1;
    for (int i = 0; i < dec->componentCount; ++i) {
      if (dec->components[i].componentId == cs && (named & (1u << i)) == 0) {
        match = i;
        break;
      }
    }
    if (match < 0) {
      LJPEG_LOG_EXT(", compId : %d, id : %d, no : %d]", cs, j, dec->componentCount);
      return SCAN_FAILED;
    }
    const int td = tables >> 4;
    const int ta = tables & 15;
    if (td > 3 || ta > 3) {  // table numbers index four slots
      LJPEG_LOG_EXT(", tableIndex : %d]", tables);
      return SCAN_FAILED;
    }
    named |= 1u << match;
    ComponentInfo* c = &dec->components[match];
    c->dcTable = static_cast<uint8_t>(td);
    c->acTable = static_cast<uint8_t>(ta);
    dec->scanComponents[j] = c;
    dec->lastScanComponent = match;
  }
  uint8_t ss = 0;
  uint8_t se = 0;
  uint8_t ahal = 0;
  if (!ReadU8(sb, &ss) || !ReadU8(sb, &se) || !ReadU8(sb, &ahal)) {
    LJPEG_LOG_FAIL();
    return SCAN_FAILED;
  }
  // Tested before the values are stored, so that dec never holds a band or bit position that the
  // progressive rules exclude.
  if (ms->frameKind == FRAME_PROGRESSIVE && !KESPJ_ProgressiveScanUsable(ns, ss, se, ahal >> 4, ahal & 15)) {
    LJPEG_LOG_EXT(", Ss : %d, Se : %d, Ah : %d, Al : %d]", ss, se, ahal >> 4, ahal & 15);
    return SCAN_FAILED;
  }
  dec->ss = ss;
  dec->se = se;
  dec->ah = ahal >> 4;
  dec->al = ahal & 15;
  // A sequential scan covers all 64 coefficients at full precision, so whatever the header says is
  // replaced by these fixed values.
  if (ms->frameKind == FRAME_SEQUENTIAL) {
    dec->ss = 0;
    dec->se = 63;
    dec->ah = 0;
    dec->al = 0;
  }
  // Comes last on purpose: KESPJ_ParseHeader recognises a SOS that failed halfway by this flag
  // still being 0.
  ms->sosSeen = 1;
  return SCAN_READ;
}

// ---- segments with a length ----

bool GatherIccChunk(DecoderInfo* dec, int remaining) {
  // Appends the payload of one profile chunk to DecInfo's iccData. The caller makes sure that at
  // least the 14 header bytes belong to the segment. Chunks are joined in file order; the sequence
  // number and count in header[12] and header[13] are not looked at.
  StreamBuffer* sb = dec->streamBuffer;
  DecInfo* info = dec->decInfo;
  static const char kIccTag[] = "ICC_PROFILE";
  uint8_t header[14];
  if (!ReadBytes(sb, header, 14)) return false;
  // Other data may use APP2 as well; it is skipped without touching the profile.
  if (memcmp(header, kIccTag, 11) != 0) return SkipBytes(sb, remaining - 14);
  const int payload = remaining - 14;
  // iccLength is a signed 32-bit total; the subtraction tests the sum without overflowing it.
  if (payload > INT32_MAX - info->iccLength) {
    LJPEG_LOG_FAIL();
    return false;
  }
  if (payload > 0) {
    uint8_t* grown = static_cast<uint8_t*>(
        LUMVOKESP_OsRealloc(info->iccData, static_cast<size_t>(info->iccLength) + static_cast<size_t>(payload)));
    if (grown == nullptr) {
      LJPEG_LOG_FAIL();
      return false;
    }
    // Stored before the read that may fail, because the realloc may have moved the data and
    // released the old block. iccLength grows only after the read, so it never counts bytes that
    // did not arrive.
    info->iccData = grown;
    if (!ReadBytes(sb, grown + info->iccLength, payload)) return false;
    info->iccLength += payload;
  }
  info->iccPresent = 1;
  return true;
}

// Handles APPn and COM segments: notes what the colour space choice needs, collects the profile
// when asked to, and steps over the rest. Each branch must consume exactly the payload, or the
// search for the next marker starts at the wrong byte.
bool ParseLengthSegment(DecoderInfo* dec, uint8_t code) {
  StreamBuffer* sb = dec->streamBuffer;
  MarkerState* ms = dec->markerState;
  int length = 0;
  if (!ReadSegmentLength(sb, &length, __func__)) return false;
  const int remaining = length - 2;
  bool ok = true;
  if (code == MARKER_APP0) {
    ms->jfifSeen = 1;
    ok = SkipBytes(sb, remaining);
  } else if (code == MARKER_APP14) {
    // Brings the whole payload into the window so that it can be examined in place before it is
    // skipped.
    if (!NeedBytes(sb, remaining)) {
      LJPEG_LOG_EXT(", length : %d]", length);
      return false;
    }
    const uint8_t* data = sb->window + sb->readPos;
    // A length of 14 means 12 payload bytes, so data[11], the transform byte, is the last one that
    // is certain to be there.
    if (length >= 14 && memcmp(data, "Adobe", 5) == 0) {
      ms->adobeSeen = 1;
      ms->adobeTransform = data[11];
    }
    ok = SkipBytes(sb, remaining);
  } else if (code == MARKER_APP2 && dec->decInfo != nullptr && dec->decInfo->keepIcc != 0 && length > 15) {
    // Shorter APP2 segments cannot hold a profile chunk and are skipped like any other segment.
    ok = GatherIccChunk(dec, remaining);
  } else {
    ok = SkipBytes(sb, remaining);
  }
  if (!ok) {
    LJPEG_LOG_EXT(", length : %d]", length);
    return false;
  }
  // At least one byte must follow the segment, so an input that ends right here fails now and not
  // in the next marker search.
  if (!NeedBytes(sb, 1)) {
    LJPEG_LOG_FAIL();
    return false;
  }
  return true;
}

}  // namespace

// Averages the 64 entries as percentages of the reference luminance table and inverts the usual
// JPEG quality scaling. A table equal to the reference has a mean of 100 and gives 50; half its
// values give 50 and so 75; twice its values give 200 and so 25.
double KESPJ_EstimateQuality(const uint16_t* table) {
  double sum = 0.0;
  bool allOnes = true;
  for (int i = 0; i < 64; ++i) {
    const uint16_t t = table[i];
    // A zero entry has no meaningful ratio and is counted as a very coarse step, which pulls the
    // estimate down.
    sum += (t == 0) ? 999.99 : static_cast<double>(t) * 100.0 / quant_tables::kLuminanceK1[i];
    if (t != 1) allOnes = false;
  }
  if (allOnes) return 100.0;
  const double mean = sum / 64.0;
  return mean <= 100.0 ? (200.0 - mean) / 2.0 : 5000.0 / mean;
}

double LmGetQuality(const uint16_t* table) {
  if (table == nullptr) return 0.0;
  return KESPJ_EstimateQuality(table);
}

// Consumes segments until a scan header is read or something fails. It returns MARKER_SOS with
// STEP_OK, the code of the failing segment with STEP_FAIL, or 0 with STEP_FAIL when no further
// marker is found. Callers need both values to tell these cases apart.
int KESPJ_ParseNextMarker(DecoderInfo* dec, int* status) {
  *status = STEP_OK;
  StreamBuffer* sb = dec->streamBuffer;
  for (;;) {
    uint8_t code = 0;
    if (!jpeg_markers::NextMarker(sb, &code)) {
      *status = STEP_FAIL;
      return 0;
    }
    bool ok = true;
    switch (code) {
      case MARKER_SOF0:
      case MARKER_SOF1:
        ok = ParseFrameHeader(dec, FRAME_SEQUENTIAL);
        break;
      case MARKER_SOF2:
        ok = ParseFrameHeader(dec, FRAME_PROGRESSIVE);
        break;
      // These frame types end the parse at once. SOF codes without a case fall to the default and
      // are passed over, after which the next SOS fails because no frame header was read.
      case MARKER_SOF3:
      case MARKER_SOF5:
      case MARKER_SOF6:
      case MARKER_SOF7:
        LJPEG_LOG_FAIL();
        ok = false;
        break;
      case MARKER_DHT:
        ok = ParseHuffmanTables(dec);
        break;
      case MARKER_EOI:
        // After a frame header, EOI ends the call with STEP_FAIL and the EOI code, which tells the
        // caller that no further scan follows. Before one, it is passed over.
        if (dec->markerState->frameKind != FRAME_NONE) {
          LJPEG_LOG_FAIL();
          ok = false;
        }
        break;
      case MARKER_SOS: {
        const ScanResult r = ParseScanHeader(dec);
        if (r == SCAN_READ) return MARKER_SOS;
        ok = (r == SCAN_PASSED);
        break;
      }
      case MARKER_DQT:
        ok = ParseQuantTables(dec);
        break;
      case MARKER_DRI:
        ok = ParseRestartInterval(dec);
        break;
      default:
        if (jpeg_markers::IsAppOrComment(code)) ok = ParseLengthSegment(dec, code);
        // every other code is passed over without a length
        break;
    }
    if (!ok) {
      *status = STEP_FAIL;
      return code;
    }
  }
}

// Releases what the marker parser allocated and clears every pointer to it, so a second call finds
// nothing to free. The ICC data is left alone, since it belongs to the DecInfo.
void KESPJ_FreeParsedTables(DecoderInfo* dec) {
  if (dec == nullptr) return;
  // From REGION_TABLES_SHARED upwards the tables and components are not this decoder's to free, so
  // only its pointers are cleared. The MarkerState is freed in either case.
  const bool own = dec->regionReadMode < REGION_TABLES_SHARED;
  if (dec->markerState != nullptr) KESP_FakeFree(dec->markerState);
  dec->markerState = nullptr;
  for (int i = 0; i < 4; ++i) {
    if (own && dec->quantTables[i] != nullptr) KESP_FakeFree(dec->quantTables[i]);
    dec->quantTables[i] = nullptr;
    // These slots are aliases of entries in rawTables; freeing them here as well would release
    // each table twice.
    dec->dcHuffTables[i] = nullptr;
    dec->acHuffTables[i] = nullptr;
    dec->scanComponents[i] = nullptr;
  }
  for (int i = 0; i < dec->rawTableCount && i < KESPJ_MAX_TABLES; ++i) {
    if (own && dec->rawTables[i] != nullptr) KESP_FakeFree(dec->rawTables[i]);
    dec->rawTables[i] = nullptr;
  }
  dec->rawTableCount = 0;
  if (own && dec->components != nullptr) KESP_FakeFree(dec->components);
  dec->components = nullptr;
}

// Reads everything up to and including the first scan header. On STEP_OK the frame, the tables,
// the scan parameters and the marker flags are in place.
int KESPJ_ParseHeader(DecoderInfo* dec) {
  if (dec == nullptr || dec->streamBuffer == nullptr || dec->streamBuffer->input == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    return STEP_FAIL;
  }
  StreamBuffer* sb = dec->streamBuffer;
  // Allows a repeated call on the same DecoderInfo: the flags start from zero, so an earlier
  // header cannot satisfy the checks at the end.
  if (dec->markerState != nullptr) KESP_FakeFree(dec->markerState);
  dec->markerState = static_cast<MarkerState*>(KESP_FakeMallocZeroed(sizeof(MarkerState)));
  if (dec->markerState == nullptr) {
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, __LINE__);
    return STEP_FAIL;
  }
  dec->markerState->adobeTransform = 1;
  MarkerState* ms = dec->markerState;

  // Handed-over memory gets no SOI search. A search that finds nothing is not an error at this
  // point; the marker loop below decides.
  if (sb->input->kind != INPUT_KIND_HANDED_OVER && jpeg_markers::FindSoi(sb) && dec->decInfo != nullptr &&
      dec->decInfo->imageType != 1) {
    dec->decInfo->imageType = 1;
  }

  int line = 0;
  int status = STEP_OK;
  const int code = KESPJ_ParseNextMarker(dec, &status);
  // A failed SOS is let through here and caught below, because sosSeen is still 0 or the component
  // count has no case.
  if (code == MARKER_EOI || (status != STEP_OK && code != MARKER_SOS)) {
    line = __LINE__;
  } else {
    switch (dec->componentCount) {
      case 1:
        dec->colorSpace = JPEG_CS_GRAY;
        break;
      case 3:
        // JFIF takes precedence, so an Adobe transform of 0 does not make such a file RGB. Next
        // come the Adobe transform, then the component ids, and YCbCr is the fallback.
        if (ms->jfifSeen) {
          dec->colorSpace = JPEG_CS_YCBCR;
        } else if (ms->adobeSeen) {
          dec->colorSpace = ms->adobeTransform != 0 ? JPEG_CS_YCBCR : JPEG_CS_RGB;
        } else if (ms->componentIds[0] == 'R' && ms->componentIds[1] == 'G' && ms->componentIds[2] == 'B') {
          dec->colorSpace = JPEG_CS_RGB;
        } else {
          dec->colorSpace = JPEG_CS_YCBCR;
        }
        break;
      case 4:
        // Without an Adobe segment the colour space stays undecided.
        if (ms->adobeSeen) dec->colorSpace = ms->adobeTransform != 0 ? JPEG_CS_YCCK : JPEG_CS_CMYK;
        break;
      // A frame with two components, or with none, ends here.
      default:
        line = __LINE__;
        break;
    }
  }
  // GatherIccChunk collects only while keepIcc is set, so this drops a profile that was already in
  // the DecInfo before the parse.
  if (line == 0 && (dec->colorSpace == JPEG_CS_CMYK || dec->colorSpace == JPEG_CS_YCCK) && dec->decInfo != nullptr &&
      dec->decInfo->keepIcc == 0 && dec->decInfo->iccData != nullptr) {
    LUMVOKESP_OsFree(dec->decInfo->iccData);
    dec->decInfo->iccData = nullptr;
    dec->decInfo->iccLength = 0;
  }
  if (line == 0) {
    // The parse stopped at the first SOS, so tables that are defined only after it do not satisfy
    // these checks.
    if (!ms->dhtSeen) {
      line = __LINE__;
    } else if (ms->frameKind == FRAME_NONE) {
      line = __LINE__;
    } else if (!ms->sosSeen) {
      line = __LINE__;
    } else if (!ms->dqtSeen) {
      line = __LINE__;
    }
  }
  if (line != 0) {
    // Every failure after the MarkerState was made goes through this release, while the two early
    // returns above leave dec to the caller. ms must not be used from here on; the log needs only
    // the saved line.
    KESPJ_DeleteDecoderInfo(dec);
    ORV_LOG_INFO(LJPEG_TAG, "[%s:%d]\n", __func__, line);
    return STEP_FAIL;
  }
  return STEP_OK;
}
