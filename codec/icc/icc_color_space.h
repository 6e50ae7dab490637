// Choice of the output colour space for an embedded ICC profile, and the band task of the in-place
// transform. The chosen space lives in two process-wide variables that every choice overwrites;
// TransformICC and checkColorXform make their choice and copy it out under OutputSpaceLock().
#ifndef ORVANE_CODEC_ICC_ICC_COLOR_SPACE_H
#define ORVANE_CODEC_ICC_ICC_COLOR_SPACE_H

#include <stdint.h>

#include <mutex>

#include "codec/icc/cms_kit.h"

namespace icc {

// The output space of the last choice (both start as zero).
extern skcms_TransferFunction fTransferFn;
extern skcms_Matrix3x3 fToXYZD50_3x3;

// Standard curves and matrices.
extern const skcms_TransferFunction kSRGBTransferFn;
extern const skcms_TransferFunction k2Dot2TransferFn;
extern const skcms_TransferFunction kLinearTransferFn;
extern const skcms_Matrix3x3 kSRGBToXYZD50;
extern const skcms_Matrix3x3 kDisplayP3ToXYZD50;

// Wide-gamut limit of is_wide_gamut (half the area of its chromaticity triangle).
constexpr float kWideGamutArea = 0.084f;

// Serialises the exported functions around fTransferFn and fToXYZD50_3x3.
std::mutex& OutputSpaceLock();

// Chooses and stores the output space for a profile; always 1.
int computeOutputColorSpace(const skcms_ICCProfile& profile, int force);
// Output space from a matrix/curve profile: 1 when stored, 0 when the profile is not usable for it.
int Make(const skcms_ICCProfile& profile, int force);
// Make with all three curves required equal and force 0.
int Make2(const skcms_ICCProfile& profile);
// Validates the curve, replaces it by a standard curve when close, stores curve and matrix: 1, or 0
// for an invalid curve (nothing stored).
int MakeRGB(const skcms_TransferFunction& fn, const skcms_Matrix3x3& toXYZD50, int force);
int MakeSRGB();        // the sRGB curve and matrix; 1
int MakeSRGBLinear();  // the linear curve and the sRGB matrix; 1
// Stores the given curve and matrix unchanged; 1.
int SkColorSpaceFn(float g, float a, float b, float c, float d, float e, float f, const skcms_Matrix3x3& toXYZD50);
// The destination profile of the current output space: a cleared record with 'RGB ', 'XYZ ', three
// parametric curves equal to fTransferFn and the matrix fToXYZD50_3x3.
void toProfile(skcms_ICCProfile* profile);

bool is_valid_transfer_fn(const skcms_TransferFunction& fn);
bool transfer_fn_almost_equal(float x, float y);  // |x - y| < 0.001 in double precision
bool color_space_almost_equal(float x, float y);  // |x - y| < 0.01 in single precision
bool is_almost_srgb(const skcms_TransferFunction& fn);
bool is_almost_2dot2(const skcms_TransferFunction& fn);
bool is_almost_linear(const skcms_TransferFunction& fn);
bool xyz_almost_equal(const skcms_Matrix3x3& x, const skcms_Matrix3x3& y);
bool is_wide_gamut(const skcms_ICCProfile& profile);
float SkTAbs(float x);
bool SkScalarIsNaN(float x);
bool is_zero_to_one(float x);  // 0 <= x <= nextafterf(1, 2)

// One band of rows of TransformICC for a worker.
struct IccTransformTask {
  uint8_t* firstRow;                       // first pixel of the band's first row in the caller's image
  const skcms_ICCProfile* source;          // the parsed embedded profile
  const skcms_ICCProfile* destination;     // the output-space profile
  int32_t width;                           // pixels per row
  int32_t rows;                            // rows in the band
};

// Worker body: converts the rows of one IccTransformTask in place.
void _transform_icc(void* task);

}  // namespace icc

#endif
