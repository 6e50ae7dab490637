// The line iterator's portions put together equal the single-thread whole decode; budgets, aborts and
// the region map an iteration leaves behave as the calls promise.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "codec/decoder/modes/iterator_fixture.h"
#include "support/paths.h"

namespace {

using iterator_test::Bytes;
using iterator_test::Close;
using iterator_test::Prepare;
using iterator_test::ReadFile;
// Four bytes per pixel match the LM_COLOR_RGBA8888 output that Open requests. Buffer sizes and row
// offsets below are computed with it, so the two must change together.
constexpr int kBpp = 4;

DecInfo* Open(Bytes& file, int options) { return iterator_test::OpenMemory(file, LM_COLOR_RGBA8888, options); }

// Decodes through a decoder of its own, so the reference shares no state with the iteration under
// test. The result is empty when opening or decoding fails; if opening fails, w and h are left
// untouched.
Bytes Whole(Bytes& file, int* w, int* h) {
  DecInfo* dec = Open(file, 0);
  if (dec == nullptr) return {};
  *w = static_cast<int>(dec->imageWidth);
  *h = static_cast<int>(dec->imageHeight);
  Bytes px(static_cast<size_t>(*w) * *h * kBpp);
  if (LUMVOKESP_DecodeJPEG(dec, px.data(), *w, *h) != 1) px.clear();
  Close(dec);
  return px;
}

const char* const kFiles[] = {"generated/s420.jpg",           "generated/grey.jpg",           "generated/s444.jpg",
                              "generated/restart_row.jpg",    "generated/size17x13.jpg",      "camera/DSCN0010.jpg",
                              "generated/progressive420.jpg", "generated/progressive444.jpg", "generated/progressive_grey.jpg"};

TEST(LineIterator, PortionsIntoOneBufferEqualTheWholeDecode) {
  for (const char* name : kFiles) {
    // All budgets are even, because an odd one ends the iteration with ITER_FAIL. The largest is
    // there to exceed the picture height and finish in a single call.
    for (unsigned budget : {2u, 16u, 100000u}) {
      SCOPED_TRACE(std::string(name) + " budget " + std::to_string(budget));
      Bytes file = ReadFile(name);
      int w = 0, h = 0;
      const Bytes whole = Whole(file, &w, &h);
      ASSERT_FALSE(whole.empty());
      DecInfo* dec = Open(file, 0);
      ASSERT_NE(dec, nullptr);
      // The non-zero fill makes rows that were never written show up in the final comparison
      // instead of passing as black, transparent pixels.
      Bytes out(whole.size(), 0xEE);
      ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), w, h), 1);
      int status = ITER_AGAIN;
      int calls = 0;
      unsigned lastRow = 0;
      // The cap on calls turns an iteration that never finishes into a failed status check rather
      // than a hang.
      while (status == ITER_AGAIN && calls < 100000) {
        status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, budget);
        ++calls;
        if (status == ITER_AGAIN) {
          const unsigned row = LUMVOKESP_GetCurOutputRow(dec);
          // The row is a running total over the iteration, not the size of one portion: with
          // budget 16, a first call ending at row 16 requires the second to reach at least row 32.
          EXPECT_GE(row, lastRow + budget);  // each call gives at least its budget of rows
          lastRow = row;
        }
      }
      EXPECT_EQ(status, ITER_DONE);
      EXPECT_EQ(LUMVOKESP_GetCurOutputRow(dec), 0u);  // released
      // The number of calls is checked only for a budget that covers the picture; below that a
      // call may give more rows than its budget, so the count is not fixed.
      if (budget >= static_cast<unsigned>(h)) {
        EXPECT_EQ(calls, 1);
      }
      EXPECT_TRUE(out == whole);
      Close(dec);
    }
  }
}

TEST(LineIterator, BandsFromTheBufferStartEqualTheWholeDecode) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    Bytes file = ReadFile(name);
    int w = 0, h = 0;
    const Bytes whole = Whole(file, &w, &h);
    DecInfo* dec = Open(file, 0);
    ASSERT_NE(dec, nullptr);
    // Preparation takes the output size but no pixel buffer; the buffer is handed over with each
    // band.
    ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
    const unsigned budget = 8;
    // A call may exceed its budget, so the band has two spare rows. The copy below relies on no
    // portion being longer than these 10 rows, or it would read past the vector.
    Bytes band(static_cast<size_t>(w) * (budget + 2) * kBpp);
    Bytes joined;
    int status = ITER_AGAIN;
    unsigned before = 0;
    while (status == ITER_AGAIN) {
      status = LUMVOKESP_DecodeJPEGIter(dec, band.data(), w, static_cast<int>(budget + 2), 1, budget);
      // The finishing call releases the iteration and the current row then reads 0, so the last
      // band is measured up to h. With h = 149 and 144 rows already joined, 5 rows are copied.
      const unsigned after = status == ITER_AGAIN ? LUMVOKESP_GetCurOutputRow(dec) : static_cast<unsigned>(h);
      joined.insert(joined.end(), band.begin(), band.begin() + static_cast<long>(after - before) * w * kBpp);
      before = after;
    }
    EXPECT_EQ(status, ITER_DONE);
    EXPECT_TRUE(joined == whole);
    Close(dec);
  }
}

// One decoder goes through every ending in turn. Each ending must free the work state and still
// let the next init succeed.
TEST(LineIterator, OddBudgetAbortAndEndingEarly) {
  Bytes file = ReadFile("generated/s420.jpg");
  int w = 0, h = 0;
  const Bytes whole = Whole(file, &w, &h);
  Bytes out(whole.size());
  DecInfo* dec = Open(file, 0);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_AbortJPEGIter(dec), ITER_NONE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 2), ITER_FAIL);  // no iteration

  ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), w, h), 1);
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 1), ITER_FAIL);  // odd budget ends it
  EXPECT_EQ(dec->workPointer, nullptr);

  ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), w, h), 1);
  ASSERT_EQ(LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 16), ITER_AGAIN);
  dec->abortFlag = 1;
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 16), ITER_ABORTED);
  EXPECT_EQ(dec->workPointer, nullptr);
  // The test clears the flag itself, so the next iteration does not depend on the library
  // resetting it.
  dec->abortFlag = 0;

  ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), w, h), 1);
  ASSERT_EQ(LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 16), ITER_AGAIN);
  // The abort reports the state it found: ITER_NONE with no iteration, ITER_AGAIN in the middle of
  // one, ITER_DONE when a finished one left a region map.
  EXPECT_EQ(LUMVOKESP_AbortJPEGIter(dec), ITER_AGAIN);  // stopped early
  EXPECT_EQ(dec->workPointer, nullptr);
  EXPECT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), 0, h), 0);  // no size
  Close(dec);
}

TEST(LineIterator, RecordedIterationLeavesARegionMap) {
  Bytes file = ReadFile("camera/DSCN0010.jpg");
  int w = 0, h = 0;
  const Bytes whole = Whole(file, &w, &h);
  DecInfo* dec = Open(file, DEC_OPT_REGION_MAP);
  ASSERT_NE(dec, nullptr);
  Bytes out(whole.size());
  ASSERT_EQ(LUMVOKESP_InitJPEGIter(dec, out.data(), w, h), 1);
  // Recording is requested by flag value 2 on the first call only; the later calls pass 0 and the
  // map still covers the picture.
  int status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 2, 64);
  while (status == ITER_AGAIN) status = LUMVOKESP_DecodeJPEGIter(dec, out.data(), w, h, 0, 64);
  ASSERT_EQ(status, ITER_DONE);
  EXPECT_TRUE(out == whole);
  ASSERT_NE(dec->keptDecoder, nullptr);
  ASSERT_NE(dec->regionMapFlag, nullptr);
  EXPECT_EQ(*dec->regionMapFlag, 1);
  // A window decoded from the map equals the same pixels of the whole decode.
  const int x = 200, y = 150, ww = 77, hh = 91;
  Bytes window(static_cast<size_t>(ww) * hh * kBpp);
  ASSERT_EQ(LUMVOKESP_DecodeRegion(dec, window.data(), w, h, LUMVOKESP_PackPair(x, y), LUMVOKESP_PackPair(ww, hh), 1),
            1);
  // Rows are compared one by one because the strides differ: a window row is 77 * 4 = 308 bytes, a
  // row of the whole decode w * 4. The picture must be at least 277 by 241 for the window to lie
  // inside it.
  for (int r = 0; r < hh; ++r) {
    ASSERT_EQ(memcmp(&window[static_cast<size_t>(r) * ww * kBpp], &whole[(static_cast<size_t>(y + r) * w + x) * kBpp],
                     static_cast<size_t>(ww) * kBpp),
              0)
        << "row " << r;
  }
  EXPECT_EQ(LUMVOKESP_AbortJPEGIter(dec), ITER_DONE);  // discards the map
  EXPECT_EQ(dec->keptDecoder, nullptr);
  Close(dec);
}

}  // namespace

namespace {

// Bands of n rows with a margin row above and below: every band row is the image row it stands for,
// margins outside the image repeat its first and last rows, rows further below are cleared.
TEST(LineIterator, BandsWithMarginsEqualTheWholeDecode) {
  for (const char* name : {"generated/s420.jpg", "generated/grey.jpg", "generated/s422.jpg", "generated/size17x13.jpg",
                           "camera/DSCN0010.jpg", "generated/progressive420.jpg", "generated/progressive_grey.jpg"}) {
    // Unlike the plain iteration, this call accepts an odd row count, hence 7; 5000 is meant to
    // put the whole picture in one band.
    for (unsigned n : {16u, 7u, 2u, 5000u}) {
      SCOPED_TRACE(std::string(name) + " n " + std::to_string(n));
      Bytes file = ReadFile(name);
      int w = 0, h = 0;
      const Bytes whole = Whole(file, &w, &h);
      DecInfo* dec = Open(file, 0);
      ASSERT_NE(dec, nullptr);
      ASSERT_EQ(Prepare(dec, w, h), ITER_DONE);
      const size_t rowBytes = static_cast<size_t>(w) * kBpp;
      Bytes band((n + 2) * rowBytes);
      int status = ITER_AGAIN;
      for (int64_t k = 0; status == ITER_AGAIN; ++k) {
        status = LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), w, static_cast<int>(n + 2), 1, n);
        ASSERT_TRUE(status == ITER_AGAIN || status == ITER_DONE) << status;
        for (int64_t i = 0; i <= static_cast<int64_t>(n) + 1; ++i) {
          // Band row 0 is the margin above, so neighbouring bands overlap by two rows. With n =
          // 16, band 1 holds image rows 15 to 32, of which 16 to 31 are its own.
          int64_t img = k * n - 1 + i;
          const uint8_t* row = &band[static_cast<size_t>(i) * rowBytes];
          // Only the first row below the picture repeats the last one; later rows are zero. With h
          // = 149 and n = 16, band 9 starts at row 143, its row 6 repeats image row 148 and rows 7
          // to 17 are cleared.
          if (img > h) {
            EXPECT_TRUE(std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; })) << "band " << k;
            continue;
          }
          if (img < 0) img = 0;
          if (img == h) img = h - 1;
          ASSERT_EQ(memcmp(row, &whole[static_cast<size_t>(img) * rowBytes], rowBytes), 0)
              << "band " << k << " row " << i;
        }
        // ITER_DONE must come with the band that holds the last image row, neither earlier nor
        // with an extra empty band: for h = 149 and n = 16 that is k = 9, as 144 < 149 <= 160.
        if (status == ITER_DONE) {
          EXPECT_GE((k + 1) * static_cast<int64_t>(n), h);
          EXPECT_LT(k * static_cast<int64_t>(n), h);
        }
      }
      EXPECT_EQ(dec->workPointer, nullptr);
      Close(dec);
    }
  }
}

TEST(LineIterator, BandsRefuseUnservedLayouts) {
  Bytes file = ReadFile("generated/s420.jpg");
  DecInfo* dec = Open(file, 0);
  ASSERT_NE(dec, nullptr);
  Bytes band(227 * 18 * kBpp);
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), 227, 18, 1, 16), ITER_FAIL);  // no iteration
  ASSERT_EQ(LUMVOKESP_PrepareJPEGIter(dec, 227, 149), ITER_DONE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), 227, 18, 0, 16), ITER_FAIL);  // flags bit 0 clear
  EXPECT_EQ(dec->workPointer, nullptr);
  // The refusal above released the iteration, so the stride check needs a fresh preparation to be
  // reached.
  ASSERT_EQ(LUMVOKESP_PrepareJPEGIter(dec, 227, 149), ITER_DONE);
  EXPECT_EQ(LUMVOKESP_DecodeJPEGIter4RKM(dec, band.data(), 200, 18, 1, 16), ITER_FAIL);  // other row stride
  Close(dec);
}

}  // namespace
