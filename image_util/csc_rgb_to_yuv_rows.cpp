// The row kernels of the RGBA8888-to-YUV converters one pixel at a time (the rule).
#include "image_util/csc_rgb_kernels.h"

namespace {

// Converts one RGBA row to luma or to horizontally halved chroma in scalar code. Each equation
// struct supplies y, u and v formulas, the two row templates walk the pixels, and the exported
// functions bind one struct to one template. Alpha is skipped.
struct Bt601Video {
  static uint8_t y(int r, int g, int b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  }
  static uint8_t u(int r, int g, int b) {
    // The shift floors negative sums, so the offset is added after it: pure red gives (-9690 +
    // 128) >> 8 = -38, stored as 90.
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  }
  static uint8_t v(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
  }
};

struct Bt709Video {
  static uint8_t y(int r, int g, int b) {
    // No rounding term here, unlike the 601 set; white gives 56100 >> 8 = 219, stored as 235.
    return static_cast<uint8_t>(((47 * r + 157 * g + 16 * b) >> 8) + 16);
  }
  static uint8_t u(int r, int g, int b) {
    return static_cast<uint8_t>(((-25 * r - 85 * g + 110 * b) >> 8) + 128);
  }
  static uint8_t v(int r, int g, int b) {
    return static_cast<uint8_t>(((113 * r - 102 * g - 10 * b) >> 8) + 128);
  }
};

// Full range with 12-bit weights; u is Cb and v is Cr.
struct JfifFull {
  static uint8_t y(int r, int g, int b) {
    return static_cast<uint8_t>((1225 * r + 2404 * g + 467 * b) >> 12);
  }
  static uint8_t u(int r, int g, int b) {
    // Needs no clamp: pure blue gives 522240 >> 12 = 127, stored as 255, and yellow gives -128,
    // stored as 0.
    return static_cast<uint8_t>(((-691 * r - 1357 * g + 2048 * b) >> 12) + 128);
  }
  static uint8_t v(int r, int g, int b) {
    return static_cast<uint8_t>(((2048 * r - 1715 * g - 333 * b) >> 12) + 128);
  }
};

template <class Eq>
void y_row(uint64_t width, const uint8_t* rgba, uint8_t* y) {
  for (uint64_t c = 0; c < width; ++c) y[c] = Eq::y(rgba[4 * c], rgba[4 * c + 1], rgba[4 * c + 2]);
}

template <class Eq>
void uv_row(uint64_t width, const uint8_t* rgba, uint8_t* u, uint8_t* v, uint64_t step) {
  // An odd width still yields a sample for its last pixel: width 5 reads pixels 0, 2 and 4.
  for (uint64_t i = 0; 2 * i < width; ++i) {
    const uint8_t* a = rgba + 8 * i;
    // Chroma is taken from the even pixel alone, not averaged with its neighbour; step 2 leaves
    // gaps for interleaved output.
    u[i * step] = Eq::u(a[0], a[1], a[2]);
    v[i * step] = Eq::v(a[0], a[1], a[2]);
  }
}

}  // namespace

void lm_rgba_to_y_601_row_c(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<Bt601Video>(w, s, y); }
void lm_rgba_to_y_709_row_c(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<Bt709Video>(w, s, y); }
void lm_rgba_to_y_jfif_row_c(uint64_t w, const uint8_t* s, uint8_t* y) { y_row<JfifFull>(w, s, y); }
void lm_rgba_to_uv_601_row_c(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<Bt601Video>(w, s, u, v, step);
}
void lm_rgba_to_uv_709_row_c(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<Bt709Video>(w, s, u, v, step);
}
void lm_rgba_to_uv_jfif_row_c(uint64_t w, const uint8_t* s, uint8_t* u, uint8_t* v, uint64_t step) {
  uv_row<JfifFull>(w, s, u, v, step);
}
