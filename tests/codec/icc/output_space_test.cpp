// Choice of the output colour space: curve validity and the two tolerances, MakeRGB's order of tests
// and the force flag, Make over parsed profiles (sRGB-like, 2.2, sampled sRGB curves, unusable curves),
// the wide-gamut rule, and the destination profile built from the choice.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/icc/cms_kit.h"
#include "codec/icc/icc_color_space.h"
#include "icc_fixture.h"
#include "lumvo/codec/icc.h"

namespace {

using namespace icc_test;
using icc::fToXYZD50_3x3;
using icc::fTransferFn;

// Narrows a fixture matrix entry by entry to the float type of skcms. The result equals a parsed
// matrix only roughly, since a profile stores multiples of 1/65536: 0.60974 becomes 39960/65536,
// about 0.609741.
skcms_Matrix3x3 ToFloat(const double (&m)[3][3]) {
  skcms_Matrix3x3 f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) f.vals[r][c] = static_cast<float>(m[r][c]);
  return f;
}

// Compares the bits of all seven floats, so a curve that was merely close to a standard one, and
// not replaced by it, fails. It also tells 0 from -0.
bool SameCurve(const skcms_TransferFunction& x, const skcms_TransferFunction& y) {
  return memcmp(&x, &y, sizeof x) == 0;
}
bool SameMatrix(const skcms_Matrix3x3& x, const skcms_Matrix3x3& y) { return memcmp(&x, &y, sizeof x) == 0; }
// Used where the expected matrix and the stored one come by different routes; the tolerance also
// covers the rounding of the entries to 1/65536 inside a profile.
bool NearMatrix(const skcms_Matrix3x3& x, const skcms_Matrix3x3& y) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (fabsf(x.vals[r][c] - y.vals[r][c]) > 5e-4f) return false;  // Little CMS adapts P3 its own way
  return true;
}

const skcms_TransferFunction kSentinelCurve = {9, 9, 9, 9, 9, 9, 9};
const skcms_Matrix3x3 kSentinelMatrix = {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}};
// The chosen curve and matrix live in the globals fTransferFn and fToXYZD50_3x3. Filling them with
// nines first shows whether the next call stored anything and keeps one case's result from
// satisfying the following one.
void SetSentinel() { icc::SkColorSpaceFn(9, 9, 9, 9, 9, 9, 9, kSentinelMatrix); }

TEST(IccOutputSpace, ConstantsAreTheExactStandardValues) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Multiplying a float by a power of two is exact here, so a fractional part in v can only
      // come from the constant itself.
      const float v = icc::kSRGBToXYZD50.vals[r][c] * 65536;
      EXPECT_EQ(v, floorf(v)) << "sRGB matrix entries are multiples of 1/65536";
    }
  // The floats nearest to the exact quotients.
  EXPECT_EQ(icc::kSRGBTransferFn.a, static_cast<float>(1 / 1.055));
  EXPECT_EQ(icc::kSRGBTransferFn.b, static_cast<float>(0.055 / 1.055));
  EXPECT_EQ(icc::kSRGBTransferFn.c, static_cast<float>(1 / 12.92));
  EXPECT_EQ(icc::kDisplayP3ToXYZD50.vals[2][0], -0.00104941f);
}

TEST(IccOutputSpace, CurveValidity) {
  struct Case {
    skcms_TransferFunction fn;
    bool valid;
  };
  // The initialisers run g, a, b, c, d, e, f. The curve is c*x + f below d and (a*x + b)^g + e
  // from d on. With d = 0 only the power part counts, so a or g of zero makes it constant; with d
  // >= 1 the linear part covers the range, so c must not be zero.
  const Case cases[] = {
      {icc::kSRGBTransferFn, true},
      {{2.2f, 1, 0, 0, 0, 0, 0}, true},
      {{2.2f, 0, 0, 0.5f, 0, 0, 0}, false},      // d = 0 and a = 0
      {{0, 1, 0, 0.5f, 0, 0, 0}, false},         // d = 0 and g = 0
      {{2.2f, 1, 0, 0, 1, 0, 0}, false},         // c = 0 and d >= 1
      {{2.2f, 1, 0, -0.1f, 0.5f, 0, 0}, false},  // c < 0
      {{2.2f, 0, 0, 0, 0.5f, 0, 0}, false},      // c = 0 and a = 0
      {{2.2f, -1, 0, 0.5f, 0.5f, 0, 0}, false},  // a < 0
      {{-2.2f, 1, 0, 0.5f, 0.5f, 0, 0}, false},  // g < 0
      {{2.2f, 1, 0, 0.5f, -0.1f, 0, 0}, false},  // d < 0
      {{2.2f, 1, 0, 0.5f, 0.5f, NAN, 0}, false},
      {{2.2f, 1, 0, 0.5f, 2, 0, 0}, true},       // d >= 1 is fine with a linear slope
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(icc::is_valid_transfer_fn(cases[i].fn), cases[i].valid) << "case " << i;
  }
}

TEST(IccOutputSpace, Tolerances) {
  // Strictly below the float 0.001 (widened), strictly below 0.01 in single precision.
  EXPECT_TRUE(icc::transfer_fn_almost_equal(2.4f, 2.4009f));
  // The largest float below the limit passes and the limit itself, on the next line, does not:
  // together they pin the comparison as strict.
  EXPECT_TRUE(icc::transfer_fn_almost_equal(0.0f, nextafterf(0.001f, 0)));
  EXPECT_FALSE(icc::transfer_fn_almost_equal(0.0f, 0.001f));
  EXPECT_FALSE(icc::transfer_fn_almost_equal(2.4f, 2.402f));
  EXPECT_TRUE(icc::color_space_almost_equal(0.5f, 0.509f));
  EXPECT_FALSE(icc::color_space_almost_equal(0.0f, 0.01f));
  EXPECT_FALSE(icc::color_space_almost_equal(0.5f, 0.52f));
  EXPECT_TRUE(icc::is_zero_to_one(0.0f));
  // One float step above 1 is still accepted and two steps are not. There is no such slack below
  // 0, where even -1e-7 is refused.
  EXPECT_TRUE(icc::is_zero_to_one(nextafterf(1, 2)));
  EXPECT_FALSE(icc::is_zero_to_one(nextafterf(nextafterf(1, 2), 2)));
  EXPECT_FALSE(icc::is_zero_to_one(-1e-7f));
  EXPECT_FALSE(icc::is_zero_to_one(NAN));
}

TEST(IccOutputSpace, MakeRGBSnapsCurvesAndHonoursForce) {
  const skcms_Matrix3x3 srgbM = icc::kSRGBToXYZD50;
  const skcms_Matrix3x3 adobeM = ToFloat(kAdobeMatrix);
  skcms_Matrix3x3 nearSrgbM = srgbM;
  // 0.009 is inside the 0.01 matrix tolerance, so this counts as the sRGB matrix, yet its bits
  // differ. SameMatrix can therefore tell a matrix replaced by the exact constant from one passed
  // through.
  nearSrgbM.vals[0][0] += 0.009f;
  const skcms_TransferFunction srgbT = icc::kSRGBTransferFn;
  // Each parameter is less than 0.001 away from the sRGB one, for example 2.4009 against 2.4 and
  // 0.0411 against 0.04045.
  const skcms_TransferFunction nearSrgbT = {2.4009f, 0.9475f, 0.0525f, 0.0771f, 0.0411f, 0.0009f, -0.0009f};
  // This is 563/256, what a gamma of 2.2 becomes in a 'curv' tag: 2.2 * 256 = 563.2, rounded to
  // 563. It is about 0.0008 from 2.2, so it still matches.
  const skcms_TransferFunction adobeT = {2.19921875f, 1, 0, 0, 0, 0, 0};
  const skcms_TransferFunction gamma22WithKnee = {2.2f, 1, 0, 0.5f, 0.01f, 0, 0};  // d > 0: not 2.2
  const skcms_TransferFunction linearT = {1.0005f, 0.9995f, 0, 0, 0, 0, 0};
  // With d = 1 the linear part y = x covers everything below 1, so the exponent 3 has no effect
  // and the curve counts as linear.
  const skcms_TransferFunction linearBySlope = {3, 1, 0, 1, 1, 0, 0};
  const skcms_TransferFunction gamma18 = {1.8f, 1, 0, 0, 0, 0, 0};
  const skcms_TransferFunction& two2 = icc::k2Dot2TransferFn;
  const skcms_TransferFunction& lin = icc::kLinearTransferFn;
  struct Case {
    const char* name;
    skcms_TransferFunction fn;
    skcms_Matrix3x3 m;
    int force;
    skcms_TransferFunction wantFn;
    skcms_Matrix3x3 wantM;
  };
  // Unforced, a matrix near sRGB is replaced by the exact one for the sRGB and linear curves, but
  // not for 2.2. Forced, each case ends with the sRGB matrix and curve, except that a linear curve
  // with a near-sRGB matrix stays linear.
  const Case cases[] = {
      {"near sRGB, sRGB matrix", nearSrgbT, nearSrgbM, 0, srgbT, srgbM},
      {"sRGB curve, own matrix", srgbT, adobeM, 0, srgbT, adobeM},
      {"sRGB curve, own matrix, forced", nearSrgbT, adobeM, 1, srgbT, srgbM},
      {"2.2", adobeT, adobeM, 0, two2, adobeM},
      {"2.2, sRGB matrix kept as given", adobeT, nearSrgbM, 0, two2, nearSrgbM},
      {"2.2 forced", adobeT, adobeM, 1, srgbT, srgbM},
      {"2.2 with a knee is its own curve", gamma22WithKnee, adobeM, 0, gamma22WithKnee, adobeM},
      {"linear, sRGB matrix", linearT, nearSrgbM, 0, lin, srgbM},
      {"linear, sRGB matrix, forced", linearT, nearSrgbM, 1, lin, srgbM},
      {"linear, own matrix", linearT, adobeM, 0, lin, adobeM},
      {"linear by its slope", linearBySlope, adobeM, 0, lin, adobeM},
      {"linear, own matrix, forced", linearT, adobeM, 1, srgbT, srgbM},
      {"other curve", gamma18, adobeM, 0, gamma18, adobeM},
      {"other curve forced", gamma18, adobeM, 1, srgbT, srgbM},
  };
  for (const Case& c : cases) {
    SetSentinel();
    EXPECT_EQ(icc::MakeRGB(c.fn, c.m, c.force), 1) << c.name;
    EXPECT_TRUE(SameCurve(fTransferFn, c.wantFn)) << c.name;
    EXPECT_TRUE(SameMatrix(fToXYZD50_3x3, c.wantM)) << c.name;
  }
  // An invalid curve stores nothing.
  for (const skcms_TransferFunction& bad : {skcms_TransferFunction{2.2f, 0, 0, 0.5f, 0, 0, 0},
                                            skcms_TransferFunction{NAN, 1, 0, 0, 0, 0, 0}}) {
    SetSentinel();
    // Force is on, yet the call answers 0: an invalid curve is refused and not turned into sRGB.
    EXPECT_EQ(icc::MakeRGB(bad, adobeM, 1), 0);
    EXPECT_TRUE(SameCurve(fTransferFn, kSentinelCurve));
    EXPECT_TRUE(SameMatrix(fToXYZD50_3x3, kSentinelMatrix));
  }
}

// A matrix whose rows give a wide triangle under the gamut rule, although their true chromaticity
// triangle is flat: the rule's own area formula decides.
constexpr double kRuleWideMatrix[3][3] = {{0.5, 0.4, 0.1}, {0.2, 0.7, 0.1}, {0.6, 0.3, 0.1}};
// Its determinant is 0.14, so the matrix is invertible and the narrow verdict below rests on the
// gamut rule alone.
constexpr double kNarrowMatrix[3][3] = {{0.5, 0.3, 0.2}, {0.3, 0.6, 0.1}, {0.1, 0.2, 0.7}};
// All entries are equal, so the determinant is zero and the matrix has no inverse. Equal, valid
// curves do not save such a profile from the fallback.
constexpr double kSingularMatrix[3][3] = {{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}};

// When a profile's own curve and matrix can't be used, the choice falls back to the sRGB curve,
// with the Display P3 matrix if the gamut is wide by the rule and the sRGB matrix otherwise. Force
// does not alter the wide case.
TEST(IccOutputSpace, ChoiceForParsedProfiles) {
  const skcms_Matrix3x3 srgbM = icc::kSRGBToXYZD50;
  const skcms_Matrix3x3 p3M = icc::kDisplayP3ToXYZD50;
  const skcms_Matrix3x3 adobeM = ToFloat(kAdobeMatrix);
  const skcms_TransferFunction& srgbT = icc::kSRGBTransferFn;
  const CurveTag g18 = CurveTag::Gamma(1.8), g20 = CurveTag::Gamma(2.0), g24 = CurveTag::Gamma(2.4);
  // The parameters are g, a, b, c, d in ICC order, so here a = 0, b = 0.5, c = 0.5 and d = 0.
  const CurveTag invalid = CurveTag::Para(3, {2.2, 0, 0.5, 0.5, 0});  // d = 0 and a = 0
  struct Case {
    const char* name;
    Bytes profile;
    int force;
    skcms_TransferFunction wantFn;
    skcms_Matrix3x3 wantM;
    int checkColorXform;  // what the exported check answers for the profile
  };
  // Force acts differently on two curves that both end as sRGB: a 2.2 gamma also loses its Adobe
  // matrix, while sampled sRGB curves keep it.
  const Case cases[] = {
      {"Little CMS sRGB", LcmsSrgb(), 1, srgbT, srgbM, 0},
      {"HP sRGB (tables)", FirstChunkOf(TestFile("jpeg/camera/Canon_40D.jpg")), 0, srgbT, srgbM, 0},
      {"Adobe RGB 2.2", MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(2.2)), 0, icc::k2Dot2TransferFn, adobeM, 0},
      {"Adobe RGB 2.2 forced", MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(2.2)), 1, srgbT, srgbM, 0},
      {"sampled sRGB curves, own matrix", MatrixTrcProfile(kAdobeMatrix, CurveTag::SrgbTable(1024)), 0, srgbT, adobeM,
       0},
      {"sampled sRGB curves, own matrix, forced", MatrixTrcProfile(kAdobeMatrix, CurveTag::SrgbTable(1024)), 1, srgbT,
       adobeM, 0},
      {"Display P3", LcmsDisplayP3(), 0, srgbT, p3M, 0},
      {"unequal curves, P3 matrix: wide", MatrixTrcProfile(kP3Matrix, g18, g20, g24), 1, srgbT, p3M, 1},
      {"unequal curves, wide by the rule", MatrixTrcProfile(kRuleWideMatrix, g18, g20, g24), 0, srgbT, p3M, 1},
      {"unequal curves, narrow", MatrixTrcProfile(kNarrowMatrix, g18, g20, g24), 0, srgbT, srgbM, 1},
      {"unequal curves, sRGB matrix: wide by the rule", MatrixTrcProfile(kSrgbMatrix, g18, g20, g24), 0, srgbT, p3M,
       1},
      {"invalid curve, P3 matrix", MatrixTrcProfile(kP3Matrix, invalid), 0, srgbT, p3M, 1},
      {"equal curves, singular matrix", MatrixTrcProfile(kSingularMatrix, g18), 0, srgbT, srgbM, 1},
      {"no matrix", ProfileWithTags({{0x72545243, g18.Encode()}, {0x67545243, g18.Encode()},
                                     {0x62545243, g18.Encode()}}), 0, srgbT, srgbM, 1},
      {"CMYK", TestFile("jpeg/icc/test1.icc"), 0, srgbT, srgbM, 1},
      {"Lab lookup tables", TestFile("jpeg/icc/test3.icc"), 0, srgbT, srgbM, 1},
      {"not a profile", Bytes(300, 0x5A), 0, srgbT, srgbM, 1},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.profile.empty()) << c.name;
    skcms_ICCProfile p;
    // The result is not asserted because the last case has no 'acsp' signature and must fail to
    // parse; a choice is expected even then.
    skcms_Parse(c.profile.data(), c.profile.size(), &p);
    SetSentinel();
    EXPECT_EQ(icc::computeOutputColorSpace(p, c.force), 1) << c.name;
    EXPECT_TRUE(SameCurve(fTransferFn, c.wantFn)) << c.name;
    EXPECT_TRUE(NearMatrix(fToXYZD50_3x3, c.wantM)) << c.name;
    // The check gets only the bytes, not the force flag, so both Adobe 2.2 rows expect 0. It is 1
    // in the rows that need the fallback.
    EXPECT_EQ(checkColorXform(c.profile.data(), static_cast<int32_t>(c.profile.size())), c.checkColorXform) << c.name;
  }
}

TEST(IccOutputSpace, RealProfilesFromCameraFiles) {
  struct Case {
    const char* file;
    skcms_TransferFunction wantFn;
  };
  // HP's sRGB with sampled curves; Apple's Generic RGB, one gamma of 461/256 kept as it is.
  const Case cases[] = {{"jpeg/camera/Canon_40D.jpg", icc::kSRGBTransferFn},
                        {"jpeg/orientation/landscape_3.jpg", {461 / 256.0f, 1, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    // The parsed skcms profile points into these bytes, so they need a name and must outlive p.
    const Bytes profile = FirstChunkOf(TestFile(c.file));
    ASSERT_FALSE(profile.empty()) << c.file;
    skcms_ICCProfile p;
    ASSERT_TRUE(skcms_Parse(profile.data(), profile.size(), &p)) << c.file;
    icc::computeOutputColorSpace(p, 0);
    EXPECT_TRUE(SameCurve(fTransferFn, c.wantFn)) << c.file;
    EXPECT_TRUE(NearMatrix(fToXYZD50_3x3, p.toXYZD50)) << c.file;
    EXPECT_EQ(checkColorXform(profile.data(), static_cast<int32_t>(profile.size())), 0) << c.file;
  }
}

TEST(IccOutputSpace, Make2WantsAllThreeCurvesEqual) {
  // Curves 0 and 1 equal, curve 2 different: Make takes curve 0, Make2 does not (and force is ignored).
  const Bytes bytes = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(1.8), CurveTag::Gamma(1.8), CurveTag::Gamma(2.0));
  skcms_ICCProfile p;
  ASSERT_TRUE(skcms_Parse(bytes.data(), bytes.size(), &p));
  SetSentinel();
  EXPECT_EQ(icc::Make(p, 0), 1);
  EXPECT_EQ(fTransferFn.g, 461 / 256.0f);  // 1.8 as u8Fixed8
  SetSentinel();
  // Make2 refuses the profile because of curve 2 alone, and the sentinel check after it shows that
  // a refusal stores nothing.
  EXPECT_EQ(icc::Make2(p), 0);
  EXPECT_TRUE(SameCurve(fTransferFn, kSentinelCurve));

  const Bytes equal = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(1.8));
  ASSERT_TRUE(skcms_Parse(equal.data(), equal.size(), &p));
  // No new sentinel is needed: the refused call above left the nines in place, so the gamma read
  // next must come from this call.
  EXPECT_EQ(icc::Make2(p), 1);
  EXPECT_EQ(fTransferFn.g, 461 / 256.0f);
  EXPECT_EQ(icc::Make(p, 1), 1);
  EXPECT_TRUE(SameCurve(fTransferFn, icc::kSRGBTransferFn));
}

TEST(IccOutputSpace, DestinationProfileIsBuiltFromTheChoice) {
  const skcms_Matrix3x3 adobeM = ToFloat(kAdobeMatrix);
  icc::SkColorSpaceFn(1.8f, 1, 0, 0, 0, 0, 0, adobeM);
  skcms_ICCProfile dst;
  // Filling the struct with a non-zero pattern exposes a field that toProfile leaves unset; zeroed
  // memory would pass most of the checks below by chance.
  memset(&dst, 0xA5, sizeof dst);
  icc::toProfile(&dst);
  EXPECT_EQ(dst.buffer, nullptr);
  EXPECT_EQ(dst.size, 0u);
  EXPECT_EQ(dst.data_color_space, skcms_Signature_RGB);
  EXPECT_EQ(dst.pcs, skcms_Signature_XYZ);
  EXPECT_EQ(dst.tag_count, 0u);
  ASSERT_TRUE(dst.has_trc);
  // In skcms a table_entries of 0 marks a curve as parametric, so all three channels must carry
  // the chosen function itself and no table.
  for (const skcms_Curve& curve : dst.trc) {
    EXPECT_EQ(curve.table_entries, 0u);
    EXPECT_EQ(curve.table_16, nullptr);
    EXPECT_TRUE(SameCurve(curve.parametric, skcms_TransferFunction{1.8f, 1, 0, 0, 0, 0, 0}));
  }
  ASSERT_TRUE(dst.has_toXYZD50);
  EXPECT_TRUE(SameMatrix(dst.toXYZD50, adobeM));

  // The destination of the Adobe profile describes the same colours as the profile itself.
  const Bytes bytes = MatrixTrcProfile(kAdobeMatrix, CurveTag::Gamma(1.8));
  skcms_ICCProfile src;
  ASSERT_TRUE(skcms_Parse(bytes.data(), bytes.size(), &src));
  // toProfile takes its curve and matrix from the globals, so the choice has to be made first. It
  // replaces the values set by hand at the start of the test.
  icc::computeOutputColorSpace(src, 0);
  icc::toProfile(&dst);
  // The comparison is approximate, which is needed because dst holds a parametric curve and src
  // the parsed tags.
  EXPECT_TRUE(skcms_ApproximatelyEqualProfiles(&src, &dst));
}

}  // namespace
