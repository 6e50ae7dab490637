// libjpeg-turbo as the oracle of the full-size inverse DCT: a file's quantised coefficients and
// quantisation tables (jpeg_read_coefficients), and the same file's component planes as its accurate
// integer IDCT writes them (jpeg_read_raw_data with JDCT_ISLOW, no block smoothing).
// (jpeglib.h is kept out of this header: its colour-space names clash with the decoder's.)
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_IDCT_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_IDCT_ORACLE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace idct_test {

// One component: blocksWide x blocksHigh useful blocks (dummy blocks of edge MCUs left out).
struct OracleComponent {
  int blocksWide = 0, blocksHigh = 0;
  uint16_t quant[64] = {};       // natural order
  std::vector<int16_t> coef;     // block (row, col) at (row * blocksWide + col) * 64, natural order
  std::vector<uint8_t> samples;  // blocksHigh * 8 rows of blocksWide * 8 samples
};

struct OracleImage {
  bool ok = false;
  std::string error;
  std::vector<OracleComponent> components;
};

// Reads a file below the test data directory; ok false (with libjpeg's message) when it refuses it.
OracleImage ReadOracleImage(const std::string& relative);

}  // namespace idct_test

#endif
