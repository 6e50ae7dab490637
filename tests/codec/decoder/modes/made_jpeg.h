// Large JPEG pictures for the parallel and non-interleaved decode tests, encoded by the test oracle: a
// dense textured picture (every pixel noisy, so that the entropy data is as long as a photograph's) at a
// chosen size, chroma sampling, restart interval, quality and spread of the components over the scans.
#ifndef ORVANE_TESTS_CODEC_DECODER_MODES_MADE_JPEG_H
#define ORVANE_TESTS_CODEC_DECODER_MODES_MADE_JPEG_H

#include <stdint.h>

#include <vector>

#include "support/oracle/jpeg_oracle.h"

namespace orvane_test {

struct MadeJpeg {
  int width, height;
  int hSamp, vSamp;        // luma sampling factors (1 for 4:4:4, 2x2 for 4:2:0)
  int components;          // 3 or 1
  int restartMcus;         // restart interval in MCUs, 0 none
  int restartRows;         // restart interval in MCU rows (used when restartMcus is 0), 0 none
  int scans;               // sequential scans of a three-component picture (ScanLayout)
  int quality;             // 0: 85
};

// How the components of a three-component picture are spread over its sequential scans.
enum ScanLayout {
  kInterleaved = 0,   // one scan of Y, Cb, Cr
  kLumaThenChroma,    // Y, then Cb and Cr (`cjpeg -scans` with "0;" and "1 2;")
  kThreeScans,        // Y, Cb, Cr each alone
  kTwoThenOne,        // Y and Cb, then Cr
  kChromaFirst,       // Cb alone, then Y and Cr
};

// The scan script of a layout (empty for the interleaved one).
inline std::vector<jpeg_oracle::ScanSpec> ScanScript(int layout) {
  auto scan = [](std::vector<int> comps) { return jpeg_oracle::ScanSpec{comps, 0, 63, 0, 0}; };
  switch (layout) {
    case kLumaThenChroma: return {scan({0}), scan({1, 2})};
    case kThreeScans: return {scan({0}), scan({1}), scan({2})};
    case kTwoThenOne: return {scan({0, 1}), scan({2})};
    case kChromaFirst: return {scan({1}), scan({0, 2})};
    default: return {};
  }
}

// The file, empty when the oracle cannot encode.
inline std::vector<uint8_t> MakeJpeg(const MadeJpeg& m) {
  std::vector<uint8_t> pixels(static_cast<size_t>(m.width) * m.height * m.components);
  uint32_t seed = 12345;
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 31) - 16;
      for (int c = 0; c < m.components; ++c) {
        int v = (x * (c + 1) * 3 + y * (3 - c) * 2) % 256 + noise + ((x / 37 + y / 29) % 2) * 40;
        pixels[(static_cast<size_t>(y) * m.width + x) * m.components + c] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  jpeg_oracle::EncodeParams p;
  p.width = m.width;
  p.height = m.height;
  p.inputComponents = m.components;
  p.hSamp = m.hSamp;
  p.vSamp = m.vSamp;
  p.quality = m.quality > 0 ? m.quality : 85;
  p.restartInterval = m.restartMcus;
  p.restartRows = m.restartRows;
  if (m.components == 3) p.script = ScanScript(m.scans);
  return jpeg_oracle::Encode(pixels, p);
}

}  // namespace orvane_test

#endif
