// The reduced-scale members without a road of their own in the library and the drivers that pass rows:
// the 1/8 members per sampling and the DC-scan member against libjpeg-turbo's coefficients (one DC
// sample per block), the row drivers that pass iMCU rows without writing them, and the scan set-up of a
// decoder resumed from a mid-point.
#ifdef ORVANE_TEST_HAVE_LIBJPEG

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/kernels.h"
#include "codec/decoder/rows/imcu_rows_scaled.h"
#include "codec/decoder/rows/row_driver.h"
#include "codec/decoder/rows/row_driver_scaled.h"
#include "codec/decoder/setup/decoder_setup.h"
#include "codec/decoder/setup/scan_setup.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/scaled_rows.h"
#include "lumvo/image_util/lm_types.h"
#include "support/oracle/jpeg_oracle.h"
#include "codec/decoder/rows/prepared_record.h"
#include "support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A smooth picture coded at quality 85 with the luma sampling h x v.
Bytes EncodeAt(int w, int h, int hSamp, int vSamp) {
  jpeg_oracle::EncodeParams p;
  p.width = w;
  p.height = h;
  p.hSamp = hSamp;
  p.vSamp = vSamp;
  return jpeg_oracle::Encode(jpeg_oracle::SmoothPicture(w, h), p);
}

using PreparedDecode = rows_test::PreparedRecord;

// Planes of one sample per block for every component of a frame, and the row pointers of one iMCU row.
struct BlockPlanes {
  std::vector<Bytes> plane;
  std::vector<int> wide, high;
  std::vector<std::vector<uint8_t*>> rows;

  explicit BlockPlanes(const jpeg_oracle::Coefficients& c) {
    for (int k = 0; k < c.componentCount; ++k) {
      wide.push_back(c.blocksWide[k] + 8);
      high.push_back(c.blocksHigh[k] + 8);
      plane.emplace_back(static_cast<size_t>(wide.back()) * high.back(), 0xA5);
    }
    rows.resize(c.componentCount);
  }
  // rows[k] points at block rows v x r onward of component k (v its vertical sampling).
  void Point(const jpeg_oracle::Coefficients& c, int r, uint8_t*** out) {
    for (int k = 0; k < c.componentCount; ++k) {
      rows[k].assign(8, nullptr);
      for (int i = 0; i < c.v[k] && c.v[k] * r + i < high[k]; ++i) {
        rows[k][i] = plane[k].data() + static_cast<size_t>(c.v[k] * r + i) * wide[k];
      }
      out[k] = rows[k].data();
    }
  }
  uint8_t At(int k, int by, int bx) const { return plane[k][static_cast<size_t>(by) * wide[k] + bx]; }
};

// The 1/8 members per sampling write one sample per block, each component at its own resolution: the
// 1x1 transform of the block's DC (libjpeg-turbo's coefficients).
TEST(EighthSamplingMembers, OneSamplePerBlockAtEachComponentsResolution) {
  const struct {
    int h, v;
    IMcuRowFn member;
  } cases[] = {{2, 2, KESPJ_DecodeSingleiMcuResize8to1_YUV420},
               {2, 1, KESPJ_DecodeSingleiMcuResize8to1_YUV422H2V1},
               {1, 1, KESPJ_DecodeSingleiMcuResize8to1_YUV444}};
  const int W = 200, H = 96;  // the last MCU column of 4:2:0 and 4:2:2 is one block wide
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + "x" + std::to_string(c.v));
    const Bytes file = EncodeAt(W, H, c.h, c.v);
    const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
    ASSERT_TRUE(coef.ok);
    PreparedDecode s(file, LM_COLOR_RGBA8888, W / 8, H / 8);
    ASSERT_NE(s.dec(), nullptr);
    ASSERT_EQ(s.dec()->scaleIndex, KESPJ_SCALE_EIGHTH);
    BlockPlanes planes(coef);
    for (uint32_t r = 0; r < s.dec()->iMcuRows; ++r) {
      uint8_t** rows[4] = {};
      planes.Point(coef, static_cast<int>(r), rows);
      s.dec()->mainController->iMcuRowsDone = static_cast<int32_t>(r);
      ASSERT_EQ(c.member(s.dec(), rows), ROW_DONE);
      s.dec()->inputRow += 1;
      KESPJ_SetupiMcu(s.dec());
    }
    for (int k = 0; k < 3; ++k) {
      const int wide = (W * coef.h[k] / coef.maxH + 7) / 8, high = (H * coef.v[k] / coef.maxV + 7) / 8;
      for (int by = 0; by < high; ++by) {
        for (int bx = 0; bx < wide; ++bx) {
          ASSERT_EQ(planes.At(k, by, bx), jpeg_oracle::DcSample(coef, k, by, bx)) << k << ": " << by << "," << bx;
        }
      }
    }
  }
}

// A progressive frame at 1/8 decodes its DC scan alone, through the whole-image dispatcher: one sample
// per block from the DC (a script whose DC scan is not refined, so the DC is whole).
TEST(DcScanMember, ProgressiveFrameAtTheEighthTakesTheDcScan) {
  const int W = 160, H = 112;
  jpeg_oracle::EncodeParams p;
  p.width = W;
  p.height = H;
  p.script = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
  const Bytes file = jpeg_oracle::Encode(jpeg_oracle::SmoothPicture(W, H), p);
  const jpeg_oracle::Coefficients coef = jpeg_oracle::ReadCoefficients(file);
  ASSERT_TRUE(coef.ok);
  PreparedDecode s(file, LM_COLOR_RGBA8888, W / 8, H / 8);
  ASSERT_NE(s.dec(), nullptr);
  ASSERT_EQ(s.dec()->scaleIndex, KESPJ_SCALE_EIGHTH);
  ASSERT_EQ(s.dec()->se, 0);
  BlockPlanes planes(coef);
  int status = ROW_DONE;
  for (uint32_t r = 0; r < s.dec()->iMcuRows && status == ROW_DONE; ++r) {
    uint8_t** rows[4] = {};
    planes.Point(coef, static_cast<int>(r), rows);
    s.dec()->mainController->iMcuRowsDone = static_cast<int32_t>(r);
    status = KESPJ_DecodeSingleiMcu_resize(s.dec(), rows);
  }
  EXPECT_EQ(status, ROW_END);
  for (int k = 0; k < 3; ++k) {
    const int wide = (W * coef.h[k] / coef.maxH + 7) / 8, high = (H * coef.v[k] / coef.maxV + 7) / 8;
    for (int by = 0; by < high; ++by) {
      for (int bx = 0; bx < wide; ++bx) {
        ASSERT_EQ(planes.At(k, by, bx), jpeg_oracle::DcSample(coef, k, by, bx)) << k << ": " << by << "," << bx;
      }
    }
  }
}

// The drivers that pass iMCU rows: with the skip flag for the first iMCU rows and without it for the
// rest, the rows decoded equal the whole decode, the rows passed stay untouched, and the cursor after
// them (the I420 chroma planes too) is where a decode that wrote them leaves it.
TEST(PassingDrivers, SkippedRowsStayUntouchedAndTheRestEqualsTheWholeDecode) {
  const int W = 96, H = 80;
  const Bytes file = EncodeAt(W, H, 2, 2);
  for (const int sample : {1, 2}) {
    for (const int type : {LM_COLOR_RGBA8888, LM_COLOR_YUV420}) {
      SCOPED_TRACE("1/" + std::to_string(sample) + " type " + std::to_string(type));
      const int w = W / sample, h = H / sample;
      PreparedDecode whole(file, type, w, h), passed(file, type, w, h);
      ASSERT_NE(whole.dec(), nullptr);
      ASSERT_NE(passed.dec(), nullptr);
      const int skipRows = 2;  // iMCU rows passed
      for (PreparedDecode* s : {&whole, &passed}) {
        DecoderInfo* d = s->dec();
        int status = ROW_DONE;
        while (d->outputRow < d->cropSourceHeight && status != ROW_END && status != STEP_FAIL) {
          const int skip = s == &passed && d->mainController->iMcuRowsDone < skipRows ? 1 : 0;
          uint32_t rowsOut = 0;
          status = sample == 1 ? KESPJ_ProcessMCU(d, nullptr, &rowsOut, 64, skip)
                               : KESPJ_ProcessDataMCU_resize(d, nullptr, &rowsOut, 64, skip);
        }
        ASSERT_NE(status, STEP_FAIL);
      }
      // Rows of the passed iMCU rows. The full-size context machine hands the last row group (2 rows) of
      // an iMCU row out with the next one: those rows go with the call that decodes, and are not
      // compared.
      const int passedRows = skipRows * 16 / sample;
      const int postponed = sample == 1 ? 2 : 0;
      const size_t lumaRow = static_cast<size_t>(type == LM_COLOR_YUV420 ? 1 : 4) * w;
      for (int y = 0; y < h; ++y) {
        const Bytes a(whole.pixels.begin() + y * lumaRow, whole.pixels.begin() + (y + 1) * lumaRow);
        const Bytes b(passed.pixels.begin() + y * lumaRow, passed.pixels.begin() + (y + 1) * lumaRow);
        if (y < passedRows - postponed) {
          ASSERT_EQ(b, Bytes(lumaRow, 0xA5)) << "row " << y;
        } else if (y >= passedRows) {
          ASSERT_EQ(b, a) << "row " << y;
        }
      }
      if (type == LM_COLOR_YUV420) {
        const size_t plane = static_cast<size_t>(w) * h, cw = (w + 1) / 2;
        for (int j = passedRows / 2; j < (h + 1) / 2; ++j) {
          for (int c = 0; c < 2; ++c) {
            const size_t at = plane + static_cast<size_t>(c) * cw * ((h + 1) / 2) + j * cw;
            ASSERT_EQ(memcmp(&passed.pixels[at], &whole.pixels[at], cw), 0) << "chroma row " << j;
          }
        }
      }
    }
  }
}

// A decoder resumed from a mid-point keeps the Huffman tables its state holds: the resumed scan set-up
// builds none and gives every block the held tables; a table the state lacks fails it, where the
// ordinary set-up builds it again.
TEST(MidPointScanSetup, TakesTheHeldTablesAndFailsWithoutThem) {
  const Bytes file = orvane_test::TestDataBytes("jpeg/generated/s420.jpg");
  PreparedDecode s(file, LM_COLOR_RGBA8888, 227, 149);
  ASSERT_NE(s.dec(), nullptr);
  DecoderInfo* d = s.dec();
  const int32_t tables = d->derivedTableCount;
  ASSERT_EQ(KESPJ_InitDecBeforeScanForMidPoint(d), STEP_OK);
  EXPECT_EQ(d->derivedTableCount, tables);
  for (int b = 0; b < d->blocksInMcu; ++b) {
    const ComponentInfo* comp = d->scanComponents[d->mcuMembership[b]];
    EXPECT_EQ(d->huffState->blockDc[b], d->huffState->dcTables[comp->dcTable]) << b;
    EXPECT_EQ(d->huffState->blockAc[b], d->huffState->acTables[comp->acTable]) << b;
  }
  const int dcTable = d->scanComponents[0]->dcTable;
  d->huffState->dcTables[dcTable] = nullptr;  // the record's table list still owns the table
  EXPECT_EQ(KESPJ_SetupScanForMidPoint(d), STEP_FAIL);
  EXPECT_EQ(KESPJ_InitDecBeforeScan(d), STEP_OK);
  EXPECT_NE(d->huffState->dcTables[dcTable], nullptr);
}

}  // namespace

#endif
