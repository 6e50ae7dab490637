// Huffman decoding tables: derived tables of both builders and the AC skip table.
#include "codec/decoder/entropy/huffman_tables.h"

#include <string.h>

#include "codec/decoder/entropy/entropy_links.h"

namespace {

// DecInfo option that asks for AC skip tables even at full size.
constexpr int32_t kOptionSkipTables = 0x4000;

bool IsProgressive(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_PROGRESSIVE;
}

bool IsSequential(const DecoderInfo* dec) {
  return dec->markerState != nullptr && dec->markerState->frameKind == FRAME_SEQUENTIAL;
}

const RawHuffTable* RawSlot(const DecoderInfo* dec, int isDc, int tableNo) {
  return isDc ? dec->dcHuffTables[tableNo] : dec->acHuffTables[tableNo];
}

// Appends a new derived block to the table list and stores it in the slot. The list entry and the count
// are written before the allocation is tested, so a failed allocation leaves a null entry behind.
DerivedHuffTable* NewListedTable(DecoderInfo* dec, DerivedHuffTable** slot) {
  if (dec->derivedTableCount < 0 || dec->derivedTableCount >= KESPJ_MAX_TABLES) return nullptr;
  auto* table = static_cast<DerivedHuffTable*>(KESP_FakeMalloc(dec, sizeof(DerivedHuffTable)));
  dec->derivedTables[dec->derivedTableCount] = table;
  dec->derivedTableCount += 1;
  *slot = table;
  return table;
}

// The decode passes over AC coefficients somewhere: scaled, region map, region decode or option 0x4000.
bool DecodeSkipsCoefficients(const DecoderInfo* dec) {
  if (dec->scaleIndex != KESPJ_SCALE_FULL || dec->prescanMode != PRESCAN_NONE) return true;
  const DecInfo* info = dec->decInfo;
  return info != nullptr && (info->regionMode != 0 || (info->decOptions & kOptionSkipTables) != 0);
}

// One skip entry's symbol step: adds the symbol's advance and bits; true when it ends the block.
bool AddSymbol(int symbol, int codeLength, int* advance, int* bits) {
  const int run = symbol >> 4;
  const int size = symbol & 15;
  if (size > 0) {
    *advance += run + 1;
    *bits += codeLength + size;
    return false;
  }
  *bits += codeLength;
  if (run == 15) {
    *advance += 16;
    return false;
  }
  *advance += ACSKIP_EOB;
  return true;
}

// The first symbol of a skip window v of `width` bits: its code length (0 when the window does not
// begin with a code of at most `width` bits) and the symbol.
int FirstSymbol(const DerivedHuffTable* table, int width, uint32_t v, int* symbol) {
  const int32_t first = table->lookup[(v >> (width - 8)) & 0xFF];
  if (first < HUFF_LOOKUP_LONG) {
    *symbol = first & 0xFF;
    return first >> 8;
  }
  for (int l = 9; l <= width && l <= 16; ++l) {
    const int32_t code = static_cast<int32_t>(v >> (width - l));
    if (code <= table->maxCode[l]) {
      const int32_t index = code + table->valOffset[l];
      if (index < 0 || index > 255 || table->rawTable == nullptr) return 0;
      *symbol = table->rawTable->symbols[index];
      return l;
    }
  }
  return 0;
}

uint16_t SkipEntry(const DerivedHuffTable* table, int width, uint32_t v) {
  int symbol = 0;
  const int codeLength = FirstSymbol(table, width, v, &symbol);
  if (codeLength == 0) return 0;
  int advance = 0;
  int bits = 0;
  bool complete = AddSymbol(symbol, codeLength, &advance, &bits);
  while (!complete && bits < width && advance < 64) {
    // The next 8 bits after the symbols so far; bits past the window read as 0 (bits < width <= 16, so
    // the shifted value fits in 32 bits).
    const uint32_t next = ((v << bits) >> (width - 8)) & 0xFF;
    const int32_t e = table->lookup[next];
    if (e >= HUFF_LOOKUP_LONG || bits + (e >> 8) > width) break;
    complete = AddSymbol(e & 0xFF, e >> 8, &advance, &bits);
  }
  return static_cast<uint16_t>(bits | (advance << 8));
}

// Shared body of both builders from the storage step on.
int BuildInto(DecoderInfo* dec, int isDc, int tableNo, DerivedHuffTable* table, HuffDecoderState* state,
              bool withSkipTable) {
  if (!KESPJ_BuildDerivedTable(RawSlot(dec, isDc, tableNo), isDc, table)) return 0;
  if (isDc || !withSkipTable) return 1;
  if (!DecodeSkipsCoefficients(dec) || !IsSequential(dec)) return 1;
  if (state == nullptr) return 0;
  if (state->skipTables[tableNo] != nullptr) return 1;  // built by an earlier scan: kept
  const int width = dec->decInfo != nullptr ? dec->decInfo->lookAheadBits : 0;
  if (width < ACSKIP_MIN_BITS || width > ACSKIP_MAX_BITS) return 0;
  auto* skip = static_cast<uint16_t*>(KESP_FakeMalloc(dec, 2u << width));
  if (skip == nullptr) return 0;
  state->skipTables[tableNo] = skip;
  return KESPJ_BuildAcSkipTable(table, width, skip);
}

}  // namespace

int KESPJ_BuildDerivedTable(const RawHuffTable* raw, int isDc, DerivedHuffTable* out) {
  if (raw == nullptr || out == nullptr) return 0;
  memset(out, 0, sizeof(*out));
  out->rawTable = raw;

  // Code lengths (T.81 C.1): count[l] entries of length l, at most 256 in all.
  uint8_t codeSize[257];
  int total = 0;
  for (int l = 1; l <= 16; ++l) {
    const int count = raw->counts[l];
    if (total + count > 256) return 0;
    for (int i = 0; i < count; ++i) codeSize[total++] = static_cast<uint8_t>(l);
  }
  codeSize[total] = 0;

  // Codes (T.81 C.2); after each length the next free code must stay below 2^length.
  uint32_t code[256];
  uint32_t next = 0;
  int length = total > 0 ? codeSize[0] : 0;
  for (int p = 0; p < total;) {
    while (p < total && codeSize[p] == length) code[p++] = next++;
    if (next >= (1u << length)) return 0;
    next <<= 1;
    ++length;
  }

  // Decoding arrays (T.81 F.2.2.3).
  for (int l = 1, p = 0; l <= 16; ++l) {
    const int count = raw->counts[l];
    if (count > 0) {
      out->valOffset[l] = p - static_cast<int32_t>(code[p]);
      p += count;
      out->maxCode[l] = static_cast<int32_t>(code[p - 1]);
    } else {
      out->maxCode[l] = -1;
    }
  }
  out->maxCode[17] = HUFF_MAXCODE_SENTINEL;

  // Look-ahead over 8 bits.
  for (int i = 0; i < 256; ++i) out->lookup[i] = HUFF_LOOKUP_LONG;
  for (int l = 1, p = 0; l <= 8; ++l) {
    for (int i = 0; i < raw->counts[l]; ++i, ++p) {
      const uint32_t start = code[p] << (8 - l);
      const uint32_t span = 1u << (8 - l);
      for (uint32_t k = 0; k < span; ++k) out->lookup[start + k] = (l << 8) | raw->symbols[p];
    }
  }

  if (isDc) {
    for (int i = 0; i < total; ++i) {
      if (raw->symbols[i] > 15) return 0;
    }
  }
  return 1;
}

int KESPJ_BuildAcSkipTable(const DerivedHuffTable* table, int bits, uint16_t* out) {
  if (table == nullptr || out == nullptr || bits < ACSKIP_MIN_BITS || bits > ACSKIP_MAX_BITS) return 0;
  const uint32_t entries = 1u << bits;
  for (uint32_t v = 0; v < entries; ++v) {
    // The value bits of the first symbol decide nothing in the entry: a window whose value bits are not
    // all zero has the entry of the window with them cleared, which comes earlier.
    int symbol = 0;
    const int codeLength = FirstSymbol(table, bits, v, &symbol);
    const int valueEnd = codeLength + (symbol & 15) < bits ? codeLength + (symbol & 15) : bits;
    const uint32_t valueMask = codeLength > 0 && valueEnd > codeLength
                                   ? ((1u << (valueEnd - codeLength)) - 1) << (bits - valueEnd)
                                   : 0;
    out[v] = (v & valueMask) != 0 ? out[v & ~valueMask] : SkipEntry(table, bits, v);
  }
  return 1;
}

int KESPJ_PrepareDerivedTbl(DecoderInfo* dec, int isDc, int tableNo, DerivedHuffTable** slot,
                            HuffDecoderState* state) {
  if (dec == nullptr || tableNo < 0 || tableNo > 3) return 0;
  if (RawSlot(dec, isDc, tableNo) == nullptr) return IsProgressive(dec) ? 1 : 0;
  if (slot == nullptr) return 0;
  DerivedHuffTable* table = *slot;
  if (table == nullptr) {
    table = NewListedTable(dec, slot);
    if (table == nullptr) return 0;
  }
  return BuildInto(dec, isDc, tableNo, table, state, true);
}

int KESPJ_P_PrepareDerivedTbl(DecoderInfo* dec, int isDc, int tableNo, DerivedHuffTable** slot,
                              HuffDecoderState* state) {
  if (dec == nullptr || tableNo < 0 || tableNo > 3) return 0;
  if (RawSlot(dec, isDc, tableNo) == nullptr) return 1;
  if (slot == nullptr) return 0;
  DerivedHuffTable* table = NewListedTable(dec, slot);
  if (table == nullptr) return 0;
  return BuildInto(dec, isDc, tableNo, table, state, false);
}
