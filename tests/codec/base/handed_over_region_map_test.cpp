// Handed-over memory (input kind 5) belongs to its DecInfo also once the record has a region map: the
// destruction frees it exactly once (the leak and double-free checks of the sanitizer lane see both),
// while window children read it as caller memory.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "lumvo/codec/parser.h"
#include "lumvo/codec/region.h"
#include "lumvo/image_util/lm_types.h"
#include "support/paths.h"

namespace {

TEST(HandedOverMemory, FreedWithARecordThatHasARegionMap) {
  std::ifstream in(orvane_test::TestDataPath("jpeg/generated/s420.jpg"), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  auto* handed = static_cast<uint8_t*>(malloc(file.size()));
  ASSERT_NE(handed, nullptr);
  memcpy(handed, file.data(), file.size());
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_HANDED_OVER, handed, static_cast<uint32_t>(file.size()),
                                         LM_COLOR_RGBA8888, DEC_OPT_REGION_MAP);
  ASSERT_NE(dec, nullptr);
  HInfo header;
  ASSERT_EQ(LUMVOKESP_Parser(dec, &header), 1);
  ASSERT_EQ(LUMVOKESP_ScanHuffmanInfo(dec), 1);
  ASSERT_NE(dec->regionMapFlag, nullptr);
  // A window child reads the same memory and leaves it to the parent.
  std::vector<uint8_t> out(16 * 16 * 4);
  EXPECT_EQ(LUMVOKESP_DecodeRegion(dec, out.data(), static_cast<int>(dec->imageWidth),
                                   static_cast<int>(dec->imageHeight), LUMVOKESP_PackPair(5, 7),
                                   LUMVOKESP_PackPair(16, 16), 1),
            1);
  LUMVOKESP_DestroyJpegInfo(dec);
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(dec), 1);
}

}  // namespace
