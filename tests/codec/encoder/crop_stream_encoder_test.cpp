// The MCU streaming encoder: pixel rows, ready coefficient rows and MCU columns all give the bytes of
// the whole-image encode of the same picture with the same tables; caller tables and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"
#include "support/oracle/jpeg_oracle.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#endif

namespace {

constexpr int kW = 40, kH = 40;  // 3 MCUs per row (not a multiple of 4), 3 iMCU rows, the last partial
constexpr int kQuality = 80;

EncTableInfo StandardTables(int restart) {
  EncTableInfo t;
  std::memset(&t, 0, sizeof(t));
  t.componentCount = 3;
  t.quantTableCount = 2;
  std::memcpy(t.quantBase[0], vek_luminanceQuantTbl, 64);
  std::memcpy(t.quantBase[1], vek_chrominanceQuantTbl, 64);
  t.restart = restart;
  t.component[0] = {0, 2, 2};
  t.component[1] = {1, 1, 1};
  t.component[2] = {1, 1, 1};
  return t;
}

struct Picture {
  std::vector<uint8_t> y, u, v, i420;
  Picture() {
    y = encfix::Plane(kW, kH, 0, 4);
    u = encfix::Plane(kW / 2, kH / 2, 1, 4);
    v = encfix::Plane(kW / 2, kH / 2, 2, 4);
    i420 = y;
    i420.insert(i420.end(), u.begin(), u.end());
    i420.insert(i420.end(), v.begin(), v.end());
  }
  // iMCU row r in the streaming layout: 16 luma rows, 8 U rows, 8 V rows (rows past the image zero).
  std::vector<uint8_t> Row(int r) const {
    std::vector<uint8_t> out(16 * kW + 16 * (kW / 2), 0);
    for (int k = 0; k < 16 && 16 * r + k < kH; ++k) std::memcpy(&out[k * kW], &y[(16 * r + k) * kW], kW);
    for (int k = 0; k < 8 && 8 * r + k < kH / 2; ++k) {
      std::memcpy(&out[16 * kW + k * (kW / 2)], &u[(8 * r + k) * (kW / 2)], kW / 2);
      std::memcpy(&out[16 * kW + 8 * (kW / 2) + k * (kW / 2)], &v[(8 * r + k) * (kW / 2)], kW / 2);
    }
    return out;
  }
};

struct Stream {
  RawInfo raw;
  EncOutput out;
  EncOption option;
  EncTableInfo tables;
  JEInfo* info = nullptr;
  explicit Stream(int restart = 1, int64_t capacity = 64, const EncTableInfo* custom = nullptr) {
    raw = encfix::MakeRaw(LM_COLOR_YUV420, kW, kH, nullptr);
    std::memset(&out, 0, sizeof(out));
    out.kind = ENC_OUTPUT_MEMORY;
    out.buffer = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(static_cast<size_t>(capacity)));
    out.capacity = static_cast<int32_t>(capacity);
    std::memset(&option, 0, sizeof(option));
    option.quality = kQuality;
    tables = custom != nullptr ? *custom : StandardTables(restart);
    info = vek_jpeg_enc_mcu_init(&raw, &out, &option, &tables);
  }
  std::vector<uint8_t> Finish() {
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    vek_jpeg_enc_mcu_finish(info, &buffer, &length);
    std::vector<uint8_t> j(buffer, buffer + length);
    LUMVOKESP_OsFree(buffer);
    return j;
  }
};

std::vector<uint8_t> WholeImage(Picture& p) {
  RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, kW, kH, p.i420.data());
  return encfix::EncodeToMemory(&raw, kQuality);
}

TEST(StreamEncoder, PixelRowsEqualWholeImageEncode) {
  Picture p;
  Stream s;
  ASSERT_NE(s.info, nullptr);
  for (int r = 0; r < 3; ++r) {
    std::vector<uint8_t> row = p.Row(r);
    int32_t counter = -1;
    ASSERT_EQ(vek_jpeg_enc_muc_process(s.info, row.data(), &counter), 1);
    EXPECT_EQ(counter, 16 * (r + 1));
  }
  std::vector<uint8_t> extra = p.Row(0);
  EXPECT_EQ(vek_jpeg_enc_muc_process(s.info, extra.data(), nullptr), 0);  // past the last row
  EXPECT_EQ(s.Finish(), WholeImage(p));
}

#if ORVANE_TEST_HAVE_LIBJPEG
// The blocks of MCU (mx, my) of a libjpeg coefficient read, 10 pointers.
void McuBlocks(jpeg_oracle::Coefficients* c, int mx, int my, int16_t** out) {
  int n = 0;
  for (int k = 0; k < c->componentCount; ++k) {
    const int v = c->v[k], h = c->h[k];
    for (int y = 0; y < v; ++y)
      for (int x = 0; x < h; ++x) out[n++] = c->Block(k, my * v + y, mx * h + x);
  }
  for (; n < 10; ++n) out[n] = nullptr;
}

// Coefficient rows and MCU columns give the same file; in column mode each row is one stream and the
// join puts RST0, RST1 between them.
TEST(StreamEncoder, CoefficientRowsAndColumnsEqualWholeImageEncode) {
  Picture p;
  const std::vector<uint8_t> whole = WholeImage(p);
  jpeg_oracle::Coefficients coef;
  coef = jpeg_oracle::ReadCoefficients(whole);
  ASSERT_TRUE(coef.ok);
  const int mcusPerRow = 3, rows = 3;
  {
    Stream s;
    ASSERT_NE(s.info, nullptr);
    for (int r = 0; r < rows; ++r) {
      std::vector<int16_t*> blocks(10 * mcusPerRow);
      for (int x = 0; x < mcusPerRow; ++x) McuBlocks(&coef, x, r, &blocks[10 * x]);
      int32_t counter = 0;
      ASSERT_EQ(__vek_jpeg_enc_entroy_encoder(s.info, blocks.data(), &counter), 1);
      EXPECT_EQ(counter, 16 * (r + 1));
    }
    EXPECT_EQ(s.Finish(), whole);
  }
  {
    Stream s;
    ASSERT_NE(s.info, nullptr);
    ASSERT_EQ(__vek_jpeg_enc_col_encoder_init(s.info), 1);
    for (int x = 0; x < mcusPerRow; ++x) {
      std::vector<int16_t*> blocks(10 * rows);
      for (int r = 0; r < rows; ++r) McuBlocks(&coef, x, r, &blocks[10 * r]);
      int32_t counter = 0;
      ASSERT_EQ(__vek_jpeg_enc_col_entroy_encoder(s.info, blocks.data(), &counter), 1);
      EXPECT_EQ(counter, 16 * (x + 1));
    }
    std::vector<int16_t*> more(10 * rows);
    for (int r = 0; r < rows; ++r) McuBlocks(&coef, 0, r, &more[10 * r]);
    EXPECT_EQ(__vek_jpeg_enc_col_entroy_encoder(s.info, more.data(), nullptr), 0);  // past the last column
    ASSERT_EQ(__vek_jpeg_enc_col_encoder_finish(s.info), 1);
    const std::vector<uint8_t> joined = s.Finish();
    EXPECT_EQ(joined, whole);
    std::vector<uint8_t> markers;
    encfix::HeaderSegments(joined, &markers);
    EXPECT_EQ(markers, (std::vector<uint8_t>{0xD0, 0xD1, 0xD9}));
  }
}
#endif

// Caller tables: their base tables scaled by the quality, their sampling, and no DRI without the
// restart flag.
TEST(StreamEncoder, CallerTablesShapeTheHeader) {
  EncTableInfo t = StandardTables(0);
  std::memset(t.quantBase[0], 50, 64);
  std::memset(t.quantBase[1], 100, 64);
  t.component[0] = {1, 1, 2};  // luma 1x2 with table 1, chroma 1x1 with table 0
  t.component[1] = {0, 1, 1};
  t.component[2] = {0, 1, 1};
  Stream s(0, 4096, &t);
  ASSERT_NE(s.info, nullptr);
  uint8_t* staged = nullptr;
  int32_t length = 0;
  vek_jpeg_enc_mcu__get_encdata(s.info, &staged, &length);
  ASSERT_GT(length, 0);
  const std::vector<uint8_t> header(staged, staged + length);
  bool dri = false;
  int dqt = 0;
  for (const encfix::Segment& seg : encfix::HeaderSegments(header, nullptr)) {
    dri = dri || seg.marker == 0xDD;
    if (seg.marker == 0xDB) {
      dqt++;
      for (int k = 1; k <= 64; ++k) EXPECT_EQ(seg.payload[k], seg.payload[0] == 0 ? 20 : 40);  // quality 80
    }
    if (seg.marker == 0xC0) {
      EXPECT_EQ(seg.payload[7], 0x12);
      EXPECT_EQ(seg.payload[8], 1);
      EXPECT_EQ(seg.payload[11], 0);
    }
  }
  EXPECT_FALSE(dri);
  EXPECT_EQ(dqt, 2);
  // Finishing without result addresses frees the record only; the unchanged buffer stays the caller's.
  vek_jpeg_enc_mcu_finish(s.info, nullptr, nullptr);
  LUMVOKESP_OsFree(s.out.buffer);
}

TEST(StreamEncoder, InvalidTablesAreRefused) {
  struct Case {
    uint8_t components;
    int32_t quantTables;
    uint8_t index;
  };
  for (const Case& c : {Case{0, 2, 0}, Case{4, 2, 0}, Case{3, 0, 0}, Case{3, 5, 0}, Case{3, 2, 2}}) {
    RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, 16, 16, nullptr);
    EncOutput out;
    std::memset(&out, 0, sizeof(out));
    out.kind = ENC_OUTPUT_MEMORY;
    EncOption option;
    std::memset(&option, 0, sizeof(option));
    option.quality = 75;
    EncTableInfo t = StandardTables(1);
    t.componentCount = c.components;
    t.quantTableCount = c.quantTables;
    t.component[2].quantTableIndex = c.index;
    EXPECT_EQ(vek_jpeg_enc_mcu_init(&raw, &out, &option, &t), nullptr);
    EXPECT_EQ(raw.error, 7);
  }
  vek_jpeg_enc_mcu_finish(nullptr, nullptr, nullptr);
  EXPECT_EQ(vek_jpeg_enc_muc_process(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(__vek_jpeg_enc_col_encoder_finish(nullptr), 0);
}

}  // namespace
