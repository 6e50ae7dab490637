// Fixtures of the ICC tests: matrix/TRC profiles written byte by byte (so that every curve parameter
// is exactly what a case needs), reference profiles made by Little CMS, and a JPEG carrying a profile
// in APP2 chunks.
#ifndef ORVANE_TESTS_CODEC_ICC_ICC_FIXTURE_H
#define ORVANE_TESTS_CODEC_ICC_ICC_FIXTURE_H

#include <lcms2.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/icc/cms_kit.h"
#include "support/paths.h"

namespace icc_test {

using Bytes = std::vector<uint8_t>;

inline Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes TestFile(const std::string& relative) { return FileBytes(orvane_test::TestDataPath(relative)); }

// The ICC data of the first APP2 "ICC_PROFILE" chunk of a JPEG (empty when there is none).
inline Bytes FirstChunkOf(const Bytes& jpeg) {
  for (size_t i = 2; i + 18 < jpeg.size() && jpeg[i] == 0xFF;) {
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xE2 && memcmp(&jpeg[i + 4], "ICC_PROFILE", 11) == 0) {
      if (i + 2 + length > jpeg.size()) return {};
      return Bytes(jpeg.begin() + static_cast<long>(i + 18), jpeg.begin() + static_cast<long>(i + 2 + length));
    }
    i += 2 + length;
  }
  return {};
}

inline void PutBe32(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}
inline void AppendBe32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  PutBe32(b, b.size() - 4, v);
}
inline void AppendBe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void AppendS15(Bytes& b, double v) { AppendBe32(b, static_cast<uint32_t>(static_cast<int32_t>(lround(v * 65536)))); }

// One tone-curve tag: 'para' of an ICC function type, 'curv' with one gamma entry, or a 'curv' table.
struct CurveTag {
  enum Kind { kPara, kGamma, kTable } kind = kPara;
  int function = 0;            // kPara: 0..4
  std::vector<double> params;  // kPara: the function's parameters in ICC order
  double gamma = 1.0;          // kGamma
  std::vector<uint16_t> table; // kTable

  static CurveTag Para(int function, std::vector<double> params) {
    CurveTag c;
    c.function = function;
    c.params = std::move(params);
    return c;
  }
  static CurveTag Gamma(double g) {
    CurveTag c;
    c.kind = kGamma;
    c.gamma = g;
    return c;
  }
  // `entries` samples of the sRGB curve.
  static CurveTag SrgbTable(int entries) {
    CurveTag c;
    c.kind = kTable;
    for (int i = 0; i < entries; ++i) {
      const double x = static_cast<double>(i) / (entries - 1);
      const double y = x < 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
      c.table.push_back(static_cast<uint16_t>(lround(y * 65535)));
    }
    return c;
  }
  static CurveTag Srgb() { return Para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}); }

  Bytes Encode() const {
    Bytes b;
    if (kind == kPara) {
      AppendBe32(b, 0x70617261);  // 'para'
      AppendBe32(b, 0);
      AppendBe16(b, static_cast<uint32_t>(function));
      AppendBe16(b, 0);
      for (double p : params) AppendS15(b, p);
    } else {
      AppendBe32(b, 0x63757276);  // 'curv'
      AppendBe32(b, 0);
      if (kind == kGamma) {
        AppendBe32(b, 1);
        AppendBe16(b, static_cast<uint32_t>(lround(gamma * 256)));
      } else {
        AppendBe32(b, static_cast<uint32_t>(table.size()));
        for (uint16_t v : table) AppendBe16(b, v);
      }
    }
    return b;
  }
};

// Columns R, G, B of the D50 matrix as rows X, Y, Z.
using Matrix = double[3][3];

constexpr double kSrgbMatrix[3][3] = {{0.436065674, 0.385147095, 0.143066406},
                                      {0.222488403, 0.716873169, 0.0606079102},
                                      {0.0139160156, 0.0970764160, 0.714096069}};
constexpr double kP3Matrix[3][3] = {{0.515102, 0.291965, 0.157153},
                                    {0.241182, 0.692236, 0.0665819},
                                    {-0.00104941, 0.0418818, 0.784378}};
// Adobe RGB (1998) primaries adapted to D50.
constexpr double kAdobeMatrix[3][3] = {{0.60974, 0.20528, 0.14919},
                                       {0.31111, 0.62567, 0.06322},
                                       {0.01947, 0.06087, 0.74457}};

struct Tag {
  uint32_t signature;
  Bytes data;
};

inline Bytes XyzTag(double x, double y, double z) {
  Bytes b;
  AppendBe32(b, 0x58595A20);
  AppendBe32(b, 0);
  AppendS15(b, x);
  AppendS15(b, y);
  AppendS15(b, z);
  return b;
}

// An ICC v4 display profile holding the given tags (header with D50 illuminant, aligned tag data).
inline Bytes ProfileWithTags(const std::vector<Tag>& tags, uint32_t colorSpace = 0x52474220) {
  Bytes b(128, 0);
  PutBe32(b, 8, 0x04300000);
  PutBe32(b, 12, 0x6D6E7472);  // 'mntr'
  PutBe32(b, 16, colorSpace);
  PutBe32(b, 20, 0x58595A20);  // 'XYZ '
  PutBe32(b, 36, 0x61637370);  // 'acsp'
  PutBe32(b, 68, static_cast<uint32_t>(lround(0.9642 * 65536)));
  PutBe32(b, 72, 65536);
  PutBe32(b, 76, static_cast<uint32_t>(lround(0.8249 * 65536)));
  AppendBe32(b, static_cast<uint32_t>(tags.size()));
  const size_t table = b.size();
  b.resize(table + 12 * tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    while (b.size() % 4 != 0) b.push_back(0);
    PutBe32(b, table + 12 * i, tags[i].signature);
    PutBe32(b, table + 12 * i + 4, static_cast<uint32_t>(b.size()));
    PutBe32(b, table + 12 * i + 8, static_cast<uint32_t>(tags[i].data.size()));
    b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
  }
  while (b.size() % 4 != 0) b.push_back(0);
  PutBe32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

// A matrix/TRC RGB profile.
inline Bytes MatrixTrcProfile(const double (&m)[3][3], const CurveTag& r, const CurveTag& g, const CurveTag& b) {
  return ProfileWithTags({{0x77747074, XyzTag(0.9642, 1.0, 0.8249)},  // 'wtpt'
                          {0x7258595A, XyzTag(m[0][0], m[1][0], m[2][0])},
                          {0x6758595A, XyzTag(m[0][1], m[1][1], m[2][1])},
                          {0x6258595A, XyzTag(m[0][2], m[1][2], m[2][2])},
                          {0x72545243, r.Encode()},
                          {0x67545243, g.Encode()},
                          {0x62545243, b.Encode()}});
}
inline Bytes MatrixTrcProfile(const double (&m)[3][3], const CurveTag& all) { return MatrixTrcProfile(m, all, all, all); }

inline Bytes SaveLcmsProfile(cmsHPROFILE h) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(h, nullptr, &size);
  Bytes b(size);
  cmsSaveProfileToMem(h, b.data(), &size);
  cmsCloseProfile(h);
  return b;
}

// Little CMS's own sRGB profile.
inline Bytes LcmsSrgb() { return SaveLcmsProfile(cmsCreate_sRGBProfile()); }

// Display P3 (D65 white, P3 primaries, sRGB curves) as Little CMS builds it.
inline Bytes LcmsDisplayP3() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SaveLcmsProfile(h);
}

// A JPEG (the 17x13 test file) with the profile in APP2 "ICC_PROFILE" chunks of at most `chunkBytes`
// bytes each, right after SOI.
inline Bytes JpegWithProfile(const Bytes& profile, size_t chunkBytes = 65519) {
  const Bytes jpeg = TestFile("jpeg/generated/size17x13.jpg");
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const size_t chunks = (profile.size() + chunkBytes - 1) / chunkBytes;
  for (size_t i = 0; i < chunks; ++i) {
    const size_t begin = i * chunkBytes;
    const size_t n = std::min(chunkBytes, profile.size() - begin);
    out.push_back(0xFF);
    out.push_back(0xE2);
    AppendBe16(out, static_cast<uint32_t>(n + 16));
    const char tag[] = "ICC_PROFILE";
    out.insert(out.end(), tag, tag + 12);  // with its NUL
    out.push_back(static_cast<uint8_t>(i + 1));
    out.push_back(static_cast<uint8_t>(chunks));
    out.insert(out.end(), profile.begin() + static_cast<long>(begin), profile.begin() + static_cast<long>(begin + n));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Pixels that cover the colour cube, different on every row, alpha varying.
inline Bytes TestPixels(int width, int height) {
  Bytes p(static_cast<size_t>(4) * width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      q[0] = static_cast<uint8_t>(x * 37 + y * 11);
      q[1] = static_cast<uint8_t>(x * 5 + y * 29 + 64);
      q[2] = static_cast<uint8_t>(x * 91 + y * 3 + 128);
      q[3] = static_cast<uint8_t>(x + y);
    }
  return p;
}

}  // namespace icc_test

#endif
