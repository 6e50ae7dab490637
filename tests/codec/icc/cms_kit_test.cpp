// The colour-management kit: ICC parsing of matrix/TRC profiles (every curve form, malformed bytes,
// real profiles), profile comparison, the curve-inverse test, the matrix inverse, and the pixel
// transform against Little CMS used directly.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/icc/cms_kit.h"
#include "icc_fixture.h"

namespace {

using namespace icc_test;

// The returned record borrows from bytes: its buffer and any table pointers lead into them, so the
// caller must keep the bytes alive and unmoved while using it. Passing no ok drops the parse
// result, which suits callers that check the record's fields or know the bytes are good.
skcms_ICCProfile Parsed(const Bytes& bytes, bool* ok = nullptr) {
  skcms_ICCProfile p;
  const bool result = skcms_Parse(bytes.data(), bytes.size(), &p);
  if (ok != nullptr) *ok = result;
  return p;
}

// The tolerance of 2e-5 is a little more than one step of the 16.16 fixed-point numbers in a
// profile, 1/65536 or about 1.5e-5, so storage rounding passes and a wrong parameter does not.
void ExpectCurve(const skcms_TransferFunction& got, const skcms_TransferFunction& want, const std::string& what) {
  const float g[7] = {got.g, got.a, got.b, got.c, got.d, got.e, got.f};
  const float w[7] = {want.g, want.a, want.b, want.c, want.d, want.e, want.f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(g[i], w[i], 2e-5) << what << " parameter " << "gabcdef"[i];
}

TEST(IccKitParse, ReadsEveryCurveFormAndTheColorantMatrix) {
  struct Case {
    const char* name;
    CurveTag tag;
    skcms_TransferFunction want;
  };
  // Every form is brought to one seven-parameter curve: (a*x + b)^g + e from d upwards and c*x + f
  // below it. Form 1 stores no d, so it comes from -b/a: 0.25 / 0.5 = 0.5. Form 2 adds its
  // constant to both parts, hence e = f = 0.125. A one-entry curv holds gamma in steps of 1/256,
  // and 2.19921875 is exactly 563/256.
  const Case cases[] = {
      {"para 0", CurveTag::Para(0, {1.8}), {1.8f, 1, 0, 0, 0, 0, 0}},
      {"para 1", CurveTag::Para(1, {2.0, 0.5, -0.25}), {2.0f, 0.5f, -0.25f, 0, 0.5f, 0, 0}},
      {"para 2", CurveTag::Para(2, {2.0, 0.5, -0.25, 0.125}), {2.0f, 0.5f, -0.25f, 0, 0.5f, 0.125f, 0.125f}},
      {"para 3", CurveTag::Srgb(), {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0, 0}},
      {"para 4", CurveTag::Para(4, {2.6, 0.9, 0.1, 0.07, 0.05, 0.01, 0.02}), {2.6f, 0.9f, 0.1f, 0.07f, 0.05f, 0.01f, 0.02f}},
      {"curv gamma", CurveTag::Gamma(2.19921875), {2.19921875f, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const Bytes bytes = MatrixTrcProfile(kAdobeMatrix, c.tag);
    const skcms_ICCProfile p = Parsed(bytes, &ok);
    ASSERT_TRUE(ok) << c.name;
    ASSERT_TRUE(p.has_trc) << c.name;
    // One tag was given for the whole profile, so red, green and blue must all read back as the
    // same curve. A table_entries of 0 marks the parametric form; otherwise the table pointers
    // apply.
    for (const skcms_Curve& curve : p.trc) {
      EXPECT_EQ(curve.table_entries, 0u) << c.name;
      ExpectCurve(curve.parametric, c.want, c.name);
    }
    ASSERT_TRUE(p.has_toXYZD50);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(p.toXYZD50.vals[r][col], kAdobeMatrix[r][col], 2e-5) << c.name;
    EXPECT_EQ(p.data_color_space, skcms_Signature_RGB);
    EXPECT_EQ(p.pcs, skcms_Signature_XYZ);
    // The record points at the caller's bytes and makes no copy of them.
    EXPECT_EQ(p.buffer, bytes.data());
  }

  // A 'curv' with no entry is the identity; one with several is a table inside the bytes.
  CurveTag identity = CurveTag::SrgbTable(2);
  // Clearing the table leaves a curv tag with a count of zero.
  identity.table.clear();
  const Bytes tables = MatrixTrcProfile(kSrgbMatrix, identity, CurveTag::SrgbTable(1024), CurveTag::Gamma(1.0));
  const skcms_ICCProfile p = Parsed(tables);
  ASSERT_TRUE(p.has_trc);
  ExpectCurve(p.trc[0].parametric, {1, 1, 0, 0, 0, 0, 0}, "empty curv");
  EXPECT_EQ(p.trc[1].table_entries, 1024u);
  ASSERT_NE(p.trc[1].table_16, nullptr);
  EXPECT_GE(p.trc[1].table_16, tables.data());
  // Each entry takes two bytes, so 1024 entries span 2048 and must end inside the profile.
  EXPECT_LE(p.trc[1].table_16 + 2048, tables.data() + tables.size());
  // The input 0.5 falls at position 511.5 of 0 to 1023, between two entries. The sRGB curve gives
  // ((0.5 + 0.055) / 1.055)^2.4 = 0.21404 there.
  EXPECT_NEAR(skcms_Curve_eval(&p.trc[1], 0.5f), 0.21404f, 1e-4);
}

TEST(IccKitParse, RealProfiles) {
  // HP's sRGB (1024-entry tables) from a camera file, and two Little CMS test profiles without curves.
  const Bytes srgb = FirstChunkOf(TestFile("jpeg/camera/Canon_40D.jpg"));
  // Checking the size first separates a changed fixture or a failed extraction from a parser
  // error.
  ASSERT_EQ(srgb.size(), 3144u);
  bool ok = false;
  skcms_ICCProfile p = Parsed(srgb, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(p.has_trc);
  EXPECT_EQ(p.trc[0].table_entries, 1024u);
  ASSERT_TRUE(p.has_toXYZD50);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.toXYZD50.vals[r][c], kSrgbMatrix[r][c], 1e-4);

  // A successful parse does not promise a usable matrix profile. This one is accepted without
  // curves or a matrix, so callers must test has_trc and has_toXYZD50 before reading those fields.
  const Bytes cmyk = TestFile("jpeg/icc/test1.icc");
  p = Parsed(cmyk, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(p.data_color_space, skcms_Signature_RGB);
  EXPECT_FALSE(p.has_trc);
  EXPECT_FALSE(p.has_toXYZD50);

  const Bytes labRgb = TestFile("jpeg/icc/test3.icc");
  p = Parsed(labRgb, &ok);
  EXPECT_TRUE(ok);
  // The connection space here is Lab, and no matrix to XYZ is reported for it.
  EXPECT_EQ(p.pcs, skcms_Signature_Lab);
  EXPECT_FALSE(p.has_toXYZD50);
}

TEST(IccKitParse, MalformedBytesLeaveTheRecordCleared) {
  // Each case below spoils one thing in this valid profile, so a refusal can be put down to that
  // change.
  const Bytes good = MatrixTrcProfile(kSrgbMatrix, CurveTag::Gamma(2.2));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // The ICC header takes 128 bytes and the tag count four more, so 131 cuts into the count and 132
  // ends just after it, with no tag table. The last cut drops a single byte, which makes the data
  // shorter than the size the header states.
  for (size_t cut : {size_t{0}, size_t{4}, size_t{131}, size_t{132}, size_t{200}, good.size() - 1}) {
    cases.push_back({"cut", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
  }
  Bytes badSignature = good;
  // Offset 36 is where the ICC header keeps the signature acsp.
  badSignature[36] = 'x';
  cases.push_back({"no acsp", badSignature});
  Bytes hugeTagCount = good;
  // At 12 bytes an entry, this count would need a tag table of about 3.2 GB.
  PutBe32(hugeTagCount, 128, 0x10000000);
  cases.push_back({"tag count", hugeTagCount});
  Bytes tagPastEnd = good;
  // A tag entry is signature, offset and size, four bytes each, so 132 + 4 is the first tag's
  // offset. Only four bytes remain after the new offset, fewer than the eight that begin any tag.
  PutBe32(tagPastEnd, 132 + 4, static_cast<uint32_t>(good.size() - 4));  // first tag offset near the end
  cases.push_back({"tag past end", tagPastEnd});
  Bytes tagOverflow = good;
  // The sum 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would look like an end inside the
  // file; the bounds check has to be made in a wider type or without the addition.
  PutBe32(tagOverflow, 132 + 4, 0xFFFFFFF0u);
  PutBe32(tagOverflow, 132 + 8, 0x20u);
  cases.push_back({"tag offset overflow", tagOverflow});
  // ICC defines parametric types 0 to 4 only.
  cases.push_back({"para type 5", MatrixTrcProfile(kSrgbMatrix, CurveTag::Para(5, {1, 1, 1, 1, 1, 1, 1}))});
  // With a = 0 the threshold -b/a would divide by zero.
  cases.push_back({"para 1 with a = 0", MatrixTrcProfile(kSrgbMatrix, CurveTag::Para(1, {2.2, 0, 0.5}))});
  // A 'curv' that claims more entries than its tag holds.
  CurveTag longTable = CurveTag::SrgbTable(16);
  Bytes longCurv = MatrixTrcProfile(kSrgbMatrix, longTable);
  // The curve tags are found by their signature, since their offsets are not known here. The count
  // sits eight bytes after it, and the loop bound keeps the four-byte write inside the vector. The
  // new count claims 1048576 entries where 16 are stored.
  for (size_t i = 0; i + 12 < longCurv.size(); ++i) {
    if (memcmp(&longCurv[i], "curv", 4) == 0) PutBe32(longCurv, i + 8, 0x00100000);
  }
  cases.push_back({"curv count", longCurv});

  for (const Case& c : cases) {
    skcms_ICCProfile p;
    // Filling the record with a nonzero pattern proves that the parser itself clears it; a zeroed
    // record would pass even if a failed parse wrote nothing.
    memset(&p, 0xA5, sizeof p);
    EXPECT_FALSE(skcms_Parse(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), &p)) << c.name;
    EXPECT_EQ(p.buffer, nullptr) << c.name;
    EXPECT_EQ(p.data_color_space, 0u) << c.name;
    EXPECT_FALSE(p.has_trc) << c.name;
    EXPECT_FALSE(p.has_toXYZD50) << c.name;
  }
  EXPECT_FALSE(skcms_Parse(good.data(), good.size(), nullptr));
}

TEST(IccKitCompare, ApproximatelyEqualProfiles) {
  const Bytes lcmsSrgb = LcmsSrgb();
  const Bytes hpSrgb = FirstChunkOf(TestFile("jpeg/camera/Canon_40D.jpg"));
  const Bytes p3 = MatrixTrcProfile(kP3Matrix, CurveTag::Srgb());
  const Bytes lcmsP3 = LcmsDisplayP3();
  const Bytes gamma22 = MatrixTrcProfile(kSrgbMatrix, CurveTag::Gamma(2.2));
  const Bytes gamma22b = MatrixTrcProfile(kSrgbMatrix, CurveTag::Para(0, {2.2}));
  const Bytes cmyk = TestFile("jpeg/icc/test1.icc");
  // A second copy has its own address, so equality must come from the content and not from the
  // pointer.
  const Bytes cmykCopy = cmyk;
  const skcms_ICCProfile* kitSrgb = skcms_sRGB_profile();
  struct Case {
    const char* name;
    const Bytes* a;
    const Bytes* b;  // null: the kit's sRGB
    bool equal;
  };
  // Equality is about colour, not encoding: tables may match a formula, and a gamma of 2.2 stored
  // in a curv as 563/256, about 2.1992, must still match the closer value in a para tag.
  const Case cases[] = {
      {"Little CMS sRGB", &lcmsSrgb, nullptr, true},
      {"HP sRGB tables", &hpSrgb, nullptr, true},
      {"Display P3", &p3, nullptr, false},
      {"gamma 2.2", &gamma22, nullptr, false},
      {"CMYK", &cmyk, nullptr, false},
      {"P3 two ways", &p3, &lcmsP3, true},
      {"gamma 2.2 as curv and para", &gamma22, &gamma22b, true},
      {"same CMYK bytes", &cmyk, &cmykCopy, true},
      {"P3 against gamma 2.2", &p3, &gamma22, false},
  };
  for (const Case& c : cases) {
    const skcms_ICCProfile a = Parsed(*c.a);
    const skcms_ICCProfile b = c.b != nullptr ? Parsed(*c.b) : *kitSrgb;
    EXPECT_EQ(skcms_ApproximatelyEqualProfiles(&a, &b), c.equal) << c.name;
    // The answer must not depend on which profile comes first.
    EXPECT_EQ(skcms_ApproximatelyEqualProfiles(&b, &a), c.equal) << c.name << " (swapped)";
  }
  // An empty record has neither curves nor bytes, so there is nothing to compare and the result is
  // false.
  const skcms_ICCProfile cleared{};
  EXPECT_FALSE(skcms_ApproximatelyEqualProfiles(&cleared, kitSrgb));
  EXPECT_FALSE(skcms_ApproximatelyEqualProfiles(nullptr, kitSrgb));
}

TEST(IccKitCompare, CurvesApproximatelyInverseOfSrgb) {
  const skcms_TransferFunction* inverse = skcms_sRGB_Inverse_TransferFunction();
  struct Case {
    const char* name;
    CurveTag r, g, b;
    bool inverseOfSrgb;
  };
  // All three channels must pass: one gamma 2.2 curve in green is enough to fail the profile,
  // while table sizes may differ between channels.
  const Case cases[] = {
      {"sRGB tables", CurveTag::SrgbTable(1024), CurveTag::SrgbTable(1024), CurveTag::SrgbTable(256), true},
      {"sRGB para", CurveTag::Srgb(), CurveTag::Srgb(), CurveTag::Srgb(), true},
      {"one gamma 2.2", CurveTag::SrgbTable(1024), CurveTag::Gamma(2.2), CurveTag::SrgbTable(1024), false},
      {"gamma 2.2", CurveTag::Gamma(2.2), CurveTag::Gamma(2.2), CurveTag::Gamma(2.2), false},
  };
  for (const Case& c : cases) {
    // The Adobe matrix is used on purpose with sRGB curves, which shows that the test looks at the
    // curves alone.
    const Bytes bytes = MatrixTrcProfile(kAdobeMatrix, c.r, c.g, c.b);
    const skcms_ICCProfile p = Parsed(bytes);
    EXPECT_EQ(skcms_TRCs_AreApproximateInverse(&p, inverse), c.inverseOfSrgb) << c.name;
  }
  const skcms_ICCProfile noCurves{};
  EXPECT_FALSE(skcms_TRCs_AreApproximateInverse(&noCurves, inverse));
}

TEST(IccKitMatrix, InvertsRegularMatricesAndRefusesSingularOnes) {
  skcms_Matrix3x3 m, inv;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.vals[r][c] = static_cast<float>(kAdobeMatrix[r][c]);
  ASSERT_TRUE(skcms_Matrix3x3_invert(&m, &inv));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // A matrix times its inverse must give the identity. The sum is kept in double so that the
      // check adds little rounding of its own.
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(m.vals[r][k]) * inv.vals[k][c];
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5);
    }
  // The third row is twice the first, so the determinant is zero.
  const skcms_Matrix3x3 singular = {{{0.3f, 0.3f, 0.3f}, {0.1f, 0.2f, 0.3f}, {0.6f, 0.6f, 0.6f}}};
  const skcms_Matrix3x3 zero = {};
  skcms_Matrix3x3 withNaN = m;
  // A NaN makes the determinant NaN, which does not compare equal to zero, so a plain zero test
  // would let it through.
  withNaN.vals[1][1] = NAN;
  EXPECT_FALSE(skcms_Matrix3x3_invert(&singular, &inv));
  EXPECT_FALSE(skcms_Matrix3x3_invert(&zero, &inv));
  EXPECT_FALSE(skcms_Matrix3x3_invert(&withNaN, &inv));
}

TEST(IccKitTransform, MatchesLittleCmsAndCarriesTheFourthByte) {
  // Adobe RGB (gamma 2.2) pixels to the kit's sRGB, against Little CMS's own Adobe-to-sRGB transform.
  const Bytes adobe = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(2.2));
  const skcms_ICCProfile src = Parsed(adobe);
  const int kWidth = 64;
  const Bytes input = TestPixels(kWidth, 4);
  Bytes ours = input;
  // Rows are converted in place, with source and destination the same pointer. The last argument
  // counts pixels, 64 per row, while the row offset counts bytes, 256 per row.
  for (int row = 0; row < 4; ++row) {
    uint8_t* p = &ours[static_cast<size_t>(row) * 4 * kWidth];
    ASSERT_TRUE(skcms_Transform(p, skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, &src, p,
                                skcms_PixelFormat_RGBA_8888, skcms_AlphaFormat_Opaque, skcms_sRGB_profile(), kWidth));
  }
  cmsHPROFILE from = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  // NOOPTIMIZE keeps Little CMS from replacing its pipeline with a faster approximation, and
  // COPY_ALPHA carries the fourth byte across, which it would not do by default.
  cmsHTRANSFORM xf = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
  ASSERT_NE(xf, nullptr);
  Bytes oracle(input.size());
  cmsDoTransform(xf, input.data(), oracle.data(), static_cast<cmsUInt32Number>(input.size() / 4));
  cmsDeleteTransform(xf);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  int changed = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(ours[i], input[i]) << "fourth byte of pixel " << i / 4;
    } else {
      // Two levels of difference are allowed because the two libraries calculate and round
      // separately.
      EXPECT_NEAR(ours[i], oracle[i], 2) << "byte " << i;
      changed += ours[i] != input[i];
    }
  }
  // A transform that copied its input must not pass. Fourth bytes are never counted, so at most
  // three quarters of the bytes can change, and more than half must.
  EXPECT_GT(changed, static_cast<int>(input.size() / 2));

  // Formats other than RGBA8888 with opaque alpha, and unusable profiles, write nothing.
  Bytes untouched = input;
  const skcms_ICCProfile cleared{};
  // Each call spoils one thing: the source format, then the source alpha format, then the source
  // profile. The single comparison at the end covers all three, as any write would remain visible
  // in untouched.
  EXPECT_FALSE(skcms_Transform(untouched.data(), 5, 0, &src, untouched.data(), 12, 0, skcms_sRGB_profile(), 8));
  EXPECT_FALSE(skcms_Transform(untouched.data(), 12, 1, &src, untouched.data(), 12, 0, skcms_sRGB_profile(), 8));
  EXPECT_FALSE(skcms_Transform(untouched.data(), 12, 0, &cleared, untouched.data(), 12, 0, skcms_sRGB_profile(), 8));
  EXPECT_EQ(untouched, input);
}

}  // namespace
