// The colour-management kit of the ICC transform: profile records, parsing, comparison and the pixel
// transform, under the names of the platform's kit so that the colour-space code reads as written for
// it. Little CMS does the colour work behind this header; nothing else in the tree includes lcms2.h.
//
// Records point into the caller's ICC bytes (curve tables, the buffer itself) and own nothing: the
// bytes must outlive every record parsed from them.
#ifndef ORVANE_CODEC_ICC_CMS_KIT_H
#define ORVANE_CODEC_ICC_CMS_KIT_H

#include <stddef.h>
#include <stdint.h>

// Parametric curve of ICC type 4, parameters in the order g, a, b, c, d, e, f:
// y = (a*x + b)^g + e for x >= d, y = c*x + f for x < d.
struct skcms_TransferFunction {
  float g, a, b, c, d, e, f;
};
static_assert(sizeof(skcms_TransferFunction) == 28, "seven floats");

// Row-major: row 0 gives X, row 1 Y, row 2 Z of the D50 connection space; columns are linear R, G, B.
struct skcms_Matrix3x3 {
  float vals[3][3];
};

// One tone curve: parametric when table_entries is 0, else a sampled table of that many entries.
struct skcms_Curve {
  uint32_t table_entries;
  skcms_TransferFunction parametric;
  const uint8_t* table_8;   // 8-bit entries (not produced by the parser; accepted when set)
  const uint8_t* table_16;  // big-endian 16-bit entries inside the profile bytes
};

// The parts of a profile the colour-space choice and the transform rely on.
struct skcms_ICCProfile {
  const uint8_t* buffer;      // the parsed bytes, or null for a record built in code
  uint32_t size;              // bytes of the profile (its header's size)
  uint32_t data_color_space;  // header signature, e.g. 'RGB '
  uint32_t pcs;               // connection space signature, 'XYZ ' or 'Lab '
  uint32_t tag_count;
  bool has_trc;               // all three of trc[] are set
  skcms_Curve trc[3];         // red, green, blue
  bool has_toXYZD50;          // toXYZD50 is set
  skcms_Matrix3x3 toXYZD50;
  uint64_t buffer_hash;       // fingerprint of the parsed bytes (0 without a buffer)
};

// Four-byte signatures.
constexpr uint32_t skcms_Signature_RGB = 0x52474220;   // 'RGB '
constexpr uint32_t skcms_Signature_XYZ = 0x58595A20;   // 'XYZ '
constexpr uint32_t skcms_Signature_Lab = 0x4C616220;   // 'Lab '
constexpr uint32_t skcms_Signature_Gray = 0x47524159;  // 'GRAY'

// Pixel formats and alpha formats the transform takes.
enum skcms_PixelFormat : int { skcms_PixelFormat_RGBA_8888 = 12 };  // bytes R, G, B, A
enum skcms_AlphaFormat : int { skcms_AlphaFormat_Opaque = 0 };      // the fourth byte is carried over

// Clears the record, then fills it from ICC bytes. True when the bytes are a well-formed profile; on
// false the record stays cleared. An RGB profile gets its curves from the rTRC/gTRC/bTRC tags ('curv' or
// 'para') and its matrix from the rXYZ/gXYZ/bXYZ colorants; other tags are left to the transform.
bool skcms_Parse(const void* buffer, uint64_t size, skcms_ICCProfile* profile);

// The kit's sRGB profile (the sRGB curve and the sRGB-to-D50 matrix, no buffer).
const skcms_ICCProfile* skcms_sRGB_profile();

// The inverse of the sRGB curve as a parametric curve.
const skcms_TransferFunction* skcms_sRGB_Inverse_TransferFunction();

// True when both profiles describe about the same colour space: the same record or the same bytes, or
// the same data colour space with every colour of a test grid, taken from A to B, within one 8-bit step
// of where it started.
bool skcms_ApproximatelyEqualProfiles(const skcms_ICCProfile* a, const skcms_ICCProfile* b);

// True when `src` is invertible (finite, nonzero determinant); the inverse then goes to `dst`.
bool skcms_Matrix3x3_invert(const skcms_Matrix3x3* src, skcms_Matrix3x3* dst);

// True when the profile has curves and each of the three, followed by `inverse`, stays within half an
// 8-bit step of the identity over [0, 1].
bool skcms_TRCs_AreApproximateInverse(const skcms_ICCProfile* profile, const skcms_TransferFunction* inverse);

// Evaluates a curve at x (tables by linear interpolation over [0, 1]).
float skcms_TransferFunction_eval(const skcms_TransferFunction* fn, float x);
float skcms_Curve_eval(const skcms_Curve* curve, float x);

// Converts `count` pixels from the source profile's colour space to the destination's (src and dst may
// be the same row). Only skcms_PixelFormat_RGBA_8888 with skcms_AlphaFormat_Opaque is taken. False when
// a format or a profile is unusable (then nothing is written). Each thread keeps the last conversion it
// built, so consecutive rows with the same two profiles share it.
bool skcms_Transform(const void* src, int srcFormat, int srcAlpha, const skcms_ICCProfile* srcProfile,
                     void* dst, int dstFormat, int dstAlpha, const skcms_ICCProfile* dstProfile,
                     size_t count);

#endif
