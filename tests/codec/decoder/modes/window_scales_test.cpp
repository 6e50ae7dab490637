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
#include <vector>

#include "codec/decoder/modes/decode_fixture.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "support/test_files.h"

#ifdef ORVANE_TEST_HAVE_LIBJPEG
#include "codec/decoder/modes/made_jpeg.h"
#endif

namespace {

using decode_test::Bytes;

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

// r(v / s): v / s + 0.5 truncated.
int Scaled(int v, int s) { return (2 * v + s) / (2 * s); }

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
const Road kRoads[] = {{"DecodeRegion", LUMVOKESP_DecodeRegion},
                       {"PDecodeRegion", LUMVOKESP_PDecodeRegion},
                       {"P2DecodeRegion", LUMVOKESP_P2DecodeRegion}};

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

Reference MakeReference(const Bytes& file, int s) {
  Reference ref;
  ref.s = s;
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565, LM_COLOR_GRAY, LM_COLOR_YUV420, LM_COLOR_NV12,
                   LM_COLOR_YUV422, LM_COLOR_YUV440, LM_COLOR_YUV444}) {
    Image img = WholeAt(file, type, s);
    if (img.pixels.empty()) continue;  // no writer of the frame's colour space for this type
    ref.W = img.width;
    ref.H = img.height;
    ref.types.push_back(type);
    ref.whole.push_back(img);
  }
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

// Every window of `file`, every sample size, road, output type, with and without a region map.
void CheckEveryWindow(const Bytes& file) {
  for (int s : {1, 2, 4, 8}) {
    const Reference ref = MakeReference(file, s);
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
        for (const Rect& win : WindowsOf(imageW, imageH)) {
          const Rect out = OutputWindow(win, s, ref.W, ref.H);
          if (out.w <= 0 || out.h <= 0) continue;  // the window lies beyond the output's last column or row
          const Bytes want = Expected(ref, t, out);
          for (const Road& road : kRoads) {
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
  const orvane_test::MadeJpeg made[] = {
      {203, 77, 4, 1, 3, 3, 0}, {131, 93, 2, 2, 3, 0, 1}, {150, 61, 2, 1, 3, 5, 0}, {97, 70, 1, 2, 3, 0, 2}};
  for (const orvane_test::MadeJpeg& m : made) {
    SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height) + " " + std::to_string(m.hSamp) + "x" +
                 std::to_string(m.vSamp));
    CheckEveryWindow(orvane_test::MakeJpeg(m));
  }
}
#endif

}  // namespace
