// The vector 4x4 rotation of 32-bit pixels against its scalar rule and against the direct rotation.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "image_util/rotate_internal.h"
#include "lumvo/image_util/rotate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, std::mt19937* rng) {
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>((*rng)());
  return b;
}

struct BlockPair {
  int degrees;
  lm_rotate_block_fn neon;
  lm_rotate_block_fn scalar;
};

const BlockPair kBlocks[] = {
    {90, lumvo_rotate_8888_neon_block_90, lumvo_rotate_8888_c_block_90},
    {180, lumvo_rotate_8888_neon_block_180, lumvo_rotate_8888_c_block_180},
    {270, lumvo_rotate_8888_neon_block_270, lumvo_rotate_8888_c_block_270},
};

// Rows at odd offsets and strides, so that neither form may rely on alignment or contiguous rows.
TEST(Rotate8888Block, NeonEqualsScalarRule) {
  std::mt19937 rng(99);
  for (const BlockPair& b : kBlocks) {
    for (int trial = 0; trial < 200; ++trial) {
      const size_t stride = 16 + trial % 13;
      const Bytes src = Random(3 + 4 * stride, &rng);
      Bytes outNeon(3 + 4 * stride, 0xAB), outScalar(outNeon);
      const uint8_t* s = src.data() + 3;
      uint8_t* n = outNeon.data() + 1;
      uint8_t* c = outScalar.data() + 1;
      b.neon(s, s + stride, s + 2 * stride, s + 3 * stride, n, n + stride, n + 2 * stride, n + 3 * stride);
      b.scalar(s, s + stride, s + 2 * stride, s + 3 * stride, c, c + stride, c + 2 * stride, c + 3 * stride);
      ASSERT_EQ(outScalar, outNeon) << b.degrees << " trial " << trial;
    }
  }
}

// The scalar block rule turns a 4x4 block as OpenCV turns it.
TEST(Rotate8888Block, ScalarRuleMatchesOpenCvRotate) {
  std::mt19937 rng(5);
  const Bytes src = Random(64, &rng);
  for (const BlockPair& b : kBlocks) {
    Bytes out(64);
    const uint8_t* s = src.data();
    uint8_t* d = out.data();
    b.scalar(s, s + 16, s + 32, s + 48, d, d + 16, d + 32, d + 48);
    cv::Mat in(4, 4, CV_8UC4, const_cast<uint8_t*>(src.data())), ref;
    cv::rotate(in, ref, b.degrees == 90 ? cv::ROTATE_90_CLOCKWISE
                        : b.degrees == 180 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_EQ(Bytes(ref.data, ref.data + 64), out) << b.degrees;
  }
}

// Every tail of columns and rows (sizes 1 to 11 cover each remainder modulo 4 with and without whole
// blocks): the vector form, the scalar-block form and the direct rotation give the same bytes.
TEST(Rotate8888Neon, EqualsScalarRuleAndDirectRotationForEveryTail) {
  std::mt19937 rng(7);
  for (int w = 1; w <= 11; ++w)
    for (int h = 1; h <= 11; ++h)
      for (int degrees : {90, 180, 270}) {
        const Bytes src = Random(static_cast<size_t>(w) * h * 4, &rng);
        Bytes neon = src, direct = src;
        Bytes scalar(src.size(), 0);
        lumvo_rotate_8888_neon(neon.data(), w, h, degrees);
        lm_rotate_8888_blocks(src.data(), scalar.data(), w, h, degrees, lumvo_rotate_8888_c_block_90,
                              lumvo_rotate_8888_c_block_180, lumvo_rotate_8888_c_block_270);
        ASSERT_EQ(1, lumvo_rotate(direct.data(), w, h, LM_COLOR_RGBA8888, degrees));
        ASSERT_EQ(scalar, neon) << w << "x" << h << " " << degrees;
        ASSERT_EQ(direct, neon) << w << "x" << h << " " << degrees;
      }
}

TEST(Rotate8888Neon, OtherAnglesAndBadArgumentsLeaveTheImage) {
  std::mt19937 rng(8);
  const Bytes src = Random(4 * 6 * 5, &rng);
  Bytes buf = src;
  for (int degrees : {0, 360, 45, -90}) lumvo_rotate_8888_neon(buf.data(), 6, 5, degrees);
  lumvo_rotate_8888_neon(buf.data(), 0, 5, 90);
  lumvo_rotate_8888_neon(buf.data(), 6, -5, 90);
  lumvo_rotate_8888_neon(nullptr, 6, 5, 90);
  EXPECT_EQ(src, buf);
}

}  // namespace
