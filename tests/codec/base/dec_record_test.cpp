// The public decoder record (creation, destruction, options, modes, the check hook) and the handle
// table. Ownership faults show up as AddressSanitizer reports (double free, leak, use after free).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/base/dec_error.h"
#include "codec/base/dec_record.h"
#include "codec/decoder/decoder_info.h"
#include "lumvo/codec/dec_info.h"
#include "lumvo/codec/os.h"
#include "support/paths.h"

namespace {

// Checks who owns what in a decoder record and which values it starts with. The tests build
// records through the creation calls, a holder or a handle, read back the fields, and destroy them
// again. Memory comes from malloc where the record is meant to free it, and from the stack, a
// vector or static storage where it must not, so a change of ownership breaks the run. The error
// value, the check counter and the handle table are global: the counter is stored before it is
// relied on, and the table is emptied after each handle test.
const std::string kJpegPath = orvane_test::TestDataPath("jpeg/reference/testorig.jpg");

// Measures the file without the decoder, by seeking to its end, so that the size a path handle
// reports has something to be compared with. A file that can't be opened gives -1.
long FileSize(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  fseek(f, 0, SEEK_END);
  const long n = ftell(f);
  fclose(f);
  return n;
}

TEST(DecInfoRecord, CreationSetsHookLookAheadAndParallelResult) {
  uint8_t bytes[16] = {0xFF, 0xD8};
  // Two marker bytes followed by zeros are enough here: creation succeeds without a parsable
  // image.
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, sizeof(bytes), 19, 0x1004);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(KESP_GetError(), DEC_ERR_NONE);
  EXPECT_EQ(dec->outputType, 19);
  EXPECT_EQ(dec->decOptions, 0x1004);
  EXPECT_EQ(dec->checkFn, &LUMVOKESP_CheckFn);
  EXPECT_EQ(dec->parallelResult, -1);
  // The four look-ahead fields describe one table and must agree: 12 bits give 1 << 12 = 4096
  // entries, the mask is 4096 - 1 = 4095, and 8192 bytes are two per entry.
  EXPECT_EQ(dec->lookAheadBits, 12);
  EXPECT_EQ(dec->lookAheadMask, 4095);
  EXPECT_EQ(dec->lookAheadSize, 4096);
  EXPECT_EQ(dec->lookAheadBytes, 8192);
  ASSERT_NE(dec->inputIO, nullptr);
  EXPECT_EQ(dec->inputIO->kind, INPUT_KIND_MEMORY);
  EXPECT_EQ(dec->inputIO->size, 16);
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(dec), 1);
}

TEST(DecInfoRecord, CreationFailuresKeepTheInputsError) {
  uint8_t bytes[4] = {};
  struct Case {
    int kind;
    uint32_t size;
    int error;
  };
  // INPUT_KIND_STREAM is refused because this call has no parameters for the callbacks; such
  // records come from LUMVOKESP_CreateDecInfoWithStream. Size 0 is refused for both memory kinds.
  for (const Case& c : {Case{3, 4, DEC_ERR_INPUT_KIND}, Case{INPUT_KIND_STREAM, 4, DEC_ERR_INPUT_KIND},
                        Case{INPUT_KIND_MEMORY, 0, DEC_ERR_SIZE}, Case{INPUT_KIND_HANDED_OVER, 0, DEC_ERR_SIZE}}) {
    // The input is a local array, so a refused INPUT_KIND_HANDED_OVER must leave it with the
    // caller: freeing it would be an invalid free.
    EXPECT_EQ(LUMVOKESP_CreateDecInfo(c.kind, bytes, c.size, 7, 0), nullptr) << c.kind;
    EXPECT_EQ(KESP_GetError(), c.error) << c.kind;
  }
  // A directory exists but is no readable file. On Linux, fopen in read mode can succeed on one,
  // so a null check on the stream alone would not give this answer.
  const std::string dir = orvane_test::TestDataPath("jpeg");
  EXPECT_EQ(LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, const_cast<char*>(dir.c_str()), 0, 7, 0), nullptr);
  EXPECT_EQ(KESP_GetError(), DEC_ERR_OPEN);
}

TEST(DecInfoRecord, StreamCreationUsesTheCallbacks) {
  struct Src {
    static int Read(void*, uint8_t*, int32_t) { return 0; }
  };
  int user = 0;
  // Creation succeeds with a reader that delivers nothing and with null for the other two
  // callbacks. The 1234 can come from the argument alone, as there is no data to measure.
  DecInfo* dec = LUMVOKESP_CreateDecInfoWithStream(&user, 1234, &Src::Read, nullptr, nullptr, 7, 0x8);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(dec->inputIO->kind, INPUT_KIND_STREAM);
  EXPECT_EQ(dec->inputIO->source, &user);
  EXPECT_EQ(dec->inputIO->size, 1234);
  EXPECT_EQ(dec->decOptions, 0x8);
  EXPECT_EQ(dec->lookAheadBits, 12);
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(dec), 1);
}

TEST(DecInfoRecord, DestroyNullReportsNullArgument) {
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(nullptr), 0);
  EXPECT_EQ(KESP_GetError(), DEC_ERR_NULL_ARGUMENT);
}

// Handed-over memory is freed with the record (a leak otherwise); caller memory is not (a double free
// otherwise); owned attachments go with the record.
TEST(DecInfoRecord, DestructionFreesWhatTheRecordOwns) {
  // Allocated one by one because ownership of each block passes to the record; the test itself
  // frees none of them.
  uint8_t* handed = static_cast<uint8_t*>(malloc(64));
  DecInfo* a = LUMVOKESP_CreateDecInfo(INPUT_KIND_HANDED_OVER, handed, 64, 7, 0);
  ASSERT_NE(a, nullptr);
  a->progress = static_cast<ProgressCallback*>(calloc(1, sizeof(ProgressCallback)));
  a->iccData = static_cast<uint8_t*>(malloc(10));
  a->iccLength = 10;
  a->extraBuffer0 = malloc(8);
  a->midPoints[0] = static_cast<MidPointRecord*>(malloc(32));
  a->midPointCount = 1;
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(a), 1);

  std::vector<uint8_t> caller(64, 0);
  DecInfo* b = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, caller.data(), 64, 7, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(b), 1);
  // This write would be a use after free if the record had released the vector's storage.
  caller[0] = 1;  // still the caller's
}

TEST(DecInfoRecord, ChildUnregistersFromItsParent) {
  uint8_t bytes[8] = {};
  DecInfo* parent = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, 8, 7, 0);
  DecInfo* child = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, 8, 7, 0);
  ASSERT_TRUE(parent && child);
  // The link is made by hand in both directions. Slot 3 with a childCount of 1 is deliberate:
  // clearing slot childCount - 1 = 0 would leave children[3] pointing to the destroyed child.
  parent->children[3] = child;
  parent->childCount = 1;
  child->parent = parent;
  child->childSlot = 3;
  // The child goes first, while its parent pointer is still valid.
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(child), 1);
  EXPECT_EQ(parent->children[3], nullptr);
  EXPECT_EQ(LUMVOKESP_DestroyDecInfo(parent), 1);
}

TEST(DecInfoRecord, DestroyInputBufferFreesOnlyCallerMemoryOfKind1) {
  // From malloc although the kind is INPUT_KIND_MEMORY, because the next call frees it on the
  // caller's behalf. The source must be null afterwards, or destroying the record or a second call
  // could reach the freed block.
  uint8_t* memory = static_cast<uint8_t*>(malloc(32));
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, memory, 32, 7, 0);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_DestroyInputBuffer(dec), 1);
  EXPECT_EQ(dec->inputIO->source, nullptr);
  EXPECT_EQ(LUMVOKESP_DestroyInputBuffer(dec), 0);  // nothing left
  LUMVOKESP_DestroyDecInfo(dec);

  uint8_t* handed = static_cast<uint8_t*>(malloc(32));
  dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_HANDED_OVER, handed, 32, 7, 0);
  // Handed-over memory already belongs to the record, so the call declines with 0 and the block is
  // released by LUMVOKESP_DestroyDecInfo.
  EXPECT_EQ(LUMVOKESP_DestroyInputBuffer(dec), 0);
  LUMVOKESP_DestroyDecInfo(dec);
  EXPECT_EQ(LUMVOKESP_DestroyInputBuffer(nullptr), 0);
}

TEST(DecInfoRecord, OptionAndModeSetters) {
  uint8_t bytes[8] = {};
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, 8, 7, 0);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_SetDecOption(dec, 0x10300), 1);
  EXPECT_EQ(dec->decOptions, 0x10300);
  // Pairs of the mode passed and the mode stored. Values are clamped to 0..4, so -3 becomes 0 and
  // 9 becomes 4, and the setter still answers 1.
  const int modes[][2] = {{-3, 0}, {0, 0}, {1, 1}, {4, 4}, {5, 4}, {9, 4}};
  for (const auto& m : modes) {
    EXPECT_EQ(LUMVOKESP_SetDecMode(dec, m[0]), 1);
    EXPECT_EQ(dec->decMode, m[1]) << m[0];
  }
  EXPECT_EQ(LUMVOKESP_SetDecMode(nullptr, 1), 0);
  EXPECT_EQ(LUMVOKESP_SetDecOption(nullptr, 1), 0);
  LUMVOKESP_DestroyDecInfo(dec);
}

// ---- the check hook ----

struct ProgressLog {
  std::vector<unsigned> percents;
  int answer = 1;
  // Static so that it fits a plain function pointer; the log itself arrives through the user
  // pointer. The returned answer decides whether LUMVOKESP_CheckFn goes on (1) or aborts (0).
  static int Callback(void* user, unsigned percent) {
    auto* log = static_cast<ProgressLog*>(user);
    log->percents.push_back(percent);
    return log->answer;
  }
};

TEST(CheckFn, CallbackSeesEveryThirdCheckAfterTheFourth) {
  uint8_t bytes[8] = {};
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_MEMORY, bytes, 8, 7, 0);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(LUMVOKESP_CheckFn(dec, 5), 1);  // no progress record: always go on
  ProgressLog log;
  dec->progress = static_cast<ProgressCallback*>(malloc(sizeof(ProgressCallback)));
  dec->progress->user = &log;
  dec->progress->callback = &ProgressLog::Callback;
  dec->decodeHeight = 200;
  // The counter is global, not part of the record, so a count left by earlier checks would shift
  // which calls reach the callback.
  gCheckFnCounter.store(0);
  // Percent is row * 100 / decodeHeight: check 4 passes row 40 of 200, which gives 20, check 7
  // gives 70 of 200 = 35 and check 10 gives 100 of 200 = 50.
  for (unsigned row = 1; row <= 10; ++row) EXPECT_EQ(LUMVOKESP_CheckFn(dec, row * 10), 1);
  EXPECT_EQ(log.percents, (std::vector<unsigned>{20, 35, 50}));  // checks 4, 7 and 10

  // A callback that answers 0 aborts and leaves the rhythm where it was.
  log.answer = 0;
  log.percents.clear();
  // At 3 the next check calls the callback. As an abort leaves the counter at 3, the second check
  // calls it again, hence two logged percents.
  gCheckFnCounter.store(3);
  EXPECT_EQ(LUMVOKESP_CheckFn(dec, 100), 0);
  EXPECT_EQ(LUMVOKESP_CheckFn(dec, 100), 0);
  EXPECT_EQ(gCheckFnCounter.load(), 3);
  EXPECT_EQ(log.percents.size(), 2u);

  // No decode height: percent 0.
  log.answer = 1;
  log.percents.clear();
  // A zero height must not be divided by. The counter still stands at 3, so a single check is
  // enough to reach the callback.
  dec->decodeHeight = 0;
  EXPECT_EQ(LUMVOKESP_CheckFn(dec, 100), 1);
  EXPECT_EQ(log.percents, (std::vector<unsigned>{0}));
  EXPECT_EQ(LUMVOKESP_ZoomCheckFn(), 1);
  LUMVOKESP_DestroyDecInfo(dec);  // frees the progress record
}

// ---- handles ----

class DecHandles : public ::testing::Test {
 protected:
  void TearDown() override {
    // The table outlives a test, and later tests expect handle 1 from their first open. Closing an
    // empty slot just answers 0, so the loop need not know which are in use.
    for (int h = 1; h < KESP_HANDLE_SLOTS; ++h) vek_dec_handle_close(h);
  }
};

TEST_F(DecHandles, OpenTakesLowestSlotsUpTo255) {
  // Static because TearDown closes the handles after the test's locals are gone, and the records
  // still point to this memory.
  static uint8_t bytes[32] = {0xFF, 0xD8};
  std::vector<int> got;
  // Handle 0 means failure, so 255 opens get 1 to 255 and the 256th gets 0.
  for (int i = 0; i < 256; ++i) got.push_back(LUMVOKESP_OpenDecHandle(bytes, sizeof(bytes), 1));
  for (int i = 0; i < 255; ++i) EXPECT_EQ(got[i], i + 1);
  EXPECT_EQ(got[255], 0);
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(17), 1);
  EXPECT_EQ(vek_dec_handle_open(bytes, sizeof(bytes), 1), 17);  // the freed slot is reused
}

TEST_F(DecHandles, RefusedOpensAndCloses) {
  static uint8_t bytes[8] = {};
  EXPECT_EQ(vek_dec_handle_open(bytes, 0, 1), 0);
  EXPECT_EQ(vek_dec_handle_open(bytes, 8, 2), 0);
  EXPECT_EQ(vek_dec_handle_open(bytes, 8, 4), 0);
  EXPECT_EQ(vek_dec_handle_open(nullptr, 8, 1), 0);
  const std::string dir = orvane_test::TestDataPath("jpeg");
  EXPECT_EQ(vek_dec_handle_open(const_cast<char*>(dir.c_str()), 0, 0), 0);
  // Slot 1 is the first an open would take, so null here shows that no refused open kept it.
  EXPECT_EQ(vek_dec_handle_get_struct(1), nullptr);  // nothing was left behind
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(0), 0);
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(300), 0);
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(5), 0);
  EXPECT_EQ(vek_dec_handle_close(-1), 0);
  EXPECT_EQ(vek_dec_handle_destory(256), 0);
  EXPECT_EQ(vek_dec_handle_destory(9), 0);
}

TEST_F(DecHandles, PathHandleMeasuresTheFileAndClosesItOnce) {
  // Kind 0 takes a path. The size passed is 0, and the handle has to measure the file itself.
  const int h = vek_dec_handle_open(const_cast<char*>(kJpegPath.c_str()), 0, 0);
  ASSERT_NE(h, 0);
  DecHandle* rec = vek_dec_handle_get_struct(h);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->kind, 0);
  EXPECT_EQ(rec->size, FileSize(kJpegPath));
  ASSERT_NE(rec->file, nullptr);
  ASSERT_NE(rec->holder, nullptr);
  // The record's input borrows the handle's stream; a second close of it would be a use after free.
  __vek_codec_ctrl_set_dec_info(rec, 7, 0x4);
  DecInfo* dec = rec->holder->decInfo;
  EXPECT_EQ(dec->outputType, 7);
  EXPECT_EQ(dec->decOptions, 0x4);
  EXPECT_EQ(dec->inputIO->file, rec->file);
  EXPECT_EQ(dec->inputIO->size, rec->size);
  ASSERT_NE(dec->inputIO->pathCopy, nullptr);
  EXPECT_STREQ(dec->inputIO->pathCopy, kJpegPath.c_str());
  __vek_codec_ctrl_set_dec_info(rec, 8, 0);  // the copy is refreshed, not leaked
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(h), 1);
  EXPECT_EQ(vek_dec_handle_get_struct(h), nullptr);
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(h), 0);
}

TEST_F(DecHandles, HolderRecordHasCreationLookAhead) {
  DecInfoHolder* holder = vek_create_dec_info();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->decInfo, nullptr);
  const DecInfo* dec = holder->decInfo;
  ASSERT_NE(dec->inputIO, nullptr);
  EXPECT_EQ(dec->lookAheadBits, 12);
  EXPECT_EQ(dec->lookAheadMask, 4095);
  EXPECT_EQ(dec->lookAheadSize, 4096);
  EXPECT_EQ(dec->lookAheadBytes, 8192);
  // Unlike a record from LUMVOKESP_CreateDecInfo, this one has no check hook, and its
  // parallelResult starts at 0 instead of -1.
  EXPECT_EQ(dec->checkFn, nullptr);
  EXPECT_EQ(dec->parallelResult, 0);
  vek_destroy_dec_info(holder);
  vek_destroy_dec_info(nullptr);
}

TEST_F(DecHandles, ControlCreatesGetsAndDestroys) {
  int h = 0;
  // A non-null start value, so that the get call has to write the pointer.
  DecHandle* rec = reinterpret_cast<DecHandle*>(1);
  // The last argument picks the action: 0 creates and writes the handle, 1 fetches the record, 2
  // destroys. Others, such as 7, are refused with 0.
  EXPECT_EQ(__vek_dec_handle_contorl(0, &h, nullptr, 0), 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(__vek_dec_handle_contorl(h, nullptr, &rec, 1), 1);
  EXPECT_EQ(rec, vek_dec_handle_get_struct(h));
  EXPECT_NE(rec, nullptr);
  // Fetching an empty slot counts as success with a null record, whereas handle 0 is refused.
  EXPECT_EQ(__vek_dec_handle_contorl(2, nullptr, &rec, 1), 1);
  EXPECT_EQ(rec, nullptr);  // an empty slot
  EXPECT_EQ(__vek_dec_handle_contorl(0, nullptr, &rec, 1), 0);
  EXPECT_EQ(__vek_dec_handle_contorl(h, nullptr, nullptr, 2), 1);
  EXPECT_EQ(vek_dec_handle_get_struct(h), nullptr);
  EXPECT_EQ(__vek_dec_handle_contorl(h, nullptr, nullptr, 2), 0);
  EXPECT_EQ(__vek_dec_handle_contorl(1, &h, &rec, 7), 0);
  EXPECT_EQ(vek_dec_handle_create(), 1);
  EXPECT_EQ(vek_dec_handle_destory(1), 1);
}

TEST_F(DecHandles, CloseFreesHandedOverMemory) {
  static uint8_t bytes[8] = {};
  const int h = vek_dec_handle_open(bytes, 8, 1);
  ASSERT_NE(h, 0);
  InputIO* io = vek_dec_handle_get_struct(h)->holder->decInfo->inputIO;
  // The input is rewritten in place, so closing has to go by the kind the record has now and not
  // by the kind the handle was opened with.
  io->kind = INPUT_KIND_HANDED_OVER;  // as a progressive parse of a callback input leaves it
  io->source = malloc(100);
  io->size = 100;
  EXPECT_EQ(LUMVOKESP_CloseDecHandle(h), 1);  // a leak otherwise
}

}  // namespace

namespace {

// A kept DecoderInfo with tables of its own, as a region map leaves it in the DecInfo.
DecoderInfo* KeptDecoderWithTables() {
  DecoderInfo* kept = static_cast<DecoderInfo*>(LUMVOKESP_OsMalloc(sizeof(DecoderInfo)));
  // Cleared first, so that the tables not filled below are null and the release can tell them from
  // allocated ones.
  memset(kept, 0, sizeof(DecoderInfo));
  kept->markerState = static_cast<MarkerState*>(KESP_FakeMalloc(nullptr, sizeof(MarkerState)));
  kept->quantTables[0] = static_cast<uint16_t*>(KESP_FakeMalloc(nullptr, KESPJ_QUANT_TABLE_BYTES));
  kept->colorConverter = static_cast<ColorConverter*>(KESP_FakeMalloc(nullptr, sizeof(ColorConverter)));
  return kept;
}

// Closing a handle and destroying a holder release the kept decoder too (a leak otherwise).
TEST_F(DecHandles, CloseAndHolderDestructionReleaseTheKeptDecoder) {
  static uint8_t bytes[8] = {};
  const int h = vek_dec_handle_open(bytes, 8, 1);
  ASSERT_NE(h, 0);
  DecInfo* dec = vek_dec_handle_get_struct(h)->holder->decInfo;
  dec->keptDecoder = KeptDecoderWithTables();
  EXPECT_EQ(vek_dec_handle_close(h), 1);

  // The same kept decoder again, released this time through the holder without a handle.
  DecInfoHolder* holder = vek_create_dec_info();
  ASSERT_NE(holder, nullptr);
  holder->decInfo->keptDecoder = KeptDecoderWithTables();
  vek_destroy_dec_info(holder);
}

TEST(DecInfoRecord, DestroyJpegInfoFreesTheKeptDecoderOnce) {
  DecInfo* dec = LUMVOKESP_CreateDecInfo(1, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\xFF\xD8")), 2, 7, 0);
  ASSERT_NE(dec, nullptr);
  dec->keptDecoder = KeptDecoderWithTables();
  // A stale error is planted so that the next check proves a successful call resets it.
  KESP_SetError(DEC_ERR_ALLOC);
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(dec), 1);
  EXPECT_EQ(gLUMVOKESP_Error.load(), DEC_ERR_NONE);
  EXPECT_EQ(dec->keptDecoder, nullptr);
  // With keptDecoder already null, a repeated call still succeeds and frees nothing twice.
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(dec), 1);
  EXPECT_EQ(LUMVOKESP_DestroyJpegInfo(nullptr), 0);
  LUMVOKESP_DestroyDecInfo(dec);
}

}  // namespace
