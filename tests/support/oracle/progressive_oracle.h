// libjpeg-turbo as the oracle of progressive decodes and as the encoder of progressive test files (kept
// apart from the decoder's headers, whose record names clash with jpeglib.h).
#ifndef ORVANE_TESTS_SUPPORT_ORACLE_PROGRESSIVE_ORACLE_H
#define ORVANE_TESTS_SUPPORT_ORACLE_PROGRESSIVE_ORACLE_H

#include <stdint.h>

#include <utility>
#include <vector>

namespace prog_oracle {

using Bytes = std::vector<uint8_t>;

// RGBA decode with the accurate integer IDCT, box upsampling and no block smoothing. False when
// libjpeg-turbo refuses the file.
bool DecodeRgba(const Bytes& file, int* width, int* height, Bytes* rgba);

// One scan of a progressive script: the components (frame indices), Ss, Se, Ah, Al.
struct ScanSpec {
  std::vector<int> components;
  int ss = 0, se = 0, ah = 0, al = 0;
};

inline ScanSpec MakeScan(std::vector<int> components, int ss, int se, int ah, int al) {
  ScanSpec s;
  s.components = std::move(components);
  s.ss = ss;
  s.se = se;
  s.ah = ah;
  s.al = al;
  return s;
}

struct EncodeParams {
  int width = 0, height = 0;
  int components = 3;   // 1 (grey) or 3 (YCbCr)
  int hSamp = 2, vSamp = 2;  // luma sampling factors
  int chromaHSamp = 1, chromaVSamp = 1;
  int restartInterval = 0;   // MCUs
  int restartRows = 0;       // MCU rows (used when restartInterval is 0)
  int quality = 85;
  std::vector<ScanSpec> script;  // empty: jpeg_simple_progression
};

// A progressive file (the script, or jpeg_simple_progression) of the RGB samples (3 per pixel; for a grey file the
// first byte of each pixel is used).
Bytes EncodeProgressive(const Bytes& rgb, const EncodeParams& p);

// The coefficients of `file` in a new file, as jpegtran writes them: progressive with the script (or
// jpeg_simple_progression when it is empty and `progressive` is set), else baseline with one interleaved
// scan; the quantisation tables, sampling and restart interval of `file` (or `restartInterval` MCUs
// when it is not negative). Empty when libjpeg-turbo refuses the file or the script.
Bytes Transcode(const Bytes& file, bool progressive, const std::vector<ScanSpec>& script = {},
                int restartInterval = -1);

}  // namespace prog_oracle

#endif
