// The grey output's row pointer is placed exactly like the luma plane of I420 in every kind of decode
// (whole image, strip of a parallel decode, region strip, resumed decode), since the grey writer moves
// it like a luma row.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "codec/decoder/decoder_info.h"
#include "codec/decoder/setup/output_geometry.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/image_util/lm_types.h"

namespace {

struct Kind {
  const char* name;
  int subDecoder, startMcu, regionMode, regionY, resumed;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class GreyPlacement : public ::testing::TestWithParam<Kind> {};

// rowStart offset of one placement of `type` (image 64 x 48, buffer and window 64 x 48, 4:2:0 frame).
int64_t StartOf(int type, const Kind& k) {
  MarkerState marker = {};
  marker.frameKind = FRAME_SEQUENTIAL;
  DecoderInfo dec = {};
  DecInfo info = {};
  DecodeRequest req = {};
  dec.markerState = &marker;
  dec.imageWidth = 64;
  dec.imageHeight = 48;
  dec.componentCount = 3;
  dec.maxHSamp = 2;
  dec.maxVSamp = 2;
  dec.firstScanComponents = -1;
  dec.outputType = type;
  req.requestWidth = 64;
  req.requestHeight = 48;
  if (KESPJ_ChooseOutputGeometry(&info, &req, &dec, 0) != 1) return -1;
  info.regionWidth = 64;
  info.regionHeight = 48;
  info.subDecoder = k.subDecoder;
  info.startMcu = k.startMcu;
  info.regionMode = k.regionMode;
  info.regionY = k.regionY;
  MidPointRecord* fakeMidPoint = reinterpret_cast<MidPointRecord*>(&marker);  // only its presence is read
  if (k.resumed) info.currentMidPoint = fakeMidPoint;
  std::vector<uint8_t> buffer(64 * 48 * 2);
  req.outputBuffer = buffer.data();
  if (KESPJ_PlaceOutput(&info, &req, &dec) != 1) return -1;
  const int64_t start = dec.rowStart - buffer.data();
  for (uint32_t* row : dec.accumRows) {
    if (row != nullptr) KESP_FakeFree(row);
  }
  return start;
}

TEST_P(GreyPlacement, RowStartEqualsTheI420LumaStart) {
  const Kind& k = GetParam();
  const int64_t luma = StartOf(LM_COLOR_YUV420, k);
  ASSERT_GE(luma, 0);
  EXPECT_EQ(StartOf(LM_COLOR_GRAY, k), luma);
}

INSTANTIATE_TEST_SUITE_P(Decodes, GreyPlacement,
                         ::testing::Values(Kind{"whole", 0, 0, 0, 0, 0}, Kind{"strip", 1, 3, 0, 0, 0},
                                           Kind{"region_strip", 1, 0, 1, 16, 0}, Kind{"resumed", 0, 0, 0, 16, 1}),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

}  // namespace
