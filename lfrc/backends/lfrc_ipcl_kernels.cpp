// The OpenCL C program of the GPU input preparation.
//
// ConcatWithSubSample takes every scale-th sample of every scale-th row of two planes of width w x scale and
// writes them, normalised, as pairs of floats (frame A, frame B) into an image of the global width.
// Unshuffle reads that two-channel image as one of width 2 x (global width) and moves each two-by-two block
// into the eight channels of one output pixel: the block of channel 0 in row-major order, then that of
// channel 1; channel-last when isNHWC is set, else as eight planes of w x h.
#include "lfrc/backends/lfrc_ipcl_kernels.h"

namespace orvanelib {

const char* const gLfrcIPCLKernelPrograms = R"CLC(
#pragma OPENCL EXTENSION cl_khr_fp16 : enable

__kernel void ConcatWithSubSample(__global const CLInType* input0, __global const CLInType* input1,
                                  int scale, int w, int h, int c, __global CLOutType* output) {
  const int x = (int)(get_group_id(0) * get_local_size(0) + get_local_id(0));
  const int y = (int)(get_group_id(1) * get_local_size(1) + get_local_id(1));
  const int row_size = (int)(get_num_groups(0) * get_local_size(0));
  const int in_pos = (y * scale) * (w * scale) + x * scale;
  const int out_pos = y * row_size + x;
  output[out_pos * c + 0] = CL_NORMALIZE(input0[in_pos]);
  output[out_pos * c + 1] = CL_NORMALIZE(input1[in_pos]);
}

__kernel void Unshuffle(__global const CLOutType* input, int w, int h, int c, int isNHWC,
                        __global CLOutType* output) {
  const int x = (int)(get_group_id(0) * get_local_size(0) + get_local_id(0));
  const int y = (int)(get_group_id(1) * get_local_size(1) + get_local_id(1));
  const int row_size = (int)(get_num_groups(0) * get_local_size(0));
  const int in_pos = (2 * y) * (2 * row_size) + 2 * x;
  const int below = in_pos + 2 * row_size;
  const int out_pos = y * w + x;
  CLOutType v[8];
  v[0] = input[in_pos * 2];
  v[1] = input[(in_pos + 1) * 2];
  v[2] = input[below * 2];
  v[3] = input[(below + 1) * 2];
  v[4] = input[in_pos * 2 + 1];
  v[5] = input[(in_pos + 1) * 2 + 1];
  v[6] = input[below * 2 + 1];
  v[7] = input[(below + 1) * 2 + 1];
  if (isNHWC != 0) {
    for (int k = 0; k < 8; ++k) output[out_pos * 8 + k] = v[k];
  } else {
    const int plane = w * h;
    for (int k = 0; k < 8; ++k) output[k * plane + out_pos] = v[k];
  }
}
)CLC";

const char* const gLfrcIPCLOptions =
    "-D CLInType=uchar -D CLOutType=float -D CL_NORMALIZE(x)=((x)*0.0039215686274509803921568627451f)";

}  // namespace orvanelib
