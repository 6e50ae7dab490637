// The frame entry over a caller-prepared StreamBuffer, and the version text.
#include <gtest/gtest.h>

#include <string.h>

#include "codec/decoder/modes/decode_entry.h"
#include "decode_fixture.h"

namespace {

using decode_test::Bytes;
using decode_test::Data;
using decode_test::Decoder;
using decode_test::ReadFile;

// The public entry's pixels serve as the reference for a decode through a StreamBuffer filled in
// by hand.
TEST(DecodeFrame, DecodesLikeThePublicEntryOverAPreparedWindow) {
  Bytes file = ReadFile(Data("generated/s422.jpg"));
  // The default Decoder reads from memory into RGBA8888 with no options, the same settings as the
  // record created below.
  const decode_test::Result expected = Decoder().Run(file);
  ASSERT_EQ(expected.ok, 1);
  DecInfo* info = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, file.data(), static_cast<uint32_t>(file.size()),
                                          LM_COLOR_RGBA8888, 0);
  ASSERT_NE(info, nullptr);
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = info->inputIO;
  sb.streamLength = static_cast<uint32_t>(file.size());
  sb.window = file.data();
  // Filled with 0, while Run fills its buffer with 0xA5, so a byte that neither decode writes
  // shows up as a mismatch.
  Bytes out(expected.pixels.size(), 0);
  EXPECT_EQ(KESPJ_DecodeFrame(info, &sb, out.data(), expected.width, expected.height), 1);
  EXPECT_TRUE(out == expected.pixels);
  EXPECT_EQ(info->keptDecoder, nullptr);  // a whole-image decode keeps nothing
  // The same entry over a damaged frame reports the failure.
  LUMVOKESP_Seek_IO(info->inputIO, 0, SEEK_SET);
  // Clearing again also drops the window pointer, so this pass starts with only the rewound input.
  memset(&sb, 0, sizeof(sb));
  sb.input = info->inputIO;
  sb.streamLength = 200;
  // The input's size has to shrink along with streamLength, so that both put the end of the data
  // at byte 200.
  info->inputIO->size = 200;
  EXPECT_EQ(KESPJ_DecodeFrame(info, &sb, out.data(), expected.width, expected.height), 0);
  LUMVOKESP_DestroyDecInfo(info);
}

TEST(DecodeFrame, VersionText) {
  EXPECT_STREQ(KESPJ_GetVersion(), "3.75.45.20211214");
  EXPECT_EQ(KESPJ_DecodeUncompressThumbnail(), 1);
}

}  // namespace
