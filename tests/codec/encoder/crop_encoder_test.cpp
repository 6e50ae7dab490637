// The crop encoder fed with the quantised blocks of an MCU-aligned window of a JPEG (as libjpeg-turbo
// reads them): the cropped file decodes to exactly the window of the source decode; memory and file
// results, the installed tables, and the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"

namespace {

// The fields count MCUs, not pixels: {1, 1, 3, 2} on a 4:2:0 source starts at pixel (16, 16) and
// covers 48x32 pixels before any clipping at the image edge.
struct Window {
  int mcuX, mcuY, mcuW, mcuH;
};

// The blocks in coef are read from these same jpeg bytes, so a window can be fed from coef and
// checked against a decode of jpeg. The MCU size defaults to 8x8, which fits grey.
struct Source {
  std::vector<uint8_t> jpeg;
  jpeg_oracle::Coefficients coef;
  int mcuWidth = 8, mcuHeight = 8;
};

// Only grey and I420 get the right input here: any other colour type would be encoded from a
// buffer that holds the luma plane alone.
Source MakeSource(int colorType, int w, int h, int quality) {
  Source s;
  std::vector<uint8_t> px = encfix::Plane(w, h, 0, 21);
  if (colorType == LM_COLOR_YUV420) {
    // Chroma sides round up, so an odd luma side keeps its last column or row: 33 luma samples
    // need 17 chroma samples.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> u = encfix::Plane(cw, ch, 1, 21), v = encfix::Plane(cw, ch, 2, 21);
    px.insert(px.end(), u.begin(), u.end());
    px.insert(px.end(), v.begin(), v.end());
    s.mcuWidth = s.mcuHeight = 16;
  }
  // The pointer is taken after the chroma inserts, since these may reallocate px and leave an
  // earlier pointer dangling.
  RawInfo raw = encfix::MakeRaw(colorType, w, h, px.data());
  s.jpeg = encfix::EncodeToMemory(&raw, quality);
  s.coef = jpeg_oracle::ReadCoefficients(s.jpeg);
  // A function that returns a value cannot use the ASSERT macros, so a failed read is recorded
  // here and the test goes on.
  EXPECT_TRUE(s.coef.ok);
  return s;
}

// Pixel size of the window (the last MCU column and row may be partial).
void WindowSize(const Source& s, const Window& win, int* w, int* h) {
  *w = std::min(win.mcuW * s.mcuWidth, s.coef.width - win.mcuX * s.mcuWidth);
  *h = std::min(win.mcuH * s.mcuHeight, s.coef.height - win.mcuY * s.mcuHeight);
}

// A slot the source does not define becomes a null entry. The entries refer to tables held through
// s, so s has to outlive the call that writes the header.
uint16_t* TablePointers(Source& s, uint16_t* out[4]) {
  for (int t = 0; t < 4; ++t) out[t] = s.coef.hasQuantSlot[t] ? s.coef.quantSlot[t] : nullptr;
  return out[0];
}

// Feeds the window's MCUs in scan order; false when a call fails.
bool FeedWindow(JEInfo* enc, Source& s, const Window& win) {
  // Ten is the most blocks a baseline MCU may hold. 4:2:0 fills six (four luma, one U, one V) and
  // grey one; the rest stay null.
  int16_t* blocks[10] = {};
  for (int my = win.mcuY; my < win.mcuY + win.mcuH; ++my) {
    for (int mx = win.mcuX; mx < win.mcuX + win.mcuW; ++mx) {
      int n = 0;
      // Blocks go component by component, then by row and column inside the MCU. For MCU (2, 1) of
      // a 4:2:0 source that is luma rows 2 and 3 at columns 4 and 5, then chroma block row 1,
      // column 2 of each plane.
      for (int c = 0; c < s.coef.componentCount; ++c) {
        const int v = s.coef.v[c], h = s.coef.h[c];
        for (int y = 0; y < v; ++y)
          for (int x = 0; x < h; ++x) blocks[n++] = s.coef.Block(c, my * v + y, mx * h + x);
      }
      // The call carries no position, so the order of the calls alone decides where each MCU lands
      // in the picture.
      if (ljpeg_crop_encoder_enc(enc, blocks) != 1) return false;
    }
  }
  return true;
}

// Runs the whole sequence: init, header, MCUs, destroy. After a successful init the buffer belongs
// to the encoder, and only what destroy hands back is freed, because the result may lie in
// another, larger allocation.
std::vector<uint8_t> CropToMemory(Source& s, const Window& win, int64_t capacity) {
  int w, h;
  WindowSize(s, win, &w, &h);
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
  const int type = s.coef.componentCount == 1 ? LM_COLOR_GRAY : LM_COLOR_YUV420;
  JEInfo* enc = ljpeg_crop_encoder_init(buffer, &capacity, w, h, type, 1);
  EXPECT_NE(enc, nullptr);
  // Without an encoder there is no destroy call to pass the buffer on, so it is freed here.
  if (enc == nullptr) {
    LUMVOKESP_OsFree(buffer);
    return {};
  }
  uint16_t* tables[4];
  TablePointers(s, tables);
  int32_t indices[4] = {0, 0, 0, 0};
  // Each component keeps the table number it had in the source. Entries past the last component
  // stay 0.
  for (int c = 0; c < s.coef.componentCount; ++c) indices[c] = s.coef.quantTable[c];
  EXPECT_EQ(ljpeg_crop_encoder_make_header(enc, tables, indices), 1);
  EXPECT_TRUE(FeedWindow(enc, s, win));
  // A null result and a negative length make outputs that destroy leaves untouched give an empty
  // vector instead of a bogus copy.
  uint8_t* result = nullptr;
  int64_t length = -1;
  EXPECT_EQ(ljpeg_crop_encoder_destroy(enc, &result, &length), 1);
  std::vector<uint8_t> out;
  if (result != nullptr && length > 0) out.assign(result, result + length);
  LUMVOKESP_OsFree(result);
  return out;
}

// The window of the source decode against the decode of the cropped file (components, box upsampling).
void ExpectCropOfSource(const Source& s, const Window& win, const std::vector<uint8_t>& cropped) {
  std::vector<uint8_t> full, part;
  int fw, fh, fn, pw, ph, pn;
  ASSERT_TRUE(jpeg_oracle::DecodeComponents(s.jpeg, false, &full, &fw, &fh, &fn));
  ASSERT_TRUE(jpeg_oracle::DecodeComponents(cropped, false, &part, &pw, &ph, &pn));
  int w, h;
  WindowSize(s, win, &w, &h);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  ASSERT_EQ(pn, fn);
  // For window {2, 2, 4, 3} of the 90x70 picture the offset is (32, 32), and the size is clipped
  // from 64x48 to 58x38.
  const int x0 = win.mcuX * s.mcuWidth, y0 = win.mcuY * s.mcuHeight;
  // x counts interleaved samples, not pixels, so a row has w * pn of them and x / pn gives the
  // pixel for the message.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * pn; ++x)
      ASSERT_EQ(part[(static_cast<size_t>(y) * w) * pn + x], full[(static_cast<size_t>(y0 + y) * fw + x0) * fn + x])
          << "at " << x / pn << "," << y;
}

// Equality can be exact because the quantised values are carried over without a second transform
// or quantisation, and the windows start on MCU borders.
TEST(CropEncoder, WindowsDecodeToTheCropOfTheSource) {
  struct Case {
    const char* name;
    int colorType, width, height, quality;
    Window win;
  };
  // The grey 33x17 picture has 5x3 MCUs, so {4, 2, 1, 1} is its last MCU and only 1x1 pixel of it
  // is visible. The 40x24 I420 picture has 3x2 MCUs, the last column 8 pixels wide and the last
  // row 8 high.
  const Case cases[] = {
      {"I420 inner", LM_COLOR_YUV420, 96, 80, 85, {1, 1, 3, 2}},
      {"I420 partial right and bottom MCUs", LM_COLOR_YUV420, 90, 70, 70, {2, 2, 4, 3}},
      {"I420 whole image", LM_COLOR_YUV420, 40, 24, 95, {0, 0, 3, 2}},
      {"grey single MCU", LM_COLOR_GRAY, 33, 17, 60, {4, 2, 1, 1}},
      {"grey wide, restart interval of 4", LM_COLOR_GRAY, 128, 40, 50, {0, 1, 16, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source s = MakeSource(c.colorType, c.width, c.height, c.quality);
    // A 16-byte buffer: the result comes back in a larger one.
    const std::vector<uint8_t> cropped = CropToMemory(s, c.win, 16);
    // More than 16 bytes proves that the result cannot have fitted in the buffer passed in.
    ASSERT_GT(cropped.size(), 16u);
    ExpectCropOfSource(s, c.win, cropped);
  }
}

TEST(CropEncoder, FileOutputEqualsMemoryOutput) {
  Source s = MakeSource(LM_COLOR_YUV420, 64, 64, 80);
  const Window win{1, 0, 2, 3};
  const std::vector<uint8_t> memory = CropToMemory(s, win, 4096);
  const std::string path = ::testing::TempDir() + "crop_encoder_file.jpg";
  int w, h;
  WindowSize(s, win, &w, &h);
  // With 0 as the last argument the first one is a path and no capacity is passed; with 1 it is a
  // memory buffer.
  JEInfo* enc = ljpeg_crop_encoder_init(const_cast<char*>(path.c_str()), nullptr, w, h, LM_COLOR_YUV420, 0);
  ASSERT_NE(enc, nullptr);
  uint16_t* tables[4];
  TablePointers(s, tables);
  // These must equal the table numbers CropToMemory takes from the source, or the two headers
  // would differ.
  const int32_t indices[4] = {0, 1, 1, 0};
  ASSERT_EQ(ljpeg_crop_encoder_make_header(enc, tables, indices), 1);
  ASSERT_TRUE(FeedWindow(enc, s, win));
  ASSERT_EQ(ljpeg_crop_encoder_destroy(enc, nullptr, nullptr), 1);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) file.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  // Removed before the comparison, so a mismatch does not leave the file behind.
  std::remove(path.c_str());
  EXPECT_EQ(file, memory);
}

// Tables for slots 0 and 1 only: two DQT segments with the source values, and the components take the
// given indices.
TEST(CropEncoder, HeaderCarriesTheGivenTablesAndIndices) {
  uint16_t t0[64], t1[64];
  // t0 runs from 1 to 64 and t1 from 200 down to 137. All values fit in 8 bits, none repeats and
  // the ranges do not overlap, so a swapped table or a wrong coefficient order shows up.
  for (int k = 0; k < 64; ++k) {
    t0[k] = static_cast<uint16_t>(1 + k);
    t1[k] = static_cast<uint16_t>(200 - k);
  }
  uint16_t* tables[4] = {t0, t1, nullptr, nullptr};
  const int32_t indices[4] = {1, 0, 0, 0};
  int64_t cap = 4096;
  uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(4096));
  JEInfo* enc = ljpeg_crop_encoder_init(buffer, &cap, 16, 16, LM_COLOR_YUV420, 1);
  ASSERT_NE(enc, nullptr);
  ASSERT_EQ(ljpeg_crop_encoder_make_header(enc, tables, indices), 1);
  uint8_t* out = nullptr;
  int64_t length = 0;
  // No MCU was fed: destroy still succeeds and returns the header that is examined below.
  ASSERT_EQ(ljpeg_crop_encoder_destroy(enc, &out, &length), 1);
  const std::vector<uint8_t> j(out, out + length);
  LUMVOKESP_OsFree(out);
  std::vector<encfix::Segment> dqt, sof;
  for (const encfix::Segment& s : encfix::HeaderSegments(j, nullptr)) {
    if (s.marker == 0xDB) dqt.push_back(s);
    if (s.marker == 0xC0) sof.push_back(s);
  }
  ASSERT_EQ(dqt.size(), 2u);
  // Maps a position in the file to a natural-order index. Position 2 maps to 8, so payload[3] must
  // be t0[8] = 9 in the first segment and t1[8] = 192 in the second.
  static const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  for (int n = 0; n < 2; ++n) {
    // One byte for precision and slot, then 64 one-byte values. With 8-bit precision the high half
    // of the first byte is 0, so it equals the slot number.
    ASSERT_EQ(dqt[n].payload.size(), 65u);
    EXPECT_EQ(dqt[n].payload[0], n);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(dqt[n].payload[1 + k], (n == 0 ? t0 : t1)[kZigzag[k]]);
  }
  // The payload has six bytes of precision, height, width and component count, then three per
  // component: id, sampling, table. The table numbers therefore sit at 8, 11 and 14.
  ASSERT_EQ(sof.size(), 1u);
  EXPECT_EQ(sof[0].payload[8], 1);   // component 1: table 1
  EXPECT_EQ(sof[0].payload[11], 0);  // component 2: table 0
}

TEST(CropEncoder, Failures) {
  EXPECT_EQ(ljpeg_crop_encoder_destroy(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ljpeg_crop_encoder_init(const_cast<char*>("/nonexistent-dir/x.jpg"), nullptr, 16, 16, LM_COLOR_GRAY, 0),
            nullptr);
  EXPECT_EQ(ljpeg_crop_encoder_init(nullptr, nullptr, 0, 16, LM_COLOR_GRAY, 1), nullptr);  // invalid size
  EXPECT_EQ(ljpeg_crop_encoder_enc(nullptr, nullptr), 0);
  uint16_t wide[64];
  for (uint16_t& v : wide) v = 2;
  wide[5] = 300;  // not writable in an 8-bit DQT
  struct Case {
    uint16_t* table;
    int32_t index;
  };
  uint16_t fine[64];
  for (uint16_t& v : fine) v = 3;
  // The first case fails on the table value alone; the other two have a writable table and an
  // index outside the four slots 0 to 3.
  for (const Case& c : {Case{wide, 0}, Case{fine, 4}, Case{fine, -1}}) {
    JEInfo* enc = ljpeg_crop_encoder_init(nullptr, nullptr, 8, 8, LM_COLOR_GRAY, 1);
    ASSERT_NE(enc, nullptr);
    uint16_t* tables[4] = {c.table, nullptr, nullptr, nullptr};
    const int32_t indices[4] = {c.index, 0, 0, 0};
    EXPECT_EQ(ljpeg_crop_encoder_make_header(enc, tables, indices), 0);
    uint8_t* out = nullptr;
    int64_t length = 0;
    // A refused header does not release the encoder, so it still has to be destroyed, and that
    // succeeds.
    EXPECT_EQ(ljpeg_crop_encoder_destroy(enc, &out, &length), 1);
    LUMVOKESP_OsFree(out);
  }
}

// Blocks beyond what a baseline file codes (DC differences or DC values above 2047 - after a restart
// marker the difference is the value -, AC values above 1023, as damaged source data decodes to) are
// refused, the encoder's predictor left as it was; the limits themselves are coded and read back by
// libjpeg-turbo.
TEST(CropEncoder, BlocksBeyondTheBaselineRangesAreRefused) {
  struct Case {
    int first, dc, ac;  // DC of the first block, DC of the second; one AC value of the second
    int result;
  };
  // In the cases starting from 1500 and -1500 the difference is only 1000 in size and could be
  // coded; it is the value 2500 that is out of range.
  for (const Case& c : {Case{0, 2047, 1023, 1}, Case{0, -2047, -1023, 1}, Case{0, 2048, 0, 0},
                        Case{0, -2048, 0, 0}, Case{0, 0, 1024, 0}, Case{0, 0, -1024, 0}, Case{1500, 2500, 0, 0},
                        Case{-1500, -2500, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << " dc " << c.dc << " ac " << c.ac);
    int64_t capacity = 4096;
    uint8_t* buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(4096));
    // 16x8 grey is exactly two MCUs of one block, so the second block is coded against the DC of
    // the first.
    JEInfo* enc = ljpeg_crop_encoder_init(buffer, &capacity, 16, 8, LM_COLOR_GRAY, 1);
    ASSERT_NE(enc, nullptr);
    uint16_t ones[64];
    for (uint16_t& v : ones) v = 1;
    uint16_t* tables[4] = {ones, nullptr, nullptr, nullptr};
    const int32_t indices[4] = {0, 0, 0, 0};
    ASSERT_EQ(ljpeg_crop_encoder_make_header(enc, tables, indices), 1);
    int16_t first[64] = {}, second[64] = {};
    first[0] = static_cast<int16_t>(c.first);
    second[0] = static_cast<int16_t>(c.dc);
    second[9] = static_cast<int16_t>(c.ac);
    int16_t* blocks[10] = {first};
    ASSERT_EQ(ljpeg_crop_encoder_enc(enc, blocks), 1);
    blocks[0] = second;
    EXPECT_EQ(ljpeg_crop_encoder_enc(enc, blocks), c.result);
    if (c.result == 0) {
      // Had the refused block moved the predictor to 2500, this block would be coded as 1500 -
      // 2500 = -1000 and read back as 500 instead of 1500.
      blocks[0] = first;  // the MCU in its place, coded from the unchanged predictor
      EXPECT_EQ(ljpeg_crop_encoder_enc(enc, blocks), 1);
    }
    uint8_t* out = nullptr;
    int64_t length = 0;
    ASSERT_EQ(ljpeg_crop_encoder_destroy(enc, &out, &length), 1);
    const std::vector<uint8_t> j(out, out + length);
    LUMVOKESP_OsFree(out);
    const jpeg_oracle::Coefficients read = jpeg_oracle::ReadCoefficients(j);
    ASSERT_TRUE(read.ok) << read.error;
    // Block column 1 is the second MCU. After a refusal it holds the repeated first block, whose
    // value at index 9 is 0.
    EXPECT_EQ(read.Block(0, 0, 1)[0], c.result == 1 ? c.dc : c.first);
    EXPECT_EQ(read.Block(0, 0, 1)[9], c.result == 1 ? c.ac : 0);
  }
}

}  // namespace
#endif
