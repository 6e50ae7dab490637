// Shared fixtures of the encoder tests: synthetic images in every input layout, a memory encode, and a
// reader of the marker segments of a JPEG.
#ifndef ORVANE_TESTS_CODEC_ENCODER_ENCODER_FIXTURES_H
#define ORVANE_TESTS_CODEC_ENCODER_ENCODER_FIXTURES_H

#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"

namespace encfix {

// A smooth picture with some texture: enough AC content to exercise the coder, smooth enough for the
// PSNR checks.
inline uint8_t Sample(int x, int y, int c, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ (seed + c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const int base = (x * 3 + y * 2 + c * 60) % 256;
  const int noise = static_cast<int>(h % 9) - 4;
  int v = (base < 128 ? base : 255 - base) * 2 + noise;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Plane c of size pw x ph.
inline std::vector<uint8_t> Plane(int pw, int ph, int c, uint32_t seed) {
  std::vector<uint8_t> p(static_cast<size_t>(pw) * ph);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) p[static_cast<size_t>(y) * pw + x] = Sample(x, y, c, seed);
  return p;
}

// A memory encode through vek_enc_jpeg_to_buffer; empty on failure (error in raw->error).
inline std::vector<uint8_t> EncodeToMemory(RawInfo* raw, int quality, int64_t initial = 4096) {
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(initial)));
  int64_t length = initial;
  std::vector<uint8_t> out;
  if (vek_enc_jpeg_to_buffer(raw, &buffer, &length, quality)) out.assign(buffer, buffer + length);
  LUMVOKESP_OsFree(buffer);
  return out;
}

inline RawInfo MakeRaw(int colorType, int w, int h, uint8_t* pixels) {
  RawInfo raw;
  std::memset(&raw, 0, sizeof(raw));
  raw.width = w;
  raw.height = h;
  raw.colorType = colorType;
  raw.pixels = pixels;
  return raw;
}

struct Segment {
  uint8_t marker;
  size_t offset;  // of the 0xFF
  std::vector<uint8_t> payload;  // after the length field
};

// The segments from SOI to SOS (inclusive), and the markers found in the entropy-coded data after it.
inline std::vector<Segment> HeaderSegments(const std::vector<uint8_t>& j, std::vector<uint8_t>* dataMarkers) {
  std::vector<Segment> segs;
  size_t p = 2;
  segs.push_back({0xD8, 0, {}});
  while (p + 4 <= j.size() && j[p] == 0xFF) {
    const uint8_t m = j[p + 1];
    const size_t len = (static_cast<size_t>(j[p + 2]) << 8) | j[p + 3];
    Segment s{m, p, std::vector<uint8_t>(j.begin() + p + 4, j.begin() + std::min(j.size(), p + 2 + len))};
    segs.push_back(s);
    p += 2 + len;
    if (m == 0xDA) break;
  }
  if (dataMarkers != nullptr) {
    for (; p + 1 < j.size(); ++p) {
      if (j[p] == 0xFF && j[p + 1] != 0x00) {
        dataMarkers->push_back(j[p + 1]);
        ++p;
      }
    }
  }
  return segs;
}

}  // namespace encfix

#endif
