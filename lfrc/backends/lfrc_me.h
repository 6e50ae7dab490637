// LfrcME: a list of networks, one LfrcNevra adapter per model, every operation forwarded by model index.
//
// The forwarding operations test the model index as a bounds-checked vector access does: an index at or
// beyond the number of adapters throws std::out_of_range. An empty adapter slot gives the default result.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_ME_H
#define ORVANE_LFRC_BACKENDS_LFRC_ME_H

#include <memory>

#include "lfrc/backends/lfrc_ime.h"
#include "lfrc/backends/lfrc_inpu.h"

namespace orvanelib {

class LfrcME final : public LfrcIME {
 public:
  LfrcME() = default;
  ~LfrcME();
  LfrcME(const LfrcME&) = delete;
  LfrcME& operator=(const LfrcME&) = delete;

  void Init(const std::vector<std::string>& models, const std::vector<std::vector<std::string>>& inputs,
            const std::vector<std::vector<std::string>>& outputs, LNpuType npuType,
            LQuantizationType quantizationType) override;
  int Configure(int createSession) override;
  int Inference(const std::vector<void*>& inputs, std::vector<nevra::DataBuffer>* outputs, int model) override;
  int Inference(const std::vector<int>& inputs, std::vector<int>* outputs, int model) override;
  int Inference(const std::vector<nevra::DataBufferOpt>& inputs, std::vector<nevra::DataBufferOpt>* outputs,
                int model) override;
  int Shape(char letter, int model) override;
  int GetInputCount(int model) override;
  int GetOutputCount(int model) override;
  int64_t GetInputSize(int model) override;
  int64_t GetOutputSize(int model) override;
  int AllocateAshmem(size_t size, int* fd, int model) override;
  int GetBufferPtr(int fd, void*& address, int model) override;
  void* GetWorkingBuffer(int index, int64_t size, int model) override;
  void GetEncoding(float* scale, float* offset, int model) override;

  int32_t npuType = 0;
  int32_t quantizationType = 0;
  std::vector<std::string> models;
  std::vector<std::vector<std::string>> inputs;
  std::vector<std::vector<std::string>> outputs;
  std::vector<std::shared_ptr<LfrcINpu>> adapters;  // one per configured model, in model order

 private:
  LfrcINpu* adapter(int model) const;  // throws std::out_of_range; null for an empty slot
};

}  // namespace orvanelib

#endif
