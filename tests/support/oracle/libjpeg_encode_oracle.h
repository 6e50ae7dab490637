// libjpeg-turbo as the oracle of the baseline encoder: its raw-data encode of the same planes with the
// same quantisation tables, sampling and restart interval, and its decodes of our output. Kept apart
// from the encoder's headers, whose record names clash with jpeglib.h.
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_LIBJPEG_ENCODE_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_LIBJPEG_ENCODE_ORACLE_H

#include <stdint.h>

#include <vector>

namespace encoracle {

struct RawPlanes {
  int width = 0, height = 0;
  int components = 3;   // 1 or 3
  int h[3] = {1, 1, 1};  // sampling factors
  int v[3] = {1, 1, 1};
  // Unpadded planes, each ceil(width * h / maxH) x ceil(height * v / maxV) bytes.
  std::vector<uint8_t> plane[3];
};

// jpeg_write_raw_data of the planes (edges replicated to whole iMCU rows), JFIF density 59 x 59 per
// centimetre, jpeg_set_quality(quality, TRUE), JDCT_ISLOW.
std::vector<uint8_t> EncodeRaw(const RawPlanes& in, int quality, int restartInterval, bool optimize);

// Decodes a JPEG to its full-resolution components in the file's own colour space (Y, Cb, Cr upsampled,
// or grey), or to RGB; false when libjpeg refuses the data.
bool DecodeComponents(const std::vector<uint8_t>& jpeg, bool toRgb, std::vector<uint8_t>* out, int* width,
                      int* height, int* components);

}  // namespace encoracle

#endif
