// Model loading, dimension reports, argument checks and test controls of the NPU runtime stand-in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "nevra_fixtures.h"

namespace {

using namespace nevra_test;

// Opens runtime sessions on good and broken model files and compares the returned status codes
// with the expected ones. A test takes options from MotionOptions or FailureOptions, usually
// spoils one thing and passes them to Open; GetInputDims, Execute and Close are then tried on the
// same session. WriteModel puts model texts on disk for the cases that need a file of their own.
// Injected failures and call counters live outside the session, so the fixture resets them before
// and after a test, and the exact totals in the last test depend on that.
class NevraOpen : public ::testing::Test {
 protected:
  void SetUp() override { nevra_test_reset(); }
  void TearDown() override { nevra_test_reset(); }

  // Binary mode keeps "\r\n" and NUL bytes as given. The unnamed stream is destroyed at the end of
  // its statement, so the file is flushed and closed before the path is returned. A repeated name
  // overwrites the earlier file.
  std::string WriteModel(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "nevra_open_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// The well-formed text from which the broken variants depart in one respect; two of them are built
// by appending to it.
const char kMotionModel[] = "NEVRA-MODEL 1\nnetwork orvane-motion\ninput y_H 1 272 480 8\noutput FM1 1 272 480 24\n";

TEST_F(NevraOpen, ShippedModelsOpenAndReportTheirInputInTheChosenOrder) {
  struct Case {
    nevra::NevraOptionsV4 options;
    std::vector<int> dims;
  } cases[] = {
      {MotionOptions(nevra::kDimsNCHW), {1, 8, 272, 480}},
      {MotionOptions(nevra::kDimsNHWC), {1, 272, 480, 8}},
      {FailureOptions(nevra::kDimsNCHW), {1, 8, 272, 480}},
      {FailureOptions(nevra::kDimsNHWC), {1, 272, 480, 8}},
  };
  for (const Case& c : cases) {
    SessionPtr s(CreateNevraSession());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Open(&c.options), nevra::kOk) << c.options.modelPath;
    std::vector<int> dims;
    ASSERT_EQ(s->GetInputDims(0, &dims), nevra::kOk);
    EXPECT_EQ(dims, c.dims) << c.options.modelPath << " order " << c.options.dimsOrder;
    // The network has a single input, so index 1 is already out of range.
    EXPECT_EQ(s->GetInputDims(1, &dims), nevra::kInvalidArgument);
    EXPECT_EQ(s->GetInputDims(0, nullptr), nevra::kInvalidArgument);
    EXPECT_EQ(s->Close(), nevra::kOk);
    EXPECT_EQ(s->GetInputDims(0, &dims), nevra::kNotOpen);
  }
}

TEST_F(NevraOpen, FailsOnMissingOrWrongModelFiles) {
  // The oversized case adds only a '#' line, a form the last case shows to be accepted, so its
  // length is what gets it refused. In the binary case the literal is split because 'E' would
  // otherwise be read as a further hex digit of \x7f.
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the binary case holds three NUL bytes and
    // needs its explicit length of 10.
    std::string text;
    int expected;
  } cases[] = {
      {"empty", "", nevra::kModelInvalid},
      {"bad_magic", "NEVRA-MODEL 2\nnetwork orvane-motion\ninput y_H 1 272 480 8\noutput FM1 1 272 480 24\n",
       nevra::kModelInvalid},
      {"unknown_network", "NEVRA-MODEL 1\nnetwork other\ninput y_H 1 272 480 8\noutput FM1 1 272 480 24\n",
       nevra::kModelInvalid},
      {"wrong_input_shape", "NEVRA-MODEL 1\nnetwork orvane-motion\ninput y_H 1 272 480 4\noutput FM1 1 272 480 24\n",
       nevra::kModelInvalid},
      {"wrong_output_name", "NEVRA-MODEL 1\nnetwork orvane-motion\ninput y_H 1 272 480 8\noutput FM2 1 272 480 24\n",
       nevra::kModelInvalid},
      {"no_output", "NEVRA-MODEL 1\nnetwork orvane-motion\ninput y_H 1 272 480 8\n", nevra::kModelInvalid},
      {"extra_line", std::string(kMotionModel) + "layer conv\n", nevra::kModelInvalid},
      {"oversized", std::string(kMotionModel) + "#" + std::string(5000, 'x') + "\n", nevra::kModelInvalid},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), nevra::kModelInvalid},
      {"comments_and_crlf", "# ours\r\nNEVRA-MODEL 1\r\n\r\nnetwork orvane-motion\r\ninput y_H 1 272 480 8\r\n"
                            "output FM1 1 272 480 24\r\n", nevra::kOk},
  };
  // A new session per case keeps the results independent; the last case opens successfully, and a
  // session that is open answers kAlreadyOpen.
  for (const Case& c : cases) {
    nevra::NevraOptionsV4 o = MotionOptions();
    o.modelPath = WriteModel(c.name, c.text);
    SessionPtr s(CreateNevraSession());
    EXPECT_EQ(s->Open(&o), c.expected) << c.name;
  }
  SessionPtr s(CreateNevraSession());
  nevra::NevraOptionsV4 o = MotionOptions();
  o.modelPath = ::testing::TempDir() + "nevra_open_no_such_file.dlc";
  EXPECT_EQ(s->Open(&o), nevra::kModelUnreadable);
  o.modelPath = ORVANE_NEVRA_MODEL_DIR;  // a directory
  // Only failure is required here, not a particular code, since platforms differ on whether
  // opening a directory or reading from it fails.
  EXPECT_NE(s->Open(&o), nevra::kOk);
  o.modelPath.clear();
  EXPECT_EQ(s->Open(&o), nevra::kModelUnreadable);
  // The session is still usable after failed opens.
  o = MotionOptions();
  EXPECT_EQ(s->Open(&o), nevra::kOk);
  EXPECT_EQ(s->Open(&o), nevra::kAlreadyOpen);
}

TEST_F(NevraOpen, FailsOnOptionsThatDoNotFitTheNetwork) {
  // One session serves all the attempts, so each refusal must leave it closed, or the next Open
  // would answer kAlreadyOpen.
  SessionPtr s(CreateNevraSession());
  EXPECT_EQ(s->Open(nullptr), nevra::kInvalidArgument);
  nevra::NevraOptionsV4 o = MotionOptions();
  o.dimsOrder = 0;
  EXPECT_EQ(s->Open(&o), nevra::kInvalidArgument);
  o = MotionOptions();
  // A tensor name the network does not have is reported as a mismatch, apart from the invalid
  // argument given for a bad order value.
  o.outputNames = {"result"};
  EXPECT_EQ(s->Open(&o), nevra::kTensorMismatch);
  o = FailureOptions();
  o.inputNames = {"y_H"};  // the motion network's input name with the failure network's file
  EXPECT_EQ(s->Open(&o), nevra::kTensorMismatch);
  o = MotionOptions();
  o.inputNames.clear();  // empty lists take the network's own tensors
  o.outputNames.clear();
  EXPECT_EQ(s->Open(&o), nevra::kOk);
}

TEST_F(NevraOpen, ExecuteRefusesClosedSessionsAndInputsThatDoNotDescribeTheTensor) {
  std::vector<float> data(static_cast<std::size_t>(kW) * kH * kC, 0.5f);
  // Starts with one element, so the emptiness check below proves that a refused Execute clears old
  // outputs.
  std::vector<nevra::DataBuffer> outputs(1);
  SessionPtr s(CreateNevraSession());
  std::vector<nevra::DataBuffer> inputs{InputBuffer(data.data())};
  EXPECT_EQ(s->Execute(&inputs, &outputs), nevra::kNotOpen);
  EXPECT_TRUE(outputs.empty());
  nevra::NevraOptionsV4 o = MotionOptions();
  ASSERT_EQ(s->Open(&o), nevra::kOk);

  // A wrong number of inputs is an invalid argument, while a single input with wrong contents is a
  // tensor mismatch. The last case holds the same number of floats with the channels moved forward
  // and is accepted.
  struct Case {
    const char* what;
    std::vector<nevra::DataBuffer> inputs;
    int expected;
  } cases[] = {
      {"null data", {InputBuffer(nullptr)}, nevra::kTensorMismatch},
      {"half width", {InputBuffer(data.data(), {1, kH, kW / 2, kC})}, nevra::kTensorMismatch},
      {"three dims", {InputBuffer(data.data(), {kH, kW, kC})}, nevra::kTensorMismatch},
      {"two inputs", {InputBuffer(data.data()), InputBuffer(data.data())}, nevra::kInvalidArgument},
      {"no input", {}, nevra::kInvalidArgument},
      {"NCHW order", {InputBuffer(data.data(), {1, kC, kH, kW})}, nevra::kOk},
  };
  for (Case& c : cases) {
    EXPECT_EQ(s->Execute(&c.inputs, &outputs), c.expected) << c.what;
  }
  std::vector<nevra::DataBuffer> bytes{InputBuffer(data.data())};
  // Pointer and dims stay valid, so the element type alone causes the refusal.
  bytes[0].dataType = nevra::kUint8;
  EXPECT_EQ(s->Execute(&bytes, &outputs), nevra::kTensorMismatch);
  EXPECT_EQ(s->Execute(nullptr, &outputs), nevra::kInvalidArgument);
  EXPECT_EQ(s->Execute(&inputs, nullptr), nevra::kInvalidArgument);
}

TEST_F(NevraOpen, InjectedFailuresHitTheNextCallsAndCallsAreCounted) {
  // Taken as a baseline, so the later checks compare differences and do not assume that no other
  // session exists.
  const int live = nevra_test_live_sessions();
  nevra_test_fail_next(NEVRA_TEST_CREATE, 1);
  EXPECT_EQ(CreateNevraSession(), nullptr);
  SessionPtr s(CreateNevraSession());
  ASSERT_TRUE(s);
  EXPECT_EQ(nevra_test_live_sessions(), live + 1);

  nevra::NevraOptionsV4 o = FailureOptions();
  // Two failures are armed, so the first two calls fail and the third gets through with the same
  // options.
  nevra_test_fail_next(NEVRA_TEST_OPEN, 2);
  EXPECT_EQ(s->Open(&o), nevra::kInjectedFailure);
  EXPECT_EQ(s->Open(&o), nevra::kInjectedFailure);
  EXPECT_EQ(s->Open(&o), nevra::kOk);

  std::vector<int> dims;
  nevra_test_fail_next(NEVRA_TEST_QUERY_DIMS, 1);
  EXPECT_EQ(s->GetInputDims(0, &dims), nevra::kInjectedFailure);
  EXPECT_EQ(s->GetInputDims(0, &dims), nevra::kOk);

  std::vector<float> features(static_cast<std::size_t>(kW) * kH * kC, 0.0f);
  std::vector<nevra::DataBuffer> inputs{InputBuffer(features.data())}, outputs;
  nevra_test_fail_next(NEVRA_TEST_EXECUTE, 1);
  EXPECT_EQ(s->Execute(&inputs, &outputs), nevra::kInjectedFailure);
  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(s->Execute(&inputs, &outputs), nevra::kOk);
  ASSERT_EQ(outputs.size(), 1u);

  nevra_test_fail_next(NEVRA_TEST_CLOSE, 1);
  EXPECT_EQ(s->Close(), nevra::kInjectedFailure);
  EXPECT_EQ(s->GetInputDims(0, &dims), nevra::kOk);  // still open

  // Failed calls count too: one failed and one good create make 2, two failed opens and a good one
  // make 3, and the three dimension queries include the one after the failed Close.
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CREATE), 2);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_OPEN), 3);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_QUERY_DIMS), 3);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_EXECUTE), 2);
  EXPECT_EQ(nevra_test_call_count(NEVRA_TEST_CLOSE), 1);
  EXPECT_EQ(nevra_test_call_count(99), -1);
  // The session is still open here, so destroying it without a successful Close must also bring
  // the live count back.
  s.reset();
  EXPECT_EQ(nevra_test_live_sessions(), live);
}

}  // namespace
