// Window decodes at every sample size equal the same pixels of the whole decode at that sample size.
//
// A window (x, y, w, h) in image pixels at sample size s covers output columns x / s up to
// ceil((x + w) / s) and rows alike, cut at the edge of the whole output of r(W / s) x r(H / s) (the
// mapping stated in lumvo/codec/region.h). The packed outputs (RGBA, RGB565, grey) must equal the crop of
// the whole decode of the same type; the planar and semi-planar outputs have no crop at odd window edges,
// so their planes are built from the whole planar 4:4:4 decode (the upsampled chroma at every pixel) by
// the writers' rule: a chroma sample of a window is the chroma at its cell's first pixel of the window.
// The same rule rebuilds each whole decode from the 4:4:4 one, which checks the oracle itself.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "support/test_files.h"
#include "made_jpeg.h"

#include "support/oracle/jpeg_oracle.h"

namespace {

using decode_test::Bytes;

// A textured picture coded by libjpeg-turbo at a luma sampling (3 components) or as greyscale, with a
// restart interval in MCUs or in MCU rows.
struct Made {
  int width, height;
  int hSamp, vSamp;
  int components;
  int restartMcus, restartRows;
};

Bytes MakeJpeg(const Made& m) {
  jpeg_oracle::EncodeParams p;
  p.width = m.width;
  p.height = m.height;
  p.inputComponents = m.components;
  p.hSamp = m.hSamp;
  p.vSamp = m.vSamp;
  p.restartInterval = m.restartMcus;
  p.restartRows = m.restartRows;
  return jpeg_oracle::Encode(jpeg_oracle::TexturePicture(m.width, m.height, m.components), p);
}

int Half(int v) { return (v + 1) / 2; }

// Bytes of a w x h buffer of `type` as the writers lay it out.
size_t BufferSize(int type, int w, int h) {
  const size_t px = static_cast<size_t>(w) * h;
  switch (type) {
    case LM_COLOR_RGB565: return 2 * px;
    case LM_COLOR_GRAY: return px;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV12: return px + 2 * static_cast<size_t>(Half(w)) * Half(h);
    case LM_COLOR_YUV422: return px + 2 * static_cast<size_t>(Half(w)) * h;
    case LM_COLOR_YUV440: return px + 2 * static_cast<size_t>(w) * Half(h);
    case LM_COLOR_YUV444: return 3 * px;
    default: return 4 * px;
  }
}

int BytesPerPixel(int type) {
  return type == LM_COLOR_RGB565 ? 2 : (type == LM_COLOR_GRAY ? 1 : 4);
}

bool Packed(int type) {
  return type == LM_COLOR_RGB565 || type == LM_COLOR_GRAY || type == LM_COLOR_RGBA8888 ||
         type == LM_COLOR_BGRA8888 || type == LM_COLOR_ARGB8888;
}

// r(v / s): v / s + 0.5 truncated, at least 1.
int Scaled(int v, int s) { return std::max(1, (2 * v + s) / (2 * s)); }

struct Image {
  int width = 0, height = 0;
  Bytes pixels;
};

DecInfo* OpenRecord(const Bytes& file, int type, int options) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, const_cast<uint8_t*>(file.data()),
                                         static_cast<uint32_t>(file.size()), type, options);
  if (dec == nullptr) return nullptr;
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != 1) {
    LUMVOKESP_DestroyDecInfo(dec);
    return nullptr;
  }
  return dec;
}

void CloseRecord(DecInfo* dec) {
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

// The whole image of `type` at sample size s (empty when the decoder has no writer for the type). The
// placement option keeps the tiny-output shortcut, which resamples another way, out of the comparison.
Image WholeAt(const Bytes& file, int type, int s) {
  Image img;
  DecInfo* dec = OpenRecord(file, type, DEC_OPT_FIT_AT_ORIGIN);
  if (dec == nullptr) return img;
  img.width = Scaled(static_cast<int>(dec->imageWidth), s);
  img.height = Scaled(static_cast<int>(dec->imageHeight), s);
  dec->sampleSize = s;
  img.pixels.assign(BufferSize(type, img.width, img.height), 0x5A);
  if (LUMVOKESP_DecodeJPEG(dec, img.pixels.data(), img.width, img.height) != 1) img.pixels.clear();
  CloseRecord(dec);
  return img;
}

struct Rect {
  int x, y, w, h;
};

// The output pixels of an image-pixel window at sample size s.
Rect OutputWindow(const Rect& win, int s, int outW, int outH) {
  Rect r;
  r.x = win.x / s;
  r.y = win.y / s;
  r.w = std::min((win.x + win.w + s - 1) / s, outW) - r.x;
  r.h = std::min((win.y + win.h + s - 1) / s, outH) - r.y;
  return r;
}

// The planes of a planar 4:4:4 whole decode (Y, U, V of w x h each).
struct Full444 {
  int w = 0, h = 0;
  const uint8_t* plane[3] = {};
  bool grey = false;  // no chroma decode: chroma 128, luma from plane 0
  uint8_t at(int c, int x, int y) const {
    if (grey && c > 0) return 128;
    return plane[c][static_cast<size_t>(y) * w + x];
  }
};

// A buffer of `type` for the window `r` of the whole output, built by the writers' rule from the full
// 4:4:4 planes.
Bytes FromFull(const Full444& f, int type, const Rect& r) {
  Bytes out(BufferSize(type, r.w, r.h));
  uint8_t* y = out.data();
  for (int j = 0; j < r.h; ++j) {
    for (int i = 0; i < r.w; ++i) y[static_cast<size_t>(j) * r.w + i] = f.at(0, r.x + i, r.y + j);
  }
  uint8_t* u = y + static_cast<size_t>(r.w) * r.h;
  switch (type) {
    case LM_COLOR_YUV420:
    case LM_COLOR_NV12: {
      const int cw = Half(r.w), ch = Half(r.h);
      uint8_t* v = u + static_cast<size_t>(cw) * ch;
      for (int j = 0; j < ch; ++j) {
        for (int i = 0; i < cw; ++i) {
          const uint8_t cb = f.at(1, r.x + 2 * i, r.y + 2 * j), cr = f.at(2, r.x + 2 * i, r.y + 2 * j);
          if (type == LM_COLOR_YUV420) {
            u[static_cast<size_t>(j) * cw + i] = cb;
            v[static_cast<size_t>(j) * cw + i] = cr;
          } else {
            u[2 * (static_cast<size_t>(j) * cw + i)] = cb;
            u[2 * (static_cast<size_t>(j) * cw + i) + 1] = cr;
          }
        }
      }
      break;
    }
    case LM_COLOR_YUV422: {
      const int cw = Half(r.w);
      uint8_t* v = u + static_cast<size_t>(cw) * r.h;
      for (int j = 0; j < r.h; ++j) {
        for (int i = 0; i < cw; ++i) {
          u[static_cast<size_t>(j) * cw + i] = f.at(1, r.x + 2 * i, r.y + j);
          v[static_cast<size_t>(j) * cw + i] = f.at(2, r.x + 2 * i, r.y + j);
        }
      }
      break;
    }
    case LM_COLOR_YUV440: {
      const int ch = Half(r.h);
      uint8_t* v = u + static_cast<size_t>(r.w) * ch;
      for (int j = 0; j < ch; ++j) {
        for (int i = 0; i < r.w; ++i) {
          u[static_cast<size_t>(j) * r.w + i] = f.at(1, r.x + i, r.y + 2 * j);
          v[static_cast<size_t>(j) * r.w + i] = f.at(2, r.x + i, r.y + 2 * j);
        }
      }
      break;
    }
    case LM_COLOR_YUV444: {
      uint8_t* v = u + static_cast<size_t>(r.w) * r.h;
      for (int j = 0; j < r.h; ++j) {
        for (int i = 0; i < r.w; ++i) {
          u[static_cast<size_t>(j) * r.w + i] = f.at(1, r.x + i, r.y + j);
          v[static_cast<size_t>(j) * r.w + i] = f.at(2, r.x + i, r.y + j);
        }
      }
      break;
    }
    default:
      break;
  }
  return out;
}

Bytes Crop(const Image& img, int type, const Rect& r) {
  const int bpp = BytesPerPixel(type);
  Bytes out(static_cast<size_t>(r.w) * r.h * bpp);
  for (int j = 0; j < r.h; ++j) {
    memcpy(&out[static_cast<size_t>(j) * r.w * bpp],
           &img.pixels[(static_cast<size_t>(r.y + j) * img.width + r.x) * bpp], static_cast<size_t>(r.w) * bpp);
  }
  return out;
}

std::string FirstDifference(const Bytes& ours, const Bytes& want) {
  if (ours.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < want.size(); ++i) {
    if (ours[i] != want[i]) {
      return "first difference at byte " + std::to_string(i) + ": " + std::to_string(ours[i]) + " instead of " +
             std::to_string(want[i]);
    }
  }
  return "equal";
}

using RegionFn = int (*)(DecInfo*, void*, int, int, uint64_t, uint64_t, int);
struct Road {
  const char* name;
  RegionFn fn;
};
// A child the caller makes for the window and decodes itself.
int ThroughOwnChild(DecInfo* parent, void* out, int width, int height, uint64_t xy, uint64_t size, int s) {
  DecInfo* child = LUMVOKESP_CreateRegionDecoderInstance(parent, xy, size, s);
  if (child == nullptr) return 0;
  const int result = LUMVOKESP_DecodeRegionBase(child, out, width, height);
  LUMVOKESP_DestroyDecInfo(child);
  return result;
}

const Road kRoads[] = {{"DecodeRegion", LUMVOKESP_DecodeRegion},
                       {"PDecodeRegion", LUMVOKESP_PDecodeRegion},
                       {"P2DecodeRegion", LUMVOKESP_P2DecodeRegion},
                       {"own child", ThroughOwnChild}};

// Windows of an image: the whole image, odd and even edges, single pixels at the corners, and a window
// tall enough for the split and job roads.
std::vector<Rect> WindowsOf(int W, int H) {
  const std::vector<Rect> all = {{0, 0, W, H},         {13, 21, 27, 19},      {16, 8, W / 2, H / 3},
                                 {W - 1, H - 1, 1, 1}, {1, 1, W - 2, H - 2},  {7, 3, 1, 1},
                                 {37, 5, 64, 120},     {W / 2 + 1, 0, W / 2 - 1, H}};
  std::vector<Rect> inside;
  for (const Rect& r : all) {
    if (r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= W && r.y + r.h <= H) inside.push_back(r);
  }
  return inside;
}

struct Case {
  std::string name;
  Bytes file;
};

// Whole decodes of one file at one sample size, by type, and the 4:4:4 planes the YUV oracle reads.
struct Reference {
  int s = 1;
  int W = 0, H = 0;
  std::vector<int> types;
  std::vector<Image> whole;
  Full444 full;
  Image full444;
  Image grey;
};

const std::vector<int> kEveryType = {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_GRAY,   LM_COLOR_YUV420,
                                     LM_COLOR_NV12,     LM_COLOR_YUV422, LM_COLOR_YUV440, LM_COLOR_YUV444};

Reference MakeReference(const Bytes& file, int s, const std::vector<int>& types = kEveryType) {
  Reference ref;
  ref.s = s;
  for (int type : types) {
    Image img = WholeAt(file, type, s);
    if (img.pixels.empty()) continue;  // no writer of the frame's colour space for this type
    ref.W = img.width;
    ref.H = img.height;
    ref.types.push_back(type);
    ref.whole.push_back(img);
  }
  const bool yuv = std::any_of(types.begin(), types.end(), [](int t) { return !Packed(t); });
  if (!yuv) return ref;
  ref.full444 = WholeAt(file, LM_COLOR_YUV444, s);
  ref.grey = WholeAt(file, LM_COLOR_GRAY, s);
  if (!ref.full444.pixels.empty()) {
    ref.full.w = ref.full444.width;
    ref.full.h = ref.full444.height;
    for (int c = 0; c < 3; ++c) {
      ref.full.plane[c] = ref.full444.pixels.data() + static_cast<size_t>(c) * ref.full.w * ref.full.h;
    }
  } else if (!ref.grey.pixels.empty()) {
    ref.full.w = ref.grey.width;
    ref.full.h = ref.grey.height;
    ref.full.plane[0] = ref.grey.pixels.data();
    ref.full.grey = true;
  }
  return ref;
}

Bytes Expected(const Reference& ref, size_t t, const Rect& out) {
  const int type = ref.types[t];
  if (Packed(type)) return Crop(ref.whole[t], type, out);
  return FromFull(ref.full, type, out);
}

// Every window of `windows(W, H)` of `file` at every sample size of `sizes`, on every road of `roads`, for
// every output type of `types`, with and without a region map.
void CheckWindows(const Bytes& file, const std::vector<int>& sizes, const std::vector<int>& types,
                  std::vector<Rect> (*windows)(int, int), size_t roads) {
  for (int s : sizes) {
    const Reference ref = MakeReference(file, s, types);
    ASSERT_FALSE(ref.types.empty()) << "sample size " << s;
    // The oracle rebuilds every whole YUV decode (frames without one, RGB and CMYK, are compared on the
    // packed outputs only).
    const bool yuvOracle = ref.full.plane[0] != nullptr;
    for (size_t t = 0; t < ref.types.size(); ++t) {
      if (Packed(ref.types[t]) || !yuvOracle) continue;
      EXPECT_TRUE(ref.whole[t].pixels == FromFull(ref.full, ref.types[t], Rect{0, 0, ref.W, ref.H}))
          << "whole decode of type " << ref.types[t] << " at sample size " << s;
    }
    for (bool map : {false, true}) {
      for (size_t t = 0; t < ref.types.size(); ++t) {
        const int type = ref.types[t];
        if (!Packed(type) && !yuvOracle) continue;
        DecInfo* parent = OpenRecord(file, type, map ? DEC_OPT_REGION_MAP : 0);
        ASSERT_NE(parent, nullptr);
        if (map && LUMVOKESP_ScanHuffmanInfo(parent) != 1) {
          // Frames with a sampling factor above 3 have no region map: their windows decode without.
          EXPECT_GT(std::max(parent->maxHSample, parent->maxVSample), 3);
          CloseRecord(parent);
          continue;
        }
        const int imageW = static_cast<int>(parent->imageWidth), imageH = static_cast<int>(parent->imageHeight);
        for (const Rect& win : windows(imageW, imageH)) {
          const Rect out = OutputWindow(win, s, ref.W, ref.H);
          if (out.w <= 0 || out.h <= 0) continue;  // the window lies beyond the output's last column or row
          const Bytes want = Expected(ref, t, out);
          for (size_t k = 0; k < roads; ++k) {
            const Road& road = kRoads[k];
            SCOPED_TRACE(std::string(road.name) + " s " + std::to_string(s) + (map ? " map" : "") + " type " +
                         std::to_string(type) + " window " + std::to_string(win.x) + "," + std::to_string(win.y) +
                         " " + std::to_string(win.w) + "x" + std::to_string(win.h));
            Bytes got(BufferSize(type, out.w, out.h), 0xEE);
            const int ok = road.fn(parent, got.data(), imageW, imageH, LUMVOKESP_PackPair(win.x, win.y),
                                   LUMVOKESP_PackPair(win.w, win.h), s);
            if (type == LM_COLOR_GRAY && road.fn != LUMVOKESP_DecodeRegion && out.h >= 64) {
              // The split and job roads refuse grey windows of 64 rows or more.
              EXPECT_EQ(ok, 0);
              continue;
            }
            ASSERT_EQ(ok, 1) << "error " << gLUMVOKESP_Error.load();
            ASSERT_TRUE(got == want) << FirstDifference(got, want);
          }
        }
        CloseRecord(parent);
      }
    }
  }
}

void CheckEveryWindow(const Bytes& file) { CheckWindows(file, {1, 2, 4, 8}, kEveryType, WindowsOf, 3); }

class WindowEqualsWholeDecode : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowEqualsWholeDecode, AtEverySampleSize) {
  const Bytes file = orvane_test::TestDataBytes(std::string("jpeg/") + GetParam());
  ASSERT_FALSE(file.empty());
  CheckEveryWindow(file);
}

INSTANTIATE_TEST_SUITE_P(Files, WindowEqualsWholeDecode,
                         ::testing::Values("generated/s420.jpg", "generated/s422.jpg", "generated/s440.jpg",
                                           "generated/s444.jpg", "generated/s411.jpg", "generated/grey.jpg",
                                           "generated/restart_row.jpg", "generated/restart_3mcu.jpg",
                                           "generated/size17x13.jpg", "generated/size31x9_422.jpg",
                                           "generated/rgb.jpg", "camera/DSCN0010.jpg"),
                         orvane_test::PathParamName);

#ifdef ORVANE_TEST_HAVE_LIBJPEG
// Samplings and restart layouts the corpus lacks: 4:1:1 with a restart interval of three MCUs, 4:2:0
// and 4:2:2 of odd sizes with restart markers every MCU row and every five MCUs.
TEST(WindowEqualsWholeDecode, MadeFilesWithRestartMarkers) {
  const Made made[] = {
      {203, 77, 4, 1, 3, 3, 0}, {131, 93, 2, 2, 3, 0, 1}, {150, 61, 2, 1, 3, 5, 0}, {97, 70, 1, 2, 3, 0, 2}};
  for (const Made& m : made) {
    SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height) + " " + std::to_string(m.hSamp) + "x" +
                 std::to_string(m.vSamp));
    CheckEveryWindow(MakeJpeg(m));
  }
}
#endif

#ifdef ORVANE_TEST_HAVE_LIBJPEG
// Non-interleaved files (one scan of the luma, or of Cb, then one of the other components): every window
// on every road equals the whole decode, over a region map too, whose second table serves the second scan.
TEST(WindowEqualsWholeDecode, NonInterleavedFiles) {
  using orvane_test::MadeJpeg;
  const MadeJpeg made[] = {{333, 217, 2, 2, 3, 0, 0, orvane_test::kLumaThenChroma, 0},
                           {301, 150, 2, 1, 3, 0, 1, orvane_test::kLumaThenChroma, 0},
                           {97, 131, 1, 1, 3, 5, 0, orvane_test::kLumaThenChroma, 0},
                           {250, 97, 1, 2, 3, 0, 0, orvane_test::kLumaThenChroma, 0},
                           {333, 217, 2, 2, 3, 3, 0, orvane_test::kChromaFirst, 0}};
  for (const MadeJpeg& m : made) {
    SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height) + " " + std::to_string(m.hSamp) + "x" +
                 std::to_string(m.vSamp) + " layout " + std::to_string(m.scans));
    const Bytes file = orvane_test::MakeJpeg(m);
    ASSERT_FALSE(file.empty());
    CheckWindows(file, {1, 2, 4, 8, 16}, {LM_COLOR_RGBA8888, LM_COLOR_NV12}, WindowsOf, 3);
  }
}
#endif

// An odd and an even window of every image (the whole image when it is too small for them).
std::vector<Rect> TwoWindowsOf(int W, int H) {
  std::vector<Rect> out;
  const Rect odd{W / 3 | 1, H / 4 | 1, W / 2 | 1, H / 3 | 1};
  const Rect even{W / 4 & ~15, H / 2 & ~15, W / 3 & ~1, H / 3 & ~1};
  for (const Rect& r : {odd, even}) {
    if (r.w > 0 && r.h > 0 && r.x + r.w <= W && r.y + r.h <= H) out.push_back(r);
  }
  if (out.empty()) out.push_back(Rect{0, 0, W, H});
  return out;
}

// Every baseline file of the corpus at sample sizes 1, 2, 4 and 8, with and without a region map.
class CorpusWindows : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusWindows, EqualTheWholeDecodeAtEverySampleSize) {
  const Bytes file = decode_test::ReadFile(decode_test::Data(GetParam()));
  ASSERT_FALSE(file.empty());
  CheckWindows(file, {1, 2, 4, 8}, {LM_COLOR_RGBA8888, LM_COLOR_YUV420}, TwoWindowsOf, 1);
}

INSTANTIATE_TEST_SUITE_P(Baseline, CorpusWindows, ::testing::ValuesIn(decode_test::BaselineFiles()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return orvane_test::TestNameOf(i.param); });

#ifdef ORVANE_TEST_HAVE_LIBJPEG
// Below 1/8 (outputs wider than 64 pixels keep one DC sample per chosen block) and at sample sizes that
// resample the nearest DCT scale (3, 6, and 1/64 of an image whose sixty-fourth is 64 pixels or
// narrower), with and without a region map: a window equals the same pixels of the whole decode, and
// the sample-size-indexed alignment of sizes beyond its table reads nothing outside it.
TEST(WindowEqualsWholeDecode, BelowTheEighthAndResampled) {
  const Made made[] = {{2112, 1056, 2, 2, 3, 0, 0}, {2112, 1056, 1, 1, 3, 0, 2},
                                        {2112, 1056, 2, 1, 3, 7, 0}, {2112, 1056, 1, 2, 3, 0, 0},
                                        {2112, 1056, 1, 1, 1, 0, 0}};
  for (const Made& m : made) {
    SCOPED_TRACE(std::to_string(m.hSamp) + "x" + std::to_string(m.vSamp) + " components " +
                 std::to_string(m.components));
    CheckWindows(MakeJpeg(m), {16, 32, 64, 3, 6}, {LM_COLOR_RGBA8888}, TwoWindowsOf, 1);
  }
}

// Resampled windows of images whose data lies in one read chunk, with and without a region map: over a
// map the window is decoded from the image start with the decode size it was asked for, not the one the
// map's record placed.
TEST(WindowEqualsWholeDecode, ResampledWindowsOfSmallImages) {
  for (const char* name : {"generated/s420.jpg", "generated/size17x13.jpg", "generated/s440.jpg"}) {
    SCOPED_TRACE(name);
    CheckWindows(orvane_test::TestDataBytes(std::string("jpeg/") + name), {3, 6}, {LM_COLOR_RGBA8888, LM_COLOR_NV12},
                 WindowsOf, 2);
  }
}

// Progressive files (the transcoder's script of refinements, and one whose DC scans hold one component
// each) at the sample sizes whose output is resampled from a DCT scale: 16 and above (the 1/8 rows,
// shrunk) and 3 and 6 (the 1/2 and 1/4 rows), on every road, with and without a region map (a region
// map's window of a resampled output is decoded from the image start), for every output type: a window
// equals the same pixels of the whole progressive decode. The large picture's windows are tall enough at
// 16 for the split and job roads.
TEST(WindowEqualsWholeDecode, ProgressiveResampled) {
  const std::vector<jpeg_oracle::ScanSpec> separate = {
      jpeg_oracle::MakeScan({0}, 0, 0, 0, 1), jpeg_oracle::MakeScan({1}, 0, 0, 0, 0),
      jpeg_oracle::MakeScan({2}, 0, 0, 0, 0), jpeg_oracle::MakeScan({0}, 1, 63, 0, 0),
      jpeg_oracle::MakeScan({1}, 1, 63, 0, 0), jpeg_oracle::MakeScan({2}, 1, 63, 0, 0),
      jpeg_oracle::MakeScan({0}, 0, 0, 1, 0)};
  for (const char* name : {"generated/s420.jpg", "generated/s422.jpg", "generated/s440.jpg", "generated/s444.jpg",
                           "generated/grey.jpg", "generated/size17x13.jpg", "generated/size31x9_422.jpg",
                           "camera/DSCN0010.jpg"}) {
    const Bytes file = orvane_test::TestDataBytes(std::string("jpeg/") + name);
    ASSERT_FALSE(file.empty()) << name;
    SCOPED_TRACE(name);
    CheckWindows(jpeg_oracle::Transcode(file, true), {16, 32, 3, 6}, kEveryType, WindowsOf, 4);
    if (std::string(name).find("grey") == std::string::npos) {
      SCOPED_TRACE("separate DC scans");
      CheckWindows(jpeg_oracle::Transcode(file, true, separate), {16, 3}, {LM_COLOR_RGBA8888, LM_COLOR_NV12},
                   TwoWindowsOf, 4);
    }
  }
  for (const Made& m : {Made{2112, 1056, 2, 2, 3, 0, 0}, Made{1000, 1100, 1, 1, 1, 0, 0}}) {
    SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height));
    CheckWindows(jpeg_oracle::Transcode(MakeJpeg(m), true), {16, 64, 6}, {LM_COLOR_RGBA8888, LM_COLOR_YUV420},
                 [](int W, int H) {
                   std::vector<Rect> v = TwoWindowsOf(W, H);
                   v.push_back(Rect{0, 0, W, H});
                   v.push_back(Rect{W - 37, H - 1029, 37, 1029});
                   return v;
                 },
                 4);
  }
}

// With regionResize a resampled window samples the scaled image by 16.16 nearest sampling: window pixel
// (k, j) is the scaled image's pixel at row ((y + j) x Ry) >> 16 and column ((x + k) x Rx) >> 16, Ry and
// Rx the scaled-to-output ratios in 16.16 (a 640 x 480 image decoded to 500 x 375, and a tall one whose
// window lies far down, where the row products pass 2^29); without the flag the window takes the
// four-point rule, which gives other pixels. Progressive files take the same road.
TEST(WindowEqualsWholeDecode, NearestSamplingOfAResampledWindow) {
  struct Case {
    Made made;
    int outW, outH;
    Rect win;  // output pixels (sample size 1)
  };
  const Case cases[] = {{{640, 480, 2, 2, 3, 0, 0}, 500, 375, {101, 77, 150, 120}},
                        {{96, 12000, 2, 1, 3, 0, 3}, 72, 9000, {5, 8950, 60, 50}}};
  for (const auto& [c, progressive] : {std::make_pair(cases[0], false), std::make_pair(cases[1], false),
                                       std::make_pair(cases[0], true), std::make_pair(cases[1], true)}) {
    SCOPED_TRACE(std::to_string(c.made.width) + "x" + std::to_string(c.made.height) +
                 (progressive ? " progressive" : ""));
    const Bytes file = progressive ? jpeg_oracle::Transcode(MakeJpeg(c.made), true) : MakeJpeg(c.made);
    const Image scaled = WholeAt(file, LM_COLOR_RGBA8888, 1);
    ASSERT_FALSE(scaled.pixels.empty());
    for (const int mode : {0, 1, 2}) {
      const bool map = mode == 1, nearest = mode != 2;
      DecInfo* parent = OpenRecord(file, LM_COLOR_RGBA8888, map ? DEC_OPT_REGION_MAP : 0);
      ASSERT_NE(parent, nullptr);
      if (map) {
        ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
      }
      parent->regionResize = nearest ? 1 : 0;
      Bytes got(static_cast<size_t>(c.win.w) * c.win.h * 4, 0xEE);
      ASSERT_EQ(LUMVOKESP_DecodeRegion(parent, got.data(), c.outW, c.outH, LUMVOKESP_PackPair(c.win.x, c.win.y),
                                       LUMVOKESP_PackPair(c.win.w, c.win.h), 1),
                1);
      const uint64_t ry = (static_cast<uint64_t>(scaled.height) << 16) / c.outH;
      const uint64_t rx = (static_cast<uint64_t>(scaled.width) << 16) / c.outW;
      Bytes want(got.size());
      for (int j = 0; j < c.win.h; ++j) {
        const uint64_t sy = (static_cast<uint64_t>(c.win.y + j) * ry) >> 16;
        for (int k = 0; k < c.win.w; ++k) {
          const uint64_t sx = (static_cast<uint64_t>(c.win.x + k) * rx) >> 16;
          memcpy(&want[(static_cast<size_t>(j) * c.win.w + k) * 4], &scaled.pixels[(sy * scaled.width + sx) * 4], 4);
        }
      }
      if (nearest) {
        EXPECT_TRUE(got == want) << (map ? "map " : "") << FirstDifference(got, want);
      } else {
        EXPECT_FALSE(got == want);
      }
      CloseRecord(parent);
    }
  }
}
#endif

}  // namespace
