// The StreamBuffer window: its chunk and the refill rules of KESPJ_CheckBuffer.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_fixtures.h"
#include "lumvo/codec/os.h"

namespace {

using os_test::FileBytes;
using os_test::JpegPath;
using os_test::MemoryStream;

// The zeroed record has readPos 0 and bytesLeft 0, so the first KESPJ_CheckBuffer has to refill. A
// refill may change sb.window, so a test that must release the chunk saves the pointer right after
// this call.
StreamBuffer WindowOver(InputIO* io) {
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  sb.window = KESPJ_AllocateStreamBuffer(io);
  return sb;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { bytes_ = FileBytes(JpegPath()); }
  // The input reads straight from bytes_ without a copy, so the vector must not be resized while
  // the input is open.
  InputIO* Memory() {
    return LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(WindowTest, MemoryRefillMovesTheWindowOverTheUnreadBytes) {
  InputIO* io = Memory();
  ASSERT_NE(io, nullptr);
  io->chunkSize = 1021;
  StreamBuffer sb = WindowOver(io);
  EXPECT_EQ(sb.window, bytes_.data());  // caller memory is its own window
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 1), 1);
  EXPECT_EQ(sb.window, bytes_.data());
  EXPECT_EQ(sb.bytesLeft, 1021);
  // Result 2 means that the window already holds enough and nothing was read; 1 means that a
  // refill took place.
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 1021), 2);
  // Stands for a reader that used 1018 of the 1021 bytes. Both fields have to move together, since
  // readPos + bytesLeft marks the end of the valid bytes.
  sb.readPos = 1018;
  sb.bytesLeft = 3;
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 8), 1);
  EXPECT_EQ(sb.window, bytes_.data() + 1018);
  EXPECT_EQ(sb.readPos, 0);
  // A refill tops the window up to one chunk, counting the unread bytes: 3 are kept and 1021 - 3 =
  // 1018 added. The running totals grow only by the new bytes, to 2039.
  EXPECT_EQ(sb.bytesLeft, 3 + 1018);
  EXPECT_EQ(sb.bytesRead, 1021 + 1018);
  EXPECT_EQ(io->position, 1021 + 1018);
  // The original pointer is passed, because sb.window now points 1018 bytes further on.
  KESPJ_ReleaseStreamBuffer(io, bytes_.data());  // kind 1: nothing freed
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST_F(WindowTest, FileRefillKeepsTheUnreadBytesInFront) {
  const std::string path = JpegPath();
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0);
  ASSERT_NE(io, nullptr);
  io->chunkSize = 1021;
  StreamBuffer sb = WindowOver(io);
  uint8_t* chunk = sb.window;
  ASSERT_NE(chunk, nullptr);
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 4), 1);
  sb.readPos = 1018;
  sb.bytesLeft = 3;
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 8), 1);
  // Unlike a memory input, a file input keeps its chunk in place: the 3 unread bytes move to the
  // front and new bytes follow. The window therefore starts with the file's byte 1018.
  EXPECT_EQ(sb.window, chunk);
  EXPECT_EQ(sb.readPos, 0);
  ASSERT_EQ(sb.bytesLeft, 1021);
  EXPECT_EQ(0, memcmp(sb.window, bytes_.data() + 1018, 1021));
  KESPJ_ReleaseStreamBuffer(io, chunk);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST_F(WindowTest, MoreThanAChunkCannotBeAsked) {
  InputIO* io = Memory();
  ASSERT_NE(io, nullptr);
  io->chunkSize = 1021;
  StreamBuffer sb = WindowOver(io);
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 1), 1);
  sb.readPos = 1000;
  sb.bytesLeft = 21;
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 1001), 0);  // 21 + 1001 > 1021
  // A refused request must leave the window as it was, so that the caller can still use the 21
  // unread bytes.
  EXPECT_EQ(sb.window, bytes_.data());
  EXPECT_EQ(sb.readPos, 1000);
  // A negative count is refused even for a single byte, before it can enter the size sum.
  sb.bytesLeft = -1;
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 1), 0);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

// A callback that hands out 3 bytes per call still fills the window up to the bytes asked for.
TEST_F(WindowTest, ShortCallbackReadsAreToppedUp) {
  MemoryStream s;
  s.data = &bytes_;
  s.maxPerRead = 3;
  InputIO* io = LUMVOKESP_Open_Stream(&s, MemoryStream::Read, MemoryStream::Skip, MemoryStream::Rewind,
                                      static_cast<int32_t>(bytes_.size()));
  ASSERT_NE(io, nullptr);
  io->chunkSize = 64;
  StreamBuffer sb = WindowOver(io);
  uint8_t* chunk = sb.window;
  // At 3 bytes per call, 20 bytes take at least 7 reads, so one KESPJ_CheckBuffer has to loop over
  // the callback.
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 20), 1);
  ASSERT_GE(sb.bytesLeft, 20);
  EXPECT_EQ(0, memcmp(sb.window, bytes_.data(), static_cast<size_t>(sb.bytesLeft)));
  // Uses up all but the last byte, whatever amount the refill brought.
  sb.readPos += sb.bytesLeft - 1;
  sb.bytesLeft = 1;
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 10), 1);
  ASSERT_GE(sb.bytesLeft, 10);
  EXPECT_EQ(sb.bytesRead, io->position);
  // The window ends where the input stands, so its first byte lies at position - bytesLeft. With
  // position 30 and 10 bytes left, it would start at file byte 20.
  EXPECT_EQ(0, memcmp(sb.window, bytes_.data() + io->position - sb.bytesLeft, static_cast<size_t>(sb.bytesLeft)));
  KESPJ_ReleaseStreamBuffer(io, chunk);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

// A refill that finds the end still leaves a consistent window: the unread bytes at readPos 0.
TEST_F(WindowTest, RefillAtTheEndLeavesTheUnreadBytesReadable) {
  InputIO* io = Memory();
  ASSERT_NE(io, nullptr);
  io->chunkSize = 1021;
  const int64_t size = static_cast<int64_t>(bytes_.size());
  ASSERT_EQ(LUMVOKESP_Seek_IO(io, size - 10, SEEK_SET), size - 10);
  StreamBuffer sb = WindowOver(io);
  // Only 10 bytes remain, far less than a chunk, but the refill succeeds because it covers the 1
  // byte asked for.
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 1), 1);
  ASSERT_EQ(sb.bytesLeft, 10);
  sb.readPos = 7;
  sb.bytesLeft = 3;
  // 3 bytes are held, 4 are wanted and the input has no more, so the result is 0.
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 4), 0);
  ASSERT_EQ(sb.bytesLeft, 3);
  EXPECT_EQ(0, memcmp(sb.window + sb.readPos, bytes_.data() + size - 3, 3));
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST_F(WindowTest, HandedOverMemoryLeavesItsChunkForTheCreator) {
  void* memory = LUMVOKESP_OsMalloc(bytes_.size());
  memcpy(memory, bytes_.data(), bytes_.size());
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_HANDED_OVER, memory, static_cast<uint32_t>(bytes_.size()));
  ASSERT_NE(io, nullptr);
  StreamBuffer sb = WindowOver(io);
  // Saved before the refill, which points sb.window at the handed-over memory. Without this copy
  // the chunk could no longer be released.
  uint8_t* chunk = sb.window;
  ASSERT_NE(chunk, nullptr);
  EXPECT_NE(chunk, memory);
  ASSERT_EQ(KESPJ_CheckBuffer(&sb, 2), 1);
  EXPECT_EQ(sb.window, static_cast<uint8_t*>(memory));
  KESPJ_ReleaseStreamBuffer(io, chunk);  // the creator's chunk (a leak or double free shows under ASan)
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
  // The memory stays the test's to free, and only after the input that reads from it is closed.
  LUMVOKESP_OsFree(memory);
}

TEST_F(WindowTest, NullWindowOrInputAddsNothing) {
  InputIO* io = Memory();
  ASSERT_NE(io, nullptr);
  StreamBuffer sb;
  memset(&sb, 0, sizeof(sb));
  // Three cases in turn: no input and no window, an input without a window, and no record at all.
  // The position check below shows that none of them consumed input.
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 1), 0);
  sb.input = io;
  EXPECT_EQ(KESPJ_CheckBuffer(&sb, 1), 0);
  EXPECT_EQ(KESPJ_CheckBuffer(nullptr, 1), 0);
  EXPECT_EQ(io->position, 0);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

}  // namespace
