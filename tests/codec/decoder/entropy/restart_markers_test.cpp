// Restart markers: the marker scan, restart processing with its resynchronisation rules, and the
// restart-jump test for MCUs above a region.
#include "codec/decoder/entropy/restart_markers.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

#include "entropy_fixture.h"

using entropy_test::EntropyRecord;

namespace {

// The scan starts with 20 bits still buffered and ends with none, so bits read before the marker
// never leak into the next interval. The byte after the marker is then next in the window.
TEST(NextRestartMarker, PassesDataStuffingAndFillBytes) {
  EntropyRecord r;
  // FF 00 is stuffed data, and a run of FF bytes before a code is fill, so the first real marker
  // is D4. The size 3 splits the input so that the scan has to cross refills.
  r.SetData({0x11, 0xFF, 0x00, 0x22, 0xFF, 0xFF, 0xD4, 0x99}, 3);
  r.state->bitsLeft = 20;
  ASSERT_EQ(KESPJ_NextRestartMarker(r.dec), 1);
  EXPECT_EQ(r.dec->unreadMarker, 0xD4);
  EXPECT_EQ(r.state->bitsLeft, 0);
  EXPECT_EQ(r.NextWindowByte(), 0x99);
  // Five bytes precede the final FF D4 pair: 0x11, FF 00, 0x22 and the fill FF.
  EXPECT_EQ(r.marker->discardedBytes, 5);
}

// The input ends on a lone FF, which could be the first half of a marker. The failed scan reports
// no marker and leaves window and bytesLeft as they were, with all five bytes still unread.
TEST(NextRestartMarker, InputEndingFirstKeepsTheStreamPosition) {
  EntropyRecord r;
  r.SetData({0x11, 0xFF, 0x00, 0x22, 0xFF});
  r.Preload();
  const uint8_t* window = r.stream->window;
  ASSERT_EQ(KESPJ_NextRestartMarker(r.dec), 0);
  EXPECT_EQ(r.stream->window, window);
  EXPECT_EQ(r.stream->bytesLeft, 5);
  EXPECT_EQ(r.dec->unreadMarker, 0);
}

TEST(ProcessRestartMarker, IntervalOfTwoAcceptsRst0AndExpectsRst1) {
  EntropyRecord r;
  // No marker is pending, so the call must scan past 0xAB to reach RST0, which matches the initial
  // nextRestart of 0.
  r.SetData({0xAB, 0xFF, 0xD0, 0x12, 0x34});
  r.dec->restartInterval = 2;
  r.dec->scanComponentCount = 3;
  // Four predictors are set but the scan has three components, which shows that the reset stops at
  // scanComponentCount.
  r.state->lastDc[0] = 5;
  r.state->lastDc[1] = 6;
  r.state->lastDc[2] = 7;
  r.state->lastDc[3] = 8;
  r.state->bitsLeft = 9;
  r.state->insufficientData = 1;
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);
  EXPECT_EQ(r.dec->unreadMarker, 0);
  EXPECT_EQ(r.marker->nextRestart, 1);
  EXPECT_EQ(r.state->lastDc[0], 0);
  EXPECT_EQ(r.state->lastDc[1], 0);
  EXPECT_EQ(r.state->lastDc[2], 0);
  EXPECT_EQ(r.state->lastDc[3], 8);  // not a component of this scan
  EXPECT_EQ(r.state->restartsToGo, 2);
  EXPECT_EQ(r.state->bitsLeft, 0);
  EXPECT_EQ(r.state->insufficientData, 0);
  EXPECT_EQ(r.NextWindowByte(), 0x12);
  // The refill met RST1 already: accepted without reading.
  r.dec->unreadMarker = 0xD1;
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);
  EXPECT_EQ(r.dec->unreadMarker, 0);
  EXPECT_EQ(r.marker->nextRestart, 2);
  // Still 0x12, as after the first call: a marker that is already pending is consumed without
  // moving the data position.
  EXPECT_EQ(r.NextWindowByte(), 0x12);
  // RST7 wraps to RST0.
  r.marker->nextRestart = 7;
  r.dec->unreadMarker = 0xD7;
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);
  EXPECT_EQ(r.marker->nextRestart, 0);
}

// RST5 arrives while RST3 is expected. Each call moves the expected number on by one but keeps the
// marker pending, until the third call finds 5 equal to 5 and takes it.
TEST(ProcessRestartMarker, MarkerTwoAheadWaitsTwoEmptyIntervals) {
  EntropyRecord r;
  r.SetData({0x5A, 0x5B});
  r.dec->restartInterval = 4;
  r.marker->nextRestart = 3;
  r.dec->unreadMarker = 0xD5;
  r.state->insufficientData = 1;
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);  // expecting RST3
  EXPECT_EQ(r.dec->unreadMarker, 0xD5);
  EXPECT_EQ(r.marker->nextRestart, 4);
  // The flag is cleared only once the pending marker has been consumed.
  EXPECT_EQ(r.state->insufficientData, 1);  // the next interval decodes as zero blocks
  EXPECT_EQ(r.state->restartsToGo, 4);
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);  // expecting RST4
  EXPECT_EQ(r.dec->unreadMarker, 0xD5);
  EXPECT_EQ(r.marker->nextRestart, 5);
  EXPECT_EQ(r.state->insufficientData, 1);
  ASSERT_EQ(KESPJ_ProcessRestartMarker(r.dec), 1);  // expecting RST5: taken
  EXPECT_EQ(r.dec->unreadMarker, 0);
  EXPECT_EQ(r.marker->nextRestart, 6);
  EXPECT_EQ(r.state->insufficientData, 0);
  // Nothing was loaded into the window, because the marker was pending from the start and no scan
  // was needed.
  EXPECT_EQ(r.NextWindowByte(), -1);
  EXPECT_EQ(r.Unread(), 2);  // decoding continues with the data after RST5
}

// One row of the resynchronisation table. When result is 0, unreadAfter and nextByte are not
// compared.
struct ResyncCase {
  const char* name;
  int expected;          // next expected restart number
  int unread;            // marker left unread by the refill (0 none)
  std::vector<uint8_t> data;
  int result;
  // 0 when the marker was consumed, otherwise the code that stays pending for a later call.
  int unreadAfter;
  int nextByte;          // next unread byte of the data afterwards
};

class RestartResync : public ::testing::TestWithParam<ResyncCase> {};

TEST_P(RestartResync, FollowsTheRecoveryRules) {
  const ResyncCase& c = GetParam();
  EntropyRecord r;
  r.SetData(c.data);
  // Fills the window up front, so nextByte can be checked even in rows where the pending marker is
  // settled without reading.
  r.Preload();
  r.dec->restartInterval = 1;
  r.marker->nextRestart = static_cast<uint8_t>(c.expected);
  r.dec->unreadMarker = c.unread;
  EXPECT_EQ(KESPJ_ProcessRestartMarker(r.dec), c.result);
  if (c.result == 1) {
    EXPECT_EQ(r.dec->unreadMarker, c.unreadAfter);
    // The expected number advances even when the marker stays pending: oneAheadLeftUnread goes
    // from 3 to 4 while D4 waits. The mask turns 7 + 1 into 0.
    EXPECT_EQ(r.marker->nextRestart, (c.expected + 1) & 7);
    EXPECT_EQ(r.NextWindowByte(), c.nextByte);
  }
  // The exported resynchronisation alone gives the same decision.
  EntropyRecord alone;
  alone.SetData(c.data);
  alone.dec->unreadMarker = c.unread;
  EXPECT_EQ(KESPJ_ResyncToRST(alone.dec, c.expected), c.result);
  if (c.result == 1) {
    EXPECT_EQ(alone.dec->unreadMarker, c.unreadAfter);
    EXPECT_EQ(alone.marker->nextRestart, 0);  // the expected number is the caller's
  }
}

// The choice follows (code - expected) mod 8: 0 is taken, 1 or 2 stays pending, 6 or 7 is dropped
// and the scan goes on, and 4 is taken as if expected. In behindThenFarOff, with 0 expected, D7
// gives 7 and D6 gives 6, so both are passed, then D4 gives 4 and is taken. Other codes from C0 up
// stay pending, and lower ones are passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartResync,
    ::testing::Values(
        ResyncCase{"expectedFound", 3, 0xD3, {0x77}, 1, 0, 0x77},
        ResyncCase{"scannedExpected", 3, 0, {0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x77}, 1, 0, 0x77},
        ResyncCase{"oneAheadLeftUnread", 3, 0xD4, {0x77}, 1, 0xD4, 0x77},
        ResyncCase{"twoAheadLeftUnread", 3, 0xD5, {0x77}, 1, 0xD5, 0x77},
        ResyncCase{"oneBehindScansOn", 3, 0xD2, {0x12, 0xFF, 0xD3, 0x77}, 1, 0, 0x77},
        ResyncCase{"twoBehindScansOn", 3, 0xD1, {0x12, 0xFF, 0xD4, 0x77}, 1, 0xD4, 0x77},
        ResyncCase{"farOffTaken", 3, 0xD7, {0x77}, 1, 0, 0x77},
        ResyncCase{"behindThenFarOff", 0, 0xD7, {0xFF, 0xD6, 0xFF, 0xD4, 0x77}, 1, 0, 0x77},
        ResyncCase{"wrapsAroundSeven", 7, 0xD1, {0x77}, 1, 0xD1, 0x77},
        ResyncCase{"eoiLeftUnread", 3, 0xD9, {0x77}, 1, 0xD9, 0x77},
        ResyncCase{"otherMarkerLeftUnread", 3, 0xC4, {0x77}, 1, 0xC4, 0x77},
        ResyncCase{"codeBelowC0ScansOn", 3, 0x01, {0x12, 0xFF, 0x02, 0xFF, 0xD3, 0x77}, 1, 0, 0x77},
        ResyncCase{"behindWithNoFurtherMarker", 3, 0xD2, {0x12, 0x34}, 0, 0, -1},
        ResyncCase{"noMarkerAtAll", 3, 0, {0x12, 0xFF, 0x00}, 0, 0, -1}),
    [](const ::testing::TestParamInfo<ResyncCase>& info) { return std::string(info.param.name); });

TEST(ProcessRestartMarker, MissingRecordsFailCleanly) {
  EXPECT_EQ(KESPJ_ProcessRestartMarker(nullptr), 0);
  EXPECT_EQ(KESPJ_NextRestartMarker(nullptr), 0);
  EXPECT_EQ(KESPJ_ResyncToRST(nullptr, 0), 0);
  EntropyRecord r;  // no input attached
  EXPECT_EQ(KESPJ_ProcessRestartMarker(r.dec), 0);
}

// Restart interval 4, 10 MCUs of 16 x 16 per row, region at (64, 32): first region MCU 24. Interval i
// is one data byte 0x10 + i followed by RST(i mod 8).
TEST(SkipMcuUsingRST, PassesWholeIntervalsAboveTheRegion) {
  EntropyRecord r;
  std::vector<uint8_t> data;
  for (int i = 0; i < 8; ++i) {
    data.push_back(static_cast<uint8_t>(0x10 + i));
    data.push_back(0xFF);
    data.push_back(static_cast<uint8_t>(0xD0 + (i & 7)));
  }
  r.SetData(data);
  r.dec->restartInterval = 4;
  r.dec->mcusPerRow = 10;
  r.dec->mcuPixelWidth = 16;
  r.dec->mcuPixelHeight = 16;
  r.info->regionMode = 1;
  r.info->regionX = 64;
  r.info->regionY = 32;
  // The calls must run in MCU order, since each interval start consumes input and moves
  // nextRestart on.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 10; ++col) {
      r.dec->mcuRow = row;
      r.dec->mcuColumn = col;
      const int mcu = row * 10 + col;
      // 1 means a whole interval was just passed, and 2 means the MCU lies in an interval already
      // passed. Intervals ignore row ends, so MCU 8 starts one that covers 8 to 11 across two
      // rows. Row 2 holds the region's first MCU, so it decodes normally from MCU 20 on.
      const int expected = row == 2 ? 0 : (mcu % 4 == 0 ? 1 : 2);
      EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), expected) << "MCU " << mcu;
    }
    if (row == 1) {
      // Five intervals passed: the data continues with the interval that begins with MCU 20.
      EXPECT_EQ(r.marker->nextRestart, 5);
      EXPECT_EQ(r.NextWindowByte(), 0x15);
      EXPECT_EQ(r.state->restartsToGo, 4);
    }
  }
}

TEST(SkipMcuUsingRST, DecodesNormallyOutsideRegionDecodesAndGuardsItsDivisions) {
  EntropyRecord r;
  // One interval is enough, because just one call below passes an interval.
  r.SetData({0x10, 0xFF, 0xD0});
  r.dec->restartInterval = 4;
  r.dec->mcusPerRow = 10;
  r.dec->mcuPixelWidth = 16;
  r.dec->mcuPixelHeight = 16;
  r.info->regionX = 64;
  r.info->regionY = 32;
  // This call must leave the input alone, or the later call that returns 1 would find no RST0.
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 0);  // regionMode 0
  r.info->regionMode = 1;
  r.info->sampleSize = 0;  // taken as 1
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 1);
  r.dec->mcuColumn = 1;
  r.info->sampleSize = 2;  // the window in full-resolution pixels: first MCU (64/16)*10 + 8
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 2);
  r.dec->restartInterval = 0;
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 0);
  // Restored so that the zero MCU height is the only cause of the next 0.
  r.dec->restartInterval = 4;
  r.dec->mcuPixelHeight = 0;
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 0);
  r.dec->mcuPixelHeight = 16;
  // The region offset times sampleSize needs more than 32 bits here. The result 2 shows that the
  // region start still lies far beyond MCU 1.
  r.info->regionY = INT_MAX;
  r.info->regionX = INT_MAX;
  r.info->sampleSize = INT_MAX;
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(r.dec), 2);
  EXPECT_EQ(KESPJ_SkipMcuUsingRST(nullptr), 0);
}

}  // namespace
