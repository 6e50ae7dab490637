// LfrcME: one adapter per model, configuration results, forwarding by model index.
#include "lfrc/backends/lfrc_me.h"

#include <gtest/gtest.h>
#include <nevra/nevra_test_control.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "lfrc/backends/lfrc_nevra.h"
#include "npu_test_util.h"

namespace {

using namespace orvanelib;
using namespace npu_test;

class LfrcMETest : public StandIn {};

// The three lists run in parallel, entry m of each describing model m. Configure is left to the
// caller, so a test can inject a failure or look at the untouched object first.
std::shared_ptr<LfrcME> MakeME(std::vector<std::string> models, std::vector<std::vector<std::string>> in,
                               std::vector<std::vector<std::string>> out, int npu = 1) {
  auto me = std::make_shared<LfrcME>();
  me->Init(models, in, out, static_cast<LNpuType>(npu), static_cast<LQuantizationType>(3));
  return me;
}

TEST_F(LfrcMETest, InitStoresAndConfigureBuildsOneConfiguredAdapterPerModel) {
  // NPU type 3 differs from the helper's default of 1, so the NHWC check below can pass only if
  // the type really reached the adapters.
  auto me = MakeME({Model("orvane.dlc"), Model("orvane_fd.dlc")}, {kMotionIn, kFdIn}, {kMotionOut, kFdOut}, 3);
  EXPECT_EQ(me->npuType, 3);
  EXPECT_EQ(me->quantizationType, 3);
  EXPECT_TRUE(me->adapters.empty());  // Init creates nothing
  EXPECT_EQ(me->Configure(1), 1);
  ASSERT_EQ(me->adapters.size(), 2u);
  // Counted against the live_ baseline, so sessions that existed earlier do not matter.
  EXPECT_EQ(nevra_test_live_sessions() - live_, 2);
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE("model " + std::to_string(m));
    EXPECT_EQ(me->Shape('w', m), kNetW);
    EXPECT_EQ(me->Shape('h', m), kNetH);
    EXPECT_EQ(me->Shape('c', m), kNetC);
    EXPECT_EQ(me->GetInputCount(m), 1);
    EXPECT_EQ(me->GetOutputCount(m), 1);
    EXPECT_EQ(me->GetInputSize(m), kNetInputBytes);
    EXPECT_EQ(me->GetOutputSize(m), 12533760);
    // The slot holds a base pointer; this unchecked cast relies on Configure building LfrcNevra
    // adapters.
    const auto* adapter = static_cast<const LfrcNevra*>(me->adapters[static_cast<size_t>(m)].get());
    EXPECT_EQ(adapter->options.dimsOrder, nevra::kDimsNHWC);  // NPU type 3 passed on
    EXPECT_EQ(adapter->inputDescription.layout, 0);
  }
  // The second adapter must carry the second name list; a mix-up of indexes would show here.
  EXPECT_EQ(static_cast<const LfrcNevra*>(me->adapters[1].get())->options.inputNames, kFdIn);
}

TEST_F(LfrcMETest, ConfigureStopsAtTheFirstFailingModelAndKeepsItsAdapter) {
  // No model at all.
  EXPECT_EQ(MakeME({}, {}, {})->Configure(1), 0);
  // No session to be had: the adapter stays, the next model is not tried.
  {
    // One creation fails and a second would succeed, so a create count of 1 proves that the loop
    // stopped.
    nevra_test_fail_next(NEVRA_TEST_CREATE, 1);
    auto me = MakeME({Model("orvane.dlc"), Model("orvane_fd.dlc")}, {kMotionIn, kFdIn}, {kMotionOut, kFdOut});
    EXPECT_EQ(me->Configure(1), 0);
    EXPECT_EQ(me->adapters.size(), 1u);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 1);
    // The kept adapter has no session, so it answers with failure values while index 0 stays valid
    // and does not throw.
    EXPECT_EQ(me->Shape('w', 0), -1);
    EXPECT_EQ(me->GetWorkingBuffer(0, 64, 0), nullptr);
  }
  // The first opens, the second's file is missing.
  {
    // Clears the call counts, so the two opens counted below belong to this block: one that works
    // and one for the missing file. The third model would add another.
    nevra_test_reset();
    auto me = MakeME({Model("orvane.dlc"), Model("none.dlc"), Model("orvane_fd.dlc")}, {kMotionIn, kFdIn, kFdIn},
                     {kMotionOut, kFdOut, kFdOut});
    EXPECT_EQ(me->Configure(1), 0);
    EXPECT_EQ(me->adapters.size(), 2u);
    EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), 2);
  }
  // Without sessions asked for, nothing can be configured.
  EXPECT_EQ(MakeME({Model("orvane.dlc")}, {kMotionIn}, {kMotionOut})->Configure(0), 0);
}

TEST_F(LfrcMETest, ForwardingPastTheLastAdapterThrowsOutOfRange) {
  // One model makes 0 the sole valid index; 1 is just past the end and -1 checks that a negative
  // index is refused as well.
  auto me = MakeME({Model("orvane_fd.dlc")}, {kFdIn}, {kFdOut});
  ASSERT_EQ(me->Configure(1), 1);
  std::vector<nevra::DataBuffer> out;
  std::vector<int> fds;
  std::vector<nevra::DataBufferOpt> opts;
  int fd = 0;
  void* address = nullptr;
  float s = 0, o = 0;
  // Each entry drops its call's result, since the point is whether it throws. The order matters a
  // little: AllocateAshmem comes before GetBufferPtr, which then maps the descriptor just written
  // to fd.
  const std::vector<std::function<void(int)>> calls = {
      [&](int m) { me->Inference(std::vector<void*>{}, &out, m); },
      [&](int m) { me->Inference(std::vector<int>{}, &fds, m); },
      [&](int m) { me->Inference(std::vector<nevra::DataBufferOpt>{}, &opts, m); },
      [&](int m) { me->Shape('w', m); },
      [&](int m) { me->GetInputCount(m); },
      [&](int m) { me->GetOutputCount(m); },
      [&](int m) { me->GetInputSize(m); },
      [&](int m) { me->GetOutputSize(m); },
      [&](int m) { me->AllocateAshmem(16, &fd, m); },
      [&](int m) { me->GetBufferPtr(fd, address, m); },
      [&](int m) { me->GetWorkingBuffer(0, 16, m); },
      [&](int m) { me->GetEncoding(&s, &o, m); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_THROW(calls[i](1), std::out_of_range) << "operation " << i;
    EXPECT_THROW(calls[i](-1), std::out_of_range) << "operation " << i;
    // Index 0 may still return an error, for example for the empty input lists; it just must not
    // throw.
    EXPECT_NO_THROW(calls[i](0)) << "operation " << i;
  }
}

TEST_F(LfrcMETest, EmptySlotGivesDefaultsAndNonzeroResultsBecomeOne) {
  auto me = MakeME({}, {}, {});
  // Puts a null adapter in place by hand. The index is in range, so calls get past the range check
  // and must handle the null themselves: 1 from Inference, -1 from the int queries, nullptr for a
  // buffer.
  me->adapters.push_back(nullptr);
  std::vector<nevra::DataBuffer> out;
  std::vector<int> fds;
  std::vector<nevra::DataBufferOpt> opts;
  int fd = 0;
  void* address = nullptr;
  EXPECT_EQ(me->Inference(std::vector<void*>{}, &out, 0), 1);
  EXPECT_EQ(me->Inference(std::vector<int>{}, &fds, 0), 1);
  EXPECT_EQ(me->Inference(std::vector<nevra::DataBufferOpt>{}, &opts, 0), 1);
  EXPECT_EQ(me->Shape('w', 0), -1);
  EXPECT_EQ(me->GetInputCount(0), -1);
  EXPECT_EQ(me->GetOutputCount(0), -1);
  EXPECT_EQ(me->GetInputSize(0), -1);
  EXPECT_EQ(me->GetOutputSize(0), -1);
  EXPECT_EQ(me->AllocateAshmem(16, &fd, 0), -1);
  EXPECT_EQ(me->GetBufferPtr(fd, address, 0), -1);
  EXPECT_EQ(me->GetWorkingBuffer(0, 16, 0), nullptr);

  // A runtime code (6 for an injected failure) comes back as 1.
  auto fd_me = MakeME({Model("orvane_fd.dlc")}, {kFdIn}, {kFdOut});
  ASSERT_EQ(fd_me->Configure(1), 1);
  // Sized by the adapter itself, so the buffer fits the model's input exactly; working buffers
  // start zeroed, which gives the network defined features.
  void* features = fd_me->GetWorkingBuffer(0, fd_me->GetInputSize(0), 0);
  ASSERT_NE(features, nullptr);
  nevra_test_fail_next(NEVRA_TEST_EXECUTE, 1);
  EXPECT_EQ(fd_me->Inference(std::vector<void*>{features}, &out, 0), 1);
  // The injected failure was used up by the call before, so the same session and buffer now work:
  // one failed run does not spoil the adapter.
  EXPECT_EQ(fd_me->Inference(std::vector<void*>{features}, &out, 0), 0);
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
