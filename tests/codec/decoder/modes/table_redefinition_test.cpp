// A progressive decode keeps every scan's Huffman tables: a DHT between scans that redefines a table
// number leaves the tables of the earlier scans as they were, also when the scan after it interleaves
// several components (a DC refinement names DC and AC tables it never reads). Oracle: libjpeg-turbo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

#if defined(ORVANE_TEST_HAVE_LIBJPEG)

using decode_test::Bytes;
using decode_test::Decoder;
using decode_test::Result;
using jpeg_oracle::EncodeParams;
using jpeg_oracle::ScanSpec;

ScanSpec Scan(std::vector<int> comps, int ss, int se, int ah, int al) {
  ScanSpec s;
  s.components = std::move(comps);
  s.ss = ss;
  s.se = se;
  s.ah = ah;
  s.al = al;
  return s;
}

// Smooth gradients with a fine texture, so that every band carries coefficients.
Bytes Picture(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 3 + ((x * y) % 23));
      p[1] = static_cast<uint8_t>(y * 4 + ((x ^ y) & 15));
      p[2] = static_cast<uint8_t>(((x + y) * 5) ^ (x % 7) * 9);
    }
  }
  return rgb;
}

// Offset of the marker that follows the entropy-coded data of scan `n` (0-based).
size_t EndOfScan(const Bytes& f, int n) {
  int scans = -1;
  bool inScan = false;
  size_t i = 2;
  while (i + 3 < f.size()) {
    if (f[i] != 0xFF) {
      ++i;
      continue;
    }
    const uint8_t m = f[i + 1];
    if (m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
      i += (m == 0xFF) ? 1 : 2;
      continue;
    }
    if (inScan && scans == n) return i;
    const size_t length = (static_cast<size_t>(f[i + 2]) << 8) | f[i + 3];
    inScan = (m == 0xDA);
    if (inScan) ++scans;
    i += 2 + length;
  }
  return 0;
}

// A DHT segment defining table `id` of class `tc` (0 DC, 1 AC) with 12 four-bit codes for the symbols
// 11 down to 0, a table no encoder of these pictures would choose.
Bytes OddTable(int tc, int id) {
  Bytes seg = {0xFF, 0xC4, 0x00, static_cast<uint8_t>(2 + 1 + 16 + 12), static_cast<uint8_t>((tc << 4) | id)};
  for (int l = 1; l <= 16; ++l) seg.push_back(l == 4 ? 12 : 0);
  for (int s = 11; s >= 0; --s) seg.push_back(static_cast<uint8_t>(s));
  return seg;
}

TEST(ProgressiveTables, RedefinitionBeforeAnInterleavedScanKeepsEarlierScansTables) {
  struct Case {
    const char* name;
    std::vector<ScanSpec> script;
    int afterScan;  // the DHT goes after this scan's data
    int tableClass;
  };
  const Case cases[] = {
      // The DC first pass reads DC table 0; the DC refinement after the DHT names it again.
      {"dc_table", {Scan({0, 1, 2}, 0, 0, 0, 1), Scan({0, 1, 2}, 0, 0, 1, 0), Scan({0}, 1, 63, 0, 0),
                    Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)},
       0, 0},
      // The luma AC pass reads AC table 0; the interleaved DC refinement after the DHT names it.
      {"ac_table", {Scan({0, 1, 2}, 0, 0, 0, 1), Scan({0}, 1, 63, 0, 0), Scan({0, 1, 2}, 0, 0, 1, 0),
                    Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)},
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeParams p;
    p.width = 67;
    p.height = 45;
    p.inputComponents = 3;
    p.hSamp = 2;
    p.vSamp = 2;
    p.script = c.script;
    Bytes file = jpeg_oracle::Encode(Picture(p.width, p.height), p);
    ASSERT_FALSE(file.empty());
    const size_t at = EndOfScan(file, c.afterScan);
    ASSERT_NE(at, 0u);
    const Bytes dht = OddTable(c.tableClass, 0);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), dht.begin(), dht.end());

    const jpeg_oracle::Image oracle = jpeg_oracle::DecodeScaled(file, 1, 1);
    ASSERT_FALSE(oracle.pixels.empty());
    const int w = oracle.width;
    const Bytes& ref = oracle.pixels;
    Decoder d;
    d.type = LM_COLOR_RGBA8888;
    const Result r = d.Run(file);
    ASSERT_EQ(r.ok, 1) << "error " << r.error;
    ASSERT_EQ(static_cast<int>(r.width), w);
    EXPECT_TRUE(r.pixels == ref);
  }
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

}  // namespace
