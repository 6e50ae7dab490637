// Fetchers of the RGB inputs: colour conversion to YCbCr (JFIF full range, integer fixed point) and
// chroma reduction to half width and half height, with the scalar forms of the RGBA/BGRA converter and
// the 2x2 average they reach through the kernel table.
#include <cstring>

#include "codec/encoder/enc_fetch.h"
#include "codec/encoder/kernel_table.h"

namespace {

// Scalar 12-bit rule of the RGB565 and RGB888 fetchers.
inline uint8_t Y12(int r, int g, int b) { return static_cast<uint8_t>((1225 * r + 2404 * g + 467 * b) >> 12); }
inline uint8_t Cb12(int r, int g, int b) {
  return static_cast<uint8_t>(((2048 * b - 691 * r - 1357 * g) >> 12) + 128);
}
inline uint8_t Cr12(int r, int g, int b) {
  return static_cast<uint8_t>(((2048 * r - 1715 * g - 333 * b) >> 12) + 128);
}

// Vector rule of the RGBA and BGRA converters.
inline uint8_t Y16(int r, int g, int b) {
  // The weights add up to 65536, so white stays 255; adding 32768 rounds to nearest, whereas Y12
  // truncates.
  return static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
}
inline uint8_t Cb16(int r, int g, int b) {
  // The offset of 128 is added before the shift, which keeps the sum positive: it runs from 65535
  // to 16777215, hence 0 to 255. A rounding term of 32768 instead of 32767 would bring pure blue
  // to 256, which wraps to 0 in the cast.
  return static_cast<uint8_t>((32768 * b - 11059 * r - 21709 * g + 128 * 65536 + 32767) >> 16);
}
inline uint8_t Cr16(int r, int g, int b) {
  return static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + 128 * 65536 + 32767) >> 16);
}

void PadRow(uint8_t* row, int from, int to) {
  if (from <= 0 || from >= to) return;
  std::memset(row + from, row[from - 1], static_cast<size_t>(to - from));
}

// Repeats row `last - 1` of a component down to its iMCU row height.
void PadDown(const EncComponentInfo* c, uint8_t** rows, int last) {
  // Takes the row count as an argument because the callers derive the chroma count from the luma
  // one. It must be at least 1, and row last - 1 must already be padded to the right.
  for (int r = last; r < c->iMcuRowSamples; ++r) std::memcpy(rows[r], rows[r - 1], static_cast<size_t>(c->paddedWidth));
}

inline void Expand565(const uint8_t* p, int* r, int* g, int* b) {
  // The pixel is read low byte first. Each field is then placed in the middle of the range it
  // stands for, so red and blue run from 4 to 252 and green from 2 to 254.
  const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  *r = (v >> 11) * 8 + 4;
  *g = ((v >> 5) & 63) * 4 + 2;
  *b = (v & 31) * 8 + 4;
}

// Input rows count from 0 but output rows from firstRow. The fourth byte of each pixel is ignored.
void ConvertRgbx(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb, uint8_t** outCr, int32_t firstRow,
                 int32_t rows, bool bgr) {
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* s = input[i];
    uint8_t* y = outY[firstRow + i];
    uint8_t* cb = outCb[firstRow + i];
    uint8_t* cr = outCr[firstRow + i];
    for (int32_t x = 0; x < width; ++x, s += 4) {
      const int r = s[ri], g = s[1], b = s[bi];
      y[x] = Y16(r, g, b);
      cb[x] = Cb16(r, g, b);
      cr[x] = Cr16(r, g, b);
    }
  }
}

// Converts row by row: luma goes straight to its final row, full-width chroma to two alternating
// scratch rows, which are averaged into one chroma row as soon as a pair is complete.
template <bool kBgr>
int FetchRgbx(JEInfo* info) {
  const EncComponentInfo* yc = &info->componentInfo[0];
  const EncComponentInfo* cbc = &info->componentInfo[1];
  const EncComponentInfo* crc = &info->componentInfo[2];
  EncSampleBuffer* sb = info->sampleBuffer;
  uint8_t** yRows = sb->sampleRows[0];
  EncVectorRows* vr = info->vectorRows;
  const int w = yc->downsampledWidth;
  const int last = yc->lastIMcuRowSamples;
  const uint8_t* src = info->pixels;
  // strideY counts pixels here, at four bytes each.
  const size_t step = 4 * static_cast<size_t>(info->strideY);
  const EncKernels& k = enc_kernels();
  const auto convert = kBgr ? k.bgra8888_to_ycbcr : k.rgba8888_to_ycbcr;
  for (int r = 0; r < last; ++r) {
    uint8_t* in = const_cast<uint8_t*>(src);
    vr->rows[0][0] = yRows[r];
    // Even rows use scratch row 0 and odd rows scratch row 1, so row 0 still holds the upper half
    // of the pair when the lower one arrives.
    vr->rows[1][0] = sb->extraRows[1][r % 2];
    vr->rows[2][0] = sb->extraRows[2][r % 2];
    convert(w, &in, vr->rows[0], vr->rows[1], vr->rows[2], 0, 1);
    PadRow(yRows[r], w, yc->paddedWidth);
    // An odd row count ends on an unpaired upper row, which must be reduced as well.
    const bool pairDone = (r % 2 == 1) || (r == last - 1);
    if (pairDone) {
      const int base = r - (r % 2);
      // For an unpaired row r % 2 is 0, so both entries name scratch row 0 and the row is averaged
      // with itself. With last = 5, row 4 yields chroma row 2 this way.
      uint8_t* cbIn[2] = {sb->extraRows[1][0], sb->extraRows[1][r % 2]};
      uint8_t* crIn[2] = {sb->extraRows[2][0], sb->extraRows[2][r % 2]};
      uint8_t* cbOut[1] = {sb->sampleRows[1][base / 2]};
      uint8_t* crOut[1] = {sb->sampleRows[2][base / 2]};
      // Writes 8 * widthInBlocks samples and repeats the last image column itself, which is why
      // chroma gets no PadRow here.
      k.h2v2_downsample(w, 2, 1, cbc->widthInBlocks, cbIn, cbOut);
      k.h2v2_downsample(w, 2, 1, crc->widthInBlocks, crIn, crOut);
    }
    src += step;
  }
  info->pixels = const_cast<uint8_t*>(src);
  PadDown(yc, yRows, last);
  const int chromaRows = (last + 1) / 2;
  PadDown(cbc, sb->sampleRows[1], chromaRows);
  PadDown(crc, sb->sampleRows[2], chromaRows);
  return 1;
}

}  // namespace

void __vek_jpeg_enc_rgba8888_to_ycbcr_c(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                        uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRgbx(width, input, outY, outCb, outCr, firstRow, rows, false);
}

void __vek_jpeg_enc_bgra8888_to_ycbcr_c(int32_t width, uint8_t** input, uint8_t** outY, uint8_t** outCb,
                                        uint8_t** outCr, int32_t firstRow, int32_t rows) {
  ConvertRgbx(width, input, outY, outCb, outCr, firstRow, rows, true);
}

void __vek_jpeg_enc_h2v2_downsample_c(int32_t imageWidth, int32_t maxV, int32_t v, int32_t widthInBlocks,
                                      uint8_t** input, uint8_t** output) {
  (void)maxV;
  (void)v;
  const uint8_t* a = input[0];
  const uint8_t* b = input[1];
  // Columns from imageWidth on read as the last image column, so imageWidth must be at least 1.
  auto at = [&](const uint8_t* row, int x) { return static_cast<int>(row[x < imageWidth ? x : imageWidth - 1]); };
  for (int j = 0; j < 8 * widthInBlocks; ++j) {
    const int x = 2 * j;
    // The rounding term alternates between 1 and 2 so that halves do not all go the same way: a
    // sum of 10 gives 2 in an even column and 3 in an odd one.
    output[0][j] =
        static_cast<uint8_t>((at(a, x) + at(a, x + 1) + at(b, x) + at(b, x + 1) + ((j & 1) ? 2 : 1)) >> 2);
  }
}

// Takes two input rows per output row and has no image width to clamp to, so the input rows must
// be readable for 16 * widthInBlocks samples.
void h2v2_downsample(void* ignored0, void* ignored1, int32_t rows, int32_t widthInBlocks, uint8_t** input,
                     uint8_t** output) {
  (void)ignored0;
  (void)ignored1;
  if (input == nullptr || output == nullptr) return;
  for (int32_t o = 0; o < rows; ++o) {
    const uint8_t* a = input[2 * o];
    const uint8_t* b = input[2 * o + 1];
    for (int j = 0; j < 8 * widthInBlocks; ++j) {
      output[o][j] = static_cast<uint8_t>((a[2 * j] + a[2 * j + 1] + b[2 * j] + b[2 * j + 1] + ((j & 1) ? 2 : 1)) >> 2);
    }
  }
}

int __vek_jpeg_enc_get_raw_rgba8888_data(JEInfo* info) { return FetchRgbx<false>(info); }
int __vek_jpeg_enc_get_raw_bgra8888_data(JEInfo* info) { return FetchRgbx<true>(info); }

// Works on 2x2 blocks: four luma samples, and one chroma pair computed from the block's summed
// RGB. Rows are contiguous, without a stride.
int __vek_jpeg_enc_get_raw_rgb565_data(JEInfo* info) {
  const EncComponentInfo* yc = &info->componentInfo[0];
  const EncComponentInfo* cbc = &info->componentInfo[1];
  const EncComponentInfo* crc = &info->componentInfo[2];
  uint8_t** yRows = info->sampleBuffer->sampleRows[0];
  uint8_t** cbRows = info->sampleBuffer->sampleRows[1];
  uint8_t** crRows = info->sampleBuffer->sampleRows[2];
  const int w = info->width;
  const int last = yc->lastIMcuRowSamples;
  const size_t rowBytes = 2 * static_cast<size_t>(w);
  const uint8_t* src = info->pixels;
  // An image one pixel wide pairs its pixel with itself.
  const int evenWidth = w >= 2 ? (w & ~1) : 2;
  for (int i = 0; i < last; i += 2) {
    const uint8_t* up = src;
    const bool hasLower = i + 1 < last;
    // An unpaired last row serves as its own lower row.
    const uint8_t* lo = hasLower ? src + rowBytes : src;
    for (int k = 0; k < evenWidth; k += 2) {
      const int k1 = w >= 2 ? k + 1 : 0;
      int r[4], g[4], b[4];
      Expand565(up + 2 * k, &r[0], &g[0], &b[0]);
      Expand565(up + 2 * k1, &r[1], &g[1], &b[1]);
      Expand565(lo + 2 * k, &r[2], &g[2], &b[2]);
      Expand565(lo + 2 * k1, &r[3], &g[3], &b[3]);
      yRows[i][k] = Y12(r[0], g[0], b[0]);
      yRows[i][k + 1] = Y12(r[1], g[1], b[1]);
      // Without a lower image row this stores a copy of the upper one, provided the iMCU row has
      // space for it.
      if (hasLower || i + 1 < yc->iMcuRowSamples) {
        yRows[i + 1][k] = Y12(r[2], g[2], b[2]);
        yRows[i + 1][k + 1] = Y12(r[3], g[3], b[3]);
      }
      const int sr = r[0] + r[1] + r[2] + r[3], sg = g[0] + g[1] + g[2] + g[3], sb = b[0] + b[1] + b[2] + b[3];
      // sb is the sum of four samples, so 512 * sb equals 2048 times their average, while the
      // other two sums are divided by 4 first. Four equal pixels give the same result as Cb12.
      cbRows[i / 2][k / 2] = static_cast<uint8_t>(((512 * sb - 691 * (sr >> 2) - 1357 * (sg >> 2)) >> 12) + 128);
      crRows[i / 2][k / 2] = static_cast<uint8_t>(((512 * sr - 1715 * (sg >> 2) - 333 * (sb >> 2)) >> 12) + 128);
    }
    // At width 1 the loop stores two equal samples but one counts as written; at width 5 it fills
    // columns 0 to 3 and padding continues from column 3.
    const int written = w >= 2 ? evenWidth : 1;
    PadRow(yRows[i], written, yc->paddedWidth);
    if (i + 1 < yc->iMcuRowSamples) PadRow(yRows[i + 1], written, yc->paddedWidth);
    const int chromaWritten = evenWidth / 2;
    PadRow(cbRows[i / 2], chromaWritten, cbc->paddedWidth);
    PadRow(crRows[i / 2], chromaWritten, crc->paddedWidth);
    // Moves on by the rows really consumed, so that info->pixels ends at the start of the next
    // iMCU row.
    src += rowBytes * (hasLower ? 2 : 1);
  }
  info->pixels = const_cast<uint8_t*>(src);
  PadDown(yc, yRows, last);
  PadDown(cbc, cbRows, (last + 1) / 2);
  PadDown(crc, crRows, (last + 1) / 2);
  return 1;
}

// Chroma is not averaged here: it comes from the pixels at even columns of even rows.
int __vek_jpeg_enc_get_raw_rgb888_data(JEInfo* info) {
  const EncComponentInfo* yc = &info->componentInfo[0];
  const EncComponentInfo* cbc = &info->componentInfo[1];
  const EncComponentInfo* crc = &info->componentInfo[2];
  uint8_t** yRows = info->sampleBuffer->sampleRows[0];
  uint8_t** cbRows = info->sampleBuffer->sampleRows[1];
  uint8_t** crRows = info->sampleBuffer->sampleRows[2];
  const int w = info->width;
  const int last = yc->lastIMcuRowSamples;
  const size_t rowBytes = 3 * static_cast<size_t>(w);
  const uint8_t* src = info->pixels;
  for (int i = 0; i < last; i += 2) {
    const uint8_t* p = src;
    for (int x = 0; x < w; ++x, p += 3) {
      yRows[i][x] = Y12(p[0], p[1], p[2]);
      // A width of 5 stores chroma for x = 0, 2 and 4, so downsampledWidth has to be 3 for the
      // padding below to continue from the last stored sample.
      if ((x & 1) == 0) {
        cbRows[i / 2][x / 2] = Cb12(p[0], p[1], p[2]);
        crRows[i / 2][x / 2] = Cr12(p[0], p[1], p[2]);
      }
    }
    src += rowBytes;
    PadRow(yRows[i], w, yc->paddedWidth);
    PadRow(cbRows[i / 2], cbc->downsampledWidth, cbc->paddedWidth);
    PadRow(crRows[i / 2], crc->downsampledWidth, crc->paddedWidth);
    // The lower row of a pair supplies luma alone; when it does not exist, PadDown fills its
    // place.
    if (i + 1 < last) {
      p = src;
      for (int x = 0; x < w; ++x, p += 3) yRows[i + 1][x] = Y12(p[0], p[1], p[2]);
      PadRow(yRows[i + 1], w, yc->paddedWidth);
      src += rowBytes;
    }
  }
  info->pixels = const_cast<uint8_t*>(src);
  PadDown(yc, yRows, last);
  // Rounds up, because an unpaired last row has its own chroma row: 5 luma rows make 3.
  PadDown(cbc, cbRows, (last + 1) / 2);
  PadDown(crc, crRows, (last + 1) / 2);
  return 1;
}
