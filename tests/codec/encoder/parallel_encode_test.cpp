// Strip-parallel encoding: every strip plan (memory, file, resize-and-encode) gives the bytes of the
// whole-image encode, over sizes, input layouts, restart intervals and strip counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "encoder_fixtures.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/bilinear.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

#if ORVANE_TEST_HAVE_LIBJPEG
#include "support/oracle/jpeg_oracle.h"
#endif

namespace {

size_t BufferBytes(int type, int w, int h) {
  const size_t W = w, H = h, cw = (W + 1) / 2, ch = (H + 1) / 2;
  switch (type) {
    case LM_COLOR_RGB565: return 2 * W * H;
    case LM_COLOR_RGB888: return 3 * W * H;
    case LM_COLOR_YUV420: return W * H + 2 * cw * ch;
    case LM_COLOR_YUV422: return W * H + 2 * cw * H;
    case LM_COLOR_GRAY: return W * H;
    case LM_COLOR_RGBA8888: case LM_COLOR_BGRA8888: return 4 * W * H;
    case LM_COLOR_YUV440: return W * H + 2 * W * ch;
    case LM_COLOR_YUV444: return 3 * W * H;
    case LM_COLOR_YUYV: return 2 * ((W + 1) & ~size_t{1}) * H;
    case LM_COLOR_NV21: case LM_COLOR_NV12: return W * H + ((W + 1) & ~size_t{1}) * ch;
    default: return 0;
  }
}

std::vector<uint8_t> Pixels(int type, int w, int h, uint32_t seed) {
  std::vector<uint8_t> px(BufferBytes(type, w, h));
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = encfix::Sample(static_cast<int>(i % 131), static_cast<int>(i / 131), 0, seed);
  return px;
}

// The whole-image reference: one piece through the core.
std::vector<uint8_t> Whole(RawInfo raw, int quality) { return encfix::EncodeToMemory(&raw, quality); }

std::vector<uint8_t> Parallel(RawInfo raw, int quality, int strips, int* result) {
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  *result = strips == 6 ? LUMVOKESP_PEncodeJpegToBuffer(&raw, &buffer, &length, quality)
                        : LUMVOKESP_PEncodeJpegToBuffer2(&raw, &buffer, &length, quality, strips);
  std::vector<uint8_t> out;
  if (*result == 1 && buffer != nullptr) out.assign(buffer, buffer + length);
  LUMVOKESP_OsFree(buffer);
  return out;
}

int CountMarkers(const std::vector<uint8_t>& j, uint8_t marker) {
  int n = 0;
  for (size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == marker) ++n;
  return n;
}

TEST(ParallelEncode, StripsEqualTheWholeImageEncode) {
  struct Case {
    int type, width, height, strips;
  };
  // Widths give restart intervals of 4 MCUs (multiples of 4 MCUs per row) and of one MCU row (others);
  // heights give full and short last strips (512: 6 x 96 with a 32-row last strip; 577: s = 112,
  // a 17-row last strip; 600 with 12 strips: s = 64, 10 strips).
  const Case cases[] = {
      {LM_COLOR_YUV420, 64, 512, 6},  {LM_COLOR_YUV420, 72, 577, 6},  {LM_COLOR_NV12, 100, 600, 12},
      {LM_COLOR_NV21, 128, 530, 3},   {LM_COLOR_GRAY, 640, 512, 6},   {LM_COLOR_GRAY, 40, 777, 5},
      {LM_COLOR_YUV444, 24, 520, 6},  {LM_COLOR_YUV422, 50, 545, 4},  {LM_COLOR_YUV440, 32, 600, 6},
      {LM_COLOR_YUYV, 34, 512, 6},    {LM_COLOR_RGB888, 50, 600, 7},  {LM_COLOR_RGBA8888, 33, 513, 6},
      {LM_COLOR_BGRA8888, 64, 700, 2}, {LM_COLOR_RGB565, 30, 640, 6}, {LM_COLOR_YUV420, 48, 512, 1},
      {LM_COLOR_NV12, 16, 1000, 40},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px = Pixels(c.type, c.width, c.height, 3);
    RawInfo raw = encfix::MakeRaw(c.type, c.width, c.height, px.data());
    const std::vector<uint8_t> ref = Whole(raw, 85);
    ASSERT_FALSE(ref.empty());
    int result = 0;
    const std::vector<uint8_t> got = Parallel(raw, 85, c.strips, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(got, ref) << "type " << c.type << " " << c.width << "x" << c.height << " strips " << c.strips;
    EXPECT_EQ(CountMarkers(got, 0xD8), 1);
    EXPECT_EQ(CountMarkers(got, 0xD9), 1);
  }
}

// Plane pointers with row strides wider than the image, optimised Huffman tables (counted in bands on
// threads for the strips, in one pass for the whole image) and a small caller buffer.
TEST(ParallelEncode, StridedPlanesAndOptimisedTablesEqualTheWholeImageEncode) {
  const int w = 90, h = 600, strideY = 112, strideC = 96;
  std::vector<uint8_t> y(static_cast<size_t>(strideY) * h), uv(static_cast<size_t>(strideC) * (h / 2));
  for (size_t i = 0; i < y.size(); ++i) y[i] = encfix::Sample(static_cast<int>(i % strideY), static_cast<int>(i / strideY), 0, 9);
  for (size_t i = 0; i < uv.size(); ++i) uv[i] = encfix::Sample(static_cast<int>(i % strideC), static_cast<int>(i / strideC), 1, 9);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_NV12, w, h, nullptr);
  raw.planeY = y.data();
  raw.planeU = uv.data();
  raw.strideY = strideY;
  raw.strideU = strideC;
  const std::vector<uint8_t> ref = Whole(raw, 90);
  ASSERT_FALSE(ref.empty());
  int result = 0;
  EXPECT_EQ(Parallel(raw, 90, 6, &result), ref);

  std::vector<uint8_t> px = Pixels(LM_COLOR_YUV420, 80, 640, 4);
  RawInfo opt = encfix::MakeRaw(LM_COLOR_YUV420, 80, 640, px.data());
  opt.optimizeHuffman = 1;
  const std::vector<uint8_t> optRef = Whole(opt, 75);
  RawInfo plain = opt;
  plain.optimizeHuffman = 0;
  ASSERT_NE(optRef, Whole(plain, 75)) << "the optimised tables differ from the standard ones";
  EXPECT_EQ(Parallel(opt, 75, 6, &result), optRef);

  // A caller buffer smaller than the joined file is grown and stays the caller's.
  uint8_t* small = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(16));
  int64_t length = 16;
  RawInfo again = encfix::MakeRaw(LM_COLOR_YUV420, 80, 640, px.data());
  ASSERT_EQ(LUMVOKESP_PEncodeJpegToBuffer(&again, &small, &length, 75), 1);
  EXPECT_EQ(std::vector<uint8_t>(small, small + length), Whole(plain, 75));
  LUMVOKESP_OsFree(small);
}

// Progressive requests and images below 512 rows are encoded in one piece, the strip flag cleared.
TEST(ParallelEncode, ShortImagesAreEncodedWhole) {
  std::vector<uint8_t> px = Pixels(LM_COLOR_YUV420, 64, 511, 5);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, 64, 511, px.data());
  raw.isStrip = 1;  // ignored: cleared for the whole-image encode
  RawInfo plain = encfix::MakeRaw(LM_COLOR_YUV420, 64, 511, px.data());
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  ASSERT_EQ(LUMVOKESP_PEncodeJpegToBuffer(&raw, &buffer, &length, 80), 1);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), Whole(plain, 80));
  EXPECT_EQ(raw.isStrip, 0);
  LUMVOKESP_OsFree(buffer);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return data;
}

// The file encoder's 64-row strips (641 rows: 10 strips, the last of 65; 642: 11, the last of 2).
TEST(ParallelEncode, FileStripsEqualTheWholeImageEncode) {
  const std::string path = orvane_test::BuildPath("parallel_file_test.jpg");
  struct Case {
    int type, width, height;
  };
  const Case cases[] = {{LM_COLOR_YUV420, 40, 641}, {LM_COLOR_NV21, 72, 642}, {LM_COLOR_GRAY, 24, 512},
                        {LM_COLOR_RGBA8888, 20, 700}, {LM_COLOR_YUV420, 40, 300}};
  for (const Case& c : cases) {
    std::vector<uint8_t> px = Pixels(c.type, c.width, c.height, 7);
    RawInfo raw = encfix::MakeRaw(c.type, c.width, c.height, px.data());
    const std::vector<uint8_t> ref = Whole(raw, 88);
    ASSERT_EQ(LUMVOKESP_PEncodeJpegToFile(&raw, path.c_str(), 88), 1);
    EXPECT_EQ(ReadFile(path), ref) << c.width << "x" << c.height;
  }
  // A width the encoder refuses fails the call before any strip runs or the file is made.
  std::remove(path.c_str());
  std::vector<uint8_t> px(static_cast<size_t>(50000) * 600);
  RawInfo bad = encfix::MakeRaw(LM_COLOR_GRAY, 50000, 600, px.data());
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToFile(&bad, path.c_str(), 88), 0);
  EXPECT_EQ(bad.error, 14);
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

// Resize-and-encode: the bilinear strips give the bytes of the whole resampled image encoded in one piece.
TEST(ParallelEncode, ResizeEncodeEqualsResizeThenEncode) {
  struct Case {
    int type, srcW, srcH, dstW, dstH;
  };
  const Case cases[] = {{LM_COLOR_NV12, 200, 150, 120, 97}, {LM_COLOR_YUV420, 96, 64, 160, 113},
                        {LM_COLOR_RGBA8888, 80, 60, 41, 33}, {LM_COLOR_NV21, 64, 48, 64, 17}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src = Pixels(c.type, c.srcW, c.srcH, 11);
    std::vector<uint8_t> dst(BufferBytes(c.type, c.dstW, c.dstH));
    lm_bilinear_sg(src.data(), dst.data(), c.srcW, c.srcH, c.dstW, c.dstH, c.type, nullptr);
    RawInfo whole = encfix::MakeRaw(c.type, c.dstW, c.dstH, dst.data());
    const std::vector<uint8_t> ref = Whole(whole, 80);

    uint8_t* planes[3] = {src.data(), nullptr, nullptr};
    int32_t strides[3] = {0, 0, 0};
    const size_t ySize = static_cast<size_t>(c.srcW) * c.srcH;
    if (c.type == LM_COLOR_NV12 || c.type == LM_COLOR_NV21) {
      planes[1] = src.data() + ySize;
      strides[0] = c.srcW;
      strides[1] = (c.srcW + 1) & ~1;
    } else if (c.type == LM_COLOR_YUV420) {
      planes[1] = src.data() + ySize;
      planes[2] = planes[1] + static_cast<size_t>((c.srcW + 1) / 2) * ((c.srcH + 1) / 2);
      strides[0] = c.srcW;
      strides[1] = strides[2] = (c.srcW + 1) / 2;
    } else {
      strides[0] = 4 * c.srcW;
    }
    RawInfo raw = encfix::MakeRaw(c.type, c.dstW, c.dstH, nullptr);
    uint8_t* buffer = nullptr;
    int64_t length = 0;
    ASSERT_EQ(_ResizeEncodeByteArray(&raw, strides, &buffer, &length, 80, planes, c.srcW, c.srcH, 1), 1)
        << "type " << c.type;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), ref) << "type " << c.type;
    LUMVOKESP_OsFree(buffer);
  }
}

#if ORVANE_TEST_HAVE_LIBJPEG
// The Lanczos strips make one valid JPEG of the target size.
TEST(ParallelEncode, LanczosResizeEncodeDecodes) {
  const int srcW = 120, srcH = 90, dstW = 64, dstH = 49;
  std::vector<uint8_t> src = Pixels(LM_COLOR_YUV420, srcW, srcH, 12);
  uint8_t* planes[3] = {src.data(), src.data() + srcW * srcH, src.data() + srcW * srcH + 60 * 45};
  int32_t strides[3] = {srcW, srcW / 2, srcW / 2};
  RawInfo raw = encfix::MakeRaw(LM_COLOR_YUV420, dstW, dstH, nullptr);
  uint8_t* buffer = nullptr;
  int64_t length = 0;
  ASSERT_EQ(_ResizeEncodeByteArray(&raw, strides, &buffer, &length, 80, planes, srcW, srcH, 0), 1);
  std::vector<uint8_t> jpeg(buffer, buffer + length), dec;
  LUMVOKESP_OsFree(buffer);
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(jpeg_oracle::DecodeComponents(jpeg, false, &dec, &w, &h, &n));
  EXPECT_EQ(w, dstW);
  EXPECT_EQ(h, dstH);
}
#endif

TEST(ParallelEncode, ArgumentChecks) {
  std::vector<uint8_t> px = Pixels(LM_COLOR_GRAY, 16, 600, 1);
  RawInfo raw = encfix::MakeRaw(LM_COLOR_GRAY, 16, 600, px.data());
  uint8_t* buffer = nullptr;
  int64_t length = 1;
  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToBuffer(nullptr, &buffer, &length, 80), 0);
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  debug_KespCodecError = 0;
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToBuffer(&raw, &buffer, &length, 80), 0) << "null buffer with a capacity";
  EXPECT_EQ(debug_KespCodecError.load(), 15);
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToBuffer2(&raw, &buffer, &length, 80, 0), 0) << "no strips";
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToFile(nullptr, "x.jpg", 80), 0);

  // Colour types without a fetcher in the strip encoders are refused on the strip path.
  for (int type : {10, 12, 16, 20}) {
    RawInfo odd = encfix::MakeRaw(type, 16, 600, px.data());
    length = 0;
    EXPECT_EQ(LUMVOKESP_PEncodeJpegToBuffer(&odd, &buffer, &length, 80), 0) << type;
    EXPECT_EQ(buffer, nullptr);
  }
  // Resize-and-encode of a type that the strip resamplers do not take fails without touching memory.
  uint8_t* planes[3] = {px.data(), nullptr, nullptr};
  int32_t strides[3] = {0, 0, 0};
  RawInfo grey = encfix::MakeRaw(LM_COLOR_GRAY, 8, 40, nullptr);
  length = 0;
  EXPECT_EQ(_ResizeEncodeByteArray(&grey, strides, &buffer, &length, 80, planes, 16, 600, 1), 0);
  EXPECT_EQ(_ResizeEncodeByteArray(&grey, strides, &buffer, &length, 80, planes, 16, 600, 0), 0);
  EXPECT_EQ(buffer, nullptr);

  // A strip that fails fails the whole memory encode.
  std::vector<uint8_t> wide(static_cast<size_t>(50000) * 600);
  RawInfo bad = encfix::MakeRaw(LM_COLOR_GRAY, 50000, 600, wide.data());
  length = 0;
  EXPECT_EQ(LUMVOKESP_PEncodeJpegToBuffer(&bad, &buffer, &length, 80), 0);
  LUMVOKESP_OsFree(buffer);
}

}  // namespace
