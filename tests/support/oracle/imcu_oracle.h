// libjpeg-turbo as the oracle of the iMCU-row decoders: the component planes that its accurate integer
// IDCT writes (jpeg_read_raw_data with JDCT_ISLOW, no block smoothing), and an encoder of sequential
// files whose components lie in separate scans. (jpeglib.h is kept out of this header: its colour-space
// names clash with the decoder's.)
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_IMCU_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_IMCU_ORACLE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace imcu_test {

using Bytes = std::vector<uint8_t>;

// One component's samples: blocksHigh x 8 rows of blocksWide x 8 samples (the useful blocks only).
struct OraclePlane {
  int blocksWide = 0, blocksHigh = 0;
  std::vector<uint8_t> samples;
};

struct OraclePlanes {
  bool ok = false;
  std::string error;
  std::vector<OraclePlane> components;
};

Bytes ReadTestFile(const std::string& relative);

// The planes of a JPEG held in memory (ok false, with libjpeg's message, when it refuses it).
OraclePlanes ReadOraclePlanes(const Bytes& jpeg);

// A baseline-coded sequential YCbCr JPEG of a smooth test picture with 2x2 luma sampling, every
// component in a scan of its own.
Bytes EncodeNonInterleaved(int width, int height);

}  // namespace imcu_test

#endif
