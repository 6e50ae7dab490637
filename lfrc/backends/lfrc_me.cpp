// LfrcME: builds one adapter per model and forwards every operation to the adapter of a model index.
#include "lfrc/backends/lfrc_me.h"

#include <stdexcept>

#include "lfrc/backends/lfrc_nevra.h"

namespace orvanelib {

// Serves a set of networks that callers address by their position in the model list. Init only
// records names and types; Configure must follow, because it creates the adapters that the other
// calls look up, and while that list is empty any index throws. A forwarding call fetches its
// adapter first and passes the arguments on only if the slot is filled. Success is 1 from
// Configure but 0 from Inference, so the two results cannot be tested alike.
LfrcME::~LfrcME() {
  while (!adapters.empty()) adapters.pop_back();  // last adapter first
}

void LfrcME::Init(const std::vector<std::string>& m, const std::vector<std::vector<std::string>>& in,
                  const std::vector<std::vector<std::string>>& out, LNpuType npu, LQuantizationType quantization) {
  models = m;
  inputs = in;
  outputs = out;
  npuType = npu;
  quantizationType = quantization;
}

// Stops at the first model that fails, and an empty model list also counts as failure. The adapter
// is stored before it is set up, so a failed one stays in the list. With three models on a fresh
// object, where the second fails, the result is 0, adapters holds two entries, index 1 reaches the
// failed adapter and index 2 throws.
int LfrcME::Configure(int createSession) {
  bool ok = false;
  for (size_t i = 0; i < models.size(); ++i) {
    auto adapter = std::make_shared<LfrcNevra>();
    adapters.push_back(adapter);
    // A model without its own name lists is configured with empty ones (the runtime then takes all).
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& in = i < inputs.size() ? inputs[i] : kNone;
    const std::vector<std::string>& out = i < outputs.size() ? outputs[i] : kNone;
    ok = adapter->Init(models[i], in, out, static_cast<LNpuType>(npuType),
                       static_cast<LQuantizationType>(quantizationType), createSession) == 0;
    if (!ok) break;
    ok = adapter->Configure() == 0;
    if (!ok) break;
  }
  return ok ? 1 : 0;
}

// The negative test comes before the cast to size_t, which would turn -1 into a huge index.
LfrcINpu* LfrcME::adapter(int model) const {
  if (model < 0) throw std::out_of_range("LfrcME: model index");
  return adapters.at(static_cast<size_t>(model)).get();
}

// Whatever nonzero code the adapter returns becomes 1 here. The copy covers the list of addresses,
// not the memory they point to.
int LfrcME::Inference(const std::vector<void*>& in, std::vector<nevra::DataBuffer>* out, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? 1 : (a->Inference(std::vector<void*>(in), out) != 0 ? 1 : 0);
}

int LfrcME::Inference(const std::vector<int>& in, std::vector<int>* out, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? 1 : (a->Inference(std::vector<int>(in), out) != 0 ? 1 : 0);
}

int LfrcME::Inference(const std::vector<nevra::DataBufferOpt>& in, std::vector<nevra::DataBufferOpt>* out,
                      int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? 1 : (a->Inference(std::vector<nevra::DataBufferOpt>(in), out) != 0 ? 1 : 0);
}

int LfrcME::Shape(char letter, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->Shape(letter);
}

int LfrcME::GetInputCount(int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->GetInputCount();
}

int LfrcME::GetOutputCount(int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->GetOutputCount();
}

int64_t LfrcME::GetInputSize(int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->GetInputSize();
}

int64_t LfrcME::GetOutputSize(int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->GetOutputSize();
}

int LfrcME::AllocateAshmem(size_t size, int* fd, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->AllocateAshmem(size, fd);
}

int LfrcME::GetBufferPtr(int fd, void*& address, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? -1 : a->GetBufferPtr(fd, address);
}

void* LfrcME::GetWorkingBuffer(int index, int64_t size, int model) {
  LfrcINpu* a = adapter(model);
  return a == nullptr ? nullptr : a->GetWorkingBuffer(index, size);
}

void LfrcME::GetEncoding(float* scale, float* offset, int model) {
  LfrcINpu* a = adapter(model);
  if (a != nullptr) a->GetEncoding(scale, offset);
}

}  // namespace orvanelib
