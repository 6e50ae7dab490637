// Window decodes into buffers of exactly the bytes the window derives (output type, window width and
// height; guarded: under AddressSanitizer the first byte outside stops the test), with and without a
// region map: nothing lands outside the buffer, a failure leaves its error value, and the windows hold
// the same samples as the whole decode.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "support/guarded_buffer.h"
#include "support/oracle/jpeg_oracle.h"
#include "support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using orvane_test::GuardedBuffer;

size_t WindowBytes(int type, size_t w, size_t h) {
  const size_t chroma = 2 * ((w + 1) / 2) * ((h + 1) / 2);
  switch (type) {
    case LM_COLOR_RGB565:
    case LM_COLOR_RGB565_ALT: return 2 * w * h;
    case LM_COLOR_YUV420:
    case LM_COLOR_NV21:
    case LM_COLOR_NV12: return w * h + chroma;
    case LM_COLOR_YUYV: return 4 * ((w + 1) / 2) * h;
    case LM_COLOR_GRAY: return w * h;
    default: return 4 * w * h;
  }
}

bool SemiPlanar(int type) { return type == LM_COLOR_NV21 || type == LM_COLOR_NV12; }

// The samples of window (x, y, w, h) of a whole picture of W x H in a packed type, with x and y even for
// the 4:2:0 types: their chroma rows and pairs start at x / 2 and y / 2.
Bytes CropOf(const Bytes& whole, int type, int W, int H, int x, int y, int w, int h) {
  Bytes out;
  if (type == LM_COLOR_YUV420 || SemiPlanar(type)) {
    for (int r = 0; r < h; ++r) out.insert(out.end(), &whole[(y + r) * W + x], &whole[(y + r) * W + x + w]);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2, CW = (W + 1) / 2, CH = (H + 1) / 2;
    const size_t base = static_cast<size_t>(W) * H;
    if (SemiPlanar(type)) {
      for (int r = 0; r < ch; ++r) {
        const size_t row = base + static_cast<size_t>(y / 2 + r) * 2 * CW + x;
        out.insert(out.end(), &whole[row], &whole[row + 2 * cw]);
      }
    } else {
      for (int p = 0; p < 2; ++p) {
        for (int r = 0; r < ch; ++r) {
          const size_t row = base + static_cast<size_t>(p) * CW * CH + static_cast<size_t>(y / 2 + r) * CW + x / 2;
          out.insert(out.end(), &whole[row], &whole[row + cw]);
        }
      }
    }
    return out;
  }
  const int bpp = type == LM_COLOR_RGB565 ? 2 : 4;
  for (int r = 0; r < h; ++r) {
    const size_t row = (static_cast<size_t>(y + r) * W + x) * bpp;
    out.insert(out.end(), &whole[row], &whole[row + static_cast<size_t>(w) * bpp]);
  }
  return out;
}

DecInfo* Open(Bytes& file, int type, int options) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()), type,
                                         options);
  if (dec == nullptr) return nullptr;
  HInfo header;
  LUMVOKESP_Parser(dec, &header);
  return dec;
}

void Close(DecInfo* dec) {
  LUMVOKESP_DestroyJpegInfo(dec);
  LUMVOKESP_DestroyDecInfo(dec);
}

Bytes WholeDecode(Bytes& file, int type, int* W, int* H) {
  DecInfo* dec = Open(file, type, 0);
  if (dec == nullptr) return {};
  *W = static_cast<int>(dec->imageWidth);
  *H = static_cast<int>(dec->imageHeight);
  Bytes out(WindowBytes(type, *W, *H));
  if (LUMVOKESP_DecodeJPEG(dec, out.data(), *W, *H) != 1) out.clear();
  Close(dec);
  return out;
}

struct Window {
  int x, y, w, h;
};

// Windows at the corners, edges and inside of a W x H picture, from one sample to the rest of the picture.
std::vector<Window> WindowsOf(int W, int H) {
  std::vector<Window> v;
  for (int x : {0, 1, 2, W / 2, W - 2, W - 1}) {
    for (int y : {0, 1, 2, H / 2, H - 1}) {
      if (x < 0 || y < 0 || x >= W || y >= H) continue;
      for (int w : {1, 2, 3, W - x}) {
        for (int h : {1, 2, 3, H - y}) {
          if (w >= 1 && h >= 1 && x + w <= W && y + h <= H) v.push_back({x, y, w, h});
        }
      }
    }
  }
  return v;
}

std::string Where(int type, bool map, int s, const Window& win) {
  return "type " + std::to_string(type) + (map ? " map" : " no map") + " sample " + std::to_string(s) + " window " +
         std::to_string(win.x) + "," + std::to_string(win.y) + " " + std::to_string(win.w) + "x" +
         std::to_string(win.h);
}

// The output pixels an image-pixel span [v, v + n) of a side of `side` pixels covers at sample size s:
// v / s up to ceil((v + n) / s), cut at the r(side / s) pixels of the whole output.
int OutputSpan(int v, int n, int s, int side) {
  const int whole = std::max(1, (2 * side + s) / (2 * s));
  return std::min((v + n + s - 1) / s, whole) - v / s;
}

// Every window of the small pictures, every output type a window decode writes, sample sizes 1, 2, 4
// and 8, with and without a region map.
TEST(WindowBuffers, EveryWindowStaysInsideAnExactBuffer) {
  const int types[] = {LM_COLOR_RGB565, LM_COLOR_YUV420, LM_COLOR_GRAY, LM_COLOR_ARGB8888, LM_COLOR_RGBA8888,
                       LM_COLOR_BGRA8888, LM_COLOR_RGB565_ALT, LM_COLOR_YUYV, LM_COLOR_NV21, LM_COLOR_NV12};
  for (const char* name : {"jpeg/generated/size17x13.jpg", "jpeg/generated/size31x9_422.jpg"}) {
    Bytes file = orvane_test::TestDataBytes(name);
    ASSERT_FALSE(file.empty()) << name;
    for (int type : types) {
      int W = 0, H = 0;
      const Bytes whole = WholeDecode(file, type, &W, &H);
      const bool comparable = type == LM_COLOR_YUV420 || SemiPlanar(type) || type == LM_COLOR_RGBA8888;
      if (comparable) {
        ASSERT_FALSE(whole.empty()) << name << " type " << type;
      }
      for (bool map : {false, true}) {
        DecInfo* parent = Open(file, type, map ? DEC_OPT_REGION_MAP : 0);
        ASSERT_NE(parent, nullptr);
        // The map is made by a pre-scan that needs a writer of the type (none writes grey from colour).
        if (map && LUMVOKESP_ScanHuffmanInfo(parent) != 1) {
          EXPECT_FALSE(comparable) << name << " type " << type;
          Close(parent);
          continue;
        }
        for (int s : {1, 2, 4, 8}) {
          for (const Window& win : WindowsOf(W, H)) {
            const int bw = OutputSpan(win.x, win.w, s, W), bh = OutputSpan(win.y, win.h, s, H);
            if (bw < 1 || bh < 1) continue;  // nothing of the window is left at this size
            GuardedBuffer out(WindowBytes(type, bw, bh));
            const int ok = LUMVOKESP_DecodeRegion(parent, out.data(), W, H,
                                                  LUMVOKESP_PackPair(win.x, win.y), LUMVOKESP_PackPair(win.w, win.h), s);
            const int error = gLUMVOKESP_Error.load();
            ASSERT_TRUE(out.Intact()) << name << " written outside the buffer: " << Where(type, map, s, win);
            if (ok == 0) {
              ASSERT_NE(error, DEC_ERR_NONE) << name << " failed without an error value: " << Where(type, map, s, win);
            }
            if (!comparable || s != 1 || (win.x & 1) != 0 || (win.y & 1) != 0) continue;
            EXPECT_EQ(ok, 1) << name << " " << Where(type, map, s, win);
            if (ok == 1) {
              EXPECT_TRUE(out.Contents() == CropOf(whole, type, W, H, win.x, win.y, win.w, win.h))
                  << name << " " << Where(type, map, s, win);
            }
          }
        }
        Close(parent);
      }
    }
  }
}

// Windows of 64 rows and more go to the split and job roads, whose parts write through output pointers
// into the caller's buffer: an exact window buffer still holds every part and nothing beyond.
TEST(WindowBuffers, SplitAndJobRoadsStayInsideAnExactBuffer) {
  Bytes file = orvane_test::TestDataBytes("jpeg/generated/s420.jpg");  // 227x149
  ASSERT_FALSE(file.empty());
  using Road = int (*)(DecInfo*, void*, int, int, uint64_t, uint64_t, int);
  const Road roads[] = {LUMVOKESP_PDecodeRegion, LUMVOKESP_P2DecodeRegion};
  for (int type : {LM_COLOR_RGBA8888, LM_COLOR_RGB565}) {
    int W = 0, H = 0;
    const Bytes whole = WholeDecode(file, type, &W, &H);
    ASSERT_FALSE(whole.empty());
    DecInfo* parent = Open(file, type, DEC_OPT_REGION_MAP);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
    for (Road road : roads) {
      for (const Window& win : {Window{0, 0, W, H}, Window{10, 4, 100, 140}, Window{W - 33, 20, 33, 129}}) {
        GuardedBuffer out(WindowBytes(type, win.w, win.h));
        const int ok = road(parent, out.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                            LUMVOKESP_PackPair(win.w, win.h), 1);
        ASSERT_TRUE(out.Intact()) << Where(type, true, 1, win);
        EXPECT_EQ(ok, 1) << Where(type, true, 1, win);
        EXPECT_TRUE(out.Contents() == CropOf(whole, type, W, H, win.x, win.y, win.w, win.h)) << Where(type, true, 1, win);
      }
    }
    Close(parent);
  }
}

// A window over a region map whose output the decoder would resample (a quarter turn asked for): the
// decoder made for the window holds sample rows of the window only, so such a window is refused with
// the decode error rather than read beyond those rows. (A fuzzing finding.)
TEST(WindowBuffers, TurnedWindowsOverAMapReadOnlyTheirRows) {
  Bytes file = orvane_test::TestDataBytes("jpeg/generated/s420.jpg");  // 227x149
  ASSERT_FALSE(file.empty());
  for (int type : {LM_COLOR_NV12, LM_COLOR_RGBA8888}) {
    for (int turn : {DEC_OPT_ROTATE_90, DEC_OPT_ROTATE_270}) {
      DecInfo* parent = Open(file, type, DEC_OPT_REGION_MAP | turn);
      ASSERT_NE(parent, nullptr);
      ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(parent), 1);
      const Window win{0, 0, 122, 58};
      GuardedBuffer out(WindowBytes(type, win.w, win.h));
      const int ok = LUMVOKESP_DecodeRegion(parent, out.data(), 227, 149, LUMVOKESP_PackPair(win.x, win.y),
                                            LUMVOKESP_PackPair(win.w, win.h), 1);
      EXPECT_TRUE(out.Intact()) << Where(type, true, 1, win);
      EXPECT_EQ(ok, 0) << Where(type, true, 1, win);
      EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_DECODE) << Where(type, true, 1, win);
      Close(parent);
    }
  }
}

#ifdef ORVANE_TEST_HAVE_LIBJPEG
// Luma sampled 2x1 under chroma sampled 4x1: the chroma rows are the widest; a window's rows of every
// component are read within the rows the decoder made for them.
TEST(WindowBuffers, ChromaSampledAboveTheLumaReadsOnlyItsRows) {
  jpeg_oracle::EncodeParams p;
  p.width = 227;
  p.height = 21;
  p.hSamp = 2;
  p.vSamp = 1;
  p.chromaH = 4;
  Bytes file = jpeg_oracle::Encode(jpeg_oracle::TexturePicture(p.width, p.height, 3), p);
  int W = 0, H = 0;
  const Bytes whole = WholeDecode(file, LM_COLOR_RGBA8888, &W, &H);
  ASSERT_FALSE(whole.empty());
  for (bool map : {false, true}) {
    DecInfo* parent = Open(file, LM_COLOR_RGBA8888, map ? DEC_OPT_REGION_MAP : 0);
    ASSERT_NE(parent, nullptr);
    // Samplings of 4 are not mapped: the map is refused with its error, and so is every window that
    // asks for it.
    const bool mapped = map && LUMVOKESP_ScanHuffmanInfo(parent) == 1;
    if (map && !mapped) {
      EXPECT_NE(gLUMVOKESP_Error.load(), DEC_ERR_NONE);
    }
    // Windows whose left edge skips many samples (up to the 127 of the widest alignment mask).
    std::vector<Window> windows = WindowsOf(W, H);
    for (int x : {64, 90, 127, 130}) windows.push_back({x, 3, 1, 2});
    for (const Window& win : windows) {
      GuardedBuffer out(WindowBytes(LM_COLOR_RGBA8888, win.w, win.h));
      const int ok = LUMVOKESP_DecodeRegion(parent, out.data(), W, H, LUMVOKESP_PackPair(win.x, win.y),
                                            LUMVOKESP_PackPair(win.w, win.h), 1);
      ASSERT_TRUE(out.Intact()) << Where(LM_COLOR_RGBA8888, map, 1, win);
      EXPECT_EQ(ok, map == mapped ? 1 : 0) << Where(LM_COLOR_RGBA8888, map, 1, win);
      if (ok == 0) {
        EXPECT_NE(gLUMVOKESP_Error.load(), DEC_ERR_NONE) << Where(LM_COLOR_RGBA8888, map, 1, win);
      }
      if (ok == 1) {
        EXPECT_TRUE(out.Contents() == CropOf(whole, LM_COLOR_RGBA8888, W, H, win.x, win.y, win.w, win.h))
            << Where(LM_COLOR_RGBA8888, map, 1, win);
      }
    }
    Close(parent);
  }
}
#endif

}  // namespace
