// Quantisation tables scaled by the quality with their reciprocal divisors, and the Huffman table
// definitions (standard or caller-given) with their derived code tables.
#include <cstring>

#include "codec/encoder/enc_log.h"
#include "codec/encoder/jenc_info.h"

namespace {

// T.81 Tables K.3 to K.6.
constexpr uint8_t kDcLumaBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcLumaVal[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Entry k counts the codes of k bits and entry 0 is unused. Here 3 codes of 2 bits and one each of
// 3 to 11 bits make the 12 symbols of kDcChromaVal.
constexpr uint8_t kDcChromaBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromaVal[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts add up to 162, of which 0x7d = 125 are 16-bit codes. The sum must match the length of
// kAcLumaVal, because __vek_jpeg_enc_create_huffman_tbl copies that many symbols.
constexpr uint8_t kAcLumaBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumaVal[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromaBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromaVal[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Fills the derived code table of one table definition (T.81 Annex C).
void DeriveCodes(const EncHuffSpec* spec, EncDerivedTable* table, int maxSymbols) {
  // A symbol that the definition does not list keeps size 0, so it has no code.
  std::memset(table, 0, sizeof(EncDerivedTable));
  uint8_t sizes[257];
  int p = 0;
  for (int len = 1; len <= 16; ++len) {
    // The cap keeps sizes and codes within their arrays whatever the counts say: at most 256
    // entries plus the closing 0.
    for (int i = 0; i < spec->bits[len] && p < maxSymbols; ++i) sizes[p++] = static_cast<uint8_t>(len);
  }
  sizes[p] = 0;
  const int count = p;
  int32_t codes[256];
  int32_t code = 0;
  int si = count > 0 ? sizes[0] : 0;
  p = 0;
  while (p < count) {
    while (p < count && sizes[p] == si) codes[p++] = code++;
    // Codes of one length are consecutive, and each step to the next length appends a 0 bit, also
    // when a length has no codes. For kDcLumaBits the single 2-bit code is 00, the five 3-bit
    // codes run from 010 to 110, and the next code is 7 shifted to 1110.
    code <<= 1;
    si++;
  }
  for (int k = 0; k < count; ++k) {
    // Codes were assigned in list order; from here they are stored by symbol value, so the coder
    // can look them up directly.
    const uint8_t sym = spec->huffval[k];
    table->code[sym] = codes[k];
    table->size[sym] = sizes[k];
  }
}

}  // namespace

extern "C" {
// Row 0 of each block is the base table; the further rows are not read by the encoder.
const uint8_t vek_luminanceQuantTbl[15 * 64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Only the first 64 values are given, row by row rather than in zigzag order; the language sets
// the remaining rows to 0.
const uint8_t vek_chrominanceQuantTbl[15 * 64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
}

// Gives the position of the highest set bit counted from 1: 0 gives 0, 1 gives 1 and 128 gives 8.
int flss(uint16_t value) {
  int bits = 0;
  while (value != 0) {
    bits++;
    value >>= 1;
  }
  return bits;
}

namespace {

// Reciprocal, correction, scale and shift of one divisor (d >= 2).
void Reciprocal(uint32_t d, int16_t* reciprocal, int16_t* correction, int16_t* scale, int16_t* shift,
                uint32_t* rOut) {
  // This r puts 2^r / d between 2^15 and 2^16, the most precision an unsigned 16-bit factor can
  // hold. For d = 24 (5 bits), r is 20 and 1048576 / 24 is 43690 with remainder 16. The results
  // are stored as int16_t bit patterns, so readers must treat the reciprocal as unsigned.
  uint32_t r = static_cast<uint32_t>(flss(static_cast<uint16_t>(d))) + 15;
  uint32_t quot = static_cast<uint32_t>((uint64_t{1} << r) / d);
  const uint32_t rem = static_cast<uint32_t>((uint64_t{1} << r) % d);
  uint32_t corr;
  // An exact division means d is a power of two, and the quotient is then 65536, one too many for
  // 16 bits. Halving it and lowering r keeps the ratio: d = 128 goes from 65536 with r = 23 to
  // 32768 with r = 22.
  if (rem == 0) {
    quot /= 2;
    corr = d / 2;
    r--;
  } else if (rem <= d / 2) {
    // The quotient was rounded down, so products come out slightly low; adding one more to the
    // rounding term makes up for it. For d = 72 the remainder 16 is at most 36, so the correction
    // is 37 instead of 36.
    corr = d / 2 + 1;
  } else {
    // Rounding up is closer here, and the plain half divisor is enough. For d = 24 the remainder
    // 16 exceeds 12, giving reciprocal 43691 and correction 12; an input of 100 then gives (112 *
    // 43691) >> 20 = 4.
    quot++;
    corr = d / 2;
  }
  *reciprocal = static_cast<int16_t>(static_cast<uint16_t>(quot));
  *correction = static_cast<int16_t>(static_cast<uint16_t>(corr));
  *scale = static_cast<int16_t>(static_cast<uint16_t>(uint64_t{1} << (32 - r)));
  *shift = static_cast<int16_t>(r - 16);
  *rOut = r;
}

}  // namespace

// Fills one coefficient's record in four consecutive groups of 64: reciprocal, correction, scale
// and shift. The caller passes the address of the coefficient in the first group, and 192 entries
// beyond it must be writable.
int compute_reciprocal(uint16_t divisor, int16_t* divisors) {
  if (divisors == nullptr) return 0;
  if (divisor < 2) {
    // No reciprocal of 0 or 1 exists in this form; leave a pass-through record.
    divisors[0] = 1;
    divisors[64] = 0;
    divisors[128] = 1;
    divisors[192] = 0;
    return 0;
  }
  uint32_t r = 0;
  Reciprocal(divisor, &divisors[0], &divisors[64], &divisors[128], &divisors[192], &r);
  return (r - 16) > 16 ? 1 : 0;
}

int __vek_jpeg_enc_set_quality(JEInfo* info) {
  // The range 1 to 100 must hold before a table is built, since __vek_jpeg_enc_set_quant_table
  // divides by the quality. Zero becomes 1, but a negative value becomes 100, the same as one that
  // is too large.
  if (info->quality == 0) info->quality = 1;
  if (info->quality > 100 || info->quality < 0) info->quality = 100;
  if (info->hasTableInfo) {
    // Caller-given tables are scaled by the quality as well, and those beyond the fourth are
    // ignored.
    for (int n = 0; n < info->tableInfo->quantTableCount && n < 4; ++n) {
      if (!__vek_jpeg_enc_set_quant_table(info, info->tableInfo->quantBase[n], n)) {
        ENC_LOG("[%s : __vek_jpeg_enc_set_quant_table Fail!!(%d)]\n");
        return 0;
      }
    }
    return 1;
  }
  if (!__vek_jpeg_enc_set_quant_table(info, vek_luminanceQuantTbl, 0) ||
      !__vek_jpeg_enc_set_quant_table(info, vek_chrominanceQuantTbl, 1)) {
    ENC_LOG("[%s : __vek_jpeg_enc_set_quant_table Fail!!(%d)]\n");
    return 0;
  }
  return 1;
}

int __vek_jpeg_enc_set_quant_table(JEInfo* info, const uint8_t* base, int n) {
  const int q = info->quality;
  // Quality 50 uses the base table as it is (scale 100). Below that the scale grows quickly, 200
  // at 25 and 5000 at 1; above it falls in a straight line, 50 at 75 and 0 at 100.
  const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
  info->quantTables[n] = static_cast<int32_t*>(__vek_enc_fake_malloc(info, 64 * sizeof(int32_t)));
  // Each allocation is tried only if the one before succeeded, so the single check of divisors[n]
  // below covers all three.
  info->quantTableSpecs[n] =
      info->quantTables[n] ? static_cast<EncQuantSpec*>(__vek_enc_fake_malloc(info, sizeof(EncQuantSpec))) : nullptr;
  info->divisors[n] =
      info->quantTableSpecs[n] ? static_cast<EncDivisors*>(__vek_enc_fake_malloc(info, sizeof(EncDivisors))) : nullptr;
  if (info->divisors[n] == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  info->quantTableSpecs[n]->sent = 0;
  EncDivisors* dv = info->divisors[n];
  for (int i = 0; i < 64; ++i) {
    // Adding 50 rounds to nearest: a base of 16 at quality 75 gives (16 * 50 + 50) / 100 = 8. The
    // limits matter at the ends: quality 100 yields 0, raised to 1 so that nothing divides by
    // zero, and a base of 99 at quality 10 yields 495, cut to 255 to fit an 8-bit table entry.
    int32_t v = (static_cast<int32_t>(base[i]) * scale + 50) / 100;
    if (v < 1) v = 1;
    if (v > 255) v = 255;
    info->quantTables[n][i] = v;
    info->quantTableSpecs[n]->values[i] = v;
    uint32_t r = 0;
    // The divisor is 8 times the table entry, so it lies between 8 and 2040 and meets the minimum
    // of 2 that Reciprocal needs.
    Reciprocal(static_cast<uint32_t>(8 * v), &dv->reciprocal[i], &dv->correction[i], &dv->scale[i], &dv->shift[i],
               &r);
  }
  return 1;
}

// Copies the definition, so the caller's arrays need not outlive the call. `bits` must hold 17
// entries and `huffval` as many symbols as the counts add up to, with 256 as the limit. The slot
// is written only on success.
int __vek_jpeg_enc_create_huffman_tbl(JEInfo* info, const uint8_t* bits, const uint8_t* huffval,
                                      EncHuffSpec** slot) {
  EncHuffSpec* spec = static_cast<EncHuffSpec*>(__vek_enc_fake_malloc(info, sizeof(EncHuffSpec)));
  if (spec == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  std::memcpy(spec->bits, bits, 17);
  int count = 0;
  for (int k = 1; k <= 16; ++k) count += bits[k];
  // Sixteen byte counts can add up to 4080, far more than the 256 distinct symbols a byte can
  // name, so the copy is bounded.
  if (count > 256) count = 256;
  std::memset(spec->huffval, 0, sizeof(spec->huffval));
  std::memcpy(spec->huffval, huffval, static_cast<size_t>(count));
  spec->sent = 0;
  *slot = spec;
  return 1;
}

int __vek_jpeg_enc_set_huffman_spec_tbl(JEInfo* info) {
  // Custom tables replace the standard ones as a full set of four; there is no mixing of the two.
  // The chain stops at the first table that fails.
  if (info->hasCustomTables && info->option != nullptr) {
    const EncOption* o = info->option;
    return __vek_jpeg_enc_create_huffman_tbl(info, o->dcTable0.bits, o->dcTable0.huffval, &info->dcHuffSpecs[0]) &&
           __vek_jpeg_enc_create_huffman_tbl(info, o->dcTable1.bits, o->dcTable1.huffval, &info->dcHuffSpecs[1]) &&
           __vek_jpeg_enc_create_huffman_tbl(info, o->acTable0.bits, o->acTable0.huffval, &info->acHuffSpecs[0]) &&
           __vek_jpeg_enc_create_huffman_tbl(info, o->acTable1.bits, o->acTable1.huffval, &info->acHuffSpecs[1]);
  }
  return __vek_jpeg_enc_create_huffman_tbl(info, kDcLumaBits, kDcLumaVal, &info->dcHuffSpecs[0]) &&
         __vek_jpeg_enc_create_huffman_tbl(info, kDcChromaBits, kDcChromaVal, &info->dcHuffSpecs[1]) &&
         __vek_jpeg_enc_create_huffman_tbl(info, kAcLumaBits, kAcLumaVal, &info->acHuffSpecs[0]) &&
         __vek_jpeg_enc_create_huffman_tbl(info, kAcChromaBits, kAcChromaVal, &info->acHuffSpecs[1]);
}

int __vek_jpeg_enc_prepare_derived_tblDC(JEInfo* info, int tableNo, EncDerivedTable** slot) {
  EncDerivedTable* t = static_cast<EncDerivedTable*>(__vek_enc_fake_malloc(info, sizeof(EncDerivedTable)));
  if (t == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG_PLAIN("__vek_jpeg_enc_prepare_derived_tbl : memalloc Fail!!\n");
    return 0;
  }
  // A DC definition is read up to its 16th symbol, while the general function below accepts 256.
  DeriveCodes(info->dcHuffSpecs[tableNo], t, 16);
  *slot = t;
  return 1;
}

int __vek_jpeg_enc_prepare_derived_tbl(JEInfo* info, int isDc, int tableNo, EncDerivedTable** slot) {
  // A table already in the slot is refilled in place, so the slot must hold either null or a valid
  // table on entry.
  if (*slot == nullptr) {
    *slot = static_cast<EncDerivedTable*>(__vek_enc_fake_malloc(info, sizeof(EncDerivedTable)));
    if (*slot == nullptr) {
      info->errorCode = ENC_ERR_ALLOC;
      ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
      return 0;
    }
  }
  DeriveCodes(isDc ? info->dcHuffSpecs[tableNo] : info->acHuffSpecs[tableNo], *slot, 256);
  return 1;
}

int __vek_jpeg_enc_prepare_huffman_code(JEInfo* info) {
  // The definitions must exist first, since the derived tables below are computed from them.
  if (!__vek_jpeg_enc_set_huffman_spec_tbl(info)) return 0;
  info->entropy = static_cast<EncEntropyState*>(__vek_enc_fake_malloc(info, sizeof(EncEntropyState)));
  if (info->entropy == nullptr) {
    info->errorCode = ENC_ERR_ALLOC;
    ENC_LOG("[%s : memalloc Fail!!(%d)]\n");
    return 0;
  }
  // The zeroed slots make __vek_jpeg_enc_prepare_derived_tbl allocate the AC tables instead of
  // writing through stray pointers. Zeroing also starts the stream with no pending bits and with
  // lastDc at 0.
  std::memset(info->entropy, 0, sizeof(EncEntropyState));
  EncEntropyState* e = info->entropy;
  return __vek_jpeg_enc_prepare_derived_tblDC(info, 0, &e->dcDerived[0]) &&
         __vek_jpeg_enc_prepare_derived_tblDC(info, 1, &e->dcDerived[1]) &&
         __vek_jpeg_enc_prepare_derived_tbl(info, 0, 0, &e->acDerived[0]) &&
         __vek_jpeg_enc_prepare_derived_tbl(info, 0, 1, &e->acDerived[1]);
}
