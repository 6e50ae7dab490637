// Frames (allocation rule, planes, copies) and the frame pool (take, relabel, release cap, waiting).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "lfrc/limage_pool.h"
#include "orvane.h"

namespace {

using namespace orvanelib;
using engine_test::FrameValue;
using engine_test::MakeFrame;

TEST(LImage, ConstructorsFollowTheSizeRule) {
  LImage empty;
  EXPECT_EQ(empty.reserved, -1.0);
  EXPECT_EQ(empty.format, 0);
  EXPECT_FALSE(empty.eos);
  EXPECT_EQ(empty.planes[0], nullptr);

  struct Case {
    int w, h;
    LImageFormat format;
    uint64_t luma, chroma;
  };
  const Case cases[] = {
      {1920, 1080, LIMAGE_FORMAT_YUV420SP, 1920u * 1080, 1920u * 1080 / 2},
      {1920, 1080, LIMAGE_FORMAT_YUV420SP_ALT, 1920u * 1080, 1920u * 1080 / 2},
      {1920, 1080, LIMAGE_FORMAT_YUV420SP_16, 1920u * 1080 * 2, 1920u * 1080},
      // Odd sides: the chroma plane holds ((w+1)&~1) x ((h+1)>>1) samples, more than (w*h)/2.
      {63, 47, LIMAGE_FORMAT_YUV420SP, 63u * 47, 64u * 24},
      {1, 1, LIMAGE_FORMAT_YUV420SP_16, 2, 4},
  };
  for (const Case& c : cases) {
    LImage f(c.w, c.h, c.format, true);
    EXPECT_EQ(f.sizes[0], c.luma) << c.w << "x" << c.h << " format " << c.format;
    EXPECT_EQ(f.sizes[1], c.chroma) << c.w << "x" << c.h << " format " << c.format;
    EXPECT_NE(f.planes[0], nullptr);
    EXPECT_NE(f.planes[1], nullptr);
    EXPECT_EQ(f.planes[2], nullptr);
    EXPECT_EQ(f.sizes[3], 0u);
    // The whole plane is writable (AddressSanitizer checks the bounds).
    std::memset(f.planes[1], 7, f.sizes[1]);
  }
}

TEST(LImage, RefusesSizesItCannotHold) {
  // Sides whose product overflows 32 bits, negative sides and other formats allocate nothing.
  const LImage huge(100000, 100000, LIMAGE_FORMAT_YUV420SP, true);
  EXPECT_EQ(huge.planes[0], nullptr);
  EXPECT_EQ(huge.sizes[0], 0u);
  EXPECT_FALSE(huge.isValid());
  const LImage wide16(46341, 46341, LIMAGE_FORMAT_YUV420SP_16, true);
  EXPECT_EQ(wide16.planes[0], nullptr);
  const LImage negative(-64, 48, LIMAGE_FORMAT_YUV420SP, true);
  EXPECT_EQ(negative.planes[0], nullptr);
  const LImage other(64, 48, static_cast<LImageFormat>(3), true);
  EXPECT_EQ(other.planes[0], nullptr);
}

TEST(LImage, GetPlaneAndIsValid) {
  LImage f16(1920, 1080, LIMAGE_FORMAT_YUV420SP_16, true);
  EXPECT_EQ(f16.getPlane(LPLANE_Y), f16.planes[0]);
  EXPECT_EQ(f16.getPlane(LPLANE_CHROMA0), f16.planes[1]);
  EXPECT_EQ(f16.getPlane(LPLANE_CHROMA1), f16.planes[1] + 2);
  LImage f8(64, 48, LIMAGE_FORMAT_YUV420SP, true);
  EXPECT_EQ(f8.getPlane(LPLANE_CHROMA1), f8.planes[1] + 1);
  EXPECT_TRUE(f8.isValid());

  LImage noLuma(64, 48, LIMAGE_FORMAT_YUV420SP, false);
  EXPECT_EQ(noLuma.getPlane(LPLANE_Y), nullptr);
  EXPECT_FALSE(noLuma.isValid());

  // Format 3 carries no planes in the engine, even when the pointers are set.
  uint8_t bytes[16] = {};
  LImage other;
  other.width = 4;
  other.height = 2;
  other.format = 3;
  other.planes[0] = bytes;
  other.sizes[0] = 8;
  EXPECT_EQ(other.getPlane(LPLANE_Y), nullptr);
  EXPECT_TRUE(other.isValid());
  other.sizes[0] = 0;  // a luma pointer without a size is not a picture
  EXPECT_FALSE(other.isValid());
  other.reset();
}

TEST(LImageClone, ModesCopyHeaderPlanesOrShare) {
  LImage* src = MakeFrame(1234, 10);
  src->eos = true;
  src->compressed = 1;
  src->reserved = 5.0;

  // Mode 0: the header only.
  LImage* dst = MakeFrame(1, 77);
  LImage::clone(src, dst, 0);
  EXPECT_EQ(dst->timestamp, 1234);
  EXPECT_TRUE(dst->eos);
  EXPECT_EQ(dst->compressed, 1);
  EXPECT_EQ(dst->reserved, -1.0);
  EXPECT_EQ(FrameValue(dst), 77);

  // Mode 2: a deep copy into the existing buffers.
  uint8_t* before = dst->planes[0];
  LImage::clone(src, dst, 2);
  EXPECT_EQ(FrameValue(dst), 10);
  EXPECT_EQ(dst->planes[0], before);
  EXPECT_NE(dst->planes[0], src->planes[0]);

  // Mode 2 with other sizes: the destination is reallocated to the source's sizes first.
  LImage* small = MakeFrame(5, 3, 16, 8);
  LImage::clone(src, small, 2);
  EXPECT_EQ(small->sizes[0], src->sizes[0]);
  EXPECT_EQ(small->sizes[1], src->sizes[1]);
  EXPECT_EQ(FrameValue(small), 10);

  // Mode 4: both frames point to the same buffers; the sharer is reset before it is deleted.
  LImage* shared = new LImage();
  LImage::clone(src, shared, 4);
  EXPECT_EQ(shared->planes[0], src->planes[0]);
  EXPECT_EQ(shared->sizes[1], src->sizes[1]);
  shared->reset();
  delete shared;

  delete src;
  delete dst;
  delete small;
}

TEST(LImageClone, JpegDataIsCopiedInsteadOfThePlanes) {
  LImage* src = MakeFrame(9, 10);
  src->jpegSize = 5;
  src->jpegData = new uint8_t[5]{0xff, 0xd8, 1, 2, 3};
  LImage* dst = MakeFrame(1, 40);
  LImage::clone(src, dst, 2);
  ASSERT_NE(dst->jpegData, nullptr);
  ASSERT_EQ(dst->jpegSize, 5u);
  EXPECT_NE(dst->jpegData, src->jpegData);
  EXPECT_EQ(std::memcmp(dst->jpegData, src->jpegData, 5), 0);
  EXPECT_EQ(FrameValue(dst), 40);  // the planes keep their old contents
  delete src;
  delete dst;
}

TEST(LImageClone, ShortHostChromaIsNotOverread) {
  // A host frame of odd size whose chroma follows (w*h)/2, shorter than the packed rule.
  LImage* host = MakeFrame(1, 9, 63, 47);
  delete[] host->planes[1];
  host->sizes[1] = 63u * 47 / 2;
  host->planes[1] = new uint8_t[host->sizes[1]];
  std::memset(host->planes[1], 109, host->sizes[1]);
  LImage* copy = new LImage(63, 47, LIMAGE_FORMAT_YUV420SP, true);
  LImage::clone(host, copy, 2);
  EXPECT_EQ(copy->sizes[1], host->sizes[1]);
  EXPECT_EQ(FrameValue(copy), 9);
  delete host;
  delete copy;
}

TEST(OrvaneDestroyLImage, KeepBuffersLeavesHostBuffersAlone) {
  std::vector<uint8_t> luma(static_cast<size_t>(engine_test::kW * engine_test::kH), 1),
      chroma(static_cast<size_t>(engine_test::kW * engine_test::kH) / 2, 2);
  LImage* f = orvane_createLImage();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->reserved, -1.0);
  f->width = engine_test::kW;
  f->height = engine_test::kH;
  f->format = LIMAGE_FORMAT_YUV420SP;
  f->planes[0] = luma.data();
  f->planes[1] = chroma.data();
  f->sizes[0] = luma.size();
  f->sizes[1] = chroma.size();
  orvane_destroyLImage(f, true);  // would be a bad free without keepBuffers (AddressSanitizer)
  EXPECT_EQ(luma[0], 1);

  LImage* owned = orvane_createLImage();
  owned->planes[0] = new uint8_t[16];
  owned->sizes[0] = 16;
  orvane_destroyLImage(owned, false);  // frees the plane (LeakSanitizer)
  orvane_destroyLImage(nullptr, false);
}

TEST(LImagePool, TakeOnEmptyPoolUsesDefaultsForMissingArguments) {
  LImagePool pool;
  pool.init(0, 1920, 1080, LIMAGE_FORMAT_YUV420SP);
  LImage* f = pool.take(LImagePool::TAKE_ALLOC, 0, 0, LIMAGE_FORMAT_NONE, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 1920);
  EXPECT_EQ(f->height, 1080);
  EXPECT_EQ(f->format, LIMAGE_FORMAT_YUV420SP);
  EXPECT_EQ(f->sizes[0], 1920u * 1080);
  EXPECT_EQ(f->sizes[1], 1920u * 1080 / 2);
  delete f;
  EXPECT_EQ(pool.take(LImagePool::TAKE_NONBLOCK, 64, 48, LIMAGE_FORMAT_YUV420SP, true), nullptr);
}

TEST(LImagePool, RelabelsBetweenFormatsOneAndTwoAndReallocatesOtherwise) {
  LImagePool pool;
  pool.init(1, 64, 48, LIMAGE_FORMAT_YUV420SP);
  LImage* f = pool.take(LImagePool::TAKE_NONBLOCK, 64, 48, LIMAGE_FORMAT_YUV420SP, true);
  ASSERT_NE(f, nullptr);
  std::memset(f->planes[0], 42, f->sizes[0]);
  std::memset(f->planes[1], 142, f->sizes[1]);
  uint8_t* luma = f->planes[0];
  pool.release(f);

  LImage* relabelled = pool.take(LImagePool::TAKE_NONBLOCK, 64, 48, LIMAGE_FORMAT_YUV420SP_ALT, true);
  ASSERT_EQ(relabelled, f);
  EXPECT_EQ(relabelled->format, LIMAGE_FORMAT_YUV420SP_ALT);
  EXPECT_EQ(relabelled->planes[0], luma);
  EXPECT_EQ(FrameValue(relabelled), 42);
  pool.release(relabelled);

  LImage* wide = pool.take(LImagePool::TAKE_NONBLOCK, 64, 48, LIMAGE_FORMAT_YUV420SP_16, true);
  ASSERT_EQ(wide, f);
  EXPECT_EQ(wide->sizes[0], 64u * 48 * 2);
  pool.release(wide);

  LImage* resized = pool.take(LImagePool::TAKE_NONBLOCK, 32, 48, LIMAGE_FORMAT_YUV420SP, true);
  EXPECT_EQ(resized->sizes[0], 32u * 48);
  delete resized;
}

TEST(LImagePool, KeepsAtMost120FreeFrames) {
  LImagePool pool;
  pool.init(120, 8, 8, LIMAGE_FORMAT_YUV420SP);
  EXPECT_EQ(pool.getCount(), 120u);
  EXPECT_EQ(pool.getSize(), 120u * 64);
  EXPECT_TRUE(pool.release(new LImage(8, 8, LIMAGE_FORMAT_YUV420SP, true)));  // deleted, not kept
  EXPECT_EQ(pool.getCount(), 120u);
  EXPECT_FALSE(pool.release(nullptr));
  pool.clear();
  EXPECT_EQ(pool.getCount(), 0u);
  EXPECT_EQ(pool.getSize(), 0u);
}

TEST(LImagePool, TakeWaitReturnsOnceAnotherThreadReleases) {
  LImagePool pool;
  pool.init(0, 8, 8, LIMAGE_FORMAT_YUV420SP);
  // A release never blocks: one that meets the waiting taker holding the mutex frees its frame instead of
  // queueing it. So the releaser offers frames until the taker has one.
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (!done.load()) {
      pool.release(new LImage(8, 8, LIMAGE_FORMAT_YUV420SP, true));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  LImage* taken = pool.take(LImagePool::TAKE_WAIT, 8, 8, LIMAGE_FORMAT_YUV420SP, true);
  done.store(true);
  releaser.join();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->width, 8);
  delete taken;
}

TEST(Lmemcpy, CopiesEveryLengthExactly) {
  std::vector<uint8_t> src(40);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t n = 0; n <= src.size(); ++n) {
    std::vector<uint8_t> dst(src.size(), 0);
    lmemcpy(dst.data(), src.data(), n);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + n, dst.begin())) << n;
    EXPECT_TRUE(std::all_of(dst.begin() + n, dst.end(), [](uint8_t b) { return b == 0; })) << n;
  }
}

}  // namespace
