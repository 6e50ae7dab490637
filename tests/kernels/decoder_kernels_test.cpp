// Every decoder kernel that has a vector form, against its scalar twin: a table filled with the scalar
// forms beside one filled with the vector forms, over every tail width and the extreme inputs (the
// int16 limits and wrapping multipliers of the inverse DCTs, flat 0 and 255 rows, random rows); and the
// decoder reading its kernels from the process table, so that a decode with the scalar forms switched in
// gives the same pixels.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codec/decoder/idct/idct_kernel_support.h"
#include "codec/decoder/kernel_table.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"
#include "support/test_files.h"

using namespace idct_kernel_test;

namespace {

// The vector units run only where the processor has the instruction level they are compiled for.
bool VectorUnitsRun() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

struct Tables {
  DecKernels c{}, v{};
  Tables() {
    dec_kernels_fill_c(&c);
    dec_kernels_fill_c(&v);
    dec_kernels_fill_neon(&v);
  }
};

class DecoderKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VectorUnitsRun()) GTEST_SKIP() << "no vector units on this processor";
  }
  Tables k;
};

// The members below name every member of the table: a kernel added to it must be added to a list.
struct IdctMember {
  const char* name;
  DecIdctKernel DecKernels::*member;
  int w, h;  // the block it writes
};
const IdctMember kIdcts[] = {
    {"idct_islow", &DecKernels::idct_islow, 8, 8},
    {"idct_ifast", &DecKernels::idct_ifast, 8, 8},
    {"idct_4x4", &DecKernels::idct_4x4, 4, 4},
    {"idct_2x2", &DecKernels::idct_2x2, 2, 2},
    {"idct_islow_to_4x4", &DecKernels::idct_islow_to_4x4, 4, 4},
    {"idct_islow_to_2x2", &DecKernels::idct_islow_to_2x2, 2, 2},
    {"idct_islow_to_1x1", &DecKernels::idct_islow_to_1x1, 1, 1},
    {"idct_4x4_reduced", &DecKernels::idct_4x4_reduced, 4, 4},
    {"idct_2x2_reduced", &DecKernels::idct_2x2_reduced, 2, 2},
    {"idct_4x4_to_2x2", &DecKernels::idct_4x4_to_2x2, 2, 2},
    {"idct_2x2_to_1x1", &DecKernels::idct_2x2_to_1x1, 1, 1},
};
struct RowMember {
  const char* name;
  DecUpsampleRowKernel DecKernels::*member;
};
const RowMember kUpsampleRows[] = {
    {"upsample_double_row", &DecKernels::upsample_double_row},
    {"upsample_fancy_row", &DecKernels::upsample_fancy_row},
};
struct YccMember {
  const char* name;
  YccRowFn DecKernels::*member;
  bool halfChroma;
};
const YccMember kYccRows[] = {
    {"ycbcr_to_rgba8888", &DecKernels::ycbcr_to_rgba8888, false},
    {"ycbcr_to_bgra8888", &DecKernels::ycbcr_to_bgra8888, false},
    {"ycbcr_to_argb8888", &DecKernels::ycbcr_to_argb8888, false},
    {"ycbcr_h2v1_to_rgba8888", &DecKernels::ycbcr_h2v1_to_rgba8888, true},
    {"ycbcr_h2v1_to_bgra8888", &DecKernels::ycbcr_h2v1_to_bgra8888, true},
};
struct YccPairMember {
  const char* name;
  YccRowPairFn DecKernels::*member;
};
const YccPairMember kYccRowPairs[] = {
    {"ycbcr_h2v2_to_rgba8888", &DecKernels::ycbcr_h2v2_to_rgba8888},
    {"ycbcr_h2v2_to_bgra8888", &DecKernels::ycbcr_h2v2_to_bgra8888},
};
static_assert(sizeof(DecKernels) == (sizeof(kIdcts) / sizeof(kIdcts[0]) + sizeof(kUpsampleRows) / sizeof(kUpsampleRows[0]) +
                                     1 /* upsample_fancy_row_2d */ + sizeof(kYccRows) / sizeof(kYccRows[0]) +
                                     sizeof(kYccRowPairs) / sizeof(kYccRowPairs[0])) *
                                        sizeof(void (*)()),
              "every member of the decoder's kernel table is compared below");

// A row of `n` samples: random, flat 0, flat 255, or alternating 0 / 255.
std::vector<uint8_t> Samples(size_t n, int pattern, std::mt19937& rng) {
  std::vector<uint8_t> row(n);
  for (size_t i = 0; i < n; ++i) {
    switch (pattern) {
      case 0: row[i] = 0; break;
      case 1: row[i] = 255; break;
      case 2: row[i] = (i & 1) ? 255 : 0; break;
      default: row[i] = static_cast<uint8_t>(rng()); break;
    }
  }
  return row;
}

TEST_F(DecoderKernels, InverseDctsEqualTheirScalarForms) {
  for (const IdctMember& m : kIdcts) {
    Blocks gen(0xD3C0 + static_cast<uint64_t>(m.w * 16 + m.h));
    uint16_t mult[64];
    int16_t coef[64];
    for (int i = 0; i < 40000; ++i) {
      if (i % 4 == 3) {
        gen.Wild(mult, coef);
      } else {
        gen.InRange(mult, coef);
      }
      // Every fourth block of each kind with coefficient rows 4-7, columns 4-7 or both zero (the short
      // passes of the full-size transform).
      const int shape = (i / 4) % 4;
      for (int c = 0; c < 64; ++c) {
        if (((shape & 1) != 0 && c / 8 >= 4) || ((shape & 2) != 0 && c % 8 >= 4)) coef[c] = 0;
      }
      const uint32_t column = static_cast<uint32_t>(i % (Canvas::kWidth - m.w + 1));
      Canvas scalar, vector;
      (k.c.*m.member)(mult, coef, scalar.rows(), column);
      (k.v.*m.member)(mult, coef, vector.rows(), column);
      ASSERT_TRUE(vector == scalar) << m.name << " column " << column << "\n vector" << vector.Dump() << "\n scalar"
                                    << scalar.Dump() << DumpBlock(mult, coef);
      ASSERT_TRUE(vector.OnlyInside(column, m.w, m.h)) << m.name << vector.Dump();
    }
  }
}

TEST_F(DecoderKernels, UpsamplingRowsEqualTheirScalarFormsAtEveryWidth) {
  std::mt19937 rng(41);
  for (int w = 1; w <= 72; ++w) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      const std::vector<uint8_t> near = Samples(static_cast<size_t>(w), pattern, rng);
      const std::vector<uint8_t> far = Samples(static_cast<size_t>(w), pattern == 2 ? 3 : 5 - pattern % 4, rng);
      for (const RowMember& m : kUpsampleRows) {
        std::vector<uint8_t> scalar(2 * w + 16, 0x5A), vector(2 * w + 16, 0x5A);
        (k.c.*m.member)(near.data(), scalar.data(), w);
        (k.v.*m.member)(near.data(), vector.data(), w);
        ASSERT_EQ(vector, scalar) << m.name << " width " << w << " pattern " << pattern;
      }
      std::vector<uint8_t> scalar(2 * w + 16, 0x5A), vector(2 * w + 16, 0x5A);
      k.c.upsample_fancy_row_2d(near.data(), far.data(), scalar.data(), w);
      k.v.upsample_fancy_row_2d(near.data(), far.data(), vector.data(), w);
      ASSERT_EQ(vector, scalar) << "upsample_fancy_row_2d width " << w << " pattern " << pattern;
    }
  }
}

// Three sample rows per plane from row 1 on, written into output rows with a guard band behind them;
// widths past three steps of the widest routine (32 pixels).
TEST_F(DecoderKernels, YcbcrRowsEqualTheirScalarFormsAtEveryWidth) {
  std::mt19937 rng(43);
  for (uint32_t width = 0; width <= 100; ++width) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::vector<std::vector<uint8_t>> planes[3];
      std::vector<uint8_t*> pointers[3];
      for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 4; ++r) planes[p].push_back(Samples(width + 8, p == 0 ? pattern : (pattern + p) % 6, rng));
        for (auto& row : planes[p]) pointers[p].push_back(row.data());
      }
      uint8_t** input[3] = {pointers[0].data(), pointers[1].data(), pointers[2].data()};
      const size_t stride = 4 * static_cast<size_t>(width) + 16;
      for (const YccMember& m : kYccRows) {
        std::vector<uint8_t> scalar(stride * 3, 0xA5), vector(stride * 3, 0xA5);
        uint8_t* scalarRows[3] = {&scalar[0], &scalar[stride], &scalar[2 * stride]};
        uint8_t* vectorRows[3] = {&vector[0], &vector[stride], &vector[2 * stride]};
        (k.c.*m.member)(width, input, 1, scalarRows, 3);
        (k.v.*m.member)(width, input, 1, vectorRows, 3);
        ASSERT_EQ(vector, scalar) << m.name << " width " << width << " pattern " << pattern;
      }
      // The row-pair routines: luma rows 1 and 2 from the chroma rows 1 (half width is read).
      for (const YccPairMember& m : kYccRowPairs) {
        std::vector<uint8_t> scalar(stride * 2, 0xA5), vector(stride * 2, 0xA5);
        (k.c.*m.member)(width, input[0][1], input[0][2], input[1][1], input[2][1], &scalar[0], &scalar[stride]);
        (k.v.*m.member)(width, input[0][1], input[0][2], input[1][1], input[2][1], &vector[0], &vector[stride]);
        ASSERT_EQ(vector, scalar) << m.name << " width " << width << " pattern " << pattern;
      }
    }
  }
}

// The half-width chroma routines add their terms in bytes, which holds only because every term of a
// chroma sample stays within -255..255: every (y, cb, cr) goes through the row-pair routines once.
TEST_F(DecoderKernels, RowPairRoutinesEqualTheirScalarFormsForEverySample) {
  constexpr uint32_t kWidth = 512;  // chroma sample j = cr j of the row's cb; luma 2j and 2j + 1
  std::vector<uint8_t> y0(kWidth), y1(kWidth), cb(kWidth / 2), cr(kWidth / 2);
  std::vector<uint8_t> scalar(8 * kWidth), vector(8 * kWidth);
  for (uint32_t j = 0; j < kWidth / 2; ++j) cr[j] = static_cast<uint8_t>(j);
  for (const YccPairMember& m : kYccRowPairs) {
    for (int b = 0; b < 256; ++b) {
      std::fill(cb.begin(), cb.end(), static_cast<uint8_t>(b));
      for (uint32_t shift = 0; shift < 64; ++shift) {
        // Four luma values per chroma sample and pass: 64 passes give all 256.
        for (uint32_t j = 0; j < kWidth / 2; ++j) {
          y0[2 * j] = static_cast<uint8_t>(j + shift);
          y0[2 * j + 1] = static_cast<uint8_t>(j + shift + 64);
          y1[2 * j] = static_cast<uint8_t>(j + shift + 128);
          y1[2 * j + 1] = static_cast<uint8_t>(j + shift + 192);
        }
        (k.c.*m.member)(kWidth, y0.data(), y1.data(), cb.data(), cr.data(), &scalar[0], &scalar[4 * kWidth]);
        (k.v.*m.member)(kWidth, y0.data(), y1.data(), cb.data(), cr.data(), &vector[0], &vector[4 * kWidth]);
        ASSERT_EQ(vector, scalar) << m.name << " cb " << b << " shift " << shift;
      }
    }
  }
}

// Switches one member of the process table for the life of the object.
template <typename Fn>
class KernelSwitch {
 public:
  KernelSwitch(Fn& slot, Fn replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
  ~KernelSwitch() { slot_ = saved_; }

 private:
  Fn& slot_;
  Fn saved_;
};

// A decode of `path` to RGBA at width x height through the public entry; empty when it fails.
std::vector<uint8_t> DecodeRgba(const std::string& path, uint32_t width, uint32_t height) {
  std::vector<uint8_t> file = orvane_test::TestDataBytes(path);
  if (file.empty()) return {};
  DecInfo* info = LUMVOKESP_CreateDecInfo(1, file.data(), static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
  if (info == nullptr) return {};
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0);
  const int ok = LUMVOKESP_DecodeJPEG(info, out.data(), width, height);
  LUMVOKESP_DestroyDecInfo(info);
  return ok == 1 ? out : std::vector<uint8_t>();
}

// Calls of the kernels a decode makes through the process table.
int gIdctCalls = 0;
int gRowCalls = 0;
void CountingIslow(const void* m, const int16_t* c, uint8_t** rows, uint32_t column) {
  ++gIdctCalls;
  KESPJ_DoIdct_islow_c(m, c, rows, column);
}
void CountingHalf(const void* m, const int16_t* c, uint8_t** rows, uint32_t column) {
  ++gIdctCalls;
  KESPJ_DoIdct_4x4_c(m, c, rows, column);
}
void CountingPair(uint32_t width, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                  uint8_t* out0, uint8_t* out1) {
  ++gRowCalls;
  KESPJ_YcbcrH2V2ToRGBA8888_c(width, y0, y1, cb, cr, out0, out1);
}

TEST(DecoderKernelTable, DecodesReadTheirKernelsFromTheTable) {
  // testorig.jpg: 227 x 149, 4:2:0. Full size runs the accurate transform and the row-pair routine (two
  // RGBA rows from one half-width chroma row); half size the 1/2 transform.
  const std::string file = "jpeg/reference/testorig.jpg";
  const std::vector<uint8_t> full = DecodeRgba(file, 227, 149);
  const std::vector<uint8_t> half = DecodeRgba(file, 114, 75);
  ASSERT_FALSE(full.empty());
  ASSERT_FALSE(half.empty());
  DecKernels& table = dec_kernels();
  {
    KernelSwitch<DecIdctKernel> islow(table.idct_islow, CountingIslow);
    KernelSwitch<DecIdctKernel> fourByFour(table.idct_4x4, CountingHalf);
    KernelSwitch<YccRowPairFn> pairs(table.ycbcr_h2v2_to_rgba8888, CountingPair);
    gIdctCalls = gRowCalls = 0;
    EXPECT_EQ(DecodeRgba(file, 227, 149), full);
    EXPECT_GT(gIdctCalls, 0);
    EXPECT_GT(gRowCalls, 0);
    gIdctCalls = 0;
    EXPECT_EQ(DecodeRgba(file, 114, 75), half);
    EXPECT_GT(gIdctCalls, 0);
  }
  // Every member switched to its scalar form at once: the same pixels.
  const DecKernels saved = table;
  dec_kernels_fill_c(&table);
  EXPECT_EQ(DecodeRgba(file, 227, 149), full);
  EXPECT_EQ(DecodeRgba(file, 114, 75), half);
  table = saved;
}

}  // namespace
