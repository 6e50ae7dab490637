// LfrcIPCL: the network input made on the GPU with the two kernels of the preparation program.
#include "lfrc/backends/lfrc_ipcl.h"

#include <algorithm>
#include <climits>

#include "lfrc/backends/lfrc_ipcl_kernels.h"

namespace orvanelib {
namespace {

using CL = OpenCLWrapper;

constexpr int kTensorChannels = 8;  // two frames times a two-by-two block

// Writes the size only when a buffer was made, so the recorded sizes that PrepareInput checks
// against belong to buffers that exist.
cl_mem CreateBuffer(cl_context context, cl_mem_flags flags, size_t bytes, size_t* made) {
  cl_int error = CL_SUCCESS;
  cl_mem buffer = CL::clCreateBuffer(context, flags, bytes, nullptr, &error);
  if (error != CL_SUCCESS) buffer = nullptr;
  if (buffer != nullptr) *made = bytes;
  return buffer;
}

}  // namespace

// The result of the set-up is not kept. A set-up that stopped early shows later through the null
// handles, which the other methods test before they use them.
LfrcIPCL::LfrcIPCL() { CLInit(); }

// Releases in roughly the reverse order of creation. Each handle is tested on its own because the
// set-up may have stopped at any step and the buffers are made only by the first preparation.
LfrcIPCL::~LfrcIPCL() {
  if (!wrapper.isLoaded()) return;  // nothing was created
  if (output != nullptr) CL::clReleaseMemObject(output);
  if (intermediate != nullptr) CL::clReleaseMemObject(intermediate);
  if (input1 != nullptr) CL::clReleaseMemObject(input1);
  if (input0 != nullptr) CL::clReleaseMemObject(input0);
  if (unshuffleKernel != nullptr) CL::clReleaseKernel(unshuffleKernel);
  if (concatKernel != nullptr) CL::clReleaseKernel(concatKernel);
  if (program != nullptr) CL::clReleaseProgram(program);
  if (queue != nullptr) CL::clReleaseCommandQueue(queue);
  if (context != nullptr) CL::clReleaseContext(context);
  if (device != nullptr) CL::clReleaseDevice(device);
}

// Runs once from the constructor, each step needing the handle made before it. On an error it
// returns at once and leaves what exists to the destructor.
int LfrcIPCL::CLInit() {
  if (!wrapper.isLoaded()) return 0;  // no runtime: nothing to create, every preparation fails
  cl_uint platformCount = 0;
  cl_int error = CL::clGetPlatformIDs(0, nullptr, &platformCount);
  if (error != CL_SUCCESS) return error;
  if (platformCount == 0) return 0;
  cl_platform_id platforms[16] = {};
  // The array holds 16 entries, so at most that many platforms are asked for, however many are
  // reported.
  const cl_uint fetched = std::min<cl_uint>(platformCount, 16);
  error = CL::clGetPlatformIDs(fetched, platforms, nullptr);
  if (error != CL_SUCCESS) return error;
  for (cl_uint i = 0; i < fetched; ++i) {
    char name[1024] = {};
    error = CL::clGetPlatformInfo(platforms[i], CL_PLATFORM_NAME, sizeof name, name, nullptr);
    if (error != CL_SUCCESS) return error;
  }

  // Only the first platform is searched, for a device of any type. With no device the context
  // stays null, and CLCreateWorkingBuffer then refuses every preparation.
  cl_uint deviceCount = 0;
  error = CL::clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount);
  if (error != CL_SUCCESS) return error;
  if (deviceCount == 0) return 0;
  cl_device_id first = nullptr;
  error = CL::clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_ALL, 1, &first, nullptr);
  if (error != CL_SUCCESS) return error;
  device = first;

  context = CL::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
  if (error != CL_SUCCESS) {
    context = nullptr;
    return error;
  }
  // With no properties set the queue runs in order. The preparation relies on this: its kernels
  // and the final read are chained without events.
  queue = CL::clCreateCommandQueue(context, device, 0, &error);
  if (error != CL_SUCCESS) {
    queue = nullptr;
    return error;
  }
  const char* source = gLfrcIPCLKernelPrograms;
  program = CL::clCreateProgramWithSource(context, 1, &source, nullptr, &error);
  if (error != CL_SUCCESS) {
    program = nullptr;
    return error;
  }
  // No callback is given, so the call returns when the build is done. After a failed build the
  // program handle remains for the destructor, while both kernels stay null.
  error = CL::clBuildProgram(program, 1, &device, gLfrcIPCLOptions, nullptr, nullptr);
  if (error != CL_SUCCESS) return error;
  // The name must match the function in the kernel source exactly, as must the one for the second
  // kernel below.
  concatKernel = CL::clCreateKernel(program, "ConcatWithSubSample", &error);
  if (error != CL_SUCCESS) {
    concatKernel = nullptr;
    return error;
  }
  unshuffleKernel = CL::clCreateKernel(program, "Unshuffle", &error);
  if (error != CL_SUCCESS) {
    unshuffleKernel = nullptr;
    return error;
  }
  return 0;
}

// Makes only what is missing, so after a partial failure the next call retries just the absent
// buffers. Existing ones are not resized, and a result of 0 does not say that they are large
// enough; PrepareInput compares the sizes.
int LfrcIPCL::CLCreateWorkingBuffer(int w, int h, int c, int W, int H, int C) {
  if (!wrapper.isLoaded() || context == nullptr) return 1;
  if (w <= 0 || h <= 0 || c <= 0 || W <= 0 || H <= 0 || C <= 0) return 1;
  const size_t inBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c);
  const size_t floatBytes = static_cast<size_t>(W) * static_cast<size_t>(H) * static_cast<size_t>(C) * sizeof(float);
  if (input0 == nullptr) input0 = CreateBuffer(context, CL_MEM_READ_ONLY, inBytes, &input0Bytes);
  if (input1 == nullptr) input1 = CreateBuffer(context, CL_MEM_READ_ONLY, inBytes, &input1Bytes);
  // The half-size pair has as many floats as the tensor, so one size serves both. For planes of
  // 1024x576, 512 x 288 x 2 and 256 x 144 x 8 are both 294912 floats, or 1179648 bytes.
  if (intermediate == nullptr) intermediate = CreateBuffer(context, CL_MEM_READ_WRITE, floatBytes, &intermediateBytes);
  if (output == nullptr) output = CreateBuffer(context, CL_MEM_WRITE_ONLY, floatBytes, &outputBytes);
  return input0 != nullptr && input1 != nullptr && intermediate != nullptr && output != nullptr ? 0 : 1;
}

// Queues the first kernel with one work item per kept sample, gw x gh in all. It returns without
// waiting for the result.
int LfrcIPCL::CLConcatWithSubSample(cl_mem in0, cl_mem in1, cl_mem out, int gw, int gh, int channels, int step) {
  if (!wrapper.isLoaded() || concatKernel == nullptr || queue == nullptr) return CL_INVALID_KERNEL;
  // The kernel's parameters are 32-bit ints passed by address and size, so the values need
  // variables of exactly that type. Argument numbers follow the parameter order in the kernel
  // source.
  const cl_int scale = step, width = gw, height = gh, c = channels;
  cl_int r = CL_SUCCESS;
  // CL_SUCCESS is 0, so any failing call leaves the result nonzero. When several fail, the
  // combined value need not be a real error code and only its being nonzero counts.
  r |= CL::clSetKernelArg(concatKernel, 0, sizeof(cl_mem), &in0);
  r |= CL::clSetKernelArg(concatKernel, 1, sizeof(cl_mem), &in1);
  r |= CL::clSetKernelArg(concatKernel, 2, sizeof(cl_int), &scale);
  r |= CL::clSetKernelArg(concatKernel, 3, sizeof(cl_int), &width);
  r |= CL::clSetKernelArg(concatKernel, 4, sizeof(cl_int), &height);
  r |= CL::clSetKernelArg(concatKernel, 5, sizeof(cl_int), &c);
  r |= CL::clSetKernelArg(concatKernel, 6, sizeof(cl_mem), &out);
  const size_t global[2] = {static_cast<size_t>(gw), static_cast<size_t>(gh)};
  // The kernel takes its output row width as groups times local size, which equals gw when the
  // local width divides it: 512 gives 32 groups of 16. A grid narrower than 16 or lower than 4
  // uses its own size as the local one.
  const size_t local[2] = {std::min<size_t>(global[0], 16), std::min<size_t>(global[1], 4)};
  r |= CL::clEnqueueNDRangeKernel(queue, concatKernel, 2, nullptr, global, local, 0, nullptr, nullptr);
  r |= CL::clFlush(queue);
  return r;
}

// Queues the second kernel with one work item per output pixel. Its input must be the pair image
// of 2W x 2H, and C must be 8, since the kernel writes eight values per pixel whatever it is
// passed.
int LfrcIPCL::CLUnshuffle(cl_mem in, cl_mem out, int W, int H, int C, bool isNHWC) {
  if (!wrapper.isLoaded() || unshuffleKernel == nullptr || queue == nullptr) return CL_INVALID_KERNEL;
  const cl_int width = W, height = H, c = C, nhwc = isNHWC ? 1 : 0;
  cl_int r = CL_SUCCESS;
  r |= CL::clSetKernelArg(unshuffleKernel, 0, sizeof(cl_mem), &in);
  r |= CL::clSetKernelArg(unshuffleKernel, 1, sizeof(cl_int), &width);
  r |= CL::clSetKernelArg(unshuffleKernel, 2, sizeof(cl_int), &height);
  r |= CL::clSetKernelArg(unshuffleKernel, 3, sizeof(cl_int), &c);
  r |= CL::clSetKernelArg(unshuffleKernel, 4, sizeof(cl_int), &nhwc);
  r |= CL::clSetKernelArg(unshuffleKernel, 5, sizeof(cl_mem), &out);
  const size_t global[2] = {static_cast<size_t>(W), static_cast<size_t>(H)};
  const size_t local[2] = {std::min<size_t>(global[0], 16), std::min<size_t>(global[1], 4)};
  r |= CL::clEnqueueNDRangeKernel(queue, unshuffleKernel, 2, nullptr, global, local, 0, nullptr, nullptr);
  r |= CL::clFlush(queue);
  return r;
}

int LfrcIPCL::PrepareInput(unsigned char* const* inputs, int w, int h, int c, void* const* outputs, int W, int H,
                           int C, bool, bool isNHWC) {
  // Kernel arguments, buffers and queue are shared by all callers. Holding the lock to the end
  // keeps another job from replacing planes or arguments between the upload and the read.
  std::lock_guard<std::mutex> lock(mutex);
  // The kernels take every second sample of every second row and then two-by-two blocks of that, so the
  // planes must split into whole blocks of four, and the tensor must be exactly (w / 4) x (h / 4) x 8: any
  // other shape would make the kernels write past the device buffers.
  if (inputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr || outputs == nullptr ||
      outputs[0] == nullptr) {
    return 1;
  }
  if (w <= 0 || h <= 0 || c <= 0 || w % 4 != 0 || h % 4 != 0) return 1;
  // Planes of 1024x576 therefore need a tensor of 256x144x8.
  if (W != w / 4 || H != h / 4 || C != kTensorChannels) return 1;
  const size_t inBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c);
  if (inBytes > static_cast<size_t>(INT_MAX)) return 1;  // the kernels index in int
  const size_t floatBytes = static_cast<size_t>(W) * static_cast<size_t>(H) * static_cast<size_t>(C) * sizeof(float);

  if (CLCreateWorkingBuffer(w, h, c, W, H, C) != 0) return 1;
  // The buffers keep the sizes of the first call; a larger call would overrun them.
  if (inBytes > input0Bytes || inBytes > input1Bytes || floatBytes > intermediateBytes || floatBytes > outputBytes) {
    return 1;
  }
  // The context can exist without a queue when the set-up stopped between the two.
  if (queue == nullptr) return CL_INVALID_COMMAND_QUEUE;

  // Blocking writes copy the plane before returning, so the caller's memory is not needed by the
  // device afterwards. A call smaller than the first fills just the start of the buffer.
  cl_int r = CL::clEnqueueWriteBuffer(queue, input0, CL_TRUE, 0, inBytes, inputs[0], 0, nullptr, nullptr);
  if (r != CL_SUCCESS) return r;
  r = CL::clEnqueueWriteBuffer(queue, input1, CL_TRUE, 0, inBytes, inputs[1], 0, nullptr, nullptr);
  if (r != CL_SUCCESS) return r;
  // Half-size grid, two channels for the two frames, and a step of 2 in each direction.
  r = CLConcatWithSubSample(input0, input1, intermediate, w / 2, h / 2, 2, 2);
  if (r != CL_SUCCESS) return r;
  r = CLUnshuffle(intermediate, output, W, H, C, isNHWC);
  if (r != CL_SUCCESS) return r;
  // The blocking read on the in-order queue waits for both kernels, so the tensor is complete when
  // it returns. outputs[0] must have room for W x H x C floats.
  r = CL::clEnqueueReadBuffer(queue, output, CL_TRUE, 0, floatBytes, outputs[0], 0, nullptr, nullptr);
  if (r != CL_SUCCESS) return r;
  r = CL::clFlush(queue);
  if (r != CL_SUCCESS) return r;
  r = CL::clFinish(queue);
  if (r != CL_SUCCESS) return r;
  return 0;
}

}  // namespace orvanelib
