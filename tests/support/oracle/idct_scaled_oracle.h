// libjpeg-turbo as the oracle of the reduced-size inverse DCTs: a file's component planes as its
// reduced IDCT writes them at scale 1/denom (jpeg_read_raw_data with scale_num 1, JDCT_ISLOW, no block
// smoothing). Paired with ReadOracleImage (idct_oracle.h) for the coefficients and quantisation tables.
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_IDCT_SCALED_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_IDCT_SCALED_ORACLE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace idct_test {

struct ScaledPlane {
  int blockSize = 0;             // output samples per block side that libjpeg used for this component
  int blocksWide = 0, blocksHigh = 0;
  std::vector<uint8_t> samples;  // blocksHigh * blockSize rows of blocksWide * blockSize samples
};

struct ScaledPlanes {
  bool ok = false;
  std::string error;
  std::vector<ScaledPlane> components;
};

// Decodes a file below the test data directory at 1/denom (denom 2, 4 or 8).
ScaledPlanes ReadScaledPlanes(const std::string& relative, int denom);

}  // namespace idct_test

#endif
