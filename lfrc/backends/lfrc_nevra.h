// LfrcNevra: one network file and one session of the NPU runtime (libnevra_vndk.so).
#ifndef ORVANE_LFRC_BACKENDS_LFRC_NEVRA_H
#define ORVANE_LFRC_BACKENDS_LFRC_NEVRA_H

#include <map>
#include <memory>

#include "lfrc/backends/lfrc_inpu.h"

namespace orvanelib {

// The byte size recorded for the first output tensor, whatever the network reports.
constexpr int64_t kLfrcNevraOutputBytes = 12533760;

class LfrcNevra : public LfrcINpu {
 public:
  LfrcNevra() = default;
  ~LfrcNevra() override;
  LfrcNevra(const LfrcNevra&) = delete;
  LfrcNevra& operator=(const LfrcNevra&) = delete;

  int Init(const std::string& modelPath, const std::vector<std::string>& inputNames,
           const std::vector<std::string>& outputNames, LNpuType npuType, LQuantizationType quantizationType,
           int createSession) override;
  int Configure() override;
  int Inference(const std::vector<void*>& inputs, std::vector<nevra::DataBuffer>* outputs) override;
  int Inference(const std::vector<int>& inputs, std::vector<int>* outputs) override;
  int Inference(const std::vector<nevra::DataBufferOpt>& inputs,
                std::vector<nevra::DataBufferOpt>* outputs) override;
  int64_t GetInputSize() override;
  int64_t GetOutputSize() override;
  int Shape(char letter) override;
  int GetInputCount() override;
  int GetOutputCount() override;
  int AllocateAshmem(size_t size, int* fd) override;
  int GetBufferPtr(int fd, void*& address) override;
  void* GetWorkingBuffer(int index, int64_t size) override;
  void GetEncoding(float* scale, float* offset) override;

  // A buffer of GetWorkingBuffer: owned here, freed with the adapter.
  struct WorkingBuffer {
    std::unique_ptr<uint8_t[]> data;
    int64_t size;
  };

  nevra::NevraOptionsV4 options;             // model path, tensor names and the runtime's option words
  nevra::NevraSession* session = nullptr;    // null until Init creates one
  nevra::DataBuffer inputDescription;        // input 0: dims in the adapter's order, type code, layout flag
  std::vector<nevra::TensorSize> outputSizes;  // one per output name
  std::map<int, void*> mappedBuffers;        // descriptor -> the runtime's mapping (not ours to free)
  std::map<int, WorkingBuffer> workingBuffers;
};

}  // namespace orvanelib

#endif
