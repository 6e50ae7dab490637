// The colour work of the kit, done by Little CMS: profile comparison and the pixel transform. A record
// becomes a Little CMS profile from its bytes when it has them (so tables and lookup-table profiles
// keep their full meaning), else from its curves and matrix as a matrix/TRC display profile.
#include <lcms2.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "codec/icc/cms_kit.h"

namespace {

cmsToneCurve* ToneCurveOf(const skcms_Curve& curve) {
  if (curve.table_entries == 0) {
    const skcms_TransferFunction& f = curve.parametric;
    // Little CMS type 5 is the seven-parameter ICC curve with the same parameter order.
    const cmsFloat64Number params[7] = {f.g, f.a, f.b, f.c, f.d, f.e, f.f};
    return cmsBuildParametricToneCurve(nullptr, 5, params);
  }
  if (curve.table_entries > 65530) return nullptr;
  std::vector<cmsUInt16Number> values(curve.table_entries);
  for (uint32_t i = 0; i < curve.table_entries; ++i) {
    if (curve.table_16 != nullptr) {
      values[i] = static_cast<cmsUInt16Number>((curve.table_16[2 * i] << 8) | curve.table_16[2 * i + 1]);
    } else if (curve.table_8 != nullptr) {
      values[i] = static_cast<cmsUInt16Number>(curve.table_8[i] * 257);
    } else {
      return nullptr;
    }
  }
  return cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(values.size()), values.data());
}

// A matrix/TRC display profile with D50 white from the record's curves and matrix.
cmsHPROFILE ProfileFromCurvesAndMatrix(const skcms_ICCProfile& p) {
  cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
  if (h == nullptr) return nullptr;
  cmsSetProfileVersion(h, 4.3);
  cmsSetDeviceClass(h, cmsSigDisplayClass);
  cmsSetColorSpace(h, cmsSigRgbData);
  cmsSetPCS(h, cmsSigXYZData);
  bool ok = cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0;
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int i = 0; i < 3 && ok; ++i) {
    const cmsCIEXYZ xyz = {p.toXYZD50.vals[0][i], p.toXYZD50.vals[1][i], p.toXYZD50.vals[2][i]};
    ok = cmsWriteTag(h, colorants[i], &xyz) != 0;
    cmsToneCurve* tone = ok ? ToneCurveOf(p.trc[i]) : nullptr;
    ok = tone != nullptr && cmsWriteTag(h, curves[i], tone) != 0;
    if (tone != nullptr) cmsFreeToneCurve(tone);
  }
  if (!ok) {
    cmsCloseProfile(h);
    return nullptr;
  }
  return h;
}

cmsHPROFILE LcmsProfileOf(const skcms_ICCProfile& p) {
  if (p.buffer != nullptr && p.size > 0) {
    cmsHPROFILE h = cmsOpenProfileFromMem(p.buffer, p.size);
    if (h != nullptr) return h;
  }
  if (p.data_color_space != skcms_Signature_RGB || !p.has_trc || !p.has_toXYZD50) return nullptr;
  return ProfileFromCurvesAndMatrix(p);
}

cmsHTRANSFORM TransformBetween(const skcms_ICCProfile& src, cmsUInt32Number srcType, const skcms_ICCProfile& dst,
                               cmsUInt32Number dstType, cmsUInt32Number flags) {
  cmsHPROFILE from = LcmsProfileOf(src);
  cmsHPROFILE to = LcmsProfileOf(dst);
  cmsHTRANSFORM xf = nullptr;
  if (from != nullptr && to != nullptr) {
    xf = cmsCreateTransform(from, srcType, to, dstType, INTENT_PERCEPTUAL, flags | cmsFLAGS_NOCACHE);
  }
  if (from != nullptr) cmsCloseProfile(from);
  if (to != nullptr) cmsCloseProfile(to);
  return xf;
}

bool SameCurve(const skcms_Curve& x, const skcms_Curve& y) {
  return x.table_entries == y.table_entries && x.table_8 == y.table_8 && x.table_16 == y.table_16 &&
         memcmp(&x.parametric, &y.parametric, sizeof x.parametric) == 0;
}

// Field by field (bitwise for the floats), so that a record rebuilt with the same content matches.
bool SameRecord(const skcms_ICCProfile& x, const skcms_ICCProfile& y) {
  if (x.buffer != y.buffer || x.size != y.size || x.buffer_hash != y.buffer_hash ||
      x.data_color_space != y.data_color_space || x.pcs != y.pcs || x.tag_count != y.tag_count ||
      x.has_trc != y.has_trc || x.has_toXYZD50 != y.has_toXYZD50 ||
      memcmp(&x.toXYZD50, &y.toXYZD50, sizeof x.toXYZD50) != 0) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!SameCurve(x.trc[i], y.trc[i])) return false;
  }
  return true;
}

// The last pixel conversion a thread built, kept for the next rows with the same two profiles.
struct TransformCache {
  bool valid = false;
  skcms_ICCProfile src{};
  skcms_ICCProfile dst{};
  cmsHTRANSFORM xf = nullptr;  // null: the pair cannot be converted

  ~TransformCache() { Reset(); }
  void Reset() {
    if (xf != nullptr) cmsDeleteTransform(xf);
    xf = nullptr;
    valid = false;
  }
};

thread_local TransformCache tTransformCache;

}  // namespace

bool skcms_ApproximatelyEqualProfiles(const skcms_ICCProfile* a, const skcms_ICCProfile* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a == b) return true;
  if (a->buffer != nullptr && b->buffer != nullptr && a->size == b->size &&
      memcmp(a->buffer, b->buffer, a->size) == 0) {
    return true;
  }
  if (a->data_color_space != b->data_color_space) return false;

  cmsHTRANSFORM xf = TransformBetween(*a, TYPE_RGB_FLT, *b, TYPE_RGB_FLT, cmsFLAGS_NOOPTIMIZE);
  if (xf == nullptr) return false;
  constexpr int kLevels = 9;
  std::vector<float> in, out(3 * kLevels * kLevels * kLevels);
  in.reserve(out.size());
  for (int r = 0; r < kLevels; ++r)
    for (int g = 0; g < kLevels; ++g)
      for (int bl = 0; bl < kLevels; ++bl) {
        in.push_back(static_cast<float>(r) / (kLevels - 1));
        in.push_back(static_cast<float>(g) / (kLevels - 1));
        in.push_back(static_cast<float>(bl) / (kLevels - 1));
      }
  cmsDoTransform(xf, in.data(), out.data(), kLevels * kLevels * kLevels);
  cmsDeleteTransform(xf);
  constexpr float kTolerance = 1.0f / 255;
  for (size_t i = 0; i < in.size(); ++i) {
    if (!(fabsf(out[i] - in[i]) <= kTolerance)) return false;  // NaN fails too
  }
  return true;
}

bool skcms_Transform(const void* src, int srcFormat, int srcAlpha, const skcms_ICCProfile* srcProfile,
                     void* dst, int dstFormat, int dstAlpha, const skcms_ICCProfile* dstProfile,
                     size_t count) {
  if (srcFormat != skcms_PixelFormat_RGBA_8888 || dstFormat != skcms_PixelFormat_RGBA_8888 ||
      srcAlpha != skcms_AlphaFormat_Opaque || dstAlpha != skcms_AlphaFormat_Opaque) {
    return false;
  }
  if (src == nullptr || dst == nullptr || srcProfile == nullptr || dstProfile == nullptr) return false;
  if (count == 0) return true;

  TransformCache& cache = tTransformCache;
  if (!cache.valid || !SameRecord(cache.src, *srcProfile) || !SameRecord(cache.dst, *dstProfile)) {
    cache.Reset();
    cache.src = *srcProfile;
    cache.dst = *dstProfile;
    cache.xf = TransformBetween(*srcProfile, TYPE_RGBA_8, *dstProfile, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
    cache.valid = true;
  }
  if (cache.xf == nullptr) return false;

  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint8_t* out = static_cast<uint8_t*>(dst);
  constexpr size_t kMaxRun = 1u << 30;  // pixels per call of Little CMS (its count is 32-bit)
  while (count > 0) {
    const size_t run = count < kMaxRun ? count : kMaxRun;
    cmsDoTransform(cache.xf, in, out, static_cast<cmsUInt32Number>(run));
    in += 4 * run;
    out += 4 * run;
    count -= run;
  }
  return true;
}
