// Recording stand-ins for the back-ends of one job, so that each stage can be made to pass or fail.
#ifndef ORVANE_TESTS_LFRC_JOB_TEST_FAKES_H
#define ORVANE_TESTS_LFRC_JOB_TEST_FAKES_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lfrc/backends/lfrc_ifd.h"
#include "lfrc/backends/lfrc_iip.h"
#include "lfrc/backends/lfrc_ime.h"
#include "lfrc/backends/lfrc_imc.h"
#include "lfrc/lfrc_job.h"

namespace job_test {

using namespace orvanelib;

// Keeps the arguments of the latest call and returns the configured result. It writes nothing to
// the output, so the working buffer stays as the estimator handed it out.
struct FakePreparer : LfrcIIP {
  int result = 0;
  int calls = 0;
  std::vector<const unsigned char*> inputs;
  void* output = nullptr;
  int w = 0, h = 0, c = 0, W = 0, H = 0, C = 0;
  bool flag = false, nhwc = false;
  int PrepareInput(unsigned char* const* in, int w_, int h_, int c_, void* const* out, int W_, int H_, int C_,
                   bool flag_, bool nhwc_) override {
    ++calls;
    // Stores the pointers, not the pixels, and needs at least two input planes.
    inputs = {in[0], in[1]};
    output = out[0];
    w = w_, h = h_, c = c_, W = W_, H = H_, C = C_, flag = flag_, nhwc = nhwc_;
    return result;
  }
};

// An estimator of one network with a configurable description and inference result.
struct FakeEstimator final : LfrcIME {
  int inputCount = 1;
  // Bytes for 480 * 272 * 8 floats. It has to cover w * h * c * 4, or the job refuses the pair
  // before any stage runs.
  int64_t inputSize = 480 * 272 * 8 * 4;
  int w = 480, h = 272, c = 8;
  bool giveBuffers = true;
  int inferenceResult = 0;
  bool giveOutput = true;
  nevra::DataBuffer output;
  std::vector<float> flow;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  int workingBufferCalls = 0;
  int inferenceCalls = 0;
  int inputCountCalls = 0;

  // Without a flow, the output record has no data.
  explicit FakeEstimator(bool withFlow = true) {
    if (withFlow) flow.assign(480 * 272 * 24, 0.25f);
    // Points into the flow vector of this same object, so resizing the vector, or copying the
    // fake, would leave the record pointing at the wrong memory.
    output.data = withFlow ? flow.data() : nullptr;
    output.dims = {1, 272, 480, 24};
    output.layout = 1;
  }
  void Init(const std::vector<std::string>&, const std::vector<std::vector<std::string>>&,
            const std::vector<std::vector<std::string>>&, LNpuType, LQuantizationType) override {}
  int Configure(int) override { return 1; }
  int Inference(const std::vector<void*>&, std::vector<nevra::DataBuffer>* out, int) override {
    ++inferenceCalls;
    // The record is handed out independently of the result code, so a test can combine a failing
    // code with valid output, or success with no output at all.
    if (giveOutput) out->push_back(output);
    return inferenceResult;
  }
  int Inference(const std::vector<int>&, std::vector<int>*, int) override { return 1; }
  int Inference(const std::vector<nevra::DataBufferOpt>&, std::vector<nevra::DataBufferOpt>*, int) override {
    return 1;
  }
  int Shape(char letter, int) override { return letter == 'w' ? w : letter == 'h' ? h : letter == 'c' ? c : -1; }
  int GetInputCount(int) override {
    // Counted so that a test can tell which job's estimator a pair reached, even when the count
    // returned is 0 and the pair ends there.
    ++inputCountCalls;
    return inputCount;
  }
  int GetOutputCount(int) override { return 1; }
  int64_t GetInputSize(int) override { return inputSize; }
  // The size of the flow in bytes: 480 * 272 * 24 * 4.
  int64_t GetOutputSize(int) override { return 12533760; }
  int AllocateAshmem(size_t, int*, int) override { return 1; }
  int GetBufferPtr(int, void*&, int) override { return 1; }
  void* GetWorkingBuffer(int, int64_t size, int) override {
    ++workingBufferCalls;
    if (!giveBuffers) return nullptr;
    // The trailing parentheses zero the buffer. The fake owns it, and growth of the vector moves
    // only the owning pointers, so addresses handed out earlier stay valid.
    buffers.emplace_back(new uint8_t[static_cast<size_t>(size)]());
    return buffers.back().get();
  }
  void GetEncoding(float*, float*, int) override {}
};

struct FakeCompensator : LfrcIMC {
  int result = 0;
  int calls = 0;
  float* flow = nullptr;
  LImage* in[2] = {nullptr, nullptr};
  LImage* out = nullptr;
  int mode = -1;
  std::vector<float> flowCopy;  // the first flow values, taken during the call
  size_t copyFloats = 0;
  int InitMC(int, int, int, LImageFormat, bool, bool) override { return 0; }
  int DoMC(float* f, LImage** i, LImage** o, int m) override {
    ++calls;
    flow = f;
    in[0] = i[0], in[1] = i[1];
    out = o[0];
    mode = m;
    // With copyFloats at 0 the range is empty and the flow is not read, so tests that ignore the
    // values need no valid flow behind the pointer.
    flowCopy.assign(f, f + copyFloats);
    return result;
  }
};

struct FdCall {
  int method;
  std::vector<FDImageData> images;
  std::vector<std::vector<void*>> planes;  // the plane lists, copied during the call
  int index;
  bool channelLast;
  // Records only whether a pointer was passed, not the value behind it.
  bool hasComplexity;
  float scale;
};

struct FakeDetector : LfrcIFD {
  int early = 0, inter = 0, final = 0;
  std::vector<FdCall> calls;
  int DoFD(int method, std::vector<FDImageData> images, int index, bool channelLast, const double* complexity,
           float scale) override {
    // The initialisers follow the member order of FdCall, so reordering its fields would break
    // this line; the empty braces are the plane lists filled below.
    FdCall c{method, images, {}, index, channelLast, complexity != nullptr, scale};
    // The number of planes is implied by the method: left, right and output for the final check,
    // left and right for the early one, and the flow alone otherwise.
    const size_t planeCount = method == FDMETHOD_FINAL ? 3 : method == FDMETHOD_EARLY ? 2 : 1;
    for (size_t i = 0; i < images.size(); ++i) {
      // Only the first image has several planes; the second image of the final check is the flow,
      // with one.
      const size_t n = i == 0 ? planeCount : 1;
      c.planes.emplace_back(images[i].data, images[i].data + n);
    }
    calls.push_back(c);
    return method == FDMETHOD_EARLY ? early : method == FDMETHOD_INTER ? inter : final;
  }
};

}  // namespace job_test

#endif
