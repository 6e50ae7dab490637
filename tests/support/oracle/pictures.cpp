// The oracle's test pictures.
#include <math.h>

#include "jpeg_oracle.h"

namespace jpeg_oracle {

Bytes SmoothPicture(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const double fx = x / 17.0, fy = y / 23.0;
      // Red stays within 28 to 228 and blue within 38 to 233, so neither cast can overflow; green
      // wraps at 256, which puts sharp edges into the picture.
      p[0] = static_cast<uint8_t>(128 + 100 * sin(fx) * cos(fy * 0.7));
      p[1] = static_cast<uint8_t>((x * 3 + y * 2) & 0xFF);
      p[2] = static_cast<uint8_t>(128 + 90 * cos(fx * 0.3 + fy) + ((x ^ y) & 15));
    }
  }
  return rgb;
}

Bytes GradientPicture(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The ramp ends on 255 at the last column; a width of 1 divides by 1 instead of 0 and gives
      // 0.
      p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(((x / 4 + y / 4) & 1) ? 200 : 40);
    }
  }
  return rgb;
}

Bytes TexturePicture(int w, int h, int components) {
  Bytes pixels(static_cast<size_t>(w) * h * components);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The fixed seed and unsigned wraparound make the noise repeat exactly from run to run.
      seed = seed * 1103515245u + 12345u;
      // One value from -16 to 15 per pixel, shared by its channels.
      const int noise = static_cast<int>((seed >> 16) & 31) - 16;
      for (int c = 0; c < components; ++c) {
        // The sum runs from -16 to 310, hence the clamp below.
        const int v = (x * (c + 1) * 3 + y * (3 - c) * 2) % 256 + noise + ((x / 37 + y / 29) % 2) * 40;
        pixels[(static_cast<size_t>(y) * w + x) * components + c] =
            static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return pixels;
}

}  // namespace jpeg_oracle
