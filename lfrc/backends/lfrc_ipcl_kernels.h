// The OpenCL C program of the GPU input preparation and the options it is built with.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IPCL_KERNELS_H
#define ORVANE_LFRC_BACKENDS_LFRC_IPCL_KERNELS_H

namespace orvanelib {

// Source of the kernels "ConcatWithSubSample" and "Unshuffle", built as one program.
extern const char* const gLfrcIPCLKernelPrograms;
// Build options: the sample types and the normalisation to 0..1.
extern const char* const gLfrcIPCLOptions;

}  // namespace orvanelib

#endif
