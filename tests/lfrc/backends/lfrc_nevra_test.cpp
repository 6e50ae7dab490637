// LfrcNevra over the NPU runtime stand-in: option words, the input description in both layouts, sizes,
// sessionless results, buffers and the shared-memory road.
#include "lfrc/backends/lfrc_nevra.h"

#include <gtest/gtest.h>
#include <nevra/nevra_test_control.h>

#include <cstring>
#include <memory>
#include <vector>

#include "npu_test_util.h"
#include "support/log_capture.h"

namespace {

using namespace orvanelib;
using namespace npu_test;

// Exercises one LfrcNevra adapter from option filling to destruction. Init fills the options and,
// if asked, creates a session; Configure opens it, then reads the dimensions from which shapes and
// sizes are answered. Inference then takes plain pointers, shared-memory descriptors or the
// runtime's own records. Several tests inject a runtime failure or leave out the session to pin
// down the result of each step. Others set the public fields directly, to test the arithmetic or
// the dimension check without a real model.
class LfrcNevraTest : public StandIn {};

TEST_F(LfrcNevraTest, InitFillsTheOptionWordsByNpuType) {
  struct Case {
    int npu;
    // Type 3 alone selects runtime 3 with order 2; the other types tried, 4 included, share
    // runtime 2 with order 1.
    int32_t runtimeType, reserved, dimsOrder;
  } cases[] = {{3, 3, 0, 2}, {1, 2, 0, 1}, {0, 2, 0, 1}, {2, 2, 0, 1}, {4, 2, 0, 1}};
  for (const Case& c : cases) {
    // A fresh capture per case, so a line logged for an earlier type cannot satisfy this one's
    // check.
    orvane_test::LogCapture log;
    LfrcNevra n;
    EXPECT_EQ(n.options.affinity, "HS_AFFINITY_MID");  // the record's own default
    ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, static_cast<LNpuType>(c.npu),
                     static_cast<LQuantizationType>(7), 1),
              0);
    SCOPED_TRACE("npu type " + std::to_string(c.npu));
    EXPECT_EQ(n.options.runtimeType, c.runtimeType);
    EXPECT_EQ(n.options.reserved, c.reserved);
    EXPECT_EQ(n.options.dimsOrder, c.dimsOrder);
    EXPECT_EQ(n.options.priority, 2);
    EXPECT_EQ(n.options.bufferCount, 1);
    EXPECT_EQ(n.options.profiling, 0);
    EXPECT_EQ(n.options.modelPath, Model("orvane.dlc"));
    EXPECT_EQ(n.options.compiledModelPath, Model("orvane.dlc"));
    EXPECT_EQ(n.options.inputNames, kMotionIn);
    EXPECT_EQ(n.options.outputNames, kMotionOut);
    // The session exists after Init, but the model is opened later, by Configure.
    EXPECT_NE(n.session, nullptr);
    EXPECT_TRUE(log.Contains("ORVANE-Log", "Loading model from file : " + Model("orvane.dlc")));
  }
}

TEST_F(LfrcNevraTest, ConfigureHoldsTheReportedDimsInTheAdaptersOrder) {
  // The stand-in reports N,C,H,W for option word 1 and N,H,W,C for 2 (NPU type 3); the adapter holds the
  // other order, so both answer the same shape.
  struct Case {
    int npu;
    // For type 1 the report {1, C, H, W} is held as {1, H, W, C} with layout 1, so Shape('c')
    // reads index 3. For type 3 the two orders swap, layout is 0 and 'c' is at index 1.
    std::vector<int> held;
    int layout;
  } cases[] = {{1, {1, kNetH, kNetW, kNetC}, 1}, {3, {1, kNetC, kNetH, kNetW}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("npu type " + std::to_string(c.npu));
    orvane_test::LogCapture log;
    LfrcNevra n;
    ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, static_cast<LNpuType>(c.npu),
                     QUANTIZATION_TYPE_DEFAULT, 1),
              0);
    ASSERT_EQ(n.Configure(), 0);
    EXPECT_TRUE(log.Contains("ORVANE-Log", "mNevraSession->Open ret 0"));
    EXPECT_EQ(n.inputDescription.dims, c.held);
    EXPECT_EQ(n.inputDescription.layout, c.layout);
    EXPECT_EQ(n.inputDescription.dataType, 0);
    EXPECT_EQ(n.Shape('n'), 1);
    EXPECT_EQ(n.Shape('B'), 1);
    EXPECT_EQ(n.Shape('c'), kNetC);
    EXPECT_EQ(n.Shape('H'), kNetH);
    EXPECT_EQ(n.Shape('w'), kNetW);
    EXPECT_EQ(n.GetInputSize(), kNetInputBytes);
    // Equals 130560 * 24 * 4: a 24-channel output of 4-byte floats, as the dims checked after
    // Inference show.
    EXPECT_EQ(n.GetOutputSize(), 12533760);
    ASSERT_EQ(n.outputSizes.size(), 1u);
    EXPECT_EQ(n.GetInputCount(), 1);
    EXPECT_EQ(n.GetOutputCount(), 1);

    // The description travels with every input buffer: the runtime accepts it and fills one output.
    nevra_test_force_zero_flow(1);
    // Data type 0 takes four bytes per element, so bytes / 4 is the float count.
    std::vector<float> input(static_cast<size_t>(kNetInputBytes / 4), 0.5f);
    std::vector<nevra::DataBuffer> out;
    ASSERT_EQ(n.Inference(std::vector<void*>{input.data()}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    // The output is channels-last in both cases; the order chosen for the input does not carry
    // over to it.
    EXPECT_EQ(out[0].dims, (std::vector<int>{1, kNetH, kNetW, 24}));
    EXPECT_EQ(out[0].layout, 1);
    EXPECT_NE(out[0].data, nullptr);
  }
}

TEST_F(LfrcNevraTest, ShapeAndInputSizeFollowTheLayoutFlagAndDataType) {
  struct Case {
    // Both rows describe 3 channels of 10 x 20, so one table of letters and sizes must hold for
    // either layout.
    std::vector<int> dims;
    int layout;
  } layouts[] = {{{1, 3, 10, 20}, 0}, {{1, 10, 20, 3}, 1}};
  for (const Case& c : layouts) {
    LfrcNevra n;
    n.inputDescription.dims = c.dims;
    n.inputDescription.layout = c.layout;
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    // Letters work in either case and B is another name for N; any other character, the
    // terminating zero included, gives -1.
    const struct {
      char letter;
      int value;
    } letters[] = {{'N', 1}, {'n', 1}, {'B', 1}, {'b', 1}, {'C', 3}, {'c', 3},  {'H', 10}, {'h', 10},
                   {'W', 20}, {'w', 20}, {'x', -1}, {'D', -1}, {'\0', -1}, {'1', -1}, {'s', -1}};
    for (const auto& l : letters) EXPECT_EQ(n.Shape(l.letter), l.value) << "letter " << l.letter;
    // 1 * 3 * 10 * 20 is 600 elements. Type 7 takes 2 bytes each (1200), type 6 one byte (600),
    // and type 0 takes 4 (2400), as do the unlisted 1 and -3.
    const struct {
      int type;
      int64_t bytes;
    } sizes[] = {{0, 2400}, {7, 1200}, {6, 600}, {1, 2400}, {-3, 2400}};
    for (const auto& s : sizes) {
      n.inputDescription.dataType = s.type;
      EXPECT_EQ(n.GetInputSize(), s.bytes) << "type " << s.type;
    }
  }
  // A description shorter than four dimensions answers no letter.
  LfrcNevra shortDims;
  // Even 'n' gives -1, though index 0 exists: the length is checked before any letter is looked
  // up.
  shortDims.inputDescription.dims = {1, 2};
  EXPECT_EQ(shortDims.Shape('n'), -1);
  EXPECT_EQ(shortDims.Shape('w'), -1);
}

TEST_F(LfrcNevraTest, WithoutASessionEveryOperationFailsQuietly) {
  orvane_test::LogCapture log;
  LfrcNevra n;
  // Before anything: no dims, bare element size, no output.
  EXPECT_EQ(n.Shape('w'), -1);
  // With no dims the element product stays 1, times 4 bytes for the default type. A nonzero size
  // therefore does not prove that Configure succeeded.
  EXPECT_EQ(n.GetInputSize(), 4);
  EXPECT_EQ(n.GetOutputSize(), -1);
  EXPECT_EQ(n.Configure(), 1);
  // The final 0 asks for no session, which Init counts as success; the lack of one shows up as a
  // failure in Configure.
  ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 0), 0);
  EXPECT_EQ(n.session, nullptr);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 0);
  EXPECT_EQ(n.Configure(), 1);
  for (char letter : {'n', 'c', 'h', 'w'}) EXPECT_EQ(n.Shape(letter), -1);
  EXPECT_EQ(n.GetOutputSize(), -1);
  EXPECT_EQ(n.GetInputCount(), 1);  // the names are known all the same
  float x = 0;
  std::vector<nevra::DataBuffer> out;
  EXPECT_EQ(n.Inference(std::vector<void*>{&x}, &out), 1);
  std::vector<int> fds;
  EXPECT_EQ(n.Inference(std::vector<int>{3}, &fds), 1);
  std::vector<nevra::DataBufferOpt> opts;
  EXPECT_EQ(n.Inference(std::vector<nevra::DataBufferOpt>(1), &opts), 1);
  int fd = -1;
  EXPECT_EQ(n.AllocateAshmem(64, &fd), 1);
  void* address = nullptr;
  EXPECT_EQ(n.GetBufferPtr(3, address), 1);
  EXPECT_EQ(n.GetWorkingBuffer(0, 64), nullptr);
  // Arbitrary marks: without a session GetEncoding must leave the caller's values as they were.
  float scale = 7, offset = 9;
  n.GetEncoding(&scale, &offset);
  EXPECT_EQ(scale, 7);
  EXPECT_EQ(offset, 9);
  // Configure must give up before trying to open, so its log line for the open result never
  // appears.
  EXPECT_FALSE(log.Contains("ORVANE-Log", "mNevraSession->Open"));
}

TEST_F(LfrcNevraTest, RuntimeFailuresFailInitAndConfigure) {
  {
    // A refused creation already fails Init, unlike the cases below, where Init succeeds and
    // Configure fails.
    nevra_test_fail_next(NEVRA_TEST_CREATE, 1);
    LfrcNevra n;
    EXPECT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1), 1);
    EXPECT_EQ(n.session, nullptr);
  }
  struct Case {
    const char* what;
    int op;  // injected, or -1
    std::string model;
    // Tells which step failed: after "ret 0" the model was open and the dimension query was
    // refused, while the other codes come from the open itself.
    const char* openLine;
  } cases[] = {
      {"open refused", NEVRA_TEST_OPEN, Model("orvane.dlc"), "mNevraSession->Open ret 6"},
      {"dims refused", NEVRA_TEST_QUERY_DIMS, Model("orvane.dlc"), "mNevraSession->Open ret 0"},
      {"missing file", -1, Model("missing.dlc"), "mNevraSession->Open ret 3"},
      {"other network", -1, Model("orvane_fd.dlc"), "mNevraSession->Open ret 5"},  // names do not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops anything left over from the previous case, so an injected failure cannot spill into
    // the next one.
    nevra_test_reset();
    if (c.op >= 0) nevra_test_fail_next(c.op, 1);
    orvane_test::LogCapture log;
    LfrcNevra n;
    // Succeeds even for the missing file, because Init does not open the model.
    ASSERT_EQ(n.Init(c.model, kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1), 0);
    EXPECT_EQ(n.Configure(), 1);
    EXPECT_TRUE(log.Contains("ORVANE-Log", c.openLine));
    EXPECT_EQ(n.Shape('w'), -1);
    EXPECT_EQ(n.GetOutputSize(), -1);
  }
}

// A runtime that reports fewer than four input dimensions: the adapter must not read past the report.
struct ShortDimsSession : nevra::NevraSession {
  std::vector<int> dims;
  int Execute(const std::vector<nevra::DataBuffer>*, std::vector<nevra::DataBuffer>*) override { return 0; }
  int Close() override { return 0; }
  // Claims success whatever the length, so the caller has to check the size of the report itself.
  int GetInputDims(int, std::vector<int>* d) override {
    *d = dims;
    return 0;
  }
  // Succeeds, so that Configure gets as far as asking for the dimensions.
  int Open(const nevra::NevraOptionsV4*) override { return 0; }
  int AllocateSharedMemory(std::size_t, int*) override { return 1; }
  int MapSharedMemory(int, void*&) override { return 1; }
  int ExecuteOpt(const std::vector<nevra::DataBufferOpt>*, std::vector<nevra::DataBufferOpt>*) override { return 1; }
  ~ShortDimsSession() override = default;
};

TEST_F(LfrcNevraTest, ConfigureRefusesADimensionReportShorterThanFour) {
  for (const std::vector<int>& dims : {std::vector<int>{}, {1}, {1, 8, 272}}) {
    SCOPED_TRACE(dims.size());
    // Declared before the adapter, so it is destroyed after it and outlives the borrowed pointer.
    ShortDimsSession fake;
    fake.dims = dims;
    LfrcNevra n;
    // Creates no session, so setting the field below does not leak a real one.
    ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 0), 0);
    n.session = &fake;
    // These checks are EXPECT on purpose of control flow: an ASSERT would return before session is
    // cleared, and the adapter's destructor would then destroy a stack object.
    EXPECT_EQ(n.Configure(), 1);
    EXPECT_TRUE(n.inputDescription.dims.empty());
    EXPECT_EQ(n.Shape('w'), -1);
    EXPECT_EQ(n.GetInputSize(), 4);
    n.session = nullptr;  // not the runtime's: not for the adapter to destroy
  }
}

TEST_F(LfrcNevraTest, OutputSizeIsRecordedOnlyForANetworkWithOutputNames) {
  LfrcNevra n;
  // The empty list is for the output names; a successful Configure can thus still leave the output
  // size at -1.
  ASSERT_EQ(n.Init(Model("orvane_fd.dlc"), kFdIn, {}, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1), 0);
  ASSERT_EQ(n.Configure(), 0);  // no names: the runtime takes every output
  EXPECT_TRUE(n.outputSizes.empty());
  EXPECT_EQ(n.GetOutputSize(), -1);
  EXPECT_EQ(n.GetOutputCount(), 0);
}

TEST_F(LfrcNevraTest, WorkingBuffersAreZeroedOwnedAndHandedOutOncePerIndex) {
  LfrcNevra n;
  // Working buffers need a session but not an opened model, so Configure is not called here.
  ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1), 0);
  auto* b0 = static_cast<uint8_t*>(n.GetWorkingBuffer(0, 1000));
  ASSERT_NE(b0, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(b0[i], 0) << i;
  // A pattern that zeroing again or reallocating would wipe out; byte 999 is checked after the
  // repeated requests.
  std::memset(b0, 0xAB, 1000);
  // The same index again: the same buffer (nothing is dropped or leaked); larger than it holds: none.
  EXPECT_EQ(n.GetWorkingBuffer(0, 1000), b0);
  EXPECT_EQ(n.GetWorkingBuffer(0, 10), b0);
  // One byte more than the 1000 held. The buffer is not grown, since that could leave the pointer
  // already handed out dangling.
  EXPECT_EQ(n.GetWorkingBuffer(0, 1001), nullptr);
  EXPECT_EQ(b0[999], 0xAB);
  void* b1 = n.GetWorkingBuffer(1, 16);
  EXPECT_NE(b1, nullptr);
  EXPECT_NE(b1, b0);
  // Zero and negative sizes are refused without adding an entry, so the table still counts two,
  // for indexes 0 and 1.
  EXPECT_EQ(n.GetWorkingBuffer(2, 0), nullptr);
  EXPECT_EQ(n.GetWorkingBuffer(2, -1), nullptr);
  EXPECT_EQ(n.workingBuffers.size(), 2u);
}

TEST_F(LfrcNevraTest, DestructionClosesAndDestroysTheSessionEvenWhenCloseFails) {
  for (bool closeFails : {false, true}) {
    nevra_test_reset();
    const int before = nevra_test_live_sessions();
    {
      // The inner scope ends the adapter's life before the counts are read.
      LfrcNevra n;
      ASSERT_EQ(n.Init(Model("orvane.dlc"), kMotionIn, kMotionOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1),
                0);
      ASSERT_EQ(n.Configure(), 0);
      EXPECT_EQ(nevra_test_live_sessions(), before + 1);
      // Injected after Configure, so the destructor's own Close uses it up. Close is tried once
      // and not repeated, and the session is destroyed all the same.
      if (closeFails) nevra_test_fail_next(NEVRA_TEST_CLOSE, 1);
    }
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CLOSE), 1);
    EXPECT_EQ(nevra_test_live_sessions(), before) << "close fails: " << closeFails;
  }
}

// The failure-detection network is small: the shared-memory road is run on it.
class LfrcNevraSharedMemory : public StandIn {
 protected:
  void SetUp() override {
    StandIn::SetUp();
    ASSERT_EQ(n.Init(Model("orvane_fd.dlc"), kFdIn, kFdOut, NPU_TYPE_DEFAULT, QUANTIZATION_TYPE_DEFAULT, 1), 0);
    ASSERT_EQ(n.Configure(), 0);
    // Possible only after Configure, when the input size is known from the model.
    features.resize(static_cast<size_t>(n.GetInputSize() / 4));
    // Varied values from 0.00 to 1.00, repeating after 101 entries: 0, 0.37, 0.74, then 111 % 101
    // = 10 gives 0.10. Unlike a constant input, they can reveal data that is shifted or cut short.
    for (size_t i = 0; i < features.size(); ++i) features[i] = static_cast<float>((i * 37) % 101) / 100.0f;
  }
  void TearDown() override {
    // Must come before the base TearDown: left to the member's own destructor, the session would
    // still be alive while that runs. The reference n dangles from here on.
    holder.reset();  // the session goes with the adapter
    StandIn::TearDown();
  }
  // Must stay above n, which is bound to *holder as the members are initialized in order of
  // declaration.
  std::unique_ptr<LfrcNevra> holder = std::make_unique<LfrcNevra>();
  LfrcNevra& n = *holder;
  std::vector<float> features;
};

TEST_F(LfrcNevraSharedMemory, DescriptorInferenceEqualsPlainInference) {
  std::vector<nevra::DataBuffer> plain;
  ASSERT_EQ(n.Inference(std::vector<void*>{features.data()}, &plain), 0);
  ASSERT_EQ(plain.size(), 1u);
  // Copied out at once, so later runs cannot change the value compared against.
  const float expected = *static_cast<const float*>(plain[0].data);

  int inFd = -1, outFd = -1;
  const size_t bytes = features.size() * sizeof(float);
  ASSERT_EQ(n.AllocateAshmem(bytes, &inFd), 0);
  // Larger than needed for the single float that is compared.
  ASSERT_EQ(n.AllocateAshmem(64, &outFd), 0);
  void* inAddress = nullptr;
  void* outAddress = nullptr;
  ASSERT_EQ(n.GetBufferPtr(inFd, inAddress), 0);
  ASSERT_EQ(n.GetBufferPtr(outFd, outAddress), 0);
  ASSERT_NE(inAddress, nullptr);
  ASSERT_NE(outAddress, nullptr);
  // A second mapping gives the same address; the table keeps the first.
  void* again = nullptr;
  ASSERT_EQ(n.GetBufferPtr(inFd, again), 0);
  EXPECT_EQ(again, inAddress);
  EXPECT_EQ(n.mappedBuffers.size(), 2u);
  EXPECT_EQ(n.mappedBuffers.at(inFd), inAddress);

  // Writes through the mapping; the inference below is given just the descriptor, so the features
  // can reach the network only by way of shared memory.
  std::memcpy(inAddress, features.data(), bytes);
  std::vector<int> outFds{outFd};
  ASSERT_EQ(n.Inference(std::vector<int>{inFd}, &outFds), 0);
  EXPECT_EQ(outFds, std::vector<int>{outFd});  // only read
  EXPECT_EQ(*static_cast<const float*>(outAddress), expected);

  // The runtime's own descriptor records, passed through as given.
  nevra::DataBufferOpt in;
  // The record names its memory by descriptor and carries its own dims, taken here from what
  // Configure stored.
  in.fd = inFd;
  in.dims = n.inputDescription.dims;
  // Starts empty, unlike the descriptor call above, where the caller supplies the output memory;
  // the runtime adds the record and its data pointer.
  std::vector<nevra::DataBufferOpt> out;
  ASSERT_EQ(n.Inference(std::vector<nevra::DataBufferOpt>{in}, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(*static_cast<const float*>(out[0].data), expected);

  // A mapping the runtime refuses is not recorded.
  void* none = nullptr;
  // A descriptor that was never allocated. Recording it would leave a useless address in the table
  // for later calls.
  EXPECT_NE(n.GetBufferPtr(12345, none), 0);
  EXPECT_EQ(n.mappedBuffers.count(12345), 0u);
}

TEST_F(LfrcNevraSharedMemory, RuntimeResultsPassBackUnchanged) {
  // Two failures, one for each kind of Inference below; the allocation between them is a different
  // operation and uses up neither. The adapter returns the runtime's own code, where LfrcME turns
  // it into 1.
  nevra_test_fail_next(NEVRA_TEST_EXECUTE, 2);
  std::vector<nevra::DataBuffer> plain;
  EXPECT_EQ(n.Inference(std::vector<void*>{features.data()}, &plain), nevra::kInjectedFailure);
  std::vector<int> outFds;
  int inFd = -1;
  ASSERT_EQ(n.AllocateAshmem(features.size() * sizeof(float), &inFd), 0);
  EXPECT_EQ(n.Inference(std::vector<int>{inFd}, &outFds), nevra::kInjectedFailure);
  // Nothing is injected here: the runtime itself refuses a zero size, and its code too comes back
  // as it is.
  EXPECT_EQ(n.AllocateAshmem(0, &inFd), nevra::kInvalidArgument);
}

}  // namespace
