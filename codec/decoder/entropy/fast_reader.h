// The fast path's bit reader of the sequential MCU decoders (sequential_mcu.cpp, skip_mcu.cpp): the
// reader state in locals while whole blocks are decoded or passed straight from the StreamBuffer window.
//
// Before every code the buffer is topped up to at least FAST_READER_HELD bits (a code of up to 17 bits
// and up to 15 value bits, or an AcSkipTable entry of up to D + 15 bits), four data bytes at a time: one
// 32-bit load when none of the four is 0xFF, otherwise the 4-byte fast refill (sequential_mcu.h), which
// stops at a marker and supplies zero bits. The refills read without looking at the bytes available:
// a block is started on the fast path only while FAST_READER_BLOCK_BYTES are buffered, which covers the
// most a block can read (64 codes with their value bits, at most 2048 bits, and one give-back of a skip
// entry: at most 67 refills of four data bytes, each at most eight bytes with stuffing, and the partial
// refills at a marker, which read at most six).
#ifndef ORVANE_CODEC_DECODER_ENTROPY_FAST_READER_H
#define ORVANE_CODEC_DECODER_ENTROPY_FAST_READER_H

#include <stdint.h>
#include <string.h>

#include "codec/decoder/entropy/bit_reader.h"
#include "codec/decoder/entropy/huffman_tables.h"
#include "codec/decoder/entropy/sequential_mcu.h"

enum : int32_t {
  FAST_READER_HELD = 32,          // bits held before every code
  FAST_READER_BLOCK_BYTES = 768,  // bytes buffered before a block is started on the fast path
  FAST_READER_NO_CODE = -1,       // a code that matches nothing within 16 bits
};

#define FAST_READER_INLINE inline __attribute__((always_inline))

// The reader state is kept in the object's members, which the compiler holds in registers as long as
// the object's address is not taken: the rare steps (a refill that meets a 0xFF byte, a code longer than
// 8 bits) are out-of-line functions that take and return plain values.
class FastReader {
 public:
  explicit FastReader(const BitCursor& c) : buf_(c.bitBuffer), bits_(c.bitsLeft), next_(c.next), left_(c.bytesLeft) {}

  void Store(BitCursor* c) const {
    c->bitBuffer = buf_;
    c->bitsLeft = bits_;
    c->next = next_;
    c->bytesLeft = left_;
  }

  // Enough bytes buffered for the next block.
  bool RoomForBlock() const { return left_ >= FAST_READER_BLOCK_BYTES; }

  // At least FAST_READER_HELD bits held.
  FAST_READER_INLINE void Fill() {
    while (bits_ < FAST_READER_HELD) {
      const uint32_t w = LoadBigEndian<uint32_t>(next_);
      if (__builtin_expect(HasFF(w), 0)) {
        const BitCursor c = RefillAtFF(BitCursor{buf_, bits_, next_, left_});
        buf_ = c.bitBuffer;
        bits_ = c.bitsLeft;
        next_ = c.next;
        left_ = c.bytesLeft;
      } else {
        buf_ = (buf_ << 32) | w;
        bits_ += 32;
        next_ += 4;
        left_ -= 4;
      }
    }
  }

  // At least FAST_READER_HELD bits held, and at least 56 when none of the next eight bytes is 0xFF: then
  // as many whole bytes as fit below 64 bits come from one 8-byte load, without a branch on the count.
  // Otherwise the 4-byte refills of Fill(). A held byte never belongs to a marker either way.
  FAST_READER_INLINE void FillWide() {
    const uint64_t w = LoadBigEndian<uint64_t>(next_);
    if (__builtin_expect(HasFF(w), 0)) {
      Fill();
      return;
    }
    // A slow refill may have left 64 bits held; damaged data may have taken more bits than were held
    // (bits_ below 0): the count is kept to 0..7 bytes either way, so that no shift reaches 64.
    const int room = 63 - bits_;
    const int k = room <= 0 ? 0 : (room >= 56 ? 7 : room >> 3);
    buf_ = (buf_ << (8 * k)) | ((w >> 1) >> (63 - 8 * k));
    bits_ += 8 * k;
    next_ += k;
    left_ -= k;
  }

  // The held bits at the top of a 64-bit word, zero bits below them: walks that only take bits read
  // their look-ups from such a copy and take the bits with Drop afterwards.
  FAST_READER_INLINE uint64_t Top() const { return bits_ > 0 ? buf_ << (64 - bits_) : 0; }

  // The next n (1..17) bits, without taking them.
  FAST_READER_INLINE uint32_t Peek(int n) const { return static_cast<uint32_t>(buf_ >> (bits_ - n)) & ((1u << n) - 1); }
  void Drop(int n) { bits_ -= n; }
  // Bits of the last step handed back (no refill has run since).
  void GiveBack(int n) { bits_ += n; }

  // The next symbol: the look-ahead, else the code search through maxCode. FAST_READER_NO_CODE for a
  // code that matches nothing within 16 bits (17 bits are taken).
  FAST_READER_INLINE int Code(const DerivedHuffTable* t) {
    const int32_t e = t->lookup[Peek(8)];
    if (__builtin_expect(e < HUFF_LOOKUP_LONG, 1)) {
      bits_ -= e >> 8;
      return e & 0xFF;
    }
    return CodeFrom(t, static_cast<int32_t>(Peek(9)), 9);
  }

  // The code search continued from length l with the first l bits c (not yet taken).
  FAST_READER_INLINE int CodeFrom(const DerivedHuffTable* t, int32_t c, int l) {
    const LongCode code = SearchLong(t, buf_, bits_, c, l);
    bits_ -= code.length;
    return code.symbol;
  }

  // s (1..15) value bits, extended to a signed value (T.81 EXTEND).
  FAST_READER_INLINE int32_t Value(int s) {
    bits_ -= s;
    const int32_t v = static_cast<int32_t>((buf_ >> bits_) & ((1u << s) - 1));
    // Without a branch (the sign of a coefficient is as good as random): `below` is all ones where
    // v < 2^(s-1), and there v - 2^s + 1 is taken.
    const int32_t below = -static_cast<int32_t>(static_cast<uint32_t>(v - (1 << (s - 1))) >> 31);
    return v + (below & (1 - (1 << s)));
  }

 private:
  struct LongCode {
    int symbol;
    int length;
  };

  // The 4-byte fast refill where one of the four bytes is 0xFF (at least 16 bits, zero bits at a marker).
  __attribute__((noinline)) static BitCursor RefillAtFF(BitCursor c) {
    KESPJ_FastRefill(&c, 4);
    return c;
  }

  // The canonical code search from length l with the first l bits c, in a buffer holding `bits` bits.
  // The code's length is the first length from l on whose leading bits are at most maxCode there (17
  // when none is): every length is tested, without a branch, and the first that matches taken.
  __attribute__((noinline)) static LongCode SearchLong(const DerivedHuffTable* t, uint64_t buf, int bits, int32_t c,
                                                       int l) {
    if (c <= t->maxCode[l]) return Symbol(t, c, l);
    const uint32_t c16 = static_cast<uint32_t>(buf >> (bits - 16)) & 0xFFFFu;
    uint32_t matches = 1u << 17;
    for (int n = 16; n > l; --n) {
      matches |= static_cast<uint32_t>(static_cast<int32_t>(c16 >> (16 - n)) <= t->maxCode[n]) << n;
    }
    const int length = __builtin_ctz(matches);
    if (length > 16) return LongCode{FAST_READER_NO_CODE, 17};
    return Symbol(t, static_cast<int32_t>(c16 >> (16 - length)), length);
  }
  // The symbol of code c of length l (1..16).
  static LongCode Symbol(const DerivedHuffTable* t, int32_t c, int l) {
    if (t->rawTable == nullptr) return LongCode{FAST_READER_NO_CODE, l};
    const int32_t index = c + t->valOffset[l];
    return LongCode{index < 0 || index > 255 ? static_cast<int>(FAST_READER_NO_CODE) : t->rawTable->symbols[index], l};
  }

  // A byte 0xFF among the bytes of w (a 32- or 64-bit word).
  template <typename Word>
  static bool HasFF(Word w) {
    const Word v = ~w;
    const Word ones = static_cast<Word>(~Word{0}) / 0xFF;  // 0x01 in every byte
    return ((v - ones) & ~v & (ones << 7)) != 0;
  }
  // The sizeof(Word) bytes at p as a big-endian number.
  template <typename Word>
  static Word LoadBigEndian(const uint8_t* p) {
    Word w;
    memcpy(&w, p, sizeof(w));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (sizeof(Word) == 8) {
      w = __builtin_bswap64(w);
    } else {
      w = __builtin_bswap32(w);
    }
#endif
    return w;
  }

  uint64_t buf_;
  int bits_;
  uint8_t* next_;
  int32_t left_;
};

#undef FAST_READER_INLINE

#endif
