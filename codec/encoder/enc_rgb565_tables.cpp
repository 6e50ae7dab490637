// YUV 4:2:0 to RGB565 conversion tables and the two converters built on them.
#include "lumvo/codec/encoder.h"

// Generates the colour conversion tables at compile time with nested repetition macros and uses
// them to turn 4:2:0 images into RGB565. Both public converters check their arguments, locate the
// chroma behind tightly packed luma and pass it to ToRgb565, which does the work for planar and
// interleaved chroma alike.
#define ENC_X4(F, b) F((b)), F((b) + 1), F((b) + 2), F((b) + 3)
#define ENC_X16(F, b) ENC_X4(F, b), ENC_X4(F, (b) + 4), ENC_X4(F, (b) + 8), ENC_X4(F, (b) + 12)
#define ENC_X64(F, b) ENC_X16(F, b), ENC_X16(F, (b) + 16), ENC_X16(F, (b) + 32), ENC_X16(F, (b) + 48)
#define ENC_X256(F, b) ENC_X64(F, b), ENC_X64(F, (b) + 64), ENC_X64(F, (b) + 128), ENC_X64(F, (b) + 192)
#define ENC_X1024(F) ENC_X256(F, 0), ENC_X256(F, 256), ENC_X256(F, 512), ENC_X256(F, 768)

// Arithmetic shift right of a (possibly negative) value, as the tables are defined.
#define ENC_ASR16(v) (static_cast<int32_t>((v) >= 0 ? (v) >> 16 : -((-(v) + 65535) >> 16)))
// Fixed point with 16 fraction bits: 91881 / 65536 is about 1.402, and 32768 rounds to nearest.
// Entry 127 is the zero point, and entry 255 gives 179.
#define ENC_CRR(i) ENC_ASR16(91881 * ((i) - 127) + 32768)
#define ENC_CBB(i) ENC_ASR16(116130 * ((i) - 127) + 32768)
#define ENC_CRG(i) static_cast<int32_t>(-46802 * ((i) - 127))
// The two green tables keep their fraction bits and are added before the shift, so the rounding
// half is put in only one of them.
#define ENC_CBG(i) static_cast<int32_t>(-22554 * ((i) - 127) + 32768)
#define ENC_RANGE(i) static_cast<uint8_t>((i) < 512 ? 0 : (i) > 767 ? 255 : (i) - 512)

extern "C" {
const int32_t vek_EnCrrTab[256] = {ENC_X256(ENC_CRR, 0)};
const int32_t vek_EnCbbTab[256] = {ENC_X256(ENC_CBB, 0)};
const int32_t vek_EnCrgTab[256] = {ENC_X256(ENC_CRG, 0)};
const int32_t vek_EnCbgTab[256] = {ENC_X256(ENC_CBG, 0)};
const uint8_t vek_EnRangeTalbe[1024] = {ENC_X1024(ENC_RANGE)};
}

namespace {

// The offset of 512 allows sums from -512 to 511. The widest case, blue, runs from -225 to 482.
inline uint8_t Clamp(int v) { return vek_EnRangeTalbe[512 + v]; }

void ToRgb565(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int step, int32_t width, int32_t height,
              int32_t chromaStride, uint8_t* out) {
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* yr = y + static_cast<int64_t>(r) * width;
    // Two luma rows share a chroma row and two pixels share a chroma sample, with no
    // interpolation.
    const int64_t crow = static_cast<int64_t>(r / 2) * chromaStride;
    for (int32_t x = 0; x < width; ++x) {
      const int u = cb[crow + static_cast<int64_t>(x / 2) * step];
      const int v = cr[crow + static_cast<int64_t>(x / 2) * step];
      const int l = yr[x];
      const int R = Clamp(l + vek_EnCrrTab[v]);
      const int G = Clamp(l + ((vek_EnCbgTab[u] + vek_EnCrgTab[v]) >> 16));
      const int B = Clamp(l + vek_EnCbbTab[u]);
      const uint16_t p = static_cast<uint16_t>(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
      // The low byte goes first, whatever the byte order of the machine.
      out[0] = static_cast<uint8_t>(p);
      out[1] = static_cast<uint8_t>(p >> 8);
      out += 2;
    }
  }
}

}  // namespace

void vek_MothYUV420toRGB565(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) {
  if (source == nullptr || destination == nullptr || width < 1 || height < 1) return;
  // Odd sizes round up, so a width of 5 has 3 chroma samples per row.
  const int64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  const uint8_t* u = source + static_cast<int64_t>(width) * height;
  const uint8_t* v = u + cw * ch;
  ToRgb565(source, u, v, 1, width, height, static_cast<int32_t>(cw), destination);
}

void vek_MothPYV0420toRGB565(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) {
  if (source == nullptr || destination == nullptr || width < 1 || height < 1) return;
  const int32_t cw = (width + 1) / 2;
  const uint8_t* vu = source + static_cast<int64_t>(width) * height;
  // V comes first in each pair, hence Cb at vu + 1; a step of 2 stays within one component.
  ToRgb565(source, vu + 1, vu, 2, width, height, 2 * cw, destination);
}
