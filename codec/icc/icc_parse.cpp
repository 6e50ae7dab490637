// ICC profile parsing and the curve and matrix arithmetic of the colour-management kit: the header and
// tag table, the 'curv', 'para' and 'XYZ ' tag types of matrix/TRC profiles, curve evaluation, the
// matrix inverse and the curve-inverse test. No colour transform happens here (see cms_kit.cpp).
#include <math.h>
#include <string.h>

#include <cmath>

#include "codec/icc/cms_kit.h"

namespace {

// A four-byte tag count follows the header, so the first tag entry starts at byte 132.
constexpr uint32_t kHeaderBytes = 128;
// Signature, offset from the start of the profile and size, four bytes each.
constexpr uint32_t kTagEntryBytes = 12;
constexpr uint32_t kSignatureAcsp = 0x61637370;  // 'acsp' at byte 36 of every profile

constexpr uint32_t kTagRedTrc = 0x72545243;    // 'rTRC'
constexpr uint32_t kTagGreenTrc = 0x67545243;  // 'gTRC'
constexpr uint32_t kTagBlueTrc = 0x62545243;   // 'bTRC'
constexpr uint32_t kTagRedXyz = 0x7258595A;    // 'rXYZ'
constexpr uint32_t kTagGreenXyz = 0x6758595A;  // 'gXYZ'
constexpr uint32_t kTagBlueXyz = 0x6258595A;   // 'bXYZ'

constexpr uint32_t kTypeCurv = 0x63757276;  // 'curv'
constexpr uint32_t kTypePara = 0x70617261;  // 'para'
constexpr uint32_t kTypeXyz = 0x58595A20;   // 'XYZ '

// Reads byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// s15Fixed16Number.
float S15Fixed16(const uint8_t* p) {
  // The cast to a signed type gives negative values their meaning: 0xFFFF0000 becomes -65536 /
  // 65536 = -1.0, and 0x00018000 becomes 1.5.
  return static_cast<float>(static_cast<double>(static_cast<int32_t>(Be32(p))) / 65536.0);
}

uint64_t Fingerprint(const uint8_t* data, uint32_t size) {
  uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (uint32_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ULL;
  return h;
}

// Null data means the tag is absent. A tag that is present but has size 0 still has non-null data
// and is left for the type parsers to reject.
struct TagData {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Tag data of `signature`, or an empty TagData when the profile has no such tag.
TagData FindTag(const uint8_t* profile, uint32_t tagCount, uint32_t signature) {
  // The first entry wins when a signature occurs twice. Offsets and sizes are used unchecked here,
  // which relies on skcms_Parse having tested the whole table beforehand.
  for (uint32_t i = 0; i < tagCount; ++i) {
    const uint8_t* entry = profile + kHeaderBytes + 4 + i * kTagEntryBytes;
    if (Be32(entry) == signature) return TagData{profile + Be32(entry + 4), Be32(entry + 8)};
  }
  return TagData{};
}

// Parameters of the ICC parametric function types 0 to 4.
constexpr uint32_t kParaCounts[5] = {1, 3, 4, 5, 7};

// Turns a 'curv' or 'para' tag into either parameters or a pointer to a table. After a false
// return the curve may be partly filled, so the caller has to discard it.
bool ParseCurve(const TagData& tag, skcms_Curve* curve) {
  *curve = skcms_Curve{};
  // Both types need these 12 bytes: the type signature, four reserved bytes, then the entry count
  // or the function number.
  if (tag.size < 12) return false;
  const uint32_t type = Be32(tag.data);
  if (type == kTypeCurv) {
    const uint32_t entries = Be32(tag.data + 8);
    // The sum is done in 64 bits because 2 * 0x80000000 would wrap to 0 in 32 bits and let a
    // 12-byte tag claim two billion entries.
    if (static_cast<uint64_t>(tag.size) < 12 + 2 * static_cast<uint64_t>(entries)) return false;
    if (entries == 0) {  // identity
      curve->parametric = skcms_TransferFunction{1.0f, 1.0f, 0, 0, 0, 0, 0};
    } else if (entries == 1) {  // a pure gamma as u8Fixed8Number
      curve->parametric = skcms_TransferFunction{Be16(tag.data + 12) / 256.0f, 1.0f, 0, 0, 0, 0, 0};
    } else {
      // The table is not copied, so the curve is valid only as long as the profile bytes. At least
      // two entries are guaranteed here.
      curve->table_entries = entries;
      curve->table_16 = tag.data + 12;
    }
    return true;
  }
  if (type != kTypePara) return false;
  const uint32_t function = Be16(tag.data + 8);
  // The range test must come first, as it guards the index into kParaCounts. Type 3, for example,
  // has five parameters and needs 12 + 20 = 32 bytes.
  if (function > 4 || tag.size < 12 + 4 * kParaCounts[function]) return false;
  float p[7] = {};
  for (uint32_t i = 0; i < kParaCounts[function]; ++i) p[i] = S15Fixed16(tag.data + 12 + 4 * i);
  skcms_TransferFunction& fn = curve->parametric;
  fn = skcms_TransferFunction{p[0], 1.0f, 0, 0, 0, 0, 0};
  switch (function) {
    case 0:  // y = x^g
      break;
    case 1:  // y = (a x + b)^g for x >= -b/a, else 0
    case 2:  // y = (a x + b)^g + c for x >= -b/a, else c
      if (p[1] == 0.0f) return false;
      fn.a = p[1];
      fn.b = p[2];
      // The break lies where a x + b reaches zero: a = 1.25 and b = -0.25 give d = 0.2. Below it c
      // is 0, so the result is just f.
      fn.d = -p[2] / p[1];
      // The constant is added on both sides of the break, hence it goes to e and f alike.
      if (function == 2) fn.e = fn.f = p[3];
      break;
    case 3:  // y = (a x + b)^g for x >= d, else c x
      fn = skcms_TransferFunction{p[0], p[1], p[2], p[3], p[4], 0, 0};
      break;
    default:  // y = (a x + b)^g + e for x >= d, else c x + f
      fn = skcms_TransferFunction{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
      break;
  }
  return true;
}

// Needs 8 bytes of type header and 12 for one triple; further triples are ignored. Values may be
// negative, as colorants of wide gamuts can be.
bool ParseXyz(const TagData& tag, float xyz[3]) {
  if (tag.size < 20 || Be32(tag.data) != kTypeXyz) return false;
  for (int i = 0; i < 3; ++i) xyz[i] = S15Fixed16(tag.data + 8 + 4 * i);
  return true;
}

// The curves (all three or none) and the colorant matrix of an RGB profile. False when one of their
// tags is there but unreadable.
bool ParseMatrixTrc(const uint8_t* bytes, skcms_ICCProfile* p) {
  const uint32_t trcTags[3] = {kTagRedTrc, kTagGreenTrc, kTagBlueTrc};
  const uint32_t xyzTags[3] = {kTagRedXyz, kTagGreenXyz, kTagBlueXyz};
  TagData trc[3], xyz[3];
  int trcFound = 0, xyzFound = 0;
  for (int i = 0; i < 3; ++i) {
    trc[i] = FindTag(bytes, p->tag_count, trcTags[i]);
    xyz[i] = FindTag(bytes, p->tag_count, xyzTags[i]);
    trcFound += trc[i].data != nullptr;
    xyzFound += xyz[i].data != nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    // A curve that is present is parsed even if another is missing, so one malformed curve tag
    // fails the whole profile.
    if (trc[i].data != nullptr && !ParseCurve(trc[i], &p->trc[i])) return false;
  }
  if (trcFound != 3) {
    // Drops the curves that did parse, so a record without has_trc carries no leftovers.
    for (skcms_Curve& curve : p->trc) curve = skcms_Curve{};
  }
  p->has_trc = trcFound == 3;
  // Missing colorants are no error; they only leave has_toXYZD50 false. With a Lab connection
  // space the colorant tags are not even read.
  if (p->pcs == skcms_Signature_XYZ && xyzFound == 3) {
    for (int column = 0; column < 3; ++column) {
      float v[3];
      if (!ParseXyz(xyz[column], v)) return false;
      // Each colorant tag holds X, Y and Z of one primary and so fills a column, not a row.
      for (int row = 0; row < 3; ++row) p->toXYZD50.vals[row][column] = v[row];
    }
    p->has_toXYZD50 = true;
  }
  return true;
}

constexpr skcms_TransferFunction kKitSrgbCurve = {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f, 0, 0};
constexpr skcms_Matrix3x3 kKitSrgbMatrix = {{{0.436065674f, 0.385147095f, 0.143066406f},
                                             {0.222488403f, 0.716873169f, 0.0606079102f},
                                             {0.0139160156f, 0.0970764160f, 0.714096069f}}};

skcms_ICCProfile MakeKitSrgb() {
  skcms_ICCProfile p{};
  p.data_color_space = skcms_Signature_RGB;
  p.pcs = skcms_Signature_XYZ;
  p.has_trc = true;
  for (skcms_Curve& curve : p.trc) curve.parametric = kKitSrgbCurve;
  p.has_toXYZD50 = true;
  p.toXYZD50 = kKitSrgbMatrix;
  return p;
}

}  // namespace

bool skcms_Parse(const void* buffer, uint64_t size, skcms_ICCProfile* profile) {
  if (profile == nullptr) return false;
  *profile = skcms_ICCProfile{};
  if (buffer == nullptr || size < kHeaderBytes + 4) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  const uint32_t declared = Be32(bytes);
  // The declared size may be smaller than the buffer. From here on it is the limit for every
  // check, and bytes after it are ignored.
  if (declared < kHeaderBytes + 4 || declared > size || Be32(bytes + 36) != kSignatureAcsp) return false;

  // Filled as a local and copied out only at the end, which keeps the caller's record cleared on
  // each failing path.
  skcms_ICCProfile p{};
  p.buffer = bytes;
  p.size = declared;
  p.data_color_space = Be32(bytes + 16);
  p.pcs = Be32(bytes + 20);
  p.tag_count = Be32(bytes + kHeaderBytes);
  // Dividing avoids the overflow that multiplying the count by 12 could cause, and the subtraction
  // cannot wrap after the minimum test above. A 168-byte profile has room for (168 - 132) / 12 = 3
  // tags.
  if (p.tag_count > (declared - kHeaderBytes - 4) / kTagEntryBytes) return false;
  for (uint32_t i = 0; i < p.tag_count; ++i) {
    const uint8_t* entry = bytes + kHeaderBytes + 4 + i * kTagEntryBytes;
    // Added in 64 bits, since offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and appear to
    // fit. FindTag and the tag parsers depend on this check.
    if (static_cast<uint64_t>(Be32(entry + 4)) + Be32(entry + 8) > declared) return false;
  }
  if (p.data_color_space == skcms_Signature_RGB && !ParseMatrixTrc(bytes, &p)) return false;
  p.buffer_hash = Fingerprint(bytes, declared);
  *profile = p;
  return true;
}

const skcms_ICCProfile* skcms_sRGB_profile() {
  static const skcms_ICCProfile kSrgb = MakeKitSrgb();
  return &kSrgb;
}

// The curve form has no outer factor, so 1.055 moves inside the power as 1.055^2.4, about 1.1371.
// At x = 1 this gives 1.055 - 0.055 = 1.
const skcms_TransferFunction* skcms_sRGB_Inverse_TransferFunction() {
  // x >= 0.0031308: 1.055 x^(1/2.4) - 0.055, written as (a x)^g + e with a = 1.055^2.4; else 12.92 x.
  static const skcms_TransferFunction kInverse = {
      1 / 2.4f, static_cast<float>(std::pow(1.055, 2.4)), 0, 12.92f, 0.0031308f, -0.055f, 0};
  return &kInverse;
}

// Negative inputs are mirrored, f(-x) = -f(x). The base is clamped at 0 because powf of a negative
// base with a fractional exponent is NaN.
float skcms_TransferFunction_eval(const skcms_TransferFunction* fn, float x) {
  const float sign = x < 0 ? -1.0f : 1.0f;
  x = fabsf(x);
  const float y = x < fn->d ? fn->c * x + fn->f : powf(fmaxf(fn->a * x + fn->b, 0.0f), fn->g) + fn->e;
  return sign * y;
}

float skcms_Curve_eval(const skcms_Curve* curve, float x) {
  if (curve->table_entries == 0) return skcms_TransferFunction_eval(&curve->parametric, x);
  const uint32_t n = curve->table_entries;
  if (!(x > 0.0f)) x = 0.0f;  // also NaN
  if (x > 1.0f) x = 1.0f;
  // With n = 3 and x = 0.75 the position is 1.5, so entries 1 and 2 are mixed half and half.
  const float position = x * static_cast<float>(n - 1);
  uint32_t lo = static_cast<uint32_t>(position);
  // For very large tables n - 1 can round up when converted to float, which would put the index
  // past the end.
  if (lo > n - 1) lo = n - 1;
  const uint32_t hi = lo + 1 < n ? lo + 1 : lo;
  const float t = position - static_cast<float>(lo);
  float vlo, vhi;
  if (curve->table_16 != nullptr) {
    vlo = Be16(curve->table_16 + 2 * lo) / 65535.0f;
    vhi = Be16(curve->table_16 + 2 * hi) / 65535.0f;
  } else if (curve->table_8 != nullptr) {
    vlo = curve->table_8[lo] / 255.0f;
    vhi = curve->table_8[hi] / 255.0f;
  } else {
    return x;
  }
  return vlo + (vhi - vlo) * t;
}

// Divides the adjugate by the determinant, working in double. The result is built in a local, so
// src and dst may be the same matrix and dst is untouched on failure; a null dst just tests
// invertibility.
bool skcms_Matrix3x3_invert(const skcms_Matrix3x3* src, skcms_Matrix3x3* dst) {
  if (src == nullptr) return false;
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = src->vals[r][c];
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adj[3][3] = {{c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
                            {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
                            {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  skcms_Matrix3x3 inverse;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double v = adj[r][c] / det;
      // Checked after narrowing, because a finite double can still overflow to infinity as a
      // float.
      if (!std::isfinite(static_cast<float>(v))) return false;
      inverse.vals[r][c] = static_cast<float>(v);
    }
  }
  if (dst != nullptr) *dst = inverse;
  return true;
}

// Samples 257 points including both ends. A pure 2.2 gamma is refused: 0.5 becomes 0.2176 and
// comes back as about 0.5039, off by 0.0039 where 1/512 = 0.00195 is allowed.
bool skcms_TRCs_AreApproximateInverse(const skcms_ICCProfile* profile, const skcms_TransferFunction* inverse) {
  if (profile == nullptr || inverse == nullptr || !profile->has_trc) return false;
  constexpr int kSteps = 256;
  constexpr float kTolerance = 1.0f / 512;
  for (const skcms_Curve& curve : profile->trc) {
    for (int i = 0; i <= kSteps; ++i) {
      const float x = static_cast<float>(i) / kSteps;
      const float back = skcms_TransferFunction_eval(inverse, skcms_Curve_eval(&curve, x));
      if (!(fabsf(back - x) <= kTolerance)) return false;  // NaN fails too
    }
  }
  return true;
}
