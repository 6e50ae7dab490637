// LfrcIME: the motion estimator's view of its networks, addressed by a model index.
#ifndef ORVANE_LFRC_BACKENDS_LFRC_IME_H
#define ORVANE_LFRC_BACKENDS_LFRC_IME_H

#include <nevra/nevra.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvane.h"

namespace orvanelib {

// Every operation but Init and Configure takes the model index last. Implementations are held and
// destroyed as themselves (shared ownership of the concrete type), never deleted through this interface.
class LfrcIME {
 public:
  virtual void Init(const std::vector<std::string>& models, const std::vector<std::vector<std::string>>& inputs,
                    const std::vector<std::vector<std::string>>& outputs, LNpuType npuType,
                    LQuantizationType quantizationType) = 0;
  // 1 when every model was initialised and configured, 0 otherwise (the reverse of the adapters' sense).
  virtual int Configure(int createSession) = 0;
  virtual int Inference(const std::vector<void*>& inputs, std::vector<nevra::DataBuffer>* outputs, int model) = 0;
  virtual int Inference(const std::vector<int>& inputs, std::vector<int>* outputs, int model) = 0;
  virtual int Inference(const std::vector<nevra::DataBufferOpt>& inputs, std::vector<nevra::DataBufferOpt>* outputs,
                        int model) = 0;
  virtual int Shape(char letter, int model) = 0;
  virtual int GetInputCount(int model) = 0;
  virtual int GetOutputCount(int model) = 0;
  virtual int64_t GetInputSize(int model) = 0;
  virtual int64_t GetOutputSize(int model) = 0;
  virtual int AllocateAshmem(size_t size, int* fd, int model) = 0;
  virtual int GetBufferPtr(int fd, void*& address, int model) = 0;
  virtual void* GetWorkingBuffer(int index, int64_t size, int model) = 0;
  virtual void GetEncoding(float* scale, float* offset, int model) = 0;

 protected:
  ~LfrcIME() = default;
};

}  // namespace orvanelib

#endif
