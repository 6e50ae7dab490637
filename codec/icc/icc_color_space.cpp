// The output colour space chosen for an embedded profile: the profile's own matrix/curve space with its
// curve snapped to sRGB, 2.2 or linear when close, the sRGB curve with the profile's matrix, a Display
// P3 space for wide gamuts, or sRGB.
#include <math.h>
#include <string.h>

#include "codec/icc/icc_color_space.h"

namespace icc {

skcms_TransferFunction fTransferFn = {0, 0, 0, 0, 0, 0, 0};
skcms_Matrix3x3 fToXYZD50_3x3 = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};

const skcms_TransferFunction kSRGBTransferFn = {2.4f, 0.947867274f, 0.0521326996f, 0.0773993805f, 0.04045f, 0, 0};
// With d = 0 the power segment covers every x >= 0, so c and f play no part; the linear curve
// below works the same way.
const skcms_TransferFunction k2Dot2TransferFn = {2.2f, 1, 0, 0, 0, 0, 0};
const skcms_TransferFunction kLinearTransferFn = {1, 1, 0, 0, 0, 0, 0};
// Each row sums to one coordinate of the D50 white, about 0.9643, 1.0000 and 0.8251, because
// linear R = G = B = 1 is white.
const skcms_Matrix3x3 kSRGBToXYZD50 = {{{0.436065674f, 0.385147095f, 0.143066406f},
                                        {0.222488403f, 0.716873169f, 0.0606079102f},
                                        {0.0139160156f, 0.0970764160f, 0.714096069f}}};
const skcms_Matrix3x3 kDisplayP3ToXYZD50 = {{{0.515102f, 0.291965f, 0.157153f},
                                             {0.241182f, 0.692236f, 0.0665819f},
                                             {-0.00104941f, 0.0418818f, 0.784378f}}};

std::mutex& OutputSpaceLock() {
  static std::mutex lock;
  return lock;
}

namespace {

// Writes the pair that toProfile later reads back. The caller holds OutputSpaceLock() from the
// choice until that copy, or another thread's choice could replace the curve, the matrix or both
// in between.
void Store(const skcms_TransferFunction& fn, const skcms_Matrix3x3& toXYZD50) {
  fTransferFn = fn;
  fToXYZD50_3x3 = toXYZD50;
}

bool AllParametric(const skcms_ICCProfile& p) {
  return p.trc[0].table_entries == 0 && p.trc[1].table_entries == 0 && p.trc[2].table_entries == 0;
}

// Compares bit patterns, which works because the struct is seven floats without padding. It says
// nothing about sampled curves: the parser leaves their parameters zeroed, so two different tables
// would look equal. Callers therefore check AllParametric first.
bool SameParameters(const skcms_Curve& x, const skcms_Curve& y) {
  return memcmp(&x.parametric, &y.parametric, sizeof x.parametric) == 0;
}

}  // namespace

float SkTAbs(float x) { return x < 0 ? -x : x; }

bool SkScalarIsNaN(float x) { return x != x; }

bool is_zero_to_one(float x) { return 0 <= x && x <= nextafterf(1, 2); }

bool transfer_fn_almost_equal(float x, float y) {
  return fabs(static_cast<double>(x) - static_cast<double>(y)) < static_cast<double>(0.001f);
}

bool color_space_almost_equal(float x, float y) { return SkTAbs(x - y) < 0.01f; }

bool is_valid_transfer_fn(const skcms_TransferFunction& fn) {
  // NaN has to be caught first, since it makes each comparison below false and would pass as
  // valid.
  if (SkScalarIsNaN(fn.a) || SkScalarIsNaN(fn.b) || SkScalarIsNaN(fn.c) || SkScalarIsNaN(fn.d) ||
      SkScalarIsNaN(fn.e) || SkScalarIsNaN(fn.f) || SkScalarIsNaN(fn.g)) {
    return false;
  }
  // A para curve of type 1 or 2 with positive a and b lands here: a = 1, b = 0.1 gives d = -0.1,
  // and the curve is refused.
  if (fn.d < 0) return false;
  if (fn.d == 0 && (fn.a == 0 || fn.g == 0)) return false;
  // Here the linear segment spans all of [0, 1) and is flat, so the inputs could not be told
  // apart.
  if (fn.c == 0 && fn.d >= 1) return false;
  if (fn.c < 0) return false;
  if (fn.c == 0 && (fn.a == 0 || fn.g == 0)) return false;
  if (fn.a < 0) return false;
  if (fn.g < 0) return false;
  return true;
}

bool is_almost_srgb(const skcms_TransferFunction& fn) {
  const skcms_TransferFunction& s = kSRGBTransferFn;
  return transfer_fn_almost_equal(s.a, fn.a) && transfer_fn_almost_equal(s.b, fn.b) &&
         transfer_fn_almost_equal(s.c, fn.c) && transfer_fn_almost_equal(s.d, fn.d) &&
         transfer_fn_almost_equal(s.e, fn.e) && transfer_fn_almost_equal(s.f, fn.f) &&
         transfer_fn_almost_equal(s.g, fn.g);
}

// The values c and f are not compared because d <= 0 leaves no x >= 0 to the linear segment. A
// 'curv' gamma stored as 563/256 = 2.19922 is 0.00078 away from 2.2 and so still matches.
bool is_almost_2dot2(const skcms_TransferFunction& fn) {
  return transfer_fn_almost_equal(1.0f, fn.a) && transfer_fn_almost_equal(0.0f, fn.b) &&
         transfer_fn_almost_equal(0.0f, fn.e) && transfer_fn_almost_equal(2.2f, fn.g) && fn.d <= 0.0f;
}

bool is_almost_linear(const skcms_TransferFunction& fn) {
  // The power segment is the identity over the whole range, or the linear segment is.
  const bool linearExponential = transfer_fn_almost_equal(1.0f, fn.a) && transfer_fn_almost_equal(0.0f, fn.b) &&
                                 transfer_fn_almost_equal(0.0f, fn.e) && transfer_fn_almost_equal(1.0f, fn.g) &&
                                 fn.d <= 0.0f;
  const bool linearFn = transfer_fn_almost_equal(1.0f, fn.c) && transfer_fn_almost_equal(0.0f, fn.f) && fn.d >= 1.0f;
  return linearExponential || linearFn;
}

bool xyz_almost_equal(const skcms_Matrix3x3& x, const skcms_Matrix3x3& y) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!color_space_almost_equal(x.vals[r][c], y.vals[r][c])) return false;
  return true;
}

bool is_wide_gamut(const skcms_ICCProfile& profile) {
  if (!profile.has_toXYZD50) return false;
  const skcms_Matrix3x3& m = profile.toXYZD50;
  float x[3], y[3];
  for (int r = 0; r < 3; ++r) {
    const float sum = m.vals[r][0] + m.vals[r][1] + m.vals[r][2];
    x[r] = m.vals[r][0] / sum;
    y[r] = m.vals[r][1] / sum;
  }
  const float area = x[0] * y[1] + x[1] * y[2] - x[0] * y[2] - x[2] * y[1] - x[1] * y[0];
  return 0.5f * SkTAbs(area) > kWideGamutArea;
}

int MakeSRGB() {
  Store(kSRGBTransferFn, kSRGBToXYZD50);
  return 1;
}

int MakeSRGBLinear() {
  Store(kLinearTransferFn, kSRGBToXYZD50);
  return 1;
}

int SkColorSpaceFn(float g, float a, float b, float c, float d, float e, float f, const skcms_Matrix3x3& toXYZD50) {
  Store(skcms_TransferFunction{g, a, b, c, d, e, f}, toXYZD50);
  return 1;
}

// Validation comes first, so nothing is stored for a bad curve. Past it, each branch either stores
// a pair or hands over to MakeSRGB or MakeSRGBLinear. A nonzero force turns each outcome into
// plain sRGB except one: a linear curve whose matrix is close to sRGB stays linear.
int MakeRGB(const skcms_TransferFunction& fn, const skcms_Matrix3x3& toXYZD50, int force) {
  if (!is_valid_transfer_fn(fn)) return 0;
  if (is_almost_srgb(fn)) {
    if (xyz_almost_equal(toXYZD50, kSRGBToXYZD50) || force) return MakeSRGB();
    Store(kSRGBTransferFn, toXYZD50);
  } else if (is_almost_2dot2(fn)) {
    if (force) return MakeSRGB();
    Store(k2Dot2TransferFn, toXYZD50);
  } else if (is_almost_linear(fn)) {
    // Tested before force, which is what lets linear sRGB survive a forced call.
    if (xyz_almost_equal(toXYZD50, kSRGBToXYZD50)) return MakeSRGBLinear();
    if (force) return MakeSRGB();
    Store(kLinearTransferFn, toXYZD50);
  } else {
    if (force) return MakeSRGB();
    Store(fn, toXYZD50);
  }
  return 1;
}

int Make(const skcms_ICCProfile& profile, int force) {
  if (!profile.has_toXYZD50 || !profile.has_trc) return 0;
  // Compares by resulting colours, so a profile that stores the sRGB curve as a sampled table is
  // also caught here, before any test that needs parameters.
  if (skcms_ApproximatelyEqualProfiles(&profile, skcms_sRGB_profile())) return MakeSRGB();
  skcms_Matrix3x3 inverse;
  // Only the success of the inversion matters and the inverse itself is dropped: a singular matrix
  // cannot serve as an output space, because colours could not be converted back from it.
  if (!skcms_Matrix3x3_invert(&profile.toXYZD50, &inverse)) return 0;
  if (AllParametric(profile) && SameParameters(profile.trc[0], profile.trc[1])) {
    return MakeRGB(profile.trc[0].parametric, profile.toXYZD50, force);
  }
  // Reached by sampled curves and by parametric ones that differ. Those that undo the inverse sRGB
  // curve closely enough are replaced by the exact sRGB curve, while the profile's matrix is kept.
  if (skcms_TRCs_AreApproximateInverse(&profile, skcms_sRGB_Inverse_TransferFunction())) {
    return MakeRGB(kSRGBTransferFn, profile.toXYZD50, 0);
  }
  return 0;
}

int Make2(const skcms_ICCProfile& profile) {
  if (!profile.has_toXYZD50 || !profile.has_trc) return 0;
  if (skcms_ApproximatelyEqualProfiles(&profile, skcms_sRGB_profile())) return MakeSRGB();
  skcms_Matrix3x3 inverse;
  if (!skcms_Matrix3x3_invert(&profile.toXYZD50, &inverse)) return 0;
  if (AllParametric(profile) && SameParameters(profile.trc[0], profile.trc[1]) &&
      SameParameters(profile.trc[0], profile.trc[2])) {
    return MakeRGB(profile.trc[0].parametric, profile.toXYZD50, 0);
  }
  if (skcms_TRCs_AreApproximateInverse(&profile, skcms_sRGB_Inverse_TransferFunction())) {
    return MakeRGB(kSRGBTransferFn, profile.toXYZD50, 0);
  }
  return 0;
}

// Also handles a record that skcms_Parse left cleared: both has_ flags are false, so Make returns
// 0, the gamut test is skipped and sRGB is stored.
int computeOutputColorSpace(const skcms_ICCProfile& profile, int force) {
  if (Make(profile, force)) return 1;
  if (profile.has_toXYZD50 && is_wide_gamut(profile)) {
    // The result needs no check: the sRGB curve is valid, and the P3 matrix differs from sRGB by
    // 0.079 in its first entry, far over the 0.01 tolerance, so this pair is stored as it is.
    MakeRGB(kSRGBTransferFn, kDisplayP3ToXYZD50, 0);
    return 1;
  }
  return MakeSRGB();
}

void toProfile(skcms_ICCProfile* profile) {
  // Zeroing also leaves the buffer, the hash and the table pointers null, marking a record built
  // in code. It borrows no profile bytes, so it stays usable after the lock is released.
  memset(profile, 0, sizeof *profile);
  profile->data_color_space = skcms_Signature_RGB;
  profile->pcs = skcms_Signature_XYZ;
  profile->has_trc = true;
  for (skcms_Curve& curve : profile->trc) {
    curve.table_entries = 0;
    curve.parametric = fTransferFn;
  }
  profile->has_toXYZD50 = true;
  profile->toXYZD50 = fToXYZD50_3x3;
}

}  // namespace icc
