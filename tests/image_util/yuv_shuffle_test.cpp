// 4:2:0 plane shuffles against libyuv, band forms against the single-thread forms, the plane exchange.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lumvo/image_util/yuv_shuffle.h"
#include "image_test_support.h"

#if defined(ORVANE_TEST_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

using image_test::RandomBytes;

using Bytes = std::vector<uint8_t>;
using ShuffleFn = void (*)(int32_t, int32_t, const uint8_t*, uint8_t*);

// Widening w before the multiplication keeps the luma product in size_t. Each chroma side rounds
// up, so 5 x 3 gives 15 + 2 * 3 * 2 = 27 bytes and 1 x 1 gives 3.
size_t Size420(int w, int h) { return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2); }

// One shuffle under its three entry points, which must all give the same bytes. The name is also
// the key LibyuvReference compares against, so a new entry needs a branch there: an unmatched name
// leaves the reference buffer unwritten.
struct Shuffle {
  const char* name;
  ShuffleFn pub;
  ShuffleFn single;
  ShuffleFn bands;
};

// LargeImagesMatchLibyuv picks entries 0 and 3 by position, so reordering this table changes what
// that test covers.
const Shuffle kShuffles[] = {
    {"yuv_nv_reverse", yuv_nv_reverse, _yuv_nv_reverse_sg, _yuv_nv_reverse_tps},
    {"yuv420_to_nv12", yuv420_to_nv12, _yuv420_to_nv12_sg, _yuv420_to_nv12_tps},
    {"yv12_to_nv12", yv12_to_nv12, _yv12_to_nv12_sg, _yv12_to_nv12_tps},
    {"yuv420_to_nv21", yuv420_to_nv21, _yuv420_to_nv21_sg, _yuv420_to_nv21_tps},
    {"yv12_to_nv21", yv12_to_nv21, _yv12_to_nv21_sg, _yv12_to_nv21_tps},
};

// Odd widths and heights exercise the rounded-up chroma sides, and the one-pixel sides leave a
// single chroma column or row: 64 x 1 has 32 x 1 chroma samples per plane.
const int kSizes[][2] = {{1, 1}, {2, 2}, {5, 3}, {3, 5}, {7, 8}, {33, 17}, {64, 1}, {1, 63}};

std::string Case(const char* name, int w, int h) {
  return std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// A 5 x 3 image has 15 luma bytes and 6 chroma samples per plane, giving 6 pairs.
TEST(YuvShuffle, FiveByThreeFollowsThePairRules) {
  Bytes src(Size420(5, 3));
  ASSERT_EQ(27u, src.size());
  // Each byte holds its own offset, so the expected lists below read directly as source positions.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  const Bytes luma(src.begin(), src.begin() + 15);
  auto run = [&](ShuffleFn fn) {
    // The fill 0xEE (238) lies above the largest source value, 26, so a byte the shuffle leaves
    // unwritten cannot pass for a copied one.
    Bytes dst(src.size(), 0xEE);
    fn(5, 3, src.data(), dst.data());
    EXPECT_EQ(luma, Bytes(dst.begin(), dst.begin() + 15));
    return Bytes(dst.begin() + 15, dst.end());
  };
  // Source chroma: first plane 15..20, second plane 21..26 (or six pairs 15,16 .. 25,26).
  EXPECT_EQ((Bytes{15, 21, 16, 22, 17, 23, 18, 24, 19, 25, 20, 26}), run(yuv420_to_nv12));
  // Exchanged source planes and exchanged pair order cancel out, hence the same bytes as
  // yuv420_to_nv12; the next two lines pair up in the same way.
  EXPECT_EQ((Bytes{15, 21, 16, 22, 17, 23, 18, 24, 19, 25, 20, 26}), run(yv12_to_nv21));
  EXPECT_EQ((Bytes{21, 15, 22, 16, 23, 17, 24, 18, 25, 19, 26, 20}), run(yuv420_to_nv21));
  EXPECT_EQ((Bytes{21, 15, 22, 16, 23, 17, 24, 18, 25, 19, 26, 20}), run(yv12_to_nv12));
  EXPECT_EQ((Bytes{16, 15, 18, 17, 20, 19, 22, 21, 24, 23, 26, 25}), run(yuv_nv_reverse));
  EXPECT_EQ((Bytes{21, 22, 23, 24, 25, 26, 15, 16, 17, 18, 19, 20}), run(yuv420_to_yv12));
  EXPECT_EQ((Bytes{21, 22, 23, 24, 25, 26, 15, 16, 17, 18, 19, 20}), run(yv12_to_yuv420));
}

// Band forms (bands of 512 chroma rows: one band, several bands with a longer last band) equal the
// single-thread forms.
TEST(YuvShuffle, BandFormsEqualSingleThread) {
  // These heights give 2, 1500, 769 and 512 chroma rows: less than one band, between two and
  // three, between one and two, and exactly one.
  const int sizes[][2] = {{5, 3}, {3, 3000}, {7, 1537}, {1, 1023}};
  for (const Shuffle& s : kShuffles)
    for (const auto& sz : sizes) {
      SCOPED_TRACE(Case(s.name, sz[0], sz[1]));
      const Bytes src = RandomBytes(Size420(sz[0], sz[1]), 3u + sz[0] + sz[1]);
      Bytes single(src.size(), 0), bands(src.size(), 0);
      s.single(sz[0], sz[1], src.data(), single.data());
      s.bands(sz[0], sz[1], src.data(), bands.data());
      ASSERT_EQ(single, bands);
    }
}

TEST(YuvShuffle, PlaneExchangeTwiceInPlaceGivesTheImageBack) {
  for (const auto& sz : kSizes) {
    const Bytes src = RandomBytes(Size420(sz[0], sz[1]), 11u + sz[0] * sz[1]);
    Bytes buf = src, copy(src.size(), 0);
    // With one buffer as source and destination, copying one chroma plane straight over the other
    // would lose samples. The run from the untouched src below supplies the expected result.
    yuv420_to_yv12(sz[0], sz[1], buf.data(), buf.data());
    yuv420_to_yv12(sz[0], sz[1], src.data(), copy.data());
    EXPECT_EQ(copy, buf) << "in place equals distinct buffers";
    yv12_to_yuv420(sz[0], sz[1], buf.data(), buf.data());
    EXPECT_EQ(src, buf);
  }
}

TEST(YuvShuffle, BadArgumentsWriteNothing) {
  const Bytes src = RandomBytes(Size420(4, 4), 1);
  Bytes dst(src.size(), 0x5A);
  const Bytes untouched = dst;
  for (const Shuffle& s : kShuffles) {
    // Each form is called directly, so the argument checks have to hold in the single-thread and
    // band forms too, not just in the public entry.
    for (ShuffleFn fn : {s.pub, s.single, s.bands}) {
      fn(0, 4, src.data(), dst.data());
      fn(4, -1, src.data(), dst.data());
      fn(4, 4, nullptr, dst.data());
      fn(4, 4, src.data(), nullptr);
    }
  }
  yuv420_to_yv12(-4, 4, src.data(), dst.data());
  yuv420_to_yv12(4, 4, nullptr, dst.data());
  // These calls have no output to compare; they only have to return on a null argument.
  _swap_uv(nullptr);
  _interleave_uv(nullptr);
  // One comparison covers all the calls above, so a failure here does not tell which of them
  // wrote.
  EXPECT_EQ(untouched, dst);
}

#if defined(ORVANE_TEST_HAVE_LIBYUV)

// libyuv's form of each shuffle over packed planes.
void LibyuvReference(const char* name, int w, int h, const uint8_t* src, uint8_t* dst) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const size_t luma = static_cast<size_t>(w) * h, chroma = static_cast<size_t>(cw) * ch;
  // For the planar sources c0 and c1 are the two chroma planes in memory order; for yuv_nv_reverse
  // c0 starts the interleaved plane, whose rows take 2 * cw bytes.
  const uint8_t* c0 = src + luma;
  const uint8_t* c1 = c0 + chroma;
  const std::string n = name;
  int r = 0;
  if (n == "yuv_nv_reverse") r = libyuv::NV21ToNV12(src, w, c0, 2 * cw, dst, w, dst + luma, 2 * cw, w, h);
  if (n == "yuv420_to_nv12") r = libyuv::I420ToNV12(src, w, c0, cw, c1, cw, dst, w, dst + luma, 2 * cw, w, h);
  // The yv12 sources store V first, so c1 is passed as U and c0 as V.
  if (n == "yv12_to_nv12") r = libyuv::I420ToNV12(src, w, c1, cw, c0, cw, dst, w, dst + luma, 2 * cw, w, h);
  if (n == "yuv420_to_nv21") r = libyuv::I420ToNV21(src, w, c0, cw, c1, cw, dst, w, dst + luma, 2 * cw, w, h);
  if (n == "yv12_to_nv21") r = libyuv::I420ToNV21(src, w, c1, cw, c0, cw, dst, w, dst + luma, 2 * cw, w, h);
  // The exchange is a plain I420 copy with the destinations crossed: U goes to the second chroma
  // plane, at luma + chroma, and V to the first.
  if (n == "yuv420_to_yv12")
    r = libyuv::I420Copy(src, w, c0, cw, c1, cw, dst, w, dst + luma + chroma, cw, dst + luma, cw, w, h);
  // libyuv returns 0 on success. A failed ASSERT leaves only this helper, so the calling test
  // still goes on to its own comparisons.
  ASSERT_EQ(0, r);
}

TEST(YuvShuffle, MatchesLibyuvI420ToNv12Nv21AndNv21ToNv12) {
  for (const Shuffle& s : kShuffles)
    for (const auto& sz : kSizes) {
      SCOPED_TRACE(Case(s.name, sz[0], sz[1]));
      const Bytes src = RandomBytes(Size420(sz[0], sz[1]), 5u + sz[0] * 7u + sz[1]);
      // The four fills differ, so a byte skipped by several forms does not compare equal merely
      // because the buffers started out alike.
      Bytes ref(src.size(), 0), pub(src.size(), 1), single(src.size(), 2), bands(src.size(), 3);
      LibyuvReference(s.name, sz[0], sz[1], src.data(), ref.data());
      s.pub(sz[0], sz[1], src.data(), pub.data());
      s.single(sz[0], sz[1], src.data(), single.data());
      s.bands(sz[0], sz[1], src.data(), bands.data());
      ASSERT_EQ(ref, pub);
      ASSERT_EQ(ref, single);
      ASSERT_EQ(ref, bands);
    }
}

// Around the band threshold: 2048 x 2048 (single thread) and larger images (bands on the pool).
TEST(YuvShuffle, LargeImagesMatchLibyuv) {
  // 2048 x 2048 is 4194304 pixels; 2801 x 1601 is 4484401, with both sides odd and so 1401 x 801
  // chroma samples per plane.
  const int sizes[][2] = {{2048, 2048}, {2801, 1601}};
  for (const auto& sz : sizes)
    for (const Shuffle& s : {kShuffles[0], kShuffles[3]}) {
      SCOPED_TRACE(Case(s.name, sz[0], sz[1]));
      const Bytes src = RandomBytes(Size420(sz[0], sz[1]), 9u + sz[1]);
      Bytes ref(src.size(), 0), out(src.size(), 1);
      LibyuvReference(s.name, sz[0], sz[1], src.data(), ref.data());
      s.pub(sz[0], sz[1], src.data(), out.data());
      ASSERT_EQ(ref, out);
    }
}

TEST(YuvShuffle, PlaneExchangeMatchesLibyuvI420Copy) {
  for (const auto& sz : kSizes) {
    SCOPED_TRACE(Case("yuv420_to_yv12", sz[0], sz[1]));
    const Bytes src = RandomBytes(Size420(sz[0], sz[1]), 13u + sz[0] + sz[1]);
    Bytes ref(src.size(), 0), out(src.size(), 1), back(src.size(), 2);
    LibyuvReference("yuv420_to_yv12", sz[0], sz[1], src.data(), ref.data());
    yuv420_to_yv12(sz[0], sz[1], src.data(), out.data());
    ASSERT_EQ(ref, out);
    // yv12_to_yuv420 is checked by round trip: its input has just been matched to libyuv's result,
    // so getting src back shows that it undoes the exchange.
    yv12_to_yuv420(sz[0], sz[1], out.data(), back.data());
    ASSERT_EQ(src, back);
  }
}

#endif

}  // namespace
