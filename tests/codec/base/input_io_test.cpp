// Inputs of every kind: the same bytes through all five kinds, seeks, open errors and the faults of the
// callback and memory kinds.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_fixtures.h"
#include "lumvo/codec/os.h"

namespace {

using os_test::FileBytes;
using os_test::JpegPath;
using os_test::MemoryStream;

// The value is one process-wide global that the opens overwrite, so read it straight after the
// call under test, before another open replaces it. Relaxed order is enough because the test
// thread itself made that call.
int32_t Error() { return gLUMVOKESP_Error.load(std::memory_order_relaxed); }

// One opened input of a given kind over the test file, with whatever the caller owns beside it.
class OpenedInput {
 public:
  // Fatal assertions cannot be used in a constructor, so a failed open only leaves io_ null, and
  // each test asserts on io() before using it. A kind without a case here has the same effect.
  OpenedInput(int kind, const std::vector<uint8_t>& bytes, int32_t maxPerRead) : bytes_(bytes) {
    path_ = JpegPath();
    switch (kind) {
      case INPUT_KIND_PATH:
        // Size 0 asks the open to measure the file itself; the const_cast is needed because all
        // kinds share one non-const source argument.
        io_ = LUMVOKESP_Open_IO(kind, const_cast<char*>(path_.c_str()), 0);
        break;
      case INPUT_KIND_MEMORY:
        io_ = LUMVOKESP_Open_IO(kind, const_cast<uint8_t*>(bytes_.data()), static_cast<uint32_t>(bytes_.size()));
        break;
      case INPUT_KIND_FILE:
        callerFile_ = fopen(path_.c_str(), "rb");
        // With a nonzero size the stream is used from where it stands, which is the first byte
        // just after fopen.
        io_ = LUMVOKESP_Open_IO(kind, callerFile_, static_cast<uint32_t>(bytes_.size()));
        break;
      case INPUT_KIND_STREAM:
        stream_.data = &bytes_;
        stream_.maxPerRead = maxPerRead;
        // The address of stream_ becomes the user pointer of the callbacks, so this object must
        // stay in place while io_ is open.
        io_ = LUMVOKESP_Open_Stream(&stream_, MemoryStream::Read, MemoryStream::Skip, MemoryStream::Rewind,
                                    static_cast<int32_t>(bytes_.size()));
        break;
      case INPUT_KIND_HANDED_OVER:
        // At this level the block stays with the opener: Close_IO does not free it, so the
        // destructor does. It is a DecInfo over kind 5 that takes the memory with it.
        handedOver_ = LUMVOKESP_OsMalloc(bytes_.size());
        memcpy(handedOver_, bytes_.data(), bytes_.size());
        io_ = LUMVOKESP_Open_IO(kind, handedOver_, static_cast<uint32_t>(bytes_.size()));
        break;
    }
  }
  // The input is closed first because it still refers to the file, stream or memory released after
  // it.
  ~OpenedInput() {
    if (io_ != nullptr) {
      EXPECT_EQ(LUMVOKESP_Close_IO(io_), 1);
    }
    if (callerFile_ != nullptr) {
      EXPECT_EQ(fclose(callerFile_), 0);  // still open after Close_IO
    }
    LUMVOKESP_OsFree(handedOver_);
  }
  OpenedInput(const OpenedInput&) = delete;
  OpenedInput& operator=(const OpenedInput&) = delete;

  InputIO* io() const { return io_; }

 private:
  // Only a reference: the vector must outlive this object, since memory and callback inputs read
  // straight from it. The fixture's bytes_ does.
  const std::vector<uint8_t>& bytes_;
  std::string path_;
  InputIO* io_ = nullptr;
  FILE* callerFile_ = nullptr;
  void* handedOver_ = nullptr;
  MemoryStream stream_;
};

// Read lengths that put chunk ends at odd places.
const int64_t kLengths[] = {1, 7, 4093, 3, 16384, 2, 65521, 11};

// Drains the input through Read_IO2, which may either fill the buffer it is given or point p at
// its own memory. The scratch buffer has the size of the largest entry in kLengths, 65521.
std::vector<uint8_t> ReadAllChunks(InputIO* io) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> scratch(65521);
  for (size_t i = 0;; ++i) {
    // Reset on every pass, because the last read may have moved p into the input's memory. For the
    // same reason the bytes are taken from p and not from scratch.
    uint8_t* p = scratch.data();
    // With full reads the first chunks end at 1, 8, 4101, 4104 and 20488, so later reads start at
    // unaligned offsets.
    const int64_t got = LUMVOKESP_Read_IO2(io, &p, kLengths[i % 8]);
    if (got <= 0) {
      // Zero is the end of the input and a negative value a failure; both end the loop, but only
      // the failure is reported.
      EXPECT_EQ(got, 0);
      break;
    }
    // Fewer bytes than asked for are fine before the end, as a callback may serve only 5 at a
    // time; the loop goes on until a read gives 0.
    EXPECT_LE(got, kLengths[i % 8]);
    out.insert(out.end(), p, p + got);
    EXPECT_EQ(io->position, static_cast<int64_t>(out.size()));
  }
  return out;
}

std::vector<uint8_t> ReadAllCopies(InputIO* io) {
  std::vector<uint8_t> out;
  for (size_t i = 0;; ++i) {
    // A fresh buffer of exactly the requested length, so that a write past it is visible to an
    // address sanitizer.
    std::vector<uint8_t> part(static_cast<size_t>(kLengths[i % 8]));
    const int64_t got = LUMVOKESP_Read_IO(io, part.data(), kLengths[i % 8]);
    if (got <= 0) {
      EXPECT_EQ(got, 0);
      break;
    }
    out.insert(out.end(), part.begin(), part.begin() + got);
  }
  return out;
}

// Reads through a StreamBuffer window of an odd chunk size, asking for n bytes at a time as the marker
// parser does: fewer than n only at the end of the input.
std::vector<uint8_t> ReadAllThroughWindow(InputIO* io, size_t total) {
  // Set before the window is allocated, in place of the 16384 from the open. The wants below add
  // up to 45, so 22 rounds use 990 bytes and seven more requests reach 1018; the next one wants 5
  // bytes and straddles a chunk end at 1021.
  io->chunkSize = 1021;
  StreamBuffer sb;
  // All counters start at zero, so the first KESPJ_CheckBuffer finds an empty window and has to
  // read.
  memset(&sb, 0, sizeof(sb));
  sb.input = io;
  sb.streamLength = static_cast<uint32_t>(io->size);
  // chunk keeps the allocated pointer for the release at the end, whatever becomes of sb.window in
  // between.
  uint8_t* chunk = KESPJ_AllocateStreamBuffer(io);
  sb.window = chunk;
  EXPECT_NE(chunk, nullptr);
  const int wants[] = {1, 2, 13, 7, 3, 1, 1, 5, 12};
  std::vector<uint8_t> out;
  // EXPECT_NE does not stop the function, so the loop itself must not run without a buffer.
  for (size_t i = 0; chunk != nullptr; ++i) {
    const int n = wants[i % 9];
    KESPJ_CheckBuffer(&sb, n);
    const int take = std::min(n, sb.bytesLeft);
    if (take <= 0) break;
    // A short window is right only if it holds the very last bytes: what was collected plus this
    // piece must give the whole input.
    if (take < n) {
      EXPECT_EQ(out.size() + static_cast<size_t>(take), total) << "short window before the end";
    }
    out.insert(out.end(), sb.window + sb.readPos, sb.window + sb.readPos + take);
    // The consumer advances the window itself; readPos and bytesLeft must move by the same amount
    // or the next check works on wrong bytes.
    sb.readPos += take;
    sb.bytesLeft -= take;
  }
  // Counts what was fetched from the input, not what was consumed; after a full drain both equal
  // the total.
  EXPECT_EQ(static_cast<size_t>(sb.bytesRead), total);
  KESPJ_ReleaseStreamBuffer(io, chunk);
  return out;
}

struct KindCase {
  // Also used as the suffix of the test name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  int kind;
  int32_t maxPerRead;  // callbacks only
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class AllKinds : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    bytes_ = FileBytes(JpegPath());
    // A fatal failure in SetUp skips the test body, so an unreadable file cannot pass by comparing
    // two empty vectors.
    ASSERT_GT(bytes_.size(), 1000u);
  }
  std::vector<uint8_t> bytes_;
};

TEST_P(AllKinds, ChunkReadsMatchFileBytes) {
  OpenedInput in(GetParam().kind, bytes_, GetParam().maxPerRead);
  ASSERT_NE(in.io(), nullptr);
  EXPECT_EQ(Error(), DEC_ERR_NONE);
  EXPECT_EQ(in.io()->size, static_cast<int64_t>(bytes_.size()));
  // The default chunk size is the same for every kind.
  EXPECT_EQ(in.io()->chunkSize, 16384);
  EXPECT_EQ(ReadAllChunks(in.io()), bytes_);
}

TEST_P(AllKinds, CopyingReadsMatchFileBytes) {
  OpenedInput in(GetParam().kind, bytes_, GetParam().maxPerRead);
  ASSERT_NE(in.io(), nullptr);
  EXPECT_EQ(ReadAllCopies(in.io()), bytes_);
}

TEST_P(AllKinds, WindowReadsMatchFileBytes) {
  OpenedInput in(GetParam().kind, bytes_, GetParam().maxPerRead);
  ASSERT_NE(in.io(), nullptr);
  EXPECT_EQ(ReadAllThroughWindow(in.io(), bytes_.size()), bytes_);
}

TEST_P(AllKinds, SeekThenReadMatchesFileBytes) {
  OpenedInput in(GetParam().kind, bytes_, GetParam().maxPerRead);
  ASSERT_NE(in.io(), nullptr);
  const int64_t size = static_cast<int64_t>(bytes_.size());
  struct Step {
    int64_t offset;
    int whence;
    int64_t expect;
  };
  // Relative steps land relative to the end of the previous 5-byte read (their `expect` is unused).
  const Step steps[] = {{1234, SEEK_SET, 1234}, {-200, SEEK_CUR, 0}, {77, SEEK_CUR, 0},
                        {-9, SEEK_END, size - 9}, {0, SEEK_SET, 0}};
  // Where the previous read stopped. The first read ends at 1239, so -200 leads to 1039; that read
  // ends at 1044, so 77 leads to 1121.
  int64_t afterRead = 0;
  for (const Step& s : steps) {
    const int64_t got = LUMVOKESP_Seek_IO(in.io(), s.offset, s.whence);
    const int64_t expect = s.whence == SEEK_CUR ? afterRead + s.offset : s.expect;
    ASSERT_EQ(got, expect) << "offset " << s.offset << " whence " << s.whence;
    EXPECT_EQ(in.io()->position, expect);
    uint8_t five[5] = {};
    // Five bytes is also the per-call limit of the callbacks_short_reads case, so one callback
    // call can serve the whole read.
    const int64_t n = LUMVOKESP_Read_IO(in.io(), five, 5);
    const int64_t want = std::min<int64_t>(5, size - expect);
    ASSERT_EQ(n, want);
    EXPECT_EQ(0, memcmp(five, bytes_.data() + expect, static_cast<size_t>(want)));
    afterRead = expect + n;
  }
}

// Callbacks appear twice, once unlimited and once with at most 5 bytes per call; the other kinds
// ignore maxPerRead.
INSTANTIATE_TEST_SUITE_P(Inputs, AllKinds,
                         ::testing::Values(KindCase{"path", INPUT_KIND_PATH, 0},
                                           KindCase{"caller_memory", INPUT_KIND_MEMORY, 0},
                                           KindCase{"caller_file", INPUT_KIND_FILE, 0},
                                           KindCase{"callbacks", INPUT_KIND_STREAM, INT32_MAX},
                                           KindCase{"callbacks_short_reads", INPUT_KIND_STREAM, 5},
                                           KindCase{"handed_over", INPUT_KIND_HANDED_OVER, 0}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// ---- seeks ----

struct SeekCase {
  int64_t start;
  int64_t offset;  // kEnd* values are taken relative to the size
  int whence;
  int64_t result;  // -1 failure; kAtSize: the size
  int64_t position;
};
constexpr int64_t kAtSize = INT64_MIN + 1;
constexpr int64_t kPastStart = INT64_MIN + 2;    // offset -(size + 1)
constexpr int64_t kSizeMinus10 = INT64_MIN + 3;

int64_t Resolve(int64_t v, int64_t size) {
  if (v == kAtSize) return size;
  // One byte too far back: from the end this gives size - (size + 1) = -1.
  if (v == kPastStart) return -(size + 1);
  if (v == kSizeMinus10) return size - 10;
  return v;
}

// Each row runs on a newly opened input. The INT64_MAX and INT64_MIN rows use offsets for which a
// plain sum with the position or a negation could overflow: 50 + INT64_MAX does not fit, yet the
// seek has to land on the end.
const SeekCase kMemorySeeks[] = {
    {0, 100, SEEK_SET, 100, 100},
    {50, -1, SEEK_SET, -1, 50},               // negative absolute offset
    {50, INT64_MAX, SEEK_SET, kAtSize, kAtSize},  // beyond the end lands on the end
    {50, 30, SEEK_CUR, 80, 80},
    {50, -50, SEEK_CUR, 0, 0},
    {50, -51, SEEK_CUR, -1, 50},              // before the start: refused, position kept
    {50, INT64_MIN, SEEK_CUR, -1, 50},
    {50, INT64_MAX, SEEK_CUR, kAtSize, kAtSize},
    {50, -10, SEEK_END, kSizeMinus10, kSizeMinus10},
    {50, 1, SEEK_END, -1, 50},                // positive offset from the end
    {50, kPastStart, SEEK_END, -1, 50},       // before the start
    {50, 0, SEEK_END, kAtSize, kAtSize},
    {50, 12, 7, 50, 50},                      // unknown whence: the position, unchanged
};

TEST(MemorySeek, TableOfCases) {
  const std::vector<uint8_t> bytes = FileBytes(JpegPath());
  const int64_t size = static_cast<int64_t>(bytes.size());
  for (int kind : {INPUT_KIND_MEMORY, INPUT_KIND_HANDED_OVER}) {
    for (const SeekCase& c : kMemorySeeks) {
      // Kind 5 gets the vector's own memory here, which works only because Close_IO leaves the
      // block alone.
      InputIO* io = LUMVOKESP_Open_IO(kind, const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(size));
      ASSERT_NE(io, nullptr);
      ASSERT_EQ(LUMVOKESP_Seek_IO(io, c.start, SEEK_SET), c.start);
      const int64_t result = Resolve(c.result, size);
      const int64_t position = Resolve(c.position, size);
      const int64_t offset = Resolve(c.offset, size);
      EXPECT_EQ(LUMVOKESP_Seek_IO(io, offset, c.whence), result)
          << "kind " << kind << " start " << c.start << " offset " << offset << " whence " << c.whence;
      EXPECT_EQ(io->position, position);
      EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
    }
  }
}

// The callback seeks move the caller's stream to the place the InputIO reports: the next read shows it.
TEST(StreamSeek, TableOfCasesMatchesFileBytes) {
  const std::vector<uint8_t> bytes = FileBytes(JpegPath());
  const int64_t size = static_cast<int64_t>(bytes.size());
  // The results and positions here must be plain numbers, since only the offset goes through
  // Resolve below. Each position also has to leave at least 4 bytes for the read that follows.
  const SeekCase cases[] = {
      {0, 100, SEEK_SET, 100, 100},   {200, 0, SEEK_SET, 0, 0},       {200, -1, SEEK_SET, -1, 200},
      {200, -50, SEEK_CUR, 150, 150}, {200, -201, SEEK_CUR, -1, 200}, {200, 1, SEEK_END, -1, 200},
      {200, kPastStart, SEEK_END, -1, 200}, {200, 5, 7, 200, 200},
  };
  for (const SeekCase& c : cases) {
    MemoryStream s;
    s.data = &bytes;
    InputIO* io = LUMVOKESP_Open_Stream(&s, MemoryStream::Read, MemoryStream::Skip, MemoryStream::Rewind,
                                        static_cast<int32_t>(size));
    ASSERT_NE(io, nullptr);
    ASSERT_EQ(LUMVOKESP_Seek_IO(io, c.start, SEEK_SET), c.start);
    const int64_t offset = Resolve(c.offset, size);
    EXPECT_EQ(LUMVOKESP_Seek_IO(io, offset, c.whence), c.result) << "start " << c.start << " offset " << offset;
    EXPECT_EQ(io->position, c.position);
    // Checked for refused seeks too: from 200, -201 would lead to -1, so the InputIO and the
    // caller's stream must both still be at 200.
    EXPECT_EQ(s.at, c.position);
    uint8_t four[4] = {};
    ASSERT_EQ(LUMVOKESP_Read_IO(io, four, 4), 4);
    EXPECT_EQ(0, memcmp(four, bytes.data() + c.position, 4));
    EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
  }
}

// Skip alone can only serve targets at or after the current position: after 10 bytes read, 10 is a
// seek to the same place and 5 more gives 15, while 0 is refused.
TEST(StreamSeek, WithoutRewindOnlyTheCurrentPositionIsReachable) {
  const std::vector<uint8_t> bytes = FileBytes(JpegPath());
  MemoryStream s;
  s.data = &bytes;
  InputIO* io = LUMVOKESP_Open_Stream(&s, MemoryStream::Read, MemoryStream::Skip, nullptr, 1000);
  ASSERT_NE(io, nullptr);
  uint8_t ten[10];
  ASSERT_EQ(LUMVOKESP_Read_IO(io, ten, 10), 10);
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, 0, SEEK_SET), -1);  // cannot go back: not a fake success
  EXPECT_EQ(io->position, 10);
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, 10, SEEK_SET), 10);
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, 5, SEEK_CUR), 15);
  EXPECT_EQ(s.at, 15);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST(FileSeek, FailedSeekKeepsThePosition) {
  const std::string path = JpegPath();
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0);
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(LUMVOKESP_Seek_IO(io, 300, SEEK_SET), 300);
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, -1, SEEK_SET), -1);
  EXPECT_EQ(io->position, 300);
  // 300 - 400 would be -100, before the start of the file.
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, -400, SEEK_CUR), -1);
  EXPECT_EQ(io->position, 300);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

// ---- open errors ----

class OpenErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from colliding on the
    // directory.
    dir_ = ::testing::TempDir() + "os_open_errors_" + std::to_string(getpid());
    link_ = dir_ + "_link";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir_.c_str(), link_.c_str()), 0);
  }
  void TearDown() override {
    // Removes the link itself, not its target. rmdir needs an empty directory, so a test must not
    // leave anything in dir_.
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string link_;
};

TEST_F(OpenErrors, DecErrorCodes) {
  uint8_t memory[16] = {0xFF, 0xD8};
  const std::string missing = dir_ + "/missing.jpg";
  struct Case {
    const char* what;
    int kind;
    void* source;
    uint32_t size;
    int32_t error;
  };
  // Each row has one thing wrong: the bad kinds come with valid memory and a nonzero size, so only
  // the kind can be refused. Directories need their own check, as on Linux fopen in read mode
  // accepts one and only the reads fail; the row with a size covers an open that has nothing to
  // measure. A null path counts as an open error, null memory as a null argument.
  const Case cases[] = {
      {"kind 3", 3, memory, 16, DEC_ERR_INPUT_KIND},
      {"kind 4 (callbacks need Open_Stream)", INPUT_KIND_STREAM, memory, 16, DEC_ERR_INPUT_KIND},
      {"kind 6", 6, memory, 16, DEC_ERR_INPUT_KIND},
      {"kind -1", -1, memory, 16, DEC_ERR_INPUT_KIND},
      {"caller memory of size 0", INPUT_KIND_MEMORY, memory, 0, DEC_ERR_SIZE},
      {"handed-over memory of size 0", INPUT_KIND_HANDED_OVER, memory, 0, DEC_ERR_SIZE},
      {"null memory", INPUT_KIND_MEMORY, nullptr, 16, DEC_ERR_NULL_ARGUMENT},
      {"directory", INPUT_KIND_PATH, const_cast<char*>(dir_.c_str()), 0, DEC_ERR_OPEN},
      {"directory with a size", INPUT_KIND_PATH, const_cast<char*>(dir_.c_str()), 100, DEC_ERR_OPEN},
      {"link to a directory", INPUT_KIND_PATH, const_cast<char*>(link_.c_str()), 0, DEC_ERR_OPEN},
      {"missing file", INPUT_KIND_PATH, const_cast<char*>(missing.c_str()), 0, DEC_ERR_OPEN},
      {"null path", INPUT_KIND_PATH, nullptr, 0, DEC_ERR_OPEN},
      {"null FILE stream", INPUT_KIND_FILE, nullptr, 0, DEC_ERR_OPEN},
  };
  for (const Case& c : cases) {
    // A value that none of the rows expects, so an open that fails without setting the error is
    // noticed.
    gLUMVOKESP_Error.store(99, std::memory_order_relaxed);
    EXPECT_EQ(LUMVOKESP_Open_IO(c.kind, c.source, c.size), nullptr) << c.what;
    EXPECT_EQ(Error(), c.error) << c.what;
  }
  // A later successful open clears the value.
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, memory, 16);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(Error(), DEC_ERR_NONE);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

// Only reading is indispensable; a stream without a rewind callback does open and merely cannot go
// back.
TEST(OpenStream, NullReadCallbackIsRefused) {
  MemoryStream s;
  EXPECT_EQ(LUMVOKESP_Open_Stream(&s, nullptr, MemoryStream::Skip, MemoryStream::Rewind, 10), nullptr);
  EXPECT_EQ(Error(), DEC_ERR_NULL_ARGUMENT);
}

// ---- kinds 0 and 2 with size 0 ----

TEST(OpenSize, PathWithSizeZeroIsMeasured) {
  const std::string path = JpegPath();
  const std::vector<uint8_t> bytes = FileBytes(path);
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_PATH, const_cast<char*>(path.c_str()), 0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->size, static_cast<int64_t>(bytes.size()));
  // Measuring must not leave the position at the end of the file.
  EXPECT_EQ(io->position, 0);
  EXPECT_STREQ(io->pathCopy, path.c_str());
  // The input holds its own copy of the path, so the caller's string need not outlive it.
  EXPECT_NE(io->pathCopy, path.c_str());
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST(OpenSize, CallerFileWithSizeZeroIsMeasuredAndReadFromItsStart) {
  const std::string path = JpegPath();
  const std::vector<uint8_t> bytes = FileBytes(path);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseek(f, 100, SEEK_SET), 0);
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_FILE, f, 0);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->size, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(io->position, 0);
  // The offset at which the stream was handed in is remembered, although reading starts at byte 0,
  // as the first 8 bytes show.
  EXPECT_EQ(io->startOffset, 100);
  uint8_t head[8];
  ASSERT_EQ(LUMVOKESP_Read_IO(io, head, 8), 8);
  EXPECT_EQ(0, memcmp(head, bytes.data(), 8));
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
  EXPECT_EQ(fclose(f), 0);  // the caller's stream stays open
}

TEST(OpenSize, CallerFileWithASizeIsLeftWhereItIs) {
  const std::string path = JpegPath();
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseek(f, 100, SEEK_SET), 0);
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_FILE, f, 500);
  ASSERT_NE(io, nullptr);
  // The given size is taken as it is and not measured, so the open has no reason to move the
  // stream from offset 100.
  EXPECT_EQ(io->size, 500);
  EXPECT_EQ(io->startOffset, 100);
  EXPECT_EQ(ftell(f), 100);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
  EXPECT_EQ(fclose(f), 0);
}

// ---- reads at the edges ----

TEST(MemoryRead, EndOfInputLeavesTheBufferPointer) {
  const std::vector<uint8_t> bytes = FileBytes(JpegPath());
  const int64_t size = static_cast<int64_t>(bytes.size());
  InputIO* io = LUMVOKESP_Open_IO(INPUT_KIND_MEMORY, const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(size));
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(LUMVOKESP_Seek_IO(io, size - 3, SEEK_SET), size - 3);
  // Null is enough for a memory input, because the read points p into the source and copies
  // nothing.
  uint8_t* p = nullptr;
  EXPECT_EQ(LUMVOKESP_Read_IO2(io, &p, 16384), 3);  // exactly the rest
  EXPECT_EQ(p, bytes.data() + size - 3);
  uint8_t marker = 0;
  // A recognizable address: a read at the end must return 0 and leave p as it was.
  p = &marker;
  EXPECT_EQ(LUMVOKESP_Read_IO2(io, &p, 16384), 0);
  EXPECT_EQ(p, &marker);
  EXPECT_EQ(io->position, size);
  // A negative length is an error even at the end of the input, where a valid length gives 0.
  EXPECT_EQ(LUMVOKESP_Read_IO2(io, &p, -1), -1);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST(StreamRead, FailedCallbackReadLeavesThePosition) {
  const std::vector<uint8_t> bytes = FileBytes(JpegPath());
  MemoryStream s;
  s.data = &bytes;
  InputIO* io = LUMVOKESP_Open_Stream(&s, MemoryStream::Read, MemoryStream::Skip, MemoryStream::Rewind,
                                      static_cast<int32_t>(bytes.size()));
  ASSERT_NE(io, nullptr);
  uint8_t buffer[16];
  ASSERT_EQ(LUMVOKESP_Read_IO(io, buffer, 10), 10);
  s.readResultOverride = -5;  // failure
  uint8_t* p = buffer;
  // Only the sign is checked, so the callback's own failure value may be passed on or replaced.
  EXPECT_LT(LUMVOKESP_Read_IO2(io, &p, 16), 0);
  EXPECT_LT(LUMVOKESP_Read_IO(io, buffer, 16), 0);
  EXPECT_EQ(io->position, 10);
  // The override moves no bytes, so the 16-byte buffer is not overrun. Accepting the 17 would put
  // the position at 27 instead of 10.
  s.readResultOverride = 17;  // more than asked for
  EXPECT_EQ(LUMVOKESP_Read_IO2(io, &p, 16), -1);
  EXPECT_EQ(LUMVOKESP_Read_IO(io, buffer, 16), -1);
  EXPECT_EQ(io->position, 10);
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 1);
}

TEST(NoKind, EveryOperationFailsAndCloseFreesNothing) {
  // Built by hand, since no open yields an input of kind 3. It comes from the library's allocator
  // so that the free below matches.
  auto* io = static_cast<InputIO*>(LUMVOKESP_OsMalloc(sizeof(InputIO)));
  memset(io, 0, sizeof(InputIO));
  io->kind = 3;
  // A nonzero size, so that the reads cannot be mistaken for reads at the end of an empty input.
  io->size = 10;
  uint8_t buffer[4];
  uint8_t* p = buffer;
  EXPECT_EQ(LUMVOKESP_Read_IO2(io, &p, 4), -1);
  EXPECT_EQ(LUMVOKESP_Read_IO(io, buffer, 4), -1);
  EXPECT_EQ(LUMVOKESP_Seek_IO(io, 0, SEEK_SET), -1);
  // The 0 means that nothing was closed or freed, so the record must still be released here.
  EXPECT_EQ(LUMVOKESP_Close_IO(io), 0);
  LUMVOKESP_OsFree(io);  // still ours
  EXPECT_EQ(LUMVOKESP_Close_IO(nullptr), 0);
}

}  // namespace
