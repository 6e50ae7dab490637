// LfrcINpu: one network on the device's NPU runtime, behind the adapter that the motion estimator and the
// failure detector drive.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_INPU_H
#define ORVANE_LFRC_BACKENDS_LFRC_INPU_H

#include <nevra/nevra.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvane.h"

namespace orvanelib {

// Results are 0 for success and 1 for failure unless stated otherwise.
class LfrcINpu {
 public:
  virtual ~LfrcINpu() = default;

  // Fills the runtime's option record for the network file; creates the session when createSession is
  // nonzero (1 when that failed).
  virtual int Init(const std::string& modelPath, const std::vector<std::string>& inputNames,
                   const std::vector<std::string>& outputNames, LNpuType npuType,
                   LQuantizationType quantizationType, int createSession) = 0;
  // Opens the network and learns the shape of input 0 and the output sizes.
  virtual int Configure() = 0;
  // Runs the network on plain input buffers; the runtime fills `outputs` (session-owned addresses).
  virtual int Inference(const std::vector<void*>& inputs, std::vector<nevra::DataBuffer>* outputs) = 0;
  // Runs the network on shared-memory descriptors mapped through GetBufferPtr; `outputs` is only read.
  virtual int Inference(const std::vector<int>& inputs, std::vector<int>* outputs) = 0;
  // Runs the network on the runtime's descriptor buffers as given.
  virtual int Inference(const std::vector<nevra::DataBufferOpt>& inputs,
                        std::vector<nevra::DataBufferOpt>* outputs) = 0;
  // Byte size of one input tensor.
  virtual int64_t GetInputSize() = 0;
  // Byte size recorded for the first output; -1 when there is none.
  virtual int64_t GetOutputSize() = 0;
  // A dimension of input 0 by letter (B/N, C, H, W in either case); -1 for any other or when unknown.
  virtual int Shape(char letter) = 0;
  virtual int GetInputCount() = 0;
  virtual int GetOutputCount() = 0;
  // Creates a shared-memory area of `size` bytes in the session; writes its descriptor.
  virtual int AllocateAshmem(size_t size, int* fd) = 0;
  // Maps a descriptor; writes its address (the first mapping of a descriptor is the one kept).
  virtual int GetBufferPtr(int fd, void*& address) = 0;
  // A zero-filled buffer of `size` bytes owned by the adapter, or null.
  virtual void* GetWorkingBuffer(int index, int64_t size) = 0;
  // Does nothing.
  virtual void GetEncoding(float* scale, float* offset) = 0;
};

}  // namespace orvanelib

#endif
