// Every vector member of the image utilities' kernel table against its scalar twin: a table filled with
// the scalar forms and one with the vector forms run on the same inputs, over every width up to a few
// vector steps past the widest step (so that every tail length is met) and over edge samples (all 0,
// all 255, alternating extremes, random), on buffers of exactly the size a call may touch.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/kernel_select.h"
#include "image_util/csc_band.h"
#include "image_util/kernel_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

// On x86 the answer comes from the running processor, not from the build, because executing an
// SSE4.1 form on a processor without it would stop the whole test program. The tests that call
// kernels skip on false. The last two tests do not ask, since they compare pointers and call no
// kernel.
bool VectorFormsRun() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

// Both tables start from the scalar fill and the vector fill then overwrites part of one. A member
// without a vector form therefore holds the same pointer in both, which the coverage test relies
// on to tell the two kinds apart. Swapping the two fills of neon would put the scalar pointers
// back and leave the comparisons with nothing to compare.
struct Tables {
  LmKernels c;
  LmKernels neon;
  Tables() {
    lm_kernels_fill_c(&c);
    lm_kernels_fill_c(&neon);
    lm_kernels_fill_neon(&neon);
  }
};

// One instance is built on the first call and shared by the tests. The coverage test also needs
// that single object, because it turns member addresses into offsets from the start of
// Both().neon.
const Tables& Both() {
  static const Tables t;
  return t;
}

// Kinds of source bytes.
enum class Fill { kZero, kMax, kAlternate, kRandom };
constexpr Fill kFills[] = {Fill::kZero, Fill::kMax, Fill::kAlternate, Fill::kRandom};

// kAlternate changes value every three bytes: 0 0 0 255 255 255 0 and so on. Runs of three do not
// line up with 2- or 4-byte samples, so the first 4-byte pixel is 0 0 0 255 and the next 255 255 0
// 0. Only kRandom draws from rng, so adding or reordering random calls changes the inputs that
// follow under the same seed.
Bytes Make(size_t n, Fill f, std::mt19937& rng) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    switch (f) {
      case Fill::kZero: b[i] = 0; break;
      case Fill::kMax: b[i] = 255; break;
      case Fill::kAlternate: b[i] = (i / 3) % 2 ? 255 : 0; break;
      case Fill::kRandom: b[i] = static_cast<uint8_t>(rng()); break;
    }
  }
  return b;
}

constexpr size_t kMaxWidth = 50;  // three 16-pixel steps and every tail

// ---- YUV to RGB rows ------------------------------------------------------------------------------

struct RowMember {
  const char* name;
  // A pointer to member names a slot of the table rather than a function, so one entry fetches the
  // vector form from one table and its scalar twin from the other.
  csc_row_kernel LmKernels::*member;
  int rows;
};
const RowMember kRowMembers[] = {
    {"nv12_to_rgba8888_2rows", &LmKernels::nv12_to_rgba8888_2rows, 2},
    {"nv12_to_rgba8888_1row", &LmKernels::nv12_to_rgba8888_1row, 1},
    {"nv12_to_rgba8888_709_2rows", &LmKernels::nv12_to_rgba8888_709_2rows, 2},
    {"nv12_to_rgba8888_709_1row", &LmKernels::nv12_to_rgba8888_709_1row, 1},
    {"nv21_to_rgba8888_2rows", &LmKernels::nv21_to_rgba8888_2rows, 2},
    {"nv21_to_rgba8888_1row", &LmKernels::nv21_to_rgba8888_1row, 1},
    {"nv21_to_bgra8888_2rows", &LmKernels::nv21_to_bgra8888_2rows, 2},
    {"nv21_to_bgra8888_1row", &LmKernels::nv21_to_bgra8888_1row, 1},
    {"nv21_to_rgba8888_709_2rows", &LmKernels::nv21_to_rgba8888_709_2rows, 2},
    {"nv21_to_rgba8888_709_1row", &LmKernels::nv21_to_rgba8888_709_1row, 1},
};

// Output rows of one semi-planar call; rows the kernel must not write keep their fill.
std::vector<Bytes> RunRows(csc_row_kernel k, size_t width, Bytes y0, Bytes y1, Bytes chroma) {
  // One-row and two-row kernels share a signature, so both get two output rows of 4 bytes a pixel.
  // Both rows are returned and compared, so a one-row vector form that strays into the second row
  // differs from its twin there.
  std::vector<Bytes> out(2, Bytes(4 * width, 0x5a));
  // The kernel takes lists of row pointers, so every slot points at a cell that acts as a list of
  // one row: luma in 0, interleaved chroma in 1, the second luma row in 3. Slot 2 leads to a null
  // row. The inputs arrive by value, which gives the non-const pointers the signature wants and
  // keeps one run from altering the bytes of the next.
  uint8_t* cells[4] = {y0.data(), chroma.data(), nullptr, y1.data()};
  uint8_t** slots[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
  uint8_t* rows[2] = {out[0].data(), out[1].data()};
  k(width, slots, rows);
  return out;
}

TEST(ImageUtilKernels, YuvRowsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(21);
  for (const RowMember& m : kRowMembers) {
    for (size_t width = 0; width <= kMaxWidth; ++width) {
      for (Fill f : kFills) {
        // The second luma row is random whatever the fill, so using the first row twice gives a
        // visible difference even when f is a flat fill.
        const Bytes y0 = Make(width, f, rng), y1 = Make(width, Fill::kRandom, rng);
        // Chroma comes as two-byte pairs, one for two pixels, and an odd last pixel still needs
        // its own: width 5 takes 3 pairs, 6 bytes. Alternating luma is combined with random
        // chroma, so the luma extremes meet varied colours.
        const Bytes chroma = Make(2 * ((width + 1) / 2), f == Fill::kAlternate ? Fill::kRandom : f, rng);
        // The dot binds tighter than the .* operator, so this reads as neon.*(m.member). ASSERT
        // leaves the test at the first mismatch, with the member and width in the message.
        ASSERT_EQ(RunRows(Both().neon.*m.member, width, y0, y1, chroma),
                  RunRows(Both().c.*m.member, width, y0, y1, chroma))
            << m.name << " width " << width;
      }
    }
  }
}

struct SummedMember {
  const char* name;
  csc_summed_rows LmKernels::*member;
  // Sizes the output rows exactly, so that a 3-byte format is not given the room of a 4-byte one.
  size_t bytesPerPixel;
};
const SummedMember kSummedMembers[] = {
    {"summed_rgba8888_rows", &LmKernels::summed_rgba8888_rows, 4},
    {"summed_bgra8888_rows", &LmKernels::summed_bgra8888_rows, 4},
    {"summed_rgb888_rows", &LmKernels::summed_rgb888_rows, 3},
};

// Both coefficient sets, both chroma orders, one row and two rows, every width (odd ones included).
TEST(ImageUtilKernels, SummedRowsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(25);
  for (const SummedMember& m : kSummedMembers) {
    // The coefficients are an argument here, so one member serves both sets, unlike the row
    // members above, which have separate 709 entries.
    for (const lumvo_csc::CoefSet* set : {&lumvo_csc::kBt601, &lumvo_csc::kBt709}) {
      for (int u_first : {0, 1}) {
        for (size_t width = 0; width <= kMaxWidth; ++width) {
          for (Fill f : kFills) {
            const Bytes y0 = Make(width, f, rng), y1 = Make(width, Fill::kRandom, rng);
            const Bytes chroma = Make(2 * ((width + 1) / 2), f == Fill::kAlternate ? Fill::kRandom : f, rng);
            for (bool two : {false, true}) {
              auto run = [&](csc_summed_rows k) {
                std::vector<Bytes> out(2, Bytes(m.bytesPerPixel * width, 0x5a));
                // A one-row call passes null for the second luma row and for the second output
                // together. The second output vector still exists and is compared with its fill
                // intact. At width 0 the vectors are empty and their data() may be null too, so a
                // kernel must let the width stop it before touching a row.
                k(set, u_first, width, y0.data(), two ? y1.data() : nullptr, chroma.data(), out[0].data(),
                  two ? out[1].data() : nullptr);
                return out;
              };
              ASSERT_EQ(run(Both().neon.*m.member), run(Both().c.*m.member))
                  << m.name << " width " << width << " u_first " << u_first << (two ? " two rows" : "");
            }
          }
        }
      }
    }
  }
}

struct PlanarMember {
  const char* name;
  csc_planar_kernel LmKernels::*member;
};
const PlanarMember kPlanarMembers[] = {
    {"yuv420_to_rgba8888_row", &LmKernels::yuv420_to_rgba8888_row},
    {"yuv420_to_bgra8888_row", &LmKernels::yuv420_to_bgra8888_row},
    {"yuv420_to_rgba8888_709_row", &LmKernels::yuv420_to_rgba8888_709_row},
};

TEST(ImageUtilKernels, PlanarYuvRowsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(22);
  // Two rows are converted but three exist: input row 0 lies before the first row asked for and
  // output 2 after the last one written, so a form that miscounts rows at either end differs from
  // its twin.
  constexpr int kRows = 3;
  for (const PlanarMember& m : kPlanarMembers) {
    for (size_t width = 0; width <= kMaxWidth; ++width) {
      for (Fill f : kFills) {
        std::vector<Bytes> y, u, v;
        // The rows get different chroma on purpose: U is random in row 1 and V is all 255 in row
        // 2, while the others follow f. A form that takes chroma from the wrong row then gives
        // other pixels.
        for (int r = 0; r < kRows; ++r) {
          y.push_back(Make(width, f, rng));
          u.push_back(Make((width + 1) / 2, r == 1 ? Fill::kRandom : f, rng));
          v.push_back(Make((width + 1) / 2, r == 2 ? Fill::kMax : f, rng));
        }
        // shared: rows 1 and 2 name the same U and V rows, as the two rows of a chroma row do.
        auto run = [&](csc_planar_kernel k, bool shared) {
          std::vector<Bytes> out(kRows, Bytes(4 * width, 0x5a));
          uint8_t* yr[kRows];
          uint8_t* ur[kRows];
          uint8_t* vr[kRows];
          uint8_t* o[kRows];
          for (int r = 0; r < kRows; ++r) {
            yr[r] = y[r].data();
            ur[r] = u[r].data();
            vr[r] = v[r].data();
            o[r] = out[r].data();
          }
          // Sharing is made by equal pointers, not just equal bytes, so a kernel that tests
          // whether two rows have the same chroma row meets both cases.
          if (shared) {
            ur[2] = ur[1];
            vr[2] = vr[1];
          }
          uint8_t** slots[4] = {yr, ur, vr, nullptr};
          k(width, slots, 1, o, kRows - 1);  // rows 1 and 2 into outputs 0 and 1; output 2 untouched
          return out;
        };
        for (bool shared : {false, true}) {
          ASSERT_EQ(run(Both().neon.*m.member, shared), run(Both().c.*m.member, shared))
              << m.name << " width " << width << (shared ? " shared chroma" : "");
        }
      }
    }
  }
}

// ---- RGBA to YUV rows -----------------------------------------------------------------------------

struct RgbaYMember {
  const char* name;
  csc_rgba_y_row LmKernels::*member;
};
const RgbaYMember kRgbaYMembers[] = {
    {"rgba_to_y_601_row", &LmKernels::rgba_to_y_601_row},
    {"rgba_to_y_709_row", &LmKernels::rgba_to_y_709_row},
    {"rgba_to_y_jfif_row", &LmKernels::rgba_to_y_jfif_row},
};
struct RgbaUvMember {
  const char* name;
  csc_rgba_uv_row LmKernels::*member;
};
const RgbaUvMember kRgbaUvMembers[] = {
    {"rgba_to_uv_601_row", &LmKernels::rgba_to_uv_601_row},
    {"rgba_to_uv_709_row", &LmKernels::rgba_to_uv_709_row},
    {"rgba_to_uv_jfif_row", &LmKernels::rgba_to_uv_jfif_row},
};

// Separate planes and both orders of interleaved pairs, every width.
TEST(ImageUtilKernels, RgbaToYuvRowsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(26);
  for (size_t width = 0; width <= kMaxWidth; ++width) {
    // Chroma is halved rounding up, so an odd last pixel still yields a sample: width 5 gives 3,
    // width 0 gives none.
    const size_t cw = (width + 1) / 2;
    for (Fill f : kFills) {
      const Bytes rgba = Make(4 * width, f, rng);
      for (const RgbaYMember& m : kRgbaYMembers) {
        auto run = [&](csc_rgba_y_row k) {
          Bytes y(width, 0x5a);
          k(width, rgba.data(), y.data());
          return y;
        };
        ASSERT_EQ(run(Both().neon.*m.member), run(Both().c.*m.member)) << m.name << " width " << width;
      }
      for (const RgbaUvMember& m : kRgbaUvMembers) {
        // The last argument of the kernel is the distance between successive samples of one
        // component: 1 for separate planes, 2 when U and V alternate in one buffer.
        for (int layout = 0; layout < 3; ++layout) {  // planes, U first, V first
          auto run = [&](csc_rgba_uv_row k) {
            std::vector<Bytes> out;
            if (layout == 0) {
              out = {Bytes(cw, 0x5a), Bytes(cw, 0x5a)};
              k(width, rgba.data(), out[0].data(), out[1].data(), 1);
            } else {
              out = {Bytes(2 * cw, 0x5a)};
              uint8_t* first = out[0].data();
              // At width 0 the buffer is empty and first + 1 would point outside it, so the call
              // is left out. The planes layout still makes the zero-width call.
              if (cw > 0) {
                // Both pointers go into one buffer, a byte apart. With cw 3 and U first, U fills
                // bytes 0, 2, 4 and V fills 1, 3, 5; V first swaps the two starts. A vector form
                // that stores past the last pair would leave the 6 bytes.
                k(width, rgba.data(), layout == 1 ? first : first + 1, layout == 1 ? first + 1 : first, 2);
              }
            }
            return out;
          };
          ASSERT_EQ(run(Both().neon.*m.member), run(Both().c.*m.member))
              << m.name << " width " << width << " layout " << layout;
        }
      }
    }
  }
}

// ---- rotation blocks ------------------------------------------------------------------------------

struct BlockMember {
  const char* name;
  lm_rotate_block_fn LmKernels::*member;
};
const BlockMember kBlockMembers[] = {
    {"rotate_8888_block_90", &LmKernels::rotate_8888_block_90},
    {"rotate_8888_block_180", &LmKernels::rotate_8888_block_180},
    {"rotate_8888_block_270", &LmKernels::rotate_8888_block_270},
};

TEST(ImageUtilKernels, RotationBlocksEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(23);
  for (const BlockMember& m : kBlockMembers) {
    for (Fill f : kFills) {
      std::vector<Bytes> src;
      // A block is 4 rows of 4 pixels, 16 bytes a row. Make gives the same alternating bytes for
      // every row, which would hide two rows being swapped, so the odd rows become random under
      // that fill. The flat fills cannot show a misplaced pixel at all; the random ones do that
      // work.
      for (int r = 0; r < 4; ++r) src.push_back(Make(16, f == Fill::kAlternate && r % 2 ? Fill::kRandom : f, rng));
      auto run = [&](lm_rotate_block_fn k) {
        std::vector<Bytes> dst(4, Bytes(16, 0));
        k(src[0].data(), src[1].data(), src[2].data(), src[3].data(), dst[0].data(), dst[1].data(), dst[2].data(),
          dst[3].data());
        return dst;
      };
      ASSERT_EQ(run(Both().neon.*m.member), run(Both().c.*m.member)) << m.name;
    }
  }
}

// ---- 2:1 resize rows ------------------------------------------------------------------------------

struct HalveMember {
  const char* name;
  // Exactly one of bytes and acc is set in each entry. The choice also fixes the output type:
  // bytes for the first, 16-bit words for the second. A new entry must keep to this, since the
  // null test on bytes decides which call is made.
  lm_halve_fn LmKernels::*bytes;     // or null
  lm_halve_acc_fn LmKernels::*acc;   // or null
  int sampleBytes;
};
const HalveMember kHalveMembers[] = {
    {"halve_split_top_1", &LmKernels::halve_split_top_1, nullptr, 1},
    {"halve_split_bottom_1", &LmKernels::halve_split_bottom_1, nullptr, 1},
    {"halve_split_top_2", &LmKernels::halve_split_top_2, nullptr, 2},
    {"halve_split_bottom_2", &LmKernels::halve_split_bottom_2, nullptr, 2},
    {"halve_mean_1", nullptr, &LmKernels::halve_mean_1, 1},
    {"halve_mean_2", nullptr, &LmKernels::halve_mean_2, 2},
    {"halve_quarters_4", &LmKernels::halve_quarters_4, nullptr, 4},
};

// The destination before the call: zero (as the resizers start) or random (any prior sum, wrapping).
Bytes RunHalve(const HalveMember& m, const LmKernels& t, const Bytes& a, const Bytes& b, const Bytes& dst0,
               int32_t count) {
  // Works on a copy, so the vector and the scalar run start from the same destination. That
  // matters because the result may depend on what was there before.
  Bytes dst = dst0;
  if (m.bytes != nullptr) {
    (t.*m.bytes)(dst.data(), a.data(), b.data(), count);
  } else {
    // The word kernels need uint16_t storage, so the bytes are copied into a word vector and back
    // instead of casting the byte pointer. The size is even because the caller doubles it for
    // these members: 3 samples of 2 bytes give 12 bytes, 6 words.
    std::vector<uint16_t> acc(dst.size() / 2);
    // An empty vector may return null from data(), and memcpy must not be given null even for zero
    // bytes, hence the check for count 0.
    if (!dst.empty()) std::memcpy(acc.data(), dst.data(), dst.size());
    (t.*m.acc)(acc.data(), a.data(), b.data(), count);
    if (!dst.empty()) std::memcpy(dst.data(), acc.data(), dst.size());
  }
  return dst;
}

TEST(ImageUtilKernels, HalvingRowsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(24);
  for (const HalveMember& m : kHalveMembers) {
    const size_t sb = static_cast<size_t>(m.sampleBytes);
    for (int32_t count = 0; count <= 40; ++count) {
      const size_t n = static_cast<size_t>(count);
      // The bytes the samples span: the last one starts 2 sb (count - 1) in.
      const size_t span = n == 0 ? 0 : 2 * sb * (n - 1) + sb;
      // One output element for each byte of a sample, and two bytes an element where the member
      // writes 16-bit words.
      const size_t outBytes = n * sb * (m.acc != nullptr ? 2 : 1);
      for (Fill f : kFills) {
        for (bool randomDst : {false, true}) {
          // Neighbouring samples of one row (b one sample after a), as the resizers pass them ...
          const Bytes row = Make(span + sb, f, rng);
          // With 1-byte samples and count 3, span is 5 and the row has 6 bytes: a takes bytes 0 to
          // 4 and b bytes 1 to 5, so a supplies samples 0, 2, 4 and b supplies 1, 3, 5. Copying
          // them into separate vectors ends each buffer at its last sample, leaving no slack for a
          // wide load.
          const Bytes a(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(span));
          const Bytes b(row.begin() + static_cast<std::ptrdiff_t>(sb), row.end());
          const Bytes dst0 = randomDst ? Make(outBytes, Fill::kRandom, rng) : Bytes(outBytes, 0);
          ASSERT_EQ(RunHalve(m, Both().neon, a, b, dst0, count), RunHalve(m, Both().c, a, b, dst0, count))
              << m.name << " count " << count;
          // ... and two unrelated rows, each exactly as long as its samples.
          const Bytes a2 = Make(span, f, rng), b2 = Make(span, Fill::kRandom, rng);
          ASSERT_EQ(RunHalve(m, Both().neon, a2, b2, dst0, count), RunHalve(m, Both().c, a2, b2, dst0, count))
              << m.name << " count " << count << " separate rows";
        }
      }
    }
  }
}

struct PairMember {
  const char* name;
  lm_halve_pair_fn LmKernels::*bytes;       // or null
  lm_halve_pair_acc_fn LmKernels::*acc;     // or null
  int sampleBytes;
};
const PairMember kPairMembers[] = {
    {"halve_split_pair_1", &LmKernels::halve_split_pair_1, nullptr, 1},
    {"halve_split_pair_2", &LmKernels::halve_split_pair_2, nullptr, 2},
    {"halve_mean_pair_1", nullptr, &LmKernels::halve_mean_pair_1, 1},
    {"halve_mean_pair_2", nullptr, &LmKernels::halve_mean_pair_2, 2},
    {"halve_quarters_pair_4", &LmKernels::halve_quarters_pair_4, nullptr, 4},
};

// Two rows of neighbouring samples (b one sample after a, the second row one stride below the first), and
// four unrelated rows, each exactly as long as its samples; zero or random destinations.
TEST(ImageUtilKernels, HalvingRowPairsEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(28);
  for (const PairMember& m : kPairMembers) {
    const size_t sb = static_cast<size_t>(m.sampleBytes);
    for (int32_t count = 0; count <= 40; ++count) {
      const size_t n = static_cast<size_t>(count);
      // Samples are taken two sample widths apart and the span stops with the last one: 2-byte
      // samples with count 3 start at 0, 4 and 8 and span 10 bytes. Zero needs its own case,
      // because n - 1 would wrap around in size_t.
      const size_t span = n == 0 ? 0 : 2 * sb * (n - 1) + sb;
      const size_t outBytes = n * sb * (m.acc != nullptr ? 2 : 1);
      auto run = [&](const LmKernels& t, const uint8_t* a0, const uint8_t* b0, const uint8_t* a1, const uint8_t* b1,
                     const Bytes& dst0) {
        Bytes dst = dst0;
        if (m.bytes != nullptr) {
          (t.*m.bytes)(dst.data(), a0, b0, a1, b1, count);
        } else {
          std::vector<uint16_t> acc(dst.size() / 2);
          if (!dst.empty()) std::memcpy(acc.data(), dst.data(), dst.size());
          (t.*m.acc)(acc.data(), a0, b0, a1, b1, count);
          if (!dst.empty()) std::memcpy(dst.data(), acc.data(), dst.size());
        }
        return dst;
      };
      for (Fill f : kFills) {
        for (bool randomDst : {false, true}) {
          const Bytes dst0 = randomDst ? Make(outBytes, Fill::kRandom, rng) : Bytes(outBytes, 0);
          // The first row and its neighbour sample take span + sb bytes, and a gap of 3 follows.
          // For any count above 0 that makes the stride odd (1-byte samples, count 3: 5 + 1 + 3 =
          // 9), so the two rows differ in alignment. The buffer ends with the second row's last
          // sample, 15 bytes here.
          const size_t stride = span + sb + 3;
          const Bytes rows = Make(stride + span + sb, f, rng);
          const uint8_t* r0 = rows.data();
          const uint8_t* r1 = rows.data() + stride;
          ASSERT_EQ(run(Both().neon, r0, r0 + sb, r1, r1 + sb, dst0), run(Both().c, r0, r0 + sb, r1, r1 + sb, dst0))
              << m.name << " count " << count;
          // The four rows mix the fill under test with random and all-255 rows, so exchanging two
          // of the pointers shows up even when f is flat.
          const Bytes a0 = Make(span, f, rng), b0 = Make(span, Fill::kRandom, rng);
          const Bytes a1 = Make(span, Fill::kMax, rng), b1 = Make(span, f, rng);
          ASSERT_EQ(run(Both().neon, a0.data(), b0.data(), a1.data(), b1.data(), dst0),
                    run(Both().c, a0.data(), b0.data(), a1.data(), b1.data(), dst0))
              << m.name << " count " << count << " separate rows";
        }
      }
    }
  }
}

// Words of every size class (0, just below and above 1024, the largest) to bytes, every count.
TEST(ImageUtilKernels, MeanWordsToBytesEqualScalarTwin) {
  if (!VectorFormsRun()) GTEST_SKIP() << "no vector forms on this processor";
  std::mt19937 rng(27);
  // 1020 is 4 x 255, the largest sum of four bytes. The values above it cannot come from four byte
  // samples; they pin down that both forms treat oversized words alike.
  const uint16_t edges[] = {0, 3, 4, 1019, 1020, 1023, 1024, 1027, 65535};
  for (size_t count = 0; count <= 50; ++count) {
    std::vector<uint16_t> acc(count);
    // Every third word is an edge value and the rest are random. The nine edges sit at indices 0,
    // 3, 6 up to 24, so all of them are present from count 25 on, and the step of three moves them
    // through different vector lanes.
    for (size_t i = 0; i < count; ++i) acc[i] = i % 3 == 0 ? edges[(i / 3) % 9] : static_cast<uint16_t>(rng());
    Bytes a(count, 0x5a), b(count, 0x5a);
    Both().neon.mean_words_to_bytes(a.data(), acc.data(), count);
    Both().c.mean_words_to_bytes(b.data(), acc.data(), count);
    ASSERT_EQ(a, b) << "count " << count;
  }
}

// ---- coverage of the table ------------------------------------------------------------------------

// Every member that the vector fill changes is one of the members compared above.
TEST(ImageUtilKernels, EveryVectorMemberIsCompared) {
  std::set<size_t> compared;
  // Turns the address of a member into its byte position in the table, the key by which the walk
  // below looks it up. It holds only for addresses inside Both().neon, the base it subtracts.
  auto offset = [](const void* member) {
    return static_cast<size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&Both().neon));
  };
  for (const RowMember& m : kRowMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const PlanarMember& m : kPlanarMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const SummedMember& m : kSummedMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const BlockMember& m : kBlockMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const RgbaYMember& m : kRgbaYMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const RgbaUvMember& m : kRgbaUvMembers) compared.insert(offset(&(Both().neon.*m.member)));
  for (const HalveMember& m : kHalveMembers) {
    // The entry's other pointer to member is null and must not be applied to the table, so the
    // same null test as in RunHalve picks the one to record.
    compared.insert(m.bytes != nullptr ? offset(&(Both().neon.*m.bytes)) : offset(&(Both().neon.*m.acc)));
  }
  // This kernel has a test of its own and no member array, so it is entered by hand. Any later
  // kernel tested outside the arrays needs a line like this, or the walk reports it.
  compared.insert(offset(&Both().neon.mean_words_to_bytes));
  for (const PairMember& m : kPairMembers) {
    compared.insert(m.bytes != nullptr ? offset(&(Both().neon.*m.bytes)) : offset(&(Both().neon.*m.acc)));
  }
  // The walk steps through the table one function pointer at a time, so the size must be a whole
  // number of them or the last comparison would read past the end.
  static_assert(sizeof(LmKernels) % sizeof(void (*)()) == 0, "the table holds only function pointers");
  const char* c = reinterpret_cast<const char*>(&Both().c);
  const char* v = reinterpret_cast<const char*>(&Both().neon);
  for (size_t at = 0; at < sizeof(LmKernels); at += sizeof(void (*)())) {
    // Differing bytes mean that the vector fill replaced this member. Equal ones mean that it has
    // no vector form, and it is passed over.
    if (std::memcmp(c + at, v + at, sizeof(void (*)())) != 0) {
      // EXPECT lets the walk go on, so one run lists every uncompared member. With 8-byte
      // pointers, byte 40 is the sixth member of the table.
      EXPECT_TRUE(compared.count(at) == 1) << "the vector member at byte " << at << " is not compared";
    }
  }
}

// The process table holds the vector forms exactly when the build and the processor allow them.
TEST(ImageUtilKernels, ProcessTableFollowsTheSelection) {
  // Starts uninitialised, so the memcmp below depends on the scalar fill setting every member.
  LmKernels want;
  lm_kernels_fill_c(&want);
  // Uses the library's own selector instead of VectorFormsRun, since the build can also rule the
  // vector forms out. Where it answers no, the process table must be scalar throughout, so this
  // test has something to check on every processor and does not skip.
  if (orvane_vector_kernels_enabled()) lm_kernels_fill_neon(&want);
  EXPECT_EQ(std::memcmp(&want, &lm_kernels(), sizeof(LmKernels)), 0);
}

}  // namespace
