// The entropy decoders' bit reader: refill, symbol decode and the out-of-line reader routines.
#include "codec/decoder/entropy/bit_reader.h"

#include "codec/decoder/entropy/entropy_links.h"

namespace {

// Needs at most 56 held bits, so that the count stays within 64. Consumed bits are not cleared;
// they drift up and out of the top, which is why extractions mask their result.
void Append(BitCursor* cur, int byte) {
  cur->bitBuffer = (cur->bitBuffer << 8) | static_cast<uint64_t>(byte);
  cur->bitsLeft += 8;
}

// The cap matches what a refill can promise: both the byte loop and the zero padding reach at
// least 57 bits.
int ClampNeeded(int needed) {
  if (needed < 0) return 0;
  return needed > BIT_READER_FILL_BITS ? BIT_READER_FILL_BITS : needed;
}

int TakeBit(DecoderInfo* dec, BitCursor* cur) {
  if (cur->bitsLeft <= 0) KESPJ_SupplyZeroBits(dec, cur);
  // Decrementing first makes bitsLeft the position of the wanted bit: after padding an empty
  // buffer, 57 becomes 56 and bit 56 is read.
  cur->bitsLeft -= 1;
  return static_cast<int>(KESPJ_ShiftRight(cur->bitBuffer, cur->bitsLeft) & 1);
}

// Symbol of code c of length l (1..17): 0 beyond 16 bits or for an index outside the symbol array.
int SymbolOf(const DerivedHuffTable* table, int32_t c, int l) {
  // Length 17 means the search ran out of codes, so it returns before valOffset is indexed.
  if (l > 16 || table->rawTable == nullptr) return 0;
  const int32_t index = c + table->valOffset[l];
  if (index < 0 || index > 255) return 0;
  return table->rawTable->symbols[index];
}

// The out-of-line bit of KESPJ_DecodeHuffMan: refills the record for one bit whenever it is empty.
// false when the refill fails or brings nothing.
bool RecordBit(HuffBitReader* reader, int* bit) {
  if (reader->bitsLeft <= 0) {
    if (!KESPJ_ReadBits(reader, reader->bitBuffer, reader->bitsLeft, 1)) return false;
    // KESPJ_ReadBits can return 1 with the record unchanged, so success alone does not prove a bit
    // is there; without this test bitsLeft would go negative.
    if (reader->bitsLeft <= 0) return false;
  }
  reader->bitsLeft -= 1;
  *bit = static_cast<int>(KESPJ_ShiftRight(reader->bitBuffer, reader->bitsLeft) & 1);
  return true;
}

}  // namespace

int KESPJ_ReadByte(DecoderInfo* dec, BitCursor* cur, int* byte) {
  if (cur->bytesLeft <= 0) {
    InputIO* input = dec->inputIO;
    if (input == nullptr) return FILL_ERROR;
    const int64_t got = LUMVOKESP_Read_IO2(input, &dec->readBuffer, input->chunkSize);
    if (got < 0) return FILL_ERROR;
    if (got == 0 || dec->readBuffer == nullptr) return FILL_END;
    // The pointer is taken only after the read, which receives the address of readBuffer and so
    // may change it.
    cur->next = dec->readBuffer;
    cur->bytesLeft = got > input->chunkSize ? input->chunkSize : static_cast<int32_t>(got);
  }
  *byte = *cur->next++;
  cur->bytesLeft -= 1;
  return FILL_OK;
}

void KESPJ_LoadCursor(const DecoderInfo* dec, BitCursor* cur) {
  const HuffDecoderState* state = dec->huffState;
  cur->bitBuffer = state->bitBuffer;
  cur->bitsLeft = state->bitsLeft < 0 ? 0 : state->bitsLeft;
  cur->next = dec->streamBuffer->window;
  cur->bytesLeft = dec->streamBuffer->bytesLeft;
}

void KESPJ_StoreCursor(DecoderInfo* dec, const BitCursor* cur) {
  dec->huffState->bitBuffer = cur->bitBuffer;
  dec->huffState->bitsLeft = cur->bitsLeft;
  dec->streamBuffer->window = cur->next;
  dec->streamBuffer->bytesLeft = cur->bytesLeft;
}

void KESPJ_SupplyZeroBits(DecoderInfo* dec, BitCursor* cur) {
  if (cur->bitsLeft < 0) cur->bitsLeft = 0;
  if (cur->bitsLeft < BIT_READER_FILL_BITS) {
    // With 5 bits held the shift is 52: the real bits stay first in reading order and 52 zeros
    // follow.
    cur->bitBuffer = KESPJ_ShiftLeft(cur->bitBuffer, BIT_READER_FILL_BITS - cur->bitsLeft);
    cur->bitsLeft = BIT_READER_FILL_BITS;
  }
  if (dec->huffState != nullptr) dec->huffState->insufficientData = 1;
  // Only the first shortage is recorded. The row is stored plus one, so row 0 becomes 1 and 0
  // still means unset.
  if (dec->dataEndRow == 0) dec->dataEndRow = 1 + static_cast<int32_t>(dec->outputRow);
}

int KESPJ_FillBits(DecoderInfo* dec, BitCursor* cur, int needed) {
  needed = ClampNeeded(needed);
  if (cur->bitsLeft < 0) cur->bitsLeft = 0;
  if (dec->unreadMarker != 0) {
    if (cur->bitsLeft < needed) KESPJ_SupplyZeroBits(dec, cur);
    return FILL_OK;
  }
  // Another byte is taken only while 56 or fewer bits are held, so the buffer ends with 57 to 64.
  while (cur->bitsLeft <= BIT_READER_FILL_BITS - 1) {
    int byte = 0;
    int status = KESPJ_ReadByte(dec, cur, &byte);
    if (status != FILL_OK) return status;
    if (byte != 0xFF) {
      Append(cur, byte);
      continue;
    }
    do {  // 0xFF: skip fill bytes
      status = KESPJ_ReadByte(dec, cur, &byte);
      if (status != FILL_OK) return status == FILL_END ? FILL_END_AFTER_FF : status;
    } while (byte == 0xFF);
    if (byte == 0x00) {  // stuffed data byte
      Append(cur, 0xFF);
      continue;
    }
    // Both marker bytes are now consumed from the window. While this field stays nonzero, later
    // refills read nothing, so bytes after the marker never enter the bit buffer.
    dec->unreadMarker = byte;
    // Real bits are used up before padding: with 20 held, a request for 8 adds nothing, while one
    // for 25 pads to 57.
    if (cur->bitsLeft < needed) KESPJ_SupplyZeroBits(dec, cur);
    break;
  }
  return FILL_OK;
}

int KESPJ_DecodeLongSymbol(DecoderInfo* dec, BitCursor* cur, const DerivedHuffTable* table,
                           int firstLength) {
  int l = firstLength < 1 ? 1 : (firstLength > 17 ? 17 : firstLength);
  int32_t c = 0;
  if (cur->bitsLeft >= 17) {
    // Every code ends within 17 bits: no zero bits can be needed.
    c = static_cast<int32_t>(KESPJ_ShiftRight(cur->bitBuffer, cur->bitsLeft - l) & ((1u << l) - 1));
    cur->bitsLeft -= l;
    // A prefix above maxCode[l] belongs to a longer code. If maxCode[2] is 2 and maxCode[3] is 6,
    // bits 110 give 3 at length 2, then 6 at length 3, where the search stops.
    while (l < 17 && c > table->maxCode[l]) {
      cur->bitsLeft -= 1;
      c = (c << 1) | static_cast<int32_t>(KESPJ_ShiftRight(cur->bitBuffer, cur->bitsLeft) & 1);
      ++l;
    }
  } else {
    // Fewer than 17 bits are held, so bits are taken singly and padding starts only if the code
    // really outruns them.
    for (int i = 0; i < l; ++i) c = (c << 1) | TakeBit(dec, cur);
    while (l < 17 && c > table->maxCode[l]) {
      c = (c << 1) | TakeBit(dec, cur);
      ++l;
    }
  }
  return SymbolOf(table, c, l);
}

int KESPJ_ReadBits(HuffBitReader* reader, uint64_t bitBuffer, int bitsLeft, int needed) {
  if (reader == nullptr) return 0;
  DecoderInfo* dec = reader->decoder;
  if (dec == nullptr || dec->huffState == nullptr || dec->streamBuffer == nullptr) return 0;
  BitCursor cur;
  cur.bitBuffer = bitBuffer;
  cur.bitsLeft = bitsLeft < 0 ? 0 : (bitsLeft > 64 ? 64 : bitsLeft);
  cur.next = dec->streamBuffer->window;
  cur.bytesLeft = dec->streamBuffer->bytesLeft;
  // The refill works on a local cursor, so a failed one leaves the record and the stream window as
  // they were.
  const int status = KESPJ_FillBits(dec, &cur, needed);
  if (status == FILL_ERROR) return 0;
  if (status != FILL_OK) {
    // The data stopped without a marker: an error at the end of the input, else nothing changes.
    const InputIO* input = dec->inputIO;
    return input != nullptr && input->position < input->size ? 1 : 0;
  }
  dec->streamBuffer->window = cur.next;
  dec->streamBuffer->bytesLeft = cur.bytesLeft;
  // The new bits go to the record only; bitBuffer and bitsLeft in the HuffDecoderState are not
  // updated here.
  reader->bitBuffer = cur.bitBuffer;
  reader->bitsLeft = cur.bitsLeft;
  return 1;
}

int KESPJ_DecodeHuffMan(HuffBitReader* reader, uint64_t bitBuffer, int bitsLeft,
                        const DerivedHuffTable* table, int minLength) {
  // Failure is -1 because 0 is a valid symbol, and also the result for a code that matches
  // nothing.
  if (reader == nullptr || table == nullptr) return -1;
  reader->bitBuffer = bitBuffer;
  reader->bitsLeft = bitsLeft < 0 ? 0 : (bitsLeft > 64 ? 64 : bitsLeft);
  int l = minLength < 1 ? 1 : (minLength > 17 ? 17 : minLength);
  if (reader->bitsLeft < l) {
    if (!KESPJ_ReadBits(reader, reader->bitBuffer, reader->bitsLeft, l)) return -1;
  }
  int32_t c = 0;
  int bit = 0;
  for (int i = 0; i < l; ++i) {
    if (!RecordBit(reader, &bit)) return -1;
    c = (c << 1) | bit;
  }
  // The first refill covered only the starting length, so each further bit may trigger its own
  // refill. At an unread marker that refill supplies zeros, so the search goes on instead of
  // failing.
  while (l < 17 && c > table->maxCode[l]) {
    if (!RecordBit(reader, &bit)) return -1;
    c = (c << 1) | bit;
    ++l;
  }
  return SymbolOf(table, c, l);
}
