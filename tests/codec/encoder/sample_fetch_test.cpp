// The fetchers: colour conversion values, edge extension and chroma order, read back from the sample
// rows of one iMCU row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/encoder/enc_fetch.h"
#include "codec/encoder/jenc_info.h"
#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// One set-up encode over caller pixels, released at scope end.
struct OneEncode {
  RawInfo raw;
  EncOutput out{};
  EncOption opt{};
  uint8_t* buffer;
  // Null when the set-up fails; the destructor allows for that, and a test must check it before
  // calling at().
  JEInfo* info;
  OneEncode(int type, int w, int h, uint8_t* px) : raw(encfix::MakeRaw(type, w, h, px)) {
    // The allocation and out.capacity must name the same size, since the encoder knows the
    // buffer's end only from the capacity.
    buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(4096));
    out.kind = ENC_OUTPUT_MEMORY;
    out.buffer = buffer;
    out.capacity = 4096;
    opt.quality = 75;
    info = __vek_jpeg_enc_initiaize(&raw, &out, &opt, nullptr);
  }
  ~OneEncode() {
    // The staging buffer is reached through info, so it is freed before the record itself. The
    // output buffer belongs to this struct and is freed whether or not the set-up succeeded.
    if (info != nullptr) {
      __vek_jpeg_enc_release_mem(info);
      LUMVOKESP_OsFree(info->staging);
      LUMVOKESP_OsFree(info);
    }
    LUMVOKESP_OsFree(buffer);
  }
  // Component c is 0 for Y, 1 for Cb and 2 for Cr; row and col count in that component's own
  // samples, so subsampled chroma has smaller indices than luma.
  uint8_t at(int c, int row, int col) const { return info->sampleBuffer->sampleRows[c][row][col]; }
};

TEST(SampleFetch, ColourRulesForWhiteAndRed) {
  struct Case {
    const char* name;
    int type;
    std::vector<uint8_t> pixel;  // one pixel, repeated over a 2x2 image
    int y, cb, cr;
  };
  // Expected values belong to each conversion path, not to one shared formula: pure red has an
  // exact Cb of about 84.97, which is 84 from RGB888 and 85 from RGBA and BGRA. The fourth bytes 9
  // and 200 show that alpha has no part in the result.
  const Case cases[] = {
      {"rgb888_white", LM_COLOR_RGB888, {255, 255, 255}, 255, 128, 128},
      {"rgb888_red", LM_COLOR_RGB888, {255, 0, 0}, 76, 84, 255},
      {"rgb565_white", LM_COLOR_RGB565, {0xFF, 0xFF}, 253, 127, 127},
      {"rgba_red", LM_COLOR_RGBA8888, {255, 0, 0, 9}, 76, 85, 255},
      {"bgra_red", LM_COLOR_BGRA8888, {0, 0, 255, 200}, 76, 85, 255},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), c.pixel.begin(), c.pixel.end());
    OneEncode s(c.type, 2, 2, px.data());
    ASSERT_NE(s.info, nullptr) << c.name;
    __vek_jpeg_enc_process_image_data(s.info);
    EXPECT_EQ(s.at(0, 0, 0), c.y) << c.name;
    EXPECT_EQ(s.at(0, 1, 1), c.y) << c.name;
    EXPECT_EQ(s.at(1, 0, 0), c.cb) << c.name;
    EXPECT_EQ(s.at(2, 0, 0), c.cr) << c.name;
  }
}

TEST(SampleFetch, I420RowsExtendToPaddedWidthAndDown) {
  const int w = 17, h = 3;
  // Chroma of a 17x3 picture rounds up to 9x2, so the buffer holds 51 + 2 * 18 = 87 bytes. The
  // step of 7 is odd, so none of these bytes repeats and a wrong source position shows.
  std::vector<uint8_t> px(static_cast<size_t>(w * h + 2 * 9 * 2));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + 1);
  OneEncode s(LM_COLOR_YUV420, w, h, px.data());
  ASSERT_NE(s.info, nullptr);
  __vek_jpeg_enc_get_raw_data(s.info);
  // Luma fills a whole iMCU row of 16 lines and 24 columns, 17 rounded up to a multiple of 8.
  // Column 20 of row 9 must therefore equal column 16 of row 2.
  for (int r = 0; r < 16; ++r) {
    const int src = r < h ? r : h - 1;
    for (int x = 0; x < 24; ++x) ASSERT_EQ(s.at(0, r, x), px[src * w + (x < w ? x : w - 1)]) << r << "," << x;
  }
  const uint8_t* u = px.data() + w * h;
  // Chroma is padded from its own size: 9 columns grow to 16 and 2 rows to 8.
  for (int r = 0; r < 8; ++r) {
    const int src = r < 2 ? r : 1;
    for (int x = 0; x < 16; ++x) ASSERT_EQ(s.at(1, r, x), u[src * 9 + (x < 9 ? x : 8)]) << r << "," << x;
  }
}

// Both encodes read the same bytes, so swapping the component index must give the same sample.
TEST(SampleFetch, Nv21AndNv12ExchangeChroma) {
  const int w = 6, h = 4;
  std::vector<uint8_t> px(static_cast<size_t>(w * h + w * h / 2));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13 + 5);
  OneEncode a(LM_COLOR_NV21, w, h, px.data());
  OneEncode b(LM_COLOR_NV12, w, h, px.data());
  __vek_jpeg_enc_process_image_data(a.info);
  __vek_jpeg_enc_process_image_data(b.info);
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(a.at(1, r, x), b.at(2, r, x));
      EXPECT_EQ(a.at(2, r, x), b.at(1, r, x));
      EXPECT_EQ(b.at(1, r, x), px[w * h + r * w + 2 * x]);  // NV12: U first
    }
}

// Column 4 has its own pixel in the source, yet the fetcher is expected to give it column 3's
// luma. The inequality of columns 2 and 3 shows that neighbours differ, so the equality is no
// accident.
TEST(SampleFetch, Rgb565OddWidthRepeatsColumnBefore) {
  const int w = 5, h = 2;
  std::vector<uint8_t> px(static_cast<size_t>(2 * w * h));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + 3);
  OneEncode s(LM_COLOR_RGB565, w, h, px.data());
  __vek_jpeg_enc_process_image_data(s.info);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(s.at(0, r, 4), s.at(0, r, 3));
    EXPECT_NE(s.at(0, r, 2), s.at(0, r, 3));
  }
}

// Chroma row 1 covers only picture row 2. Averaging it with the black row above would pull Cr from
// 255 towards 128, to about 191.
TEST(SampleFetch, RgbaOddHeightChromaFromLastRowAlone) {
  const int w = 2, h = 3;
  std::vector<uint8_t> px;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = r == 2 ? 255 : 0;  // last row red, rows above black
      px.insert(px.end(), {v, 0, 0, 255});
    }
  OneEncode s(LM_COLOR_RGBA8888, w, h, px.data());
  __vek_jpeg_enc_process_image_data(s.info);
  EXPECT_EQ(s.at(2, 1, 0), 255);  // red's Cr, not averaged with the black row above
  EXPECT_EQ(s.at(1, 1, 0), 85);
}

// A row of three pixels still occupies two whole pairs, 8 bytes. The third pixel takes its luma
// from the first Y of the second pair and its chroma, 110 and 210, from the same pair.
TEST(SampleFetch, YuyvOddWidthReadsLastPixel) {
  const int w = 3, h = 1;
  const std::vector<uint8_t> px = {10, 100, 20, 200, 30, 110, 30, 210};  // pairs (10,20) and (30,30)
  OneEncode s(LM_COLOR_YUYV, w, h, const_cast<uint8_t*>(px.data()));
  __vek_jpeg_enc_process_image_data(s.info);
  EXPECT_EQ(s.at(0, 0, 0), 10);
  EXPECT_EQ(s.at(0, 0, 1), 20);
  EXPECT_EQ(s.at(0, 0, 2), 30);
  EXPECT_EQ(s.at(1, 0, 1), 110);
  EXPECT_EQ(s.at(2, 0, 1), 210);
}

TEST(SampleFetch, PackedYuyvRowsReadContinuously) {
  // Two rows of two pairs: (Y0 U Y1 V) = (1 2 3 4)(5 6 7 8) / (9 10 11 12)(13 14 15 16).
  std::vector<uint8_t> px(16);
  for (int i = 0; i < 16; ++i) px[i] = static_cast<uint8_t>(i + 1);
  // The fetcher is called directly on packed bytes; the declared type only sets up the sample
  // rows, here with chroma halved in both directions.
  OneEncode a(LM_COLOR_YUV420, 4, 2, px.data());
  ASSERT_EQ(__vek_jpeg_enc_get_raw_duskmoth422_data(a.info), 1);
  EXPECT_EQ(a.at(0, 0, 3), 7);
  EXPECT_EQ(a.at(0, 1, 0), 9);
  EXPECT_EQ(a.at(1, 0, 1), 6);   // chroma of the upper row
  EXPECT_EQ(a.at(2, 0, 0), 4);
  // The source pointer has moved past both rows, 2 * 4 pixels * 2 bytes = 16.
  EXPECT_EQ(a.info->pixels, px.data() + 16);
  // With the 4:4:4 type the rows have room for the lower row's chroma as well, so U 10 and V 16
  // from bytes 9 to 16 are kept.
  OneEncode b(LM_COLOR_YUV444, 4, 2, px.data());
  ASSERT_EQ(__vek_jpeg_enc_get_raw_duskmoth422_data_for_yuv422(b.info), 1);
  EXPECT_EQ(b.at(1, 1, 0), 10);  // chroma of every row
  EXPECT_EQ(b.at(2, 1, 1), 16);
}

}  // namespace
