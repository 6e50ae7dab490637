// libjpeg-turbo as the oracle of whole-file decodes (kept apart from the decoder's headers, whose record
// names clash with jpeglib.h).
#ifndef ORVANE_TESTS_CODEC_DECODER_DECODE_TURBO_ORACLE_H
#define ORVANE_TESTS_CODEC_DECODER_DECODE_TURBO_ORACLE_H

#include <stdint.h>

#include <vector>

namespace turbo {

enum Format { kRgba, kBgra, kArgb, kRgb565 };

struct Image {
  int width = 0, height = 0;
  int bytesPerPixel = 4;
  std::vector<uint8_t> pixels;
};

// A decode with the accurate integer IDCT and box upsampling (or libjpeg-turbo's smooth upsampling with
// `fancy`): RGBA, BGRA, ARGB through tjDecompress2, RGB565 (little-endian words, no dithering) through
// the libjpeg API. False when libjpeg-turbo refuses the file.
bool Decode(const std::vector<uint8_t>& file, Format format, Image* out, bool fancy = false);

// The Y, Cb, Cr planes before colour conversion (tjDecompressToYUVPlanes), each of
// width[i] x height[i] bytes; chroma420 tells whether the file is 4:2:0.
struct Planes {
  int width[3] = {0, 0, 0};
  int height[3] = {0, 0, 0};
  bool chroma420 = false;
  std::vector<uint8_t> plane[3];
};
bool DecodePlanes(const std::vector<uint8_t>& file, Planes* out);

// A small JPEG of a textured picture made with TurboJPEG: YCbCr at the given chroma sampling (baseline or
// progressive), greyscale, or four-component (CMYK input). False where the machine has no turbojpeg.
enum Picture { kYcc420, kYcc444, kYcc420Progressive, kGrey, kFourComponent };
bool Encode(Picture picture, int width, int height, std::vector<uint8_t>* file);

}  // namespace turbo

#endif
