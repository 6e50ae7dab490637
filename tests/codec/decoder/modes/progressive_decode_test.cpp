// Progressive files through LUMVOKESP_DecodeJPEG against libjpeg-turbo (accurate integer IDCT, box
// upsampling, no block smoothing): the corpus's progressive files from every input kind, files made with
// jpeg_simple_progression over samplings, odd sizes and restart intervals, files whose later scans are
// missing, and damaged or cut files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::Bytes;
using decode_test::Data;
using decode_test::Decoder;
using decode_test::Kind;
using decode_test::ReadFile;
using decode_test::Result;
using jpeg_oracle::EncodeParams;

#if defined(ORVANE_TEST_HAVE_LIBJPEG)

std::string FirstDifference(const Bytes& ours, const Bytes& ref, int width) {
  if (ours.size() != ref.size()) return "sizes differ";
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != ref[i]) {
      const size_t px = i / 4;
      return "first difference at x " + std::to_string(px % width) + ", y " + std::to_string(px / width) + ": " +
             std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    }
  }
  return "equal";
}

// Our RGBA decode equals libjpeg-turbo's.
void ExpectMatchesOracle(const Bytes& file, Kind kind = Kind::kMemory, const std::string& path = std::string()) {
  const jpeg_oracle::Image oracle = jpeg_oracle::DecodeScaled(file, 1, 1);
  ASSERT_FALSE(oracle.pixels.empty());
  const int w = oracle.width;
  const int h = oracle.height;
  const Bytes& ref = oracle.pixels;
  Decoder d;
  d.kind = kind;
  d.type = LM_COLOR_RGBA8888;
  const Result r = d.Run(file, path);
  ASSERT_EQ(r.ok, 1) << "error " << r.error;
  ASSERT_EQ(static_cast<int>(r.width), w);
  ASSERT_EQ(static_cast<int>(r.height), h);
  EXPECT_TRUE(r.pixels == ref) << FirstDifference(r.pixels, ref, w);
}

// The RGB samples of the reference picture (P6, 227x149), cropped to w x h.
Bytes ReferenceRgb(int w, int h) {
  const Bytes ppm = ReadFile(Data("reference/testorig.ppm"));
  // Header: "P6", width, height, maxval, each followed by white space.
  size_t pos = 0;
  int fields[3] = {0, 0, 0};
  int found = 0;
  pos = 2;
  while (found < 3 && pos < ppm.size()) {
    while (pos < ppm.size() && isspace(ppm[pos])) ++pos;
    int v = 0;
    while (pos < ppm.size() && isdigit(ppm[pos])) v = v * 10 + (ppm[pos++] - '0');
    fields[found++] = v;
  }
  ++pos;  // the single white-space byte after maxval
  const int fw = fields[0];
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w * 3; ++x) rgb[(static_cast<size_t>(y) * w) * 3 + x] = ppm[pos + (static_cast<size_t>(y) * fw) * 3 + x];
  }
  return rgb;
}

// A progressive file of the reference picture (its first channel for a greyscale file).
Bytes Generated(const EncodeParams& p) {
  Bytes pixels = ReferenceRgb(p.width, p.height);
  if (p.inputComponents == 1) {
    for (size_t i = 0; i < pixels.size() / 3; ++i) pixels[i] = pixels[3 * i];
    pixels.resize(pixels.size() / 3);
  }
  return jpeg_oracle::Encode(pixels, p);
}

// Start offsets of the markers that follow entropy-coded data (a DHT or SOS of a later scan, or EOI).
std::vector<size_t> MarkersAfterScans(const Bytes& f) {
  std::vector<size_t> out;
  bool inScan = false;
  size_t i = 2;
  while (i + 1 < f.size()) {
    if (f[i] != 0xFF) {
      ++i;
      continue;
    }
    const uint8_t m = f[i + 1];
    if (m == 0x00 || m == 0xFF || (m >= 0xD0 && m <= 0xD7)) {
      i += (m == 0xFF) ? 1 : 2;
      continue;
    }
    if (inScan) out.push_back(i);
    if (m == 0xD9 || i + 3 >= f.size()) break;
    const size_t length = (static_cast<size_t>(f[i + 2]) << 8) | f[i + 3];
    inScan = (m == 0xDA);
    i += 2 + length;
  }
  return out;
}

TEST(ProgressiveCorpus, EveryProgressiveFileMatchesLibjpegTurboFromEveryInputKind) {
  for (const char* name : {"generated/progressive420.jpg", "generated/progressive444.jpg",
                           "generated/progressive_grey.jpg"}) {
    const Bytes file = ReadFile(Data(name));
    ASSERT_FALSE(file.empty()) << name;
    for (Kind kind : {Kind::kMemory, Kind::kPath, Kind::kFile, Kind::kCallbacks}) {
      SCOPED_TRACE(std::string(name) + " kind " + std::to_string(static_cast<int>(kind)));
      ExpectMatchesOracle(file, kind, Data(name));
    }
  }
}

// The Skia entry pair decodes a progressive file at full size like the single-image entry.
TEST(ProgressiveCorpus, SkiaEntryPairDecodesProgressiveFiles) {
  for (const char* name : {"generated/progressive420.jpg", "generated/progressive_grey.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Data(name));
    const jpeg_oracle::Image oracle = jpeg_oracle::DecodeScaled(file, 1, 1);
    ASSERT_FALSE(oracle.pixels.empty());
    const int w = oracle.width;
    const Bytes& ref = oracle.pixels;
    DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                            static_cast<uint32_t>(file.size()), LM_COLOR_RGBA8888, 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(LUMVOKESP_SkiaInitializeJPEG(info, 1), 1);
    Bytes out(ref.size());
    EXPECT_EQ(LUMVOKESP_SkiaDecodeJPEG(info, out.data(), 1), 1);
    EXPECT_EQ(info->keptDecoder, nullptr);
    EXPECT_TRUE(out == ref) << FirstDifference(out, ref, w);
    LUMVOKESP_DestroyDecInfo(info);
  }
}

struct GeneratedCase {
  const char* name;
  EncodeParams params;
};

EncodeParams Params(int w, int h, int comps, int hs, int vs, int interval, int rows) {
  EncodeParams p;
  p.width = w;
  p.height = h;
  p.inputComponents = comps;
  p.progressive = true;
  p.hSamp = hs;
  p.vSamp = vs;
  p.restartInterval = interval;
  p.restartRows = rows;
  return p;
}

class ProgressiveGenerated : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(ProgressiveGenerated, MatchesLibjpegTurbo) {
  const Bytes file = Generated(GetParam().params);
  ASSERT_FALSE(file.empty());
  ExpectMatchesOracle(file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgressiveGenerated,
    ::testing::Values(GeneratedCase{"s420", Params(227, 149, 3, 2, 2, 0, 0)},
                      GeneratedCase{"s422", Params(227, 149, 3, 2, 1, 0, 0)},
                      GeneratedCase{"s440", Params(227, 149, 3, 1, 2, 0, 0)},
                      GeneratedCase{"s444", Params(227, 149, 3, 1, 1, 0, 0)},
                      GeneratedCase{"s411", Params(227, 149, 3, 4, 1, 0, 0)},
                      GeneratedCase{"grey", Params(227, 149, 1, 1, 1, 0, 0)},
                      GeneratedCase{"s420_restart_1mcu", Params(227, 149, 3, 2, 2, 1, 0)},
                      GeneratedCase{"s420_restart_3mcu", Params(227, 149, 3, 2, 2, 3, 0)},
                      GeneratedCase{"s422_restart_row", Params(227, 149, 3, 2, 1, 0, 1)},
                      GeneratedCase{"grey_restart_5mcu", Params(227, 149, 1, 1, 1, 5, 0)},
                      GeneratedCase{"s420_1x1", Params(1, 1, 3, 2, 2, 0, 0)},
                      GeneratedCase{"s420_17x13", Params(17, 13, 3, 2, 2, 0, 0)},
                      GeneratedCase{"s422_31x9_restart_2mcu", Params(31, 9, 3, 2, 1, 2, 0)},
                      GeneratedCase{"s420_33x47_restart_row", Params(33, 47, 3, 2, 2, 0, 1)},
                      GeneratedCase{"grey_9x149", Params(9, 149, 1, 1, 1, 0, 0)}),
    [](const ::testing::TestParamInfo<GeneratedCase>& i) { return std::string(i.param.name); });

using jpeg_oracle::ScanSpec;

ScanSpec Scan(std::vector<int> comps, int ss, int se, int ah, int al) {
  return jpeg_oracle::MakeScan(std::move(comps), ss, se, ah, al);
}

// Scripts beyond jpeg_simple_progression: one DC scan per component (the first scan holds one component
// of three) with restarts, and deep successive approximation (Al up to 2, two refinements per band).
TEST(ProgressiveScripts, OwnScanScriptsMatchLibjpegTurbo) {
  EncodeParams separate = Params(227, 149, 3, 2, 2, 2, 0);
  separate.script = {Scan({0}, 0, 0, 0, 1), Scan({1}, 0, 0, 0, 1), Scan({2}, 0, 0, 0, 1),
                     Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0),
                     Scan({0}, 0, 0, 1, 0), Scan({2}, 0, 0, 1, 0), Scan({1}, 0, 0, 1, 0)};
  EncodeParams deep = Params(61, 43, 3, 1, 1, 0, 0);
  deep.script = {Scan({0, 1, 2}, 0, 0, 0, 2), Scan({0, 1, 2}, 0, 0, 2, 1), Scan({0}, 1, 9, 0, 2),
                 Scan({0}, 10, 63, 0, 2),     Scan({1}, 1, 63, 0, 1),     Scan({0}, 1, 63, 2, 1),
                 Scan({2}, 1, 63, 0, 0),      Scan({0}, 1, 63, 1, 0),     Scan({1}, 1, 63, 1, 0),
                 Scan({0, 1, 2}, 0, 0, 1, 0)};
  EncodeParams greyRestart = Params(100, 37, 1, 1, 1, 7, 0);
  greyRestart.script = {Scan({0}, 0, 0, 0, 1), Scan({0}, 1, 5, 0, 2), Scan({0}, 6, 63, 0, 2),
                        Scan({0}, 1, 63, 2, 1), Scan({0}, 0, 0, 1, 0), Scan({0}, 1, 63, 1, 0)};
  for (const EncodeParams* p : {&separate, &deep, &greyRestart}) {
    SCOPED_TRACE(std::to_string(p->width) + "x" + std::to_string(p->height));
    const Bytes file = Generated(*p);
    ASSERT_FALSE(file.empty());
    ExpectMatchesOracle(file);
  }
}

// The kept scans take one slot per MCU row of an iMCU row (two for a one-component scan of the 4:2:0
// luma), 30 in all: a scan that does not fit, and every scan after it, is left out, so the image is
// that of the file without them.
TEST(ProgressiveScripts, ScansPastThirtySlotsAreLeftOut) {
  EncodeParams p = Params(96, 80, 3, 2, 2, 0, 0);
  p.script = {Scan({0, 1, 2}, 0, 0, 0, 0)};
  for (int band = 0; band < 16; ++band) p.script.push_back(Scan({0}, 1 + 4 * band, 4 + 4 * band > 63 ? 63 : 4 + 4 * band, 0, 0));
  p.script.push_back(Scan({1}, 1, 63, 0, 0));
  p.script.push_back(Scan({2}, 1, 63, 0, 0));
  const Bytes file = Generated(p);
  ASSERT_FALSE(file.empty());
  // The DC scan (1 slot) and 14 luma bands (28 slots) fit; the 15th band would need slots 30 and 31.
  const std::vector<size_t> cuts = MarkersAfterScans(file);
  ASSERT_EQ(cuts.size(), p.script.size());
  Bytes kept(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cuts[14]));
  kept.push_back(0xFF);
  kept.push_back(0xD9);
  const jpeg_oracle::Image oracle = jpeg_oracle::DecodeScaled(kept, 1, 1);
  ASSERT_FALSE(oracle.pixels.empty());
  const int w = oracle.width;
  const Bytes& ref = oracle.pixels;
  Decoder d;
  const Result r = d.Run(file);
  ASSERT_EQ(r.ok, 1);
  EXPECT_TRUE(r.pixels == ref) << FirstDifference(r.pixels, ref, w);
}

// A file cut after any scan from the second on and closed with EOI decodes from the scans it still has,
// as libjpeg-turbo decodes it. (With the DC scan alone the last scan has no AC table, which the decode
// refuses.)
TEST(ProgressiveEarlyEnd, FileWithoutItsLaterScansMatchesLibjpegTurbo) {
  for (const EncodeParams& p : {Params(227, 149, 3, 2, 2, 0, 0), Params(227, 149, 3, 1, 1, 4, 0),
                                Params(227, 149, 1, 1, 1, 0, 0)}) {
    const Bytes file = Generated(p);
    const std::vector<size_t> cuts = MarkersAfterScans(file);
    ASSERT_GE(cuts.size(), 3u);
    for (size_t k = 1; k + 1 < cuts.size(); ++k) {
      SCOPED_TRACE("scans kept " + std::to_string(k + 1) + " of " + std::to_string(cuts.size()));
      Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cuts[k]));
      cut.push_back(0xFF);
      cut.push_back(0xD9);
      ExpectMatchesOracle(cut);
    }
  }
}

// A file that simply stops (no EOI) anywhere: a result of 1 or 0, never a crash or a bad access.
TEST(ProgressiveEarlyEnd, CutFilesEndCleanly) {
  const Bytes file = Generated(Params(227, 149, 3, 2, 2, 2, 0));
  for (size_t n = 200; n < file.size(); n += file.size() / 41) {
    SCOPED_TRACE("bytes kept " + std::to_string(n));
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    Decoder d;
    const Result r = d.Run(cut);
    EXPECT_TRUE(r.ok == 0 || r.ok == 1);
  }
}

// A damaged Huffman table in a later scan header fails the decode instead of reporting an image that was
// never written.
TEST(ProgressiveDamage, CorruptTableBetweenScansFails) {
  Bytes file = Generated(Params(64, 48, 3, 2, 2, 0, 0));
  const std::vector<size_t> cuts = MarkersAfterScans(file);
  size_t dht = 0;
  for (size_t c : cuts) {
    if (file[c + 1] == 0xC4) {
      dht = c;
      break;
    }
  }
  ASSERT_NE(dht, 0u);
  file[dht + 5] = 0xFF;  // the count of 1-bit codes: more codes than the table's symbols
  Decoder d;
  const Result r = d.Run(file);
  EXPECT_EQ(r.ok, 0);
}

// The start of the n-th scan header (the FF of its SOS marker), or 0.
size_t ScanHeader(const Bytes& f, size_t n) {
  size_t seen = 0;
  size_t i = 2;
  while (i + 3 < f.size()) {
    if (f[i] != 0xFF || f[i + 1] == 0x00 || f[i + 1] == 0xFF || (f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7)) {
      ++i;
      continue;
    }
    if (f[i + 1] == 0xDA && seen++ == n) return i;
    const size_t length = (static_cast<size_t>(f[i + 2]) << 8) | f[i + 3];
    i += 2 + length;
  }
  return 0;
}

// Scan headers with a band or point transform no decoder can follow (a band past the block or before
// itself, a DC scan with AC positions, an AC band of several components, Al past 13, a refinement of the
// wrong bit) fail every decode of the file with the decode error, whether the scan comes first or later.
TEST(ProgressiveDamage, ScanHeadersOutsideTheBandsFailTheDecode) {
  const Bytes file = Generated(Params(64, 48, 3, 2, 2, 0, 0));
  struct Patch {
    size_t scan;    // 0: the interleaved DC scan; 1: a one-component AC scan
    int field;      // 0 Ss, 1 Se, 2 Ah/Al (after the component list)
    uint8_t value;
  };
  const Patch patches[] = {{0, 1, 1},  {0, 2, 0x0E}, {0, 2, 0x30}, {1, 1, 64}, {1, 0, 9},
                           {1, 1, 0},  {1, 2, 0x0F}, {1, 2, 0x20}, {1, 0, 0}};
  for (const Patch& p : patches) {
    SCOPED_TRACE("scan " + std::to_string(p.scan) + " field " + std::to_string(p.field) + " value " +
                 std::to_string(p.value));
    Bytes bad = file;
    const size_t sos = ScanHeader(bad, p.scan);
    ASSERT_NE(sos, 0u);
    const size_t ns = bad[sos + 4];
    bad[sos + 5 + 2 * ns + p.field] = p.value;
    if (p.field == 0 && p.value == 0 && p.scan == 1) bad[sos + 5 + 2 * ns + 1] = 5;  // Ss 0 with Se 5
    for (uint32_t denom : {1u, 2u}) {
      Decoder d;
      d.width = 64 / denom;
      d.height = 48 / denom;
      const Result r = d.Run(bad);
      EXPECT_EQ(r.ok, 0) << denom;
      EXPECT_EQ(r.error, DEC_ERR_DECODE) << denom;
    }
  }
}

// An AC scan of several components (which the frame's scans may not hold) fails too, where the decoders
// would otherwise take every block of the MCU for the band of one.
TEST(ProgressiveDamage, AcBandOfSeveralComponentsFails) {
  EncodeParams p = Params(48, 32, 3, 1, 1, 0, 0);
  p.script = {Scan({0, 1, 2}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0), Scan({1}, 1, 63, 0, 0), Scan({2}, 1, 63, 0, 0)};
  const Bytes file = Generated(p);
  ASSERT_FALSE(file.empty());
  Decoder good;
  ASSERT_EQ(good.Run(file).ok, 1);
  // The first AC scan rewritten as a scan of two components (its header one component longer).
  const size_t sos = ScanHeader(file, 1);
  ASSERT_NE(sos, 0u);
  Bytes bad(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sos));
  const uint8_t header[] = {0xFF, 0xDA, 0x00, 0x0A, 0x02, file[sos + 5], file[sos + 6], static_cast<uint8_t>(file[sos + 5] == 1 ? 2 : 1),
                            0x00, 0x01, 0x3F, 0x00};
  bad.insert(bad.end(), std::begin(header), std::end(header));
  bad.insert(bad.end(), file.begin() + static_cast<std::ptrdiff_t>(sos + 10), file.end());
  Decoder d;
  const Result r = d.Run(bad);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.error, DEC_ERR_DECODE);
}

#endif  // ORVANE_TEST_HAVE_LIBJPEG

}  // namespace
