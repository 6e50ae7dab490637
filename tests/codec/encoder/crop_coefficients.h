// The quantised blocks and tables of a JPEG as read by libjpeg-turbo (crop_libjpeg_helper_test.cpp).
#ifndef ORVANE_TESTS_CODEC_ENCODER_CROP_COEFFICIENTS_H
#define ORVANE_TESTS_CODEC_ENCODER_CROP_COEFFICIENTS_H

#include <stdint.h>

#include <vector>

namespace encoracle {

struct CoefPlane {
  int h = 1, v = 1, tableIndex = 0;
  int widthInBlocks = 0, heightInBlocks = 0;
  int columns = 0, rows = 0;    // padded to whole MCUs
  std::vector<int16_t> blocks;  // rows x columns blocks of 64 natural-order values
  int16_t* Block(int row, int column) { return &blocks[(static_cast<size_t>(row) * columns + column) * 64]; }
};

struct CoefImage {
  int components = 0, width = 0, height = 0;
  bool hasTable[4] = {false, false, false, false};
  uint16_t tables[4][64] = {};
  CoefPlane plane[3];
};

bool ReadCoefficients(const std::vector<uint8_t>& jpeg, CoefImage* out);

}  // namespace encoracle

#endif
