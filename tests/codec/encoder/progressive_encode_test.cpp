// Progressive encodes: byte for byte against libjpeg-turbo's jpeg_simple_progression encode of the same
// planes (same quantisation, optimal tables per scan), decoded pixels equal to those of our baseline
// encode, the segment layout of the file, and the sinks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/image_util/lm_types.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"

namespace {

struct Case {
  const char* name;
  int colorType;
  int width, height, quality;
  int pattern;  // 0 textured, 1 black, 2 noise
};

int Ceil(int a, int b) { return (a + b - 1) / b; }

std::vector<uint8_t> MakePlane(int w, int h, int c, int pattern) {
  if (pattern == 1) return std::vector<uint8_t>(static_cast<size_t>(w) * h, c == 0 ? 0 : 128);
  std::vector<uint8_t> p = encfix::Plane(w, h, c, 11);
  if (pattern == 2) {
    uint32_t s = 12345u + static_cast<uint32_t>(c);
    for (uint8_t& v : p) {
      s = s * 1103515245u + 12345u;
      v = static_cast<uint8_t>(s >> 23);
    }
  }
  return p;
}

// Our input bytes and the oracle's planes.
void BuildInput(const Case& c, std::vector<uint8_t>* input, jpeg_oracle::EncodePlanes* planes) {
  const int w = c.width, h = c.height;
  planes->width = w;
  planes->height = h;
  planes->plane[0] = MakePlane(w, h, 0, c.pattern);
  *input = planes->plane[0];
  if (c.colorType == LM_COLOR_GRAY) {
    planes->components = 1;
    return;
  }
  planes->components = 3;
  switch (c.colorType) {
    case LM_COLOR_YUV422: planes->h[0] = 2; break;
    case LM_COLOR_YUV444: break;
    default: planes->h[0] = 2; planes->v[0] = 2; break;
  }
  const int pw = planes->h[0] == 2 ? Ceil(w, 2) : w, ph = planes->v[0] == 2 ? Ceil(h, 2) : h;
  planes->plane[1] = MakePlane(pw, ph, 1, c.pattern);
  planes->plane[2] = MakePlane(pw, ph, 2, c.pattern);
  if (c.colorType == LM_COLOR_NV12) {
    for (size_t i = 0; i < planes->plane[1].size(); ++i) {
      input->push_back(planes->plane[1][i]);
      input->push_back(planes->plane[2][i]);
    }
  } else {
    input->insert(input->end(), planes->plane[1].begin(), planes->plane[1].end());
    input->insert(input->end(), planes->plane[2].begin(), planes->plane[2].end());
  }
}

std::vector<uint8_t> Encode(const Case& c, std::vector<uint8_t>* input, bool progressive, int64_t initial = 4096) {
  RawInfo raw = encfix::MakeRaw(c.colorType, c.width, c.height, input->data());
  raw.progressive = progressive ? 1 : 0;
  std::vector<uint8_t> out = encfix::EncodeToMemory(&raw, c.quality, initial);
  EXPECT_FALSE(out.empty()) << "error " << raw.error;
  return out;
}

class ProgressiveOracle : public ::testing::TestWithParam<Case> {};

TEST_P(ProgressiveOracle, MatchesLibjpegSimpleProgressionAndBaselinePixels) {
  const Case& c = GetParam();
  std::vector<uint8_t> input;
  jpeg_oracle::EncodePlanes planes;
  BuildInput(c, &input, &planes);
  const std::vector<uint8_t> ours = Encode(c, &input, true);
  ASSERT_FALSE(ours.empty());

  const std::vector<uint8_t> ref = jpeg_oracle::EncodeRaw(planes, c.quality, 0, true, true);
  ASSERT_FALSE(ref.empty());
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], ref[i]) << "first difference at byte " << i;

  // The same coefficients as our baseline encode: libjpeg-turbo decodes both to the same samples.
  const std::vector<uint8_t> baseline = Encode(c, &input, false);
  std::vector<uint8_t> a, b;
  int w1, h1, n1, w2, h2, n2;
  ASSERT_TRUE(jpeg_oracle::DecodeComponents(ours, false, &a, &w1, &h1, &n1));
  ASSERT_TRUE(jpeg_oracle::DecodeComponents(baseline, false, &b, &w2, &h2, &n2));
  EXPECT_EQ(w1, c.width);
  EXPECT_EQ(h1, c.height);
  EXPECT_EQ(a, b);
}

const Case kCases[] = {
    {"I420_64x48_q75", LM_COLOR_YUV420, 64, 48, 75, 0},
    // 17 wide: 3 luma block columns padded to 4, and a dummy bottom block row.
    {"I420_17x17_q90", LM_COLOR_YUV420, 17, 17, 90, 0},
    {"I420_1x1_q50", LM_COLOR_YUV420, 1, 1, 50, 0},
    {"NV12_23x15_q75", LM_COLOR_NV12, 23, 15, 75, 0},
    {"YUV422_35x20_q80", LM_COLOR_YUV422, 35, 20, 80, 0},
    {"YUV444_9x9_q95", LM_COLOR_YUV444, 9, 9, 95, 0},
    {"Grey_13x11_q75", LM_COLOR_GRAY, 13, 11, 75, 0},
    // Noise at quality 100: long refinement runs with many correction bits, 0xFF stuffing.
    {"Noise_I420_96x64_q100", LM_COLOR_YUV420, 96, 64, 100, 2},
    {"Noise_Grey_200x120_q30", LM_COLOR_GRAY, 200, 120, 30, 2},
    {"I420_240x136_q92", LM_COLOR_YUV420, 240, 136, 92, 0},
    // 32768 black grey blocks: the end-of-band run is flushed at 32767 and once more at the end.
    {"Black_Grey_2048x1024_q75", LM_COLOR_GRAY, 2048, 1024, 75, 1},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ProgressiveOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// File and callback sinks carry the same bytes as the memory sink, also when they must empty their
// staging buffer mid-scan; a one-byte memory buffer is grown.
TEST(ProgressiveSinks, FileCallbackAndMemoryAgree) {
  const Case c{"noise", LM_COLOR_YUV444, 512, 512, 100, 2};
  std::vector<uint8_t> input;
  jpeg_oracle::EncodePlanes planes;
  BuildInput(c, &input, &planes);
  const std::vector<uint8_t> memory = Encode(c, &input, true, 1);
  ASSERT_GT(memory.size(), 524288u);  // larger than the staging buffer

  RawInfo raw = encfix::MakeRaw(c.colorType, c.width, c.height, input.data());
  raw.progressive = 1;
  const std::string path = ::testing::TempDir() + "progressive_sink.jpg";
  ASSERT_EQ(vek_enc_jpeg_to_file(&raw, path.c_str(), c.quality), 1);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) file.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(file, memory);

  std::vector<uint8_t> streamed;
  auto cb = [](void* user, uint8_t* data, int32_t length) {
    static_cast<std::vector<uint8_t>*>(user)->insert(static_cast<std::vector<uint8_t>*>(user)->end(), data, data + length);
  };
  ASSERT_EQ(vek_enc_jpeg_to_stream(&raw, cb, c.quality, &streamed), 1);
  EXPECT_EQ(streamed, memory);
}

}  // namespace
#endif

namespace {

// Segment layout: SOI, APP0, DQT, SOF2, then per scan its DHT segments and SOS, EOI; no DRI, RST,
// Exif, raw APP1 or ICC segment even when the record asks for them.
TEST(ProgressiveLayout, ScansTablesAndNoExtraSegments) {
  struct Layout {
    int colorType;
    size_t scans;
    std::vector<int> dhtBeforeScan;  // DHT segments before each SOS
  };
  const Layout layouts[] = {{LM_COLOR_YUV420, 10, {2, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
                            {LM_COLOR_GRAY, 6, {1, 1, 1, 1, 0, 1}}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.colorType);
    const int w = 40, h = 24;
    std::vector<uint8_t> input = encfix::Plane(w, h, 0, 3);
    if (l.colorType != LM_COLOR_GRAY) {
      std::vector<uint8_t> u = encfix::Plane(20, 12, 1, 3), v = encfix::Plane(20, 12, 2, 3);
      input.insert(input.end(), u.begin(), u.end());
      input.insert(input.end(), v.begin(), v.end());
    }
    ExifInfo exif;
    std::memset(&exif, 0, sizeof(exif));
    uint8_t icc[40] = {};
    RawInfo raw = encfix::MakeRaw(l.colorType, w, h, input.data());
    raw.progressive = 1;
    raw.exifInfo = &exif;
    raw.iccProfile = icc;
    raw.iccLength = sizeof(icc);
    const std::vector<uint8_t> j = encfix::EncodeToMemory(&raw, 80);
    ASSERT_FALSE(j.empty());
    // Walk every segment; entropy-coded data between them is skipped.
    std::vector<uint8_t> markers;
    std::vector<int> dht;
    int pendingDht = 0;
    size_t p = 2;
    std::vector<int> dqtTables;
    int sofCount = 0;
    while (p + 1 < j.size()) {
      ASSERT_EQ(j[p], 0xFF) << "at " << p;
      const uint8_t m = j[p + 1];
      if (m == 0xD9) {
        markers.push_back(m);
        break;
      }
      const size_t len = (static_cast<size_t>(j[p + 2]) << 8) | j[p + 3];
      markers.push_back(m);
      if (m == 0xDB) dqtTables.push_back(j[p + 4]);
      if (m == 0xC2) {
        sofCount++;
        EXPECT_EQ(dht.size(), 0u);
        EXPECT_EQ(pendingDht, 0) << "DQT and SOF2 come before the first DHT";
      }
      if (m == 0xC4) pendingDht++;
      p += 2 + len;
      if (m == 0xDA) {
        dht.push_back(pendingDht);
        pendingDht = 0;
        while (p + 1 < j.size() && !(j[p] == 0xFF && j[p + 1] != 0x00)) ++p;  // entropy-coded data
      }
    }
    EXPECT_EQ(markers[0], 0xE0);
    EXPECT_EQ(markers.back(), 0xD9);
    EXPECT_EQ(sofCount, 1);
    EXPECT_EQ(dht, l.dhtBeforeScan);
    EXPECT_EQ(dht.size(), l.scans);
    const std::vector<int> wantDqt = l.colorType == LM_COLOR_GRAY ? std::vector<int>{0} : std::vector<int>{0, 1};
    EXPECT_EQ(dqtTables, wantDqt);
    for (uint8_t m : markers) {
      EXPECT_TRUE(m != 0xDD && (m < 0xD0 || m > 0xD7) && m != 0xE1 && m != 0xE2 && m != 0xC0) << std::hex << int(m);
    }
  }
}

}  // namespace
