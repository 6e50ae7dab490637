// libjpeg-turbo as the oracle of the pixel writers: its raw Y/Cb/Cr planes (the samples our writers
// take as input) and its finished decodes with box upsampling and the accurate integer IDCT. Kept
// apart from the decoder's headers, whose record names clash with jpeglib.h.
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_LIBJPEG_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_LIBJPEG_ORACLE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace oracle {

enum Sampling { k444, k422, k420, kGray, k440, k411, kOther };

struct Planes {
  int width = 0, height = 0;
  Sampling sampling = kOther;
  int components = 0;
  int planeWidth[3] = {0, 0, 0};
  int planeHeight[3] = {0, 0, 0};
  std::vector<uint8_t> plane[3];
};

// Y, Cb, Cr planes (TJFLAG_ACCURATEDCT), each planeWidth x planeHeight bytes, as libjpeg-turbo
// decodes them before colour conversion. False for files it cannot decode that way (RGB files).
bool DecodePlanes(const std::string& path, Planes* out);

enum Format { kRgba, kBgra, kArgb, kRgb };
// A whole decode (TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT) into contiguous pixels of the format.
bool DecodePixels(const std::string& path, Format format, std::vector<uint8_t>* out, int* width, int* height);

// A decode through the libjpeg API to JCS_RGB565 (JDCT_ISLOW, no fancy upsampling, no dithering):
// little-endian 16-bit words, two bytes per pixel.
bool DecodeRgb565(const std::string& path, std::vector<uint8_t>* out, int* width, int* height);

// The three components of an RGB-coded file (no colour transform) as full-resolution R, G, B planes,
// through the libjpeg API (JDCT_ISLOW, no fancy upsampling). False for other colour spaces.
bool DecodeRgbComponents(const std::string& path, Planes* out);

}  // namespace oracle

#endif
