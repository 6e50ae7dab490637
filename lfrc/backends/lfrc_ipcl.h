// LfrcIPCL: the preparer that builds the motion network's input on the GPU with OpenCL. One is shared by
// all jobs; PrepareInput runs whole under its mutex.
//
// Both fitted luma planes are subsampled by two and normalised ("ConcatWithSubSample"), then each two-by-two
// block of the half-size pair becomes the eight channels of one output pixel ("Unshuffle"): planes of
// w x h give a tensor of (w / 4) x (h / 4) x 8 floats.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IPCL_H
#define ORVANE_LFRC_BACKENDS_LFRC_IPCL_H

#include <cstddef>
#include <mutex>

#include "lfrc/backends/lfrc_iip.h"
#include "lfrc/backends/opencl_wrapper.h"

namespace orvanelib {

class LfrcIPCL : public LfrcIIP {
 public:
  LfrcIPCL();
  ~LfrcIPCL() override;
  LfrcIPCL(const LfrcIPCL&) = delete;
  LfrcIPCL& operator=(const LfrcIPCL&) = delete;

  // 0 on success; 1 for arguments that do not describe a w x h x c pair and its (w / 4) x (h / 4) x 8
  // tensor, or when the working buffers cannot be made or are too small for this call; otherwise the
  // first failing OpenCL call's error code.
  int PrepareInput(unsigned char* const* inputs, int w, int h, int c, void* const* outputs, int W, int H, int C,
                   bool unused, bool isNHWC) override;

  // Finds the first OpenCL device and builds the program and both kernels; 0 on success (also when there
  // is no platform or device, with nothing created), else the failing call's error code.
  int CLInit();
  // Creates the buffers that do not exist yet: inputs of w x h x c bytes, the intermediate image and the
  // output of W x H x C floats. 0 when all four exist, else 1.
  int CLCreateWorkingBuffer(int w, int h, int c, int W, int H, int C);
  // Both launches return the OR of their calls' results.
  int CLConcatWithSubSample(cl_mem input0, cl_mem input1, cl_mem output, int gw, int gh, int channels, int step);
  int CLUnshuffle(cl_mem input, cl_mem output, int W, int H, int C, bool isNHWC);

 private:
  std::mutex mutex;
  OpenCLWrapper wrapper;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
  cl_kernel concatKernel = nullptr;
  cl_kernel unshuffleKernel = nullptr;
  cl_mem input0 = nullptr;
  cl_mem input1 = nullptr;
  cl_mem intermediate = nullptr;
  cl_mem output = nullptr;
  // Sizes the buffers were made with (bytes): a later call must fit in them.
  size_t input0Bytes = 0;
  size_t input1Bytes = 0;
  size_t intermediateBytes = 0;
  size_t outputBytes = 0;
};

}  // namespace orvanelib

#endif
