// Exported helpers beside the encoder: the RGB565 conversion tables and converters, the packed-sum row
// writer, the fast forward DCT and the unused segment writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codec/encoder/jenc_info.h"

namespace {

// The green tables hold 16.16 fixed point: -46802 is about -0.714 x 65536, and the 32768 at Cb 127
// is the half that rounds the later shift. The red and blue tables hold whole numbers, with 127 as
// their zero point.
TEST(Rgb565Tables, KnownEntriesAndClamp) {
  EXPECT_EQ(vek_EnCrrTab[0], -178);
  EXPECT_EQ(vek_EnCbbTab[255], 227);
  EXPECT_EQ(vek_EnCbgTab[127], 32768);
  EXPECT_EQ(vek_EnCrrTab[127], 0);
  EXPECT_EQ(vek_EnCrgTab[128], -46802);
  // The clamp table is indexed with a bias of 512, so sums from -512 to 511 can be looked up
  // without a branch.
  EXPECT_EQ(vek_EnRangeTalbe[512 - 512], 0);
  EXPECT_EQ(vek_EnRangeTalbe[512 - 1], 0);
  EXPECT_EQ(vek_EnRangeTalbe[512 + 0], 0);
  EXPECT_EQ(vek_EnRangeTalbe[512 + 200], 200);
  EXPECT_EQ(vek_EnRangeTalbe[512 + 255], 255);
  EXPECT_EQ(vek_EnRangeTalbe[512 + 511], 255);
}

// Both converters give the same pixels for the same samples; neutral chroma gives grey.
TEST(Rgb565Convert, I420AndNv21AgreeAndNeutralChromaIsGrey) {
  // Odd sizes round chroma up: 5x3 luma needs 3x2 samples per chroma plane, 27 bytes in all.
  const int w = 5, h = 3, cw = 3, ch = 2;
  std::vector<uint8_t> i420(w * h + 2 * cw * ch), nv21(w * h + 2 * cw * ch);
  for (int i = 0; i < w * h; ++i) i420[i] = nv21[i] = static_cast<uint8_t>(20 + 15 * i);
  for (int i = 0; i < cw * ch; ++i) {
    const uint8_t u = static_cast<uint8_t>(60 + 30 * i), v = static_cast<uint8_t>(200 - 25 * i);
    i420[w * h + i] = u;
    i420[w * h + cw * ch + i] = v;
    // NV21 interleaves the chroma with V first.
    nv21[w * h + 2 * i] = v;
    nv21[w * h + 2 * i + 1] = u;
  }
  std::vector<uint8_t> a(2 * w * h), b(2 * w * h);
  vek_MothYUV420toRGB565(i420.data(), w, h, a.data());
  vek_MothPYV0420toRGB565(nv21.data(), w, h, b.data());
  EXPECT_EQ(a, b);
  // The fill is 127, not 128, because the tables are zero there.
  std::vector<uint8_t> grey(w * h + 2 * cw * ch, 127);
  grey[0] = 200;
  vek_MothYUV420toRGB565(grey.data(), w, h, a.data());
  // Pixels are stored low byte first; 200 gives 25, 50, 25 in the 5-6-5 fields, which is 0xCE59.
  const uint16_t p = static_cast<uint16_t>(a[0] | (a[1] << 8));
  EXPECT_EQ(p, ((200 >> 3) << 11) | ((200 >> 2) << 5) | (200 >> 3));
}

TEST(PackedSums, RowWriterSplitsByParity) {
  // Three 10-bit fields: Y from bit 22, U from bit 12, V from bit 2.
  auto pack = [](uint32_t y, uint32_t u, uint32_t v) { return (y << 22) | (u << 12) | (v << 2); };
  const uint32_t sums[3] = {pack(10, 20, 30), pack(11, 21, 31), pack(12, 22, 32)};
  uint8_t Y[3] = {}, U[2] = {}, V[2] = {};
  uint8_t* out[3] = {Y, U, V};
  // Row 0 takes chroma from columns 0 and 2 only, and the writer advances the caller's pointers.
  __vek_jpeg_enc_write_yuv_to_yuv420(sums, 3, out, 0);
  EXPECT_EQ(std::vector<uint8_t>(Y, Y + 3), (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_EQ(std::vector<uint8_t>(U, U + 2), (std::vector<uint8_t>{20, 22}));
  EXPECT_EQ(std::vector<uint8_t>(V, V + 2), (std::vector<uint8_t>{30, 32}));
  EXPECT_EQ(out[0], Y + 3);
  EXPECT_EQ(out[1], U + 2);
  uint8_t Y2[3] = {};
  uint8_t* odd[3] = {Y2, U, V};
  // An odd row writes luma alone, so the chroma pointers stay put.
  __vek_jpeg_enc_write_yuv_to_yuv420(sums, 3, odd, 1);
  EXPECT_EQ(odd[0], Y2 + 3);
  EXPECT_EQ(odd[1], U);
  EXPECT_EQ(Y2[2], 12);
}

// The fast transform leaves its output unscaled: a flat block gives 64 x the value at DC only.
TEST(FastDct, FlatBlockAndAanScaling) {
  int32_t ws[64];
  for (int i = 0; i < 64; ++i) ws[i] = 50;
  ljpeg_fdct_ifast(ws);
  // Each of the two 1-D passes scales DC by 8: 50 becomes 3200.
  EXPECT_EQ(ws[0], 50 * 64);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(ws[i], 0) << i;
}

TEST(UnusedSegments, CommentAndAdobeBytes) {
  JEInfo* info = static_cast<JEInfo*>(calloc(1, sizeof(JEInfo)));
  EncDestination dest{};
  uint8_t buf[128] = {};
  dest.buffer = buf;
  dest.capacity = sizeof(buf);
  info->dest = &dest;
  __vek_jpeg_enc_write_com_marker(info);
  EXPECT_EQ(dest.writePos, 40u);
  EXPECT_EQ(0, std::memcmp(buf + 4, "File written by Adobe Photoshop", 31));
  // The text fills bytes 4 to 34, so this byte directly follows it.
  EXPECT_EQ(buf[35], 0xA8);
  __vek_jpeg_enc_write_app14_marker(info);
  __vek_jpeg_enc_write_app14_marker_II(info);
  // 40 comment bytes plus two segments of 16, which differ in their last byte.
  EXPECT_EQ(dest.writePos, 72u);
  EXPECT_EQ(buf[40 + 15], 1);
  EXPECT_EQ(buf[56 + 15], 0);
  __vek_jpeg_enc_write_appn_marker(info);
  __vek_jpeg_enc_write_4bytes(&dest, 0x1234, 0xABCD);
  // The bytes land at 72, so the APPn writer added nothing; both 16-bit values go out high byte
  // first.
  EXPECT_EQ(std::vector<uint8_t>(buf + 72, buf + 76), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
  free(info);
}

}  // namespace
