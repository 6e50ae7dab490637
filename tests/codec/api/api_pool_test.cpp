// Codec pools: encodes and decodes in memory, at once and as pool tasks with completion callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumvo/codec/api.h"
#include "lumvo/codec/encoder.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

// Diagonal luma ramp, shifted by seed so that frames differ, with chroma cycling through 100 to
// 139. Luma wraps at 256: in a 96 x 64 frame with seed 3 the last pixel is 190 + 63 + 3 = 256,
// stored as 0.
std::vector<uint8_t> Nv12Frame(int w, int h, int seed) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 2 + y + seed) & 0xFF);
  for (size_t i = static_cast<size_t>(w) * h; i < f.size(); ++i) f[i] = static_cast<uint8_t>(100 + (i % 40));
  return f;
}

// Works on any run of bytes and is used on the chroma as well. Equal input returns 99, which
// avoids a division by zero.
double LumaPsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += (a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

struct Counter {
  // Atomic because callbacks of queued jobs may run on several pool threads at once.
  std::atomic<int> calls{0};
};
// The argument is the Counter given with the job, so that Counter has to outlive every job still
// queued.
void Count(void* arg) { static_cast<Counter*>(arg)->calls++; }

// The frame-compression road of the engine: NV12, quality 92, no pool, one thread.
TEST(CodecPool, EncodeNowThenDecodeNow) {
  const int w = 96, h = 64;
  std::vector<uint8_t> frame = Nv12Frame(w, h, 3);
  uint8_t* planes[3] = {frame.data(), frame.data() + w * h, nullptr};
  int32_t strides[3] = {0, 0, 0};
  uint8_t* jpeg = nullptr;
  int64_t size = 0;
  Counter done;
  ASSERT_EQ(process_ljpeg_encoder_pool(&jpeg, &size, planes, strides, w, h, LM_COLOR_NV12, 92, 1, nullptr, Count, &done),
            1);
  EXPECT_EQ(done.calls.load(), 1) << "the callback runs before the call returns";
  ASSERT_NE(jpeg, nullptr);
  // Guards the reads of the first two and last two bytes below, which are the JPEG start marker FF
  // D8 and end marker FF D9.
  ASSERT_GT(size, 4);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[size - 2], 0xFF);
  EXPECT_EQ(jpeg[size - 1], 0xD9);

  // The same bytes as the encoder's own call, and as a contiguous buffer (no chroma plane pointer).
  RawInfo raw;
  // Fields not set below must be zero and not stack garbage, since the encoder gets the whole
  // record.
  std::memset(&raw, 0, sizeof(raw));
  raw.width = w;
  raw.height = h;
  raw.colorType = LM_COLOR_NV12;
  raw.pixels = frame.data();
  uint8_t* ref = nullptr;
  int64_t refLen = 0;
  ASSERT_EQ(LUMVOKESP_PEncodeJpegToBuffer2(&raw, &ref, &refLen, 92, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(jpeg, jpeg + size), std::vector<uint8_t>(ref, ref + refLen));
  LUMVOKESP_OsFree(ref);
  uint8_t* one[3] = {frame.data(), nullptr, nullptr};
  uint8_t* jpeg2 = nullptr;
  int64_t size2 = 0;
  // Besides the missing chroma pointer, this call passes 0 where the first passed 1 and has no
  // callback; none of the three may change the bytes.
  ASSERT_EQ(process_ljpeg_encoder_pool(&jpeg2, &size2, one, strides, w, h, LM_COLOR_NV12, 92, 0, nullptr, nullptr,
                                       nullptr),
            1);
  EXPECT_EQ(std::vector<uint8_t>(jpeg, jpeg + size), std::vector<uint8_t>(jpeg2, jpeg2 + size2));
  free(jpeg2);

  int32_t rw = 0, rh = 0;
  EXPECT_EQ(get_jpeg_resolution(jpeg, size, &rw, &rh), 1);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);

  std::vector<uint8_t> out(frame.size());
  for (int threads : {1, 0}) {
    Counter decoded;
    ASSERT_EQ(process_ljpeg_decoder_pool(jpeg, size, out.data(), w, h, LM_COLOR_NV12, threads, nullptr, Count, &decoded),
              1);
    EXPECT_EQ(decoded.calls.load(), 1);
    // 35 dB allows a root mean square error of about 4.5 levels in luma; the chroma bound of 30 dB
    // on the next line allows about 8.
    EXPECT_GT(LumaPsnr(out.data(), frame.data(), static_cast<size_t>(w) * h), 35.0);
    EXPECT_GT(LumaPsnr(out.data() + w * h, frame.data() + w * h, out.size() - w * h), 30.0);
  }
  free(jpeg);
}

TEST(CodecPool, FailuresStoreNothingAndCallNothing) {
  const int w = 32, h = 16;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, 50);
  uint8_t* planes[3] = {frame.data(), nullptr, nullptr};
  int32_t strides[3] = {0, 0, 0};
  // An address that is compared but not followed: with the -7 below it shows that a refused encode
  // leaves both outputs as they were.
  uint8_t* const kUntouched = reinterpret_cast<uint8_t*>(0x1234);
  uint8_t* jpeg = kUntouched;
  int64_t size = -7;
  Counter done;
  // An unsupported colour type, a zero size and a missing plane.
  EXPECT_EQ(process_ljpeg_encoder_pool(&jpeg, &size, planes, strides, w, h, LM_COLOR_ARGB8888, 92, 1, nullptr, Count,
                                       &done),
            0);
  EXPECT_EQ(process_ljpeg_encoder_pool(&jpeg, &size, planes, strides, 0, h, LM_COLOR_NV12, 92, 1, nullptr, Count, &done),
            0);
  uint8_t* none[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(process_ljpeg_encoder_pool(&jpeg, &size, none, strides, w, h, LM_COLOR_NV12, 92, 1, nullptr, Count, &done),
            0);
  // Checked once after all three refusals, so a write or callback by any of them shows up here.
  EXPECT_EQ(jpeg, kUntouched);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(done.calls.load(), 0);

  // The decode callback runs whatever the result.
  const uint8_t junk[16] = {1, 2, 3};
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
  Counter decoded;
  // A failed decode still calls back, while a failed encode does not. Code that waits by counting
  // callbacks can therefore count on decodes but has to handle failed encodes separately.
  EXPECT_EQ(process_ljpeg_decoder_pool(junk, sizeof(junk), out.data(), w, h, LM_COLOR_NV12, 1, nullptr, Count, &decoded),
            0);
  EXPECT_EQ(decoded.calls.load(), 1);
  EXPECT_EQ(ljpeg_decoder(nullptr, 16, out.data(), w, h, LM_COLOR_NV12, 0), 0);
  EXPECT_EQ(ljpeg_decoder(junk, 0, out.data(), w, h, LM_COLOR_NV12, 0), 0);
  EXPECT_EQ(ljpeg_decoder(junk, 16, nullptr, w, h, LM_COLOR_NV12, 0), 0);
  EXPECT_EQ(ljpeg_decoder(junk, 16, out.data(), 0, h, LM_COLOR_NV12, 0), 0);

  int32_t rw = -1, rh = -1;
  // Success with a size of 0 x 0 is possible, so callers have to check the size as well as the
  // result. Starting from -1 proves that the zeros were written.
  EXPECT_EQ(get_jpeg_resolution(junk, sizeof(junk), &rw, &rh), 1) << "no header: size 0";
  EXPECT_EQ(rw, 0);
  EXPECT_EQ(rh, 0);
  EXPECT_EQ(get_jpeg_resolution(nullptr, 16, &rw, &rh), 0);
  EXPECT_EQ(get_jpeg_resolution(junk, 0, &rw, &rh), 0);

  EXPECT_EQ(init_ljpeg_pool(0), nullptr);
  EXPECT_EQ(destroy_ljpeg_pool(nullptr), 1);
}

// Queued jobs return 0 at once; once the pool is destroyed every successful encode has stored its buffer
// and called back, and every decode has called back.
TEST(CodecPool, QueuedJobsAllRunBeforeDestroyReturns) {
  const int w = 64, h = 48, jobs = 8;
  lm_threadpool* pool = init_ljpeg_pool(3);
  ASSERT_NE(pool, nullptr);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < jobs; ++i) frames.push_back(Nv12Frame(w, h, i));
  // Sized in full before queuing, because the jobs keep the addresses of elements in out and
  // sizes.
  std::vector<uint8_t*> out(jobs, nullptr);
  std::vector<int64_t> sizes(jobs, 0);
  Counter done;
  int32_t strides[3] = {0, 0, 0};
  for (int i = 0; i < jobs; ++i) {
    // This array ends with the loop turn while its job may still be waiting, so the test relies on
    // the call taking the plane pointers before it returns. The frames themselves live until the
    // pool is gone.
    uint8_t* planes[3] = {frames[i].data(), frames[i].data() + w * h, nullptr};
    EXPECT_EQ(process_ljpeg_encoder_pool(&out[i], &sizes[i], planes, strides, w, h, LM_COLOR_NV12, 90, i % 2, pool,
                                         Count, &done),
              0);
  }
  // A failing job in the queue calls nothing.
  uint8_t* badOut = nullptr;
  int64_t badSize = 0;
  uint8_t* badPlanes[3] = {frames[0].data(), nullptr, nullptr};
  // Returns 0 just like a job that was queued successfully, so the result cannot reveal the
  // failure; the null badOut and the missing callback do.
  EXPECT_EQ(process_ljpeg_encoder_pool(&badOut, &badSize, badPlanes, strides, w, h, 3, 90, 0, pool, Count, &done), 0);
  // The one point of synchronisation: the counter, out and sizes are read after it, when no job
  // can still change them.
  EXPECT_EQ(destroy_ljpeg_pool(pool), 1);
  EXPECT_EQ(done.calls.load(), jobs);
  EXPECT_EQ(badOut, nullptr);

  lm_threadpool* decoders = init_ljpeg_pool(2);
  std::vector<std::vector<uint8_t>> decoded(jobs, std::vector<uint8_t>(frames[0].size()));
  Counter decodedCalls;
  for (int i = 0; i < jobs; ++i) {
    ASSERT_NE(out[i], nullptr);
    uint8_t* planes[3] = {frames[i].data(), frames[i].data() + w * h, nullptr};
    // Into the caller's own small buffer (the single-call encoder refuses a null one).
    uint8_t* ref = static_cast<uint8_t*>(LUMVOKESP_OsMalloc(64));
    int64_t refLen = 64;
    ASSERT_EQ(ljpeg_encoder(&ref, &refLen, planes, strides, w, h, LM_COLOR_NV12, 90, i % 2), 1);
    EXPECT_EQ(std::vector<uint8_t>(out[i], out[i] + sizes[i]), std::vector<uint8_t>(ref, ref + refLen));
    LUMVOKESP_OsFree(ref);
    // The queued decode reads out[i] and writes decoded[i] later, so both have to stay in place
    // until the decoder pool is destroyed; that is why out[i] is freed in the last loop and not
    // here.
    EXPECT_EQ(process_ljpeg_decoder_pool(out[i], sizes[i], decoded[i].data(), w, h, LM_COLOR_NV12, 0, decoders, Count,
                                         &decodedCalls),
              0);
  }
  destroy_ljpeg_pool(decoders);
  EXPECT_EQ(decodedCalls.calls.load(), jobs);
  for (int i = 0; i < jobs; ++i) {
    // Judges pixels as well as the count, since a callback arrives for failed decodes too.
    EXPECT_GT(LumaPsnr(decoded[i].data(), frames[i].data(), static_cast<size_t>(w) * h), 35.0) << i;
    free(out[i]);
  }
}

}  // namespace
