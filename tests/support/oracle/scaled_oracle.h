// libjpeg-turbo as the oracle of the reduced-scale decodes: scaled decodes (accurate integer IDCT, box
// upsampling), the raw Y/Cb/Cr planes of a scaled decode, the quantised coefficients of every block,
// and an encoder for files of chosen size, sampling and restart interval. (jpeglib.h stays out of this
// header: its names clash with the decoder's.)
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_SCALED_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_SCALED_ORACLE_H

#include <stdint.h>

#include <vector>

namespace scaled_test {

using Bytes = std::vector<uint8_t>;

// A baseline JPEG of `rgb` (w x h x 3) with luma sampling h x v (chroma 1x1), or greyscale when
// `grey`; `restartRows` > 0 puts a restart marker after every that many MCU rows.
Bytes Encode(const Bytes& rgb, int w, int h, int hSamp, int vSamp, int quality, bool grey = false,
             int restartRows = 0);

// A smooth, detailed RGB test picture of w x h.
Bytes Picture(int w, int h);

// RGBA of a decode scaled by num / denom (empty on refusal).
struct Rgba {
  int width = 0, height = 0;
  Bytes pixels;
};
Rgba DecodeScaled(const Bytes& jpeg, int num, int denom);

// The planes of a raw-data decode scaled by 1 / denom (each block gives 8 / denom samples a side, no
// upsampling): every component at its own size, padded to whole iMCU rows and whole blocks.
struct Planes {
  bool ok = false;
  int components = 0;
  int width[4] = {}, height[4] = {};
  int blockSize[4] = {};  // samples per block side (libjpeg-turbo enlarges chroma blocks where it can)
  Bytes plane[4];
};
Planes DecodeRawScaled(const Bytes& jpeg, int denom);

// The quantised coefficients of every component: blocksWide x blocksHigh blocks of 64 natural-order
// values (padded arrays as libjpeg holds them), and the frame geometry.
struct Coefficients {
  bool ok = false;
  int width = 0, height = 0, maxH = 1, maxV = 1, restartInterval = 0;
  int components = 0;
  int h[4] = {}, v[4] = {}, dcTable[4] = {}, acTable[4] = {};
  int blocksWide[4] = {}, blocksHigh[4] = {};
  int dcQuant[4] = {};
  std::vector<int16_t> coef[4];
  // Huffman tables: counts[1..16] then symbols (273 bytes), by class and number.
  bool hasDc[4] = {}, hasAc[4] = {};
  uint8_t dc[4][273] = {}, ac[4][273] = {};
  Bytes entropyData;  // from the first byte after the first SOS to the end of the file
};
Coefficients ReadCoefficients(const Bytes& jpeg);

// The 1x1 inverse DCT of a block (the DC sample): clamp(((DC x q0 + 4) >> 3) + 128).
int DcSample(const Coefficients& file, int component, int blockRow, int blockCol);

}  // namespace scaled_test

#endif
