// TransformICC: profiles that need no transform leave the pixels alone, a needed transform matches
// Little CMS, tall images converted in bands equal the same rows converted one by one, bad arguments and
// broken profiles change nothing, and concurrent calls each get their own output space.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "codec/icc/cms_kit.h"
#include "codec/icc/icc_color_space.h"
#include "icc_fixture.h"
#include "lumvo/codec/icc.h"

namespace {

using namespace icc_test;

int32_t Size(const Bytes& b) { return static_cast<int32_t>(b.size()); }

Bytes AdobeRgb() { return MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(2.2)); }

TEST(TransformICC, LeavesPixelsAloneWhenTheProfileIsItsOwnOutputSpace) {
  const struct {
    const char* name;
    Bytes profile;
    int force;
  } cases[] = {
      {"Little CMS sRGB", LcmsSrgb(), 1},
      {"HP sRGB", FirstChunkOf(TestFile("jpeg/camera/Canon_40D.jpg")), 1},
      {"Generic RGB", FirstChunkOf(TestFile("jpeg/orientation/landscape_3.jpg")), 0},
      {"Adobe RGB", AdobeRgb(), 0},
      {"Display P3", LcmsDisplayP3(), 0},
  };
  const Bytes original = TestPixels(33, 300);
  for (const auto& c : cases) {
    ASSERT_FALSE(c.profile.empty()) << c.name;
    Bytes pixels = original;
    TransformICC(c.profile.data(), Size(c.profile), pixels.data(), 33, 300, c.force);
    EXPECT_EQ(pixels, original) << c.name;
  }
}

TEST(TransformICC, ForcedSrgbMatchesLittleCms) {
  // Adobe RGB keeps its own space unless sRGB is forced; then it is converted to sRGB.
  const Bytes adobe = AdobeRgb();
  const int kWidth = 40, kHeight = 30;
  const Bytes original = TestPixels(kWidth, kHeight);
  Bytes pixels = original;
  TransformICC(adobe.data(), Size(adobe), pixels.data(), kWidth, kHeight, 1);

  cmsHPROFILE from = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  cmsHTRANSFORM xf = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
  ASSERT_NE(xf, nullptr);
  Bytes oracle(original.size());
  cmsDoTransform(xf, original.data(), oracle.data(), kWidth * kHeight);
  cmsDeleteTransform(xf);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  int changed = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(pixels[i], original[i]);
    } else {
      EXPECT_NEAR(pixels[i], oracle[i], 2) << "byte " << i;
      changed += pixels[i] != original[i];
    }
  }
  EXPECT_GT(changed, static_cast<int>(pixels.size() / 2));
}

TEST(TransformICC, BandsEqualRowByRowConversion) {
  // Unequal curves with a wide matrix: converted to the Display P3 output space. Heights around the
  // calling-thread limit, a remainder band, and the six-worker pool; the reference converts the same
  // rows one by one on this thread with the same two profiles.
  const Bytes profile = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(1.8), CurveTag::Gamma(2.0), CurveTag::Gamma(2.4));
  skcms_ICCProfile source, destination;
  ASSERT_TRUE(skcms_Parse(profile.data(), profile.size(), &source));
  icc::computeOutputColorSpace(source, 0);
  icc::toProfile(&destination);
  ASSERT_FALSE(skcms_ApproximatelyEqualProfiles(&source, &destination));
  const int kWidth = 7;
  for (int height : {1, 255, 256, 1000, 1024, 1090}) {
    const Bytes original = TestPixels(kWidth, height);
    Bytes whole = original;
    TransformICC(profile.data(), Size(profile), whole.data(), kWidth, height, 0);
    Bytes rows = original;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = &rows[static_cast<size_t>(y) * 4 * kWidth];
      ASSERT_TRUE(skcms_Transform(row, skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, &source, row,
                                  skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, &destination, kWidth));
    }
    EXPECT_EQ(whole, rows) << "height " << height;
    // Every row was converted (the test pixels change on every row).
    for (int y = 0; y < height; ++y) {
      const size_t at = static_cast<size_t>(y) * 4 * kWidth;
      ASSERT_FALSE(std::equal(whole.begin() + static_cast<long>(at), whole.begin() + static_cast<long>(at + 4 * kWidth),
                              original.begin() + static_cast<long>(at)))
          << "row " << y << " of " << height;
    }
  }
}

TEST(TransformICC, BadArgumentsChangeNothing) {
  const Bytes adobe = AdobeRgb();
  const Bytes original = TestPixels(8, 8);
  const struct {
    const char* name;
    const uint8_t* data;
    int32_t size, width, height;
  } cases[] = {
      {"null profile", nullptr, Size(adobe), 8, 8}, {"size 0", adobe.data(), 0, 8, 8},
      {"negative size", adobe.data(), -1, 8, 8},   {"width 0", adobe.data(), Size(adobe), 0, 8},
      {"negative width", adobe.data(), Size(adobe), -8, 8}, {"height 0", adobe.data(), Size(adobe), 8, 0},
      {"negative height", adobe.data(), Size(adobe), 8, -300},
  };
  for (const auto& c : cases) {
    Bytes pixels = original;
    TransformICC(c.data, c.size, pixels.data(), c.width, c.height, 1);
    EXPECT_EQ(pixels, original) << c.name;
  }
  TransformICC(adobe.data(), Size(adobe), nullptr, 8, 8, 1);  // no pixels: nothing to do
  EXPECT_EQ(checkColorXform(nullptr, 100), 0);
  EXPECT_EQ(checkColorXform(adobe.data(), 0), 0);
  EXPECT_EQ(checkColorXform(adobe.data(), -5), 0);
}

TEST(TransformICC, BrokenProfilesChangeNothing) {
  // Every prefix of a profile that needs a transform, and the profile with its declared size too big:
  // no conversion, and the check reports that the data cannot stand for the output space.
  const Bytes adobe = AdobeRgb();
  Bytes pixels = TestPixels(16, 4);
  Bytes forced = pixels;
  TransformICC(adobe.data(), Size(adobe), forced.data(), 16, 4, 1);
  ASSERT_NE(forced, pixels) << "the whole profile is converted when forced";
  const Bytes original = pixels;
  for (size_t cut = 1; cut < adobe.size(); cut += 7) {
    const Bytes prefix(adobe.begin(), adobe.begin() + static_cast<long>(cut));
    TransformICC(prefix.data(), Size(prefix), pixels.data(), 16, 4, 1);
    ASSERT_EQ(pixels, original) << "cut at " << cut;
    ASSERT_EQ(checkColorXform(prefix.data(), Size(prefix)), 1) << "cut at " << cut;
  }
  Bytes oversized = adobe;
  PutBe32(oversized, 0, static_cast<uint32_t>(adobe.size() + 1));
  TransformICC(oversized.data(), Size(oversized), pixels.data(), 16, 4, 1);
  EXPECT_EQ(pixels, original);
}

TEST(TransformICC, ConcurrentCallsKeepTheirOwnOutputSpace) {
  // Threads alternate a profile that is converted (forced sRGB) with one that is not; each call must see
  // the output space chosen for its own profile.
  const Bytes adobe = AdobeRgb();
  const Bytes srgb = LcmsSrgb();
  const Bytes original = TestPixels(9, 20);
  Bytes expected = original;
  TransformICC(adobe.data(), Size(adobe), expected.data(), 9, 20, 1);
  ASSERT_NE(expected, original);
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        Bytes a = original, s = original;
        TransformICC(adobe.data(), Size(adobe), a.data(), 9, 20, 1);
        TransformICC(srgb.data(), Size(srgb), s.data(), 9, 20, 0);
        failures[t] += (a != expected) + (s != original) + (checkColorXform(adobe.data(), Size(adobe)) != 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
