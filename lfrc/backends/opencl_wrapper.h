// OpenCLWrapper: reaches the OpenCL runtime at run time, either directly or through Android's
// vendor-support loader, and keeps the entry points the preparer calls.
//
// The entry points are process-wide. They are published by the first wrapper whose lookups all succeed and
// stay untouched while any wrapper uses them: a wrapper whose load or lookups fail never writes them, and
// it reports isLoaded() false so that nothing calls through it. They are cleared when the last user goes.
// Each wrapper releases its own handle when it is destroyed, but the runtime that supplied the entry points
// stays loaded for the rest of the process (so later wrappers find it with the no-load probe).
#ifndef ORVANE_LFRC_BACKENDS_OPENCL_WRAPPER_H
#define ORVANE_LFRC_BACKENDS_OPENCL_WRAPPER_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

namespace orvanelib {

class OpenCLWrapper {
 public:
  OpenCLWrapper();
  ~OpenCLWrapper();
  OpenCLWrapper(const OpenCLWrapper&) = delete;
  OpenCLWrapper& operator=(const OpenCLWrapper&) = delete;

  // Looks the 21 entry points up in `handle`; true when all were found (and this wrapper may call them).
  bool loadCLSymbols(void* handle);
  void* loadSphalLibraryThroughVndkSupport(const char* name);
  int unloadSphalLibraryThroughVndkSupport(void* handle);

  // True when this wrapper found every entry point and may call them.
  bool isLoaded() const { return symbolsLoaded; }

  static decltype(&::clGetPlatformIDs) clGetPlatformIDs;
  static decltype(&::clGetPlatformInfo) clGetPlatformInfo;
  static decltype(&::clGetDeviceIDs) clGetDeviceIDs;
  static decltype(&::clCreateContext) clCreateContext;
  static decltype(&::clCreateCommandQueue) clCreateCommandQueue;
  static decltype(&::clCreateProgramWithSource) clCreateProgramWithSource;
  static decltype(&::clBuildProgram) clBuildProgram;
  static decltype(&::clCreateKernel) clCreateKernel;
  static decltype(&::clCreateBuffer) clCreateBuffer;
  static decltype(&::clSetKernelArg) clSetKernelArg;
  static decltype(&::clEnqueueNDRangeKernel) clEnqueueNDRangeKernel;
  static decltype(&::clFlush) clFlush;
  static decltype(&::clEnqueueWriteBuffer) clEnqueueWriteBuffer;
  static decltype(&::clEnqueueReadBuffer) clEnqueueReadBuffer;
  static decltype(&::clReleaseMemObject) clReleaseMemObject;
  static decltype(&::clReleaseKernel) clReleaseKernel;
  static decltype(&::clReleaseProgram) clReleaseProgram;
  static decltype(&::clReleaseCommandQueue) clReleaseCommandQueue;
  static decltype(&::clReleaseContext) clReleaseContext;
  static decltype(&::clReleaseDevice) clReleaseDevice;
  static decltype(&::clFinish) clFinish;

 private:
  using LoadSphalFn = void* (*)(const char*, int);
  using UnloadSphalFn = int (*)(void*);

  void* openclHandle = nullptr;
  void* vndkHandle = nullptr;
  bool throughSupport = true;
  LoadSphalFn androidLoadSphalLibrary = nullptr;
  UnloadSphalFn androidUnloadSphalLibrary = nullptr;
  bool symbolsLoaded = false;
};

}  // namespace orvanelib

#endif
