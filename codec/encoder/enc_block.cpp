// Scalar forms of the per-block kernels (sample load, accurate integer forward DCT, reciprocal quantiser,
// block Huffman coder) and the exported reference routines built on them and on the kernel table.
#include <cstring>

#include "codec/encoder/enc_bit_writer.h"
#include "codec/encoder/kernel_table.h"

namespace {

// Turns 8 x 8 samples into quantised coefficients and those into Huffman-coded bits, in plain
// scalar code. Samples are centred into a 64-entry workspace, transformed in place, then quantised
// by reciprocal multiplication; the block coder reads the result in zigzag order. Bits that do not
// yet fill the output stay in the EncBlockState, so consecutive blocks must be coded in order on
// the same state. Some exported routines call the scalar forms directly, others go through the
// kernel table. The constants are fractions scaled by 2^13: 4433 / 8192 is about 0.541.
constexpr int32_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
                  F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

// Rounds to nearest with halves going up: Descale(6, 2) is 2 and Descale(-6, 2) is -1.
inline int32_t Descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

// One 1-D pass on d[0], d[stride], ... d[7 * stride]; `rowPass` selects the first pass's scaling.
void Fdct1D(int16_t* d, int stride, bool rowPass) {
  // All eight inputs are read before any output is stored, because the pass works in place.
  const int32_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride], d4 = d[4 * stride],
                d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
  const int32_t t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
  const int32_t t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;
  const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  // The first pass removes 11 of the 13 fraction bits and so keeps results four times too large
  // for precision; the second removes 15 and takes that factor off again. A flat block of 10 gives
  // 320 after the rows and 640 after the columns, eight times the orthonormal 80, which the
  // divisors must absorb.
  const int n = rowPass ? 11 : 15;
  if (rowPass) {
    d[0] = static_cast<int16_t>((t10 + t11) * 4);
    d[4 * stride] = static_cast<int16_t>((t10 - t11) * 4);
  } else {
    d[0] = static_cast<int16_t>(Descale(t10 + t11, 2));
    d[4 * stride] = static_cast<int16_t>(Descale(t10 - t11, 2));
  }
  // This product is shared by outputs 2 and 6, which saves a multiplication.
  const int32_t z1e = (t12 + t13) * F0541;
  d[2 * stride] = static_cast<int16_t>(Descale(z1e + t13 * F0765, n));
  d[6 * stride] = static_cast<int16_t>(Descale(z1e - t12 * F1847, n));
  int32_t z1 = t4 + t7, z2 = t5 + t6, z3 = t4 + t6, z4 = t5 + t7;
  // z5 needs the plain sums, so it has to be formed before z3 and z4 are overwritten with their
  // weighted values.
  const int32_t z5 = (z3 + z4) * F1175;
  z1 *= -F0899;
  z2 *= -F2562;
  z3 = z3 * -F1961 + z5;
  z4 = z4 * -F0390 + z5;
  d[7 * stride] = static_cast<int16_t>(Descale(t4 * F0298 + z1 + z3, n));
  d[5 * stride] = static_cast<int16_t>(Descale(t5 * F2053 + z2 + z4, n));
  d[3 * stride] = static_cast<int16_t>(Descale(t6 * F3072 + z2 + z3, n));
  d[1 * stride] = static_cast<int16_t>(Descale(t7 * F1501 + z1 + z4, n));
}

// Bit output of the block coder: at most 27 bits are added at a time; whole bytes leave the top of
// the accumulator once 32 or more are pending.
inline int BitCount(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// Codes the DC difference and returns the writer; AC symbols follow.
inline void PutDc(EncBitWriter* w, int block0, int lastDc, const EncDerivedTable* dc) {
  int diff = static_cast<int16_t>(block0 - lastDc);
  const int mag = diff < 0 ? -diff : diff;
  const int size = BitCount(static_cast<uint32_t>(mag));
  // A negative value is sent as the low bits of value - 1: -5 has size 3 and becomes -6, whose low
  // bits are 010.
  if (diff < 0) diff--;
  // The mask drops the sign extension, since Put ORs the value in unmasked and stray high bits
  // would spoil the code.
  const uint32_t bits = static_cast<uint32_t>(diff) & ((1u << size) - 1);
  w->Put((static_cast<uint32_t>(dc->code[size]) << size) | bits, dc->size[size] + size);
}

// r is the count of zeros before v, and v must not be zero. With r = 3 and v = -5 the symbol is
// 0x33, followed by 010.
inline void PutAc(EncBitWriter* w, int r, int v, const EncDerivedTable* ac) {
  // The symbol's run field holds at most 15, so each 0xF0 symbol stands for 16 zeros: r = 35 sends
  // two and leaves 3.
  while (r > 15) {
    w->Put(static_cast<uint32_t>(ac->code[0xF0]), ac->size[0xF0]);
    r -= 16;
  }
  const int mag = v < 0 ? -v : v;
  const int size = BitCount(static_cast<uint32_t>(mag));
  if (v < 0) v--;
  const int sym = (r << 4) + size;
  const uint32_t bits = static_cast<uint32_t>(v) & ((1u << size) - 1);
  w->Put((static_cast<uint32_t>(ac->code[sym]) << size) | bits, ac->size[sym] + size);
}

// The quantiser over divisor rows given one by one (reciprocal, correction, shift).
void QuantizeRows(int16_t* block, const int16_t* reciprocal, const int16_t* correction, const int16_t* shift,
                  const int16_t* workspace) {
  for (int i = 0; i < 64; ++i) {
    const int16_t x = workspace[i];
    // Negating in 32 bits keeps -32768 defined; its magnitude 32768 fits the unsigned 16-bit lane.
    const uint16_t a = static_cast<uint16_t>(x < 0 ? -static_cast<int32_t>(x) : x);
    const uint16_t s = static_cast<uint16_t>(a + static_cast<uint16_t>(correction[i]));
    // The divisor entries are read as unsigned, as a reciprocal of 32768 or more is negative in
    // int16_t. For x = -100, correction 8, reciprocal 32768 and shift 3: s = 108, the high half is
    // 54, m = 6, and the result is -6.
    const uint32_t p = static_cast<uint32_t>(s) * static_cast<uint16_t>(reciprocal[i]);
    const uint32_t m = (p >> 16) >> static_cast<uint16_t>(shift[i]);
    block[i] = static_cast<int16_t>(x < 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m));
  }
}

}  // namespace

// ---- Scalar forms ----

void __vek_jpeg_enc_convsamp_c(uint8_t** rows, uint32_t column, int16_t* workspace) {
  // Centring maps 0..255 to -128..127. Each of the eight rows must hold samples up to column + 7.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) workspace[8 * r + c] = static_cast<int16_t>(rows[r][column + c] - 128);
}

void __vek_jpeg_enc_fdct_islow_c(int16_t* workspace) {
  // Rows must go first with the flag set: the column pass removes the scale the row pass leaves.
  for (int r = 0; r < 8; ++r) Fdct1D(workspace + 8 * r, 1, true);
  for (int c = 0; c < 8; ++c) Fdct1D(workspace + c, 8, false);
}

void __vek_jpeg_enc_quantize_c(int16_t* block, const EncDivisors* dv, const int16_t* workspace) {
  QuantizeRows(block, dv->reciprocal, dv->correction, dv->shift, workspace);
}

void enc_forward_block_c(uint8_t** rows, uint32_t column, const EncDivisors* divisors, int16_t* block) {
  alignas(16) int16_t ws[64];
  __vek_jpeg_enc_convsamp_c(rows, column, ws);
  __vek_jpeg_enc_fdct_islow_c(ws);
  __vek_jpeg_enc_quantize_c(block, divisors, ws);
}

// Returns the position after the last byte written; the caller must have reserved enough room at
// out.
uint8_t* __vek_jpeg_enc_encode_one_block_c(EncBlockState* state, uint8_t* out, const int16_t* block, int lastDc,
                                           const EncDerivedTable* dc, const EncDerivedTable* ac) {
  EncBitWriter w{state->putBuffer, state->putBits, out};
  PutDc(&w, block[0], lastDc, dc);
  int r = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = block[kEncNaturalOrder[k]];
    if (v == 0) {
      r++;
      continue;
    }
    PutAc(&w, r, v, ac);
    r = 0;
  }
  // One symbol covers all trailing zeros, however many. When coefficient 63 is not zero, r is 0
  // and no end symbol is sent.
  if (r > 0) w.Put(static_cast<uint32_t>(ac->code[0]), ac->size[0]);
  // Finish still writes bytes, so w.out may be read only after it.
  w.Finish(state);
  return w.out;
}

// ---- Exported reference routines ----

void convsamp(uint8_t** rows, uint32_t column, int16_t* workspace) {
  __vek_jpeg_enc_convsamp_c(rows, column, workspace);
}

void ljpeg_fdct_islow(int16_t* workspace) { __vek_jpeg_enc_fdct_islow_c(workspace); }

void quantize(int16_t* block, const int16_t* divisors, const int16_t* workspace) {
  // divisors is a flat array of 64-entry rows: reciprocal, correction, a row not read here, then
  // shift.
  QuantizeRows(block, divisors, divisors + 64, divisors + 192, workspace);
}

// The fast DCT with five multiplications per line, on 32-bit entries and with 8-bit fractions (181
// / 256 is about 0.707). Its outputs carry a scale factor per coefficient, so they need other
// divisors than those of ljpeg_fdct_islow.
void ljpeg_fdct_ifast(int32_t* ws) {
  auto mul = [](int32_t x, int32_t c) { return (x * c) >> 8; };
  for (int pass = 0; pass < 2; ++pass) {
    // stride walks along a line and step moves to the next: rows in the first pass, columns in the
    // second.
    const int stride = pass == 0 ? 1 : 8;
    const int step = pass == 0 ? 8 : 1;
    for (int i = 0; i < 8; ++i) {
      int32_t* d = ws + i * step;
      const int32_t t0 = d[0] + d[7 * stride], t7 = d[0] - d[7 * stride];
      const int32_t t1 = d[stride] + d[6 * stride], t6 = d[stride] - d[6 * stride];
      const int32_t t2 = d[2 * stride] + d[5 * stride], t5 = d[2 * stride] - d[5 * stride];
      const int32_t t3 = d[3 * stride] + d[4 * stride], t4 = d[3 * stride] - d[4 * stride];
      const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
      d[0] = t10 + t11;
      d[4 * stride] = t10 - t11;
      const int32_t z1 = mul(t12 + t13, 181);
      d[2 * stride] = t13 + z1;
      d[6 * stride] = t13 - z1;
      const int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
      const int32_t z5 = mul(o10 - o12, 98);
      const int32_t z2 = mul(o10, 139) + z5;
      const int32_t z4 = mul(o12, 334) + z5;
      const int32_t z3 = mul(o11, 181);
      const int32_t z11 = t7 + z3, z13 = t7 - z3;
      d[5 * stride] = z13 + z2;
      d[3 * stride] = z13 - z2;
      d[1 * stride] = z11 + z4;
      d[7 * stride] = z11 - z4;
    }
  }
}

void __vek_jpeg_enc_do_forward_dct(void* ignored, const EncDivisors* divisors, uint8_t** rows, int16_t* blocks,
                                   EncDctParams* p) {
  (void)ignored;
  const EncKernels& k = enc_kernels();
  for (uint32_t i = 0; i < p->blockCount; ++i) {
    k.convsamp(rows + p->firstRow, p->column, p->workspace);
    k.fdct_islow(p->workspace);
    k.quantize(blocks + 64 * i, divisors, p->workspace);
    // The column advances in the caller's record, so a further call goes on where this one
    // stopped. The workspace is reused for each block.
    p->column += 8;
  }
}

int encode_one_block(EncBlockState* state, const int16_t* block, int lastDc, const EncDerivedTable* dc,
                     const EncDerivedTable* ac) {
  EncDestination* d = state->info->dest;
  uint8_t* end = enc_kernels().encode_one_block(state, d->buffer + d->writePos, block, lastDc, dc, ac);
  // The coder works on raw pointers, so the write position is recovered from the end pointer it
  // returns.
  d->writePos = static_cast<uint64_t>(end - d->buffer);
  return 1;
}

int __vek_jpeg_enc_write_bits(EncBlockState* state, uint32_t value, int n) {
  EncDestination* d = state->info->dest;
  // value must have no bits above n. Bits already written stay above putBits in the buffer and do
  // no harm, as each byte is cut out by position.
  state->putBuffer = (state->putBuffer << n) | value;
  state->putBits += n;
  // Whole bytes leave at once, so at most 7 bits stay pending: 3 pending plus 7 new writes one
  // byte and keeps 2.
  while (state->putBits >= 8) {
    state->putBits -= 8;
    const uint8_t b = static_cast<uint8_t>(state->putBuffer >> state->putBits);
    d->buffer[d->writePos++] = b;
    // The zero after 0xFF keeps a decoder from taking coded data for a JPEG marker.
    if (b == 0xFF) d->buffer[d->writePos++] = 0;
  }
  return 1;
}
