// OS wrappers, aligned blocks and the integer helpers.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "input_fixtures.h"
#include "lumvo/codec/os.h"

namespace {

// LUMVOKESP_OpenFile reports failure as a pointer with all bits set, while LUMVOKESP_OsFopen uses
// nullptr. A caller that tests the first for null would take a failed open for a good one.
FILE* const kOpenFailed = reinterpret_cast<FILE*>(~static_cast<uintptr_t>(0));

TEST(OsFiles, DirectoriesAndMissingFilesAreRefused) {
  const std::string dir = ::testing::TempDir() + "os_files_" + std::to_string(getpid());
  const std::string link = dir + "_link";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The link points at a directory, so refusing it needs a check on what the link leads to, not on
  // the link itself.
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_EQ(LUMVOKESP_OpenFile(dir.c_str()), kOpenFailed);
  EXPECT_EQ(LUMVOKESP_OpenFile(link.c_str()), kOpenFailed);
  EXPECT_EQ(LUMVOKESP_OpenFile((dir + "/missing").c_str()), kOpenFailed);
  EXPECT_EQ(LUMVOKESP_OsFopen(dir.c_str(), "rb"), nullptr);
  EXPECT_EQ(LUMVOKESP_OsFopen(link.c_str(), "r"), nullptr);
  FILE* f = LUMVOKESP_OpenFile(os_test::JpegPath().c_str());
  ASSERT_NE(f, kOpenFailed);
  ASSERT_NE(f, nullptr);
  uint8_t soi[2] = {};
  EXPECT_EQ(LUMVOKESP_ReadFile(f, soi, 2), 2);
  EXPECT_EQ(soi[0], 0xFF);
  EXPECT_EQ(soi[1], 0xD8);
  // A seek returns the resulting offset, here 10. The next one asks for 10 - 20 = -10, before the
  // start of the file, and gives -1.
  EXPECT_EQ(LUMVOKESP_SeekFile(f, 10, SEEK_SET), 10);
  EXPECT_EQ(LUMVOKESP_SeekFile(f, -20, SEEK_CUR), -1);  // a failed seek is not the old position
  EXPECT_EQ(LUMVOKESP_CloseFile(f), 0);
  EXPECT_EQ(LUMVOKESP_CloseFile(nullptr), -1);
  EXPECT_EQ(LUMVOKESP_CloseFile(kOpenFailed), -1);
  unlink(link.c_str());
  rmdir(dir.c_str());
}

TEST(OsFiles, FwriteRefusesEmptyWrites) {
  const std::string path = ::testing::TempDir() + "os_fwrite_" + std::to_string(getpid());
  FILE* f = LUMVOKESP_OsFopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const char data[] = "abc";
  EXPECT_EQ(LUMVOKESP_OsFwrite(data, 1, 0, f), -1);
  EXPECT_EQ(LUMVOKESP_OsFwrite(data, 0, 3, f), -1);
  EXPECT_EQ(LUMVOKESP_OsFwrite(nullptr, 1, 3, f), -1);
  // The offset is still 0, so none of the three refused calls wrote a byte. The file then ends at
  // exactly 3 bytes.
  EXPECT_EQ(LUMVOKESP_OsFtell(f), 0);
  EXPECT_EQ(LUMVOKESP_OsFwrite(data, 1, 3, f), 3);
  EXPECT_EQ(LUMVOKESP_OsFclose(f), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  unlink(path.c_str());
}

void* MarkRan(void* arg) {
  *static_cast<int*>(arg) = 1;
  return nullptr;
}

TEST(OsThreads, CreateAndWaitRunTheThread) {
  int ran = 0;
  pthread_t id;
  // Create gives 1 on success and 0 without a start routine, but wait gives 0 on success. The wait
  // must come before `ran` is read: it orders the thread's write before the check, and `ran` lives
  // on this stack frame.
  ASSERT_EQ(LUMVOKESP_OsThreadCreate(MarkRan, &ran, &id), 1);
  EXPECT_EQ(LUMVOKESP_OsThreadWait(id, nullptr), 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(LUMVOKESP_OsThreadCreate(nullptr, &ran, &id), 0);
}

TEST(OsStatus, ExternalStatusIsZero) {
  // Starting from 7 shows that the call really stores a zero.
  int status = 7;
  LUMVOKESP_CheckExStatus(&status);
  EXPECT_EQ(status, 0);
  LUMVOKESP_CheckExStatus(nullptr);
}

TEST(FakeMalloc, BlocksAreAlignedAndKeepTheRawAddressBeforeThem) {
  for (uint32_t length : {0u, 1u, 15u, 16u, 17u, 47u, 1000u, 65537u}) {
    auto* block = static_cast<uint8_t*>(KESP_FakeMalloc(nullptr, length));
    ASSERT_NE(block, nullptr) << length;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << length;
    uintptr_t raw = 0;
    // The raw address takes the 8 bytes before the block, and rounding up to 16 adds at most 15,
    // so the distance is 8 to 23. A raw address ending in 8 gives 8; one ending in 9 gives 23.
    memcpy(&raw, block - 8, 8);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    EXPECT_GE(at - raw, 8u);
    EXPECT_LE(at - raw, 23u);
    memset(block, 0xA5, length);  // the whole length is usable (ASan checks the bounds)
    KESP_FakeFree(block);
  }
  KESP_FakeFree(nullptr);
}

// A length near 4 GiB must not wrap into a small block: either the allocation fails or it is whole.
TEST(FakeMalloc, HugeLengthDoesNotWrap) {
  // With up to 23 bytes of overhead, 4294967275 + 23 would be 2 in 32 bits, so the size has to be
  // summed in a wider type.
  const uint32_t length = UINT32_MAX - 20;
  auto* block = static_cast<uint8_t*>(KESP_FakeMalloc(nullptr, length));
  if (block != nullptr) {
    // Touching the last byte exposes a block that is shorter than asked.
    block[length - 1] = 1;
    KESP_FakeFree(block);
  }
}

TEST(IntHelpers, EuclidAndRounding) {
  struct Case {
    int32_t a, b, gcd, lcm, absGcd;
  };
  // GCD keeps the sign that C++ remainders leave: (4, -6) goes to (-6, 4), (4, -2), (-2, 0) and
  // gives -2, so the LCM is -24 / -2 = 12. KESPJ_GetGCD drops the sign, except for INT32_MIN,
  // whose magnitude does not fit in 32 bits.
  const Case cases[] = {
      {12, 18, 6, 36, 6}, {7, 0, 7, 0, 7},         {0, 5, 5, 0, 5},          {-4, 6, 2, -12, 2},
      {4, -6, -2, 12, 2}, {INT32_MIN, -1, -1, INT32_MIN, 1}, {INT32_MIN, 0, INT32_MIN, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GCD(c.a, c.b), c.gcd) << c.a << "," << c.b;
    EXPECT_EQ(LCM(c.a, c.b), c.lcm) << c.a << "," << c.b;
    EXPECT_EQ(KESPJ_GetGCD(c.a, c.b), c.absGcd) << c.a << "," << c.b;
  }
  EXPECT_EQ(round_up_pow2(13, 8), 16);
  EXPECT_EQ(round_up_pow2(16, 8), 16);
  EXPECT_EQ(round_up_pow2(0, 16), 0);
  EXPECT_EQ(round_up_pow2(1, 1), 1);
  EXPECT_EQ(round_up_pow2(INT32_MAX, 2), INT32_MIN);  // wraps like 32-bit arithmetic
}

}  // namespace
