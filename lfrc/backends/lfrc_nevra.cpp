// LfrcNevra: option record, session, input description and buffers of one network.
#include "lfrc/backends/lfrc_nevra.h"

#include <new>

#include "common/log.h"

namespace orvanelib {
namespace {

// Drives one runtime session through a fixed order: Init fills the option record and may create
// the session, Configure opens it and derives the input description, and after that the network
// can run. That description is the shared state: two Inference forms stamp it on the buffers they
// build, while Shape and GetInputSize read their answers from it. Calls that need the session test
// it for null first and report failure.
constexpr const char* kTag = "ORVANE-Log";
constexpr int32_t kNpuTypeChannelLast = 3;  // the NPU type whose runtime reports input dims as N, H, W, C

// Any code other than the two named counts as four bytes wide.
int64_t ElementSize(int dataType) {
  switch (dataType) {
    case nevra::kUint8:
      return 1;
    case nevra::kFloat16:
      return 2;
    default:
      return 4;
  }
}

}  // namespace

// The session goes before the working buffers, so it is gone by the time memory that callers may
// have passed to it is freed.
LfrcNevra::~LfrcNevra() {
  if (session != nullptr) {
    // The session is freed even when it refuses to close: the runtime's destroy closes what is left, and
    // keeping it would leak the session with the adapter gone.
    session->Close();
    DestroyNevraSession(session);
    session = nullptr;
  }
  workingBuffers.clear();
  mappedBuffers.clear();
  outputSizes.clear();
  inputDescription.dims.clear();
}

int LfrcNevra::Init(const std::string& modelPath, const std::vector<std::string>& inputNames,
                    const std::vector<std::string>& outputNames, LNpuType npuType, LQuantizationType,
                    int createSession) {
  const bool channelLast = npuType == kNpuTypeChannelLast;
  options.runtimeType = channelLast ? 3 : 2;
  options.reserved = 0;
  options.dimsOrder = channelLast ? nevra::kDimsNHWC : nevra::kDimsNCHW;
  ORV_LOG_DEBUG(kTag, "Loading model from file : %s", modelPath.c_str());
  options.modelPath = modelPath;
  options.compiledModelPath = modelPath;
  options.inputNames = inputNames;
  options.outputNames = outputNames;
  options.priority = 2;
  options.bufferCount = 1;
  options.profiling = 0;
  // A second Init keeps the existing session and only replaces the options. With createSession 0
  // on a fresh adapter Init still returns 0, but Configure then returns 1.
  if (createSession != 0 && session == nullptr) {
    session = CreateNevraSession();
    if (session == nullptr) return 1;
  }
  return 0;
}

int LfrcNevra::Configure() {
  if (session == nullptr) return 1;
  const nevra::NevraOptionsV4 copy = options;
  const int opened = session->Open(&copy);
  ORV_LOG_DEBUG(kTag, "mNevraSession->Open ret %d", opened);
  if (opened != 0) return 1;

  std::vector<int> d;
  if (session->GetInputDims(0, &d) != 0) return 1;
  if (d.size() < 4) return 1;  // the runtime must report all four dimensions
  // The held order is the opposite of the reported one, and the layout flag must change together
  // with it because Shape picks its positions by that flag. Reported 1, 544, 960, 3 is held as 1,
  // 3, 544, 960 with kChannelFirst; reported 1, 3, 544, 960 is held as 1, 544, 960, 3 with
  // kChannelLast.
  if (options.dimsOrder == nevra::kDimsNHWC) {
    inputDescription.dims = {d[0], d[3], d[1], d[2]};  // reported N, H, W, C; held N, C, H, W
    inputDescription.layout = nevra::kChannelFirst;
  } else {
    inputDescription.dims = {d[0], d[2], d[3], d[1]};  // reported N, C, H, W; held N, H, W, C
    inputDescription.layout = nevra::kChannelLast;
  }
  inputDescription.dataType = 0;

  outputSizes.clear();
  // Only the first entry gets a byte size; with two output names the sizes are 12533760 and 0.
  for (const std::string& name : options.outputNames) outputSizes.push_back(nevra::TensorSize{name, 0});
  if (!outputSizes.empty()) outputSizes[0].size = kLfrcNevraOutputBytes;
  return 0;
}

int LfrcNevra::Inference(const std::vector<void*>& inputs, std::vector<nevra::DataBuffer>* outputs) {
  if (session == nullptr) return 1;
  std::vector<nevra::DataBuffer> buffers;
  buffers.reserve(inputs.size());
  for (void* address : inputs) {
    // Every input gets a copy of the description of input 0, so only the address differs between
    // them.
    nevra::DataBuffer b = inputDescription;
    b.data = address;
    buffers.push_back(std::move(b));
  }
  return session->Execute(&buffers, outputs);
}

// Here outputs is a list of descriptors to read, not a result to fill: the vector itself is left
// unchanged. A null pointer sends an empty output list, and output buffers go without dims.
int LfrcNevra::Inference(const std::vector<int>& inputs, std::vector<int>* outputs) {
  if (session == nullptr) return 1;
  // A descriptor never mapped through GetBufferPtr goes with a null address: the runtime resolves it.
  auto mapped = [this](int fd) -> void* {
    const auto it = mappedBuffers.find(fd);
    return it == mappedBuffers.end() ? nullptr : it->second;
  };
  std::vector<nevra::DataBufferOpt> in;
  in.reserve(inputs.size());
  for (int fd : inputs) {
    nevra::DataBufferOpt b;
    b.data = mapped(fd);
    b.dims = inputDescription.dims;
    b.dataType = inputDescription.dataType;
    b.layout = inputDescription.layout;
    b.fd = fd;
    in.push_back(std::move(b));
  }
  std::vector<nevra::DataBufferOpt> out;
  if (outputs != nullptr) {
    out.reserve(outputs->size());
    for (int fd : *outputs) {
      nevra::DataBufferOpt b;
      b.data = mapped(fd);
      b.dataType = inputDescription.dataType;
      b.layout = inputDescription.layout;
      b.fd = fd;
      out.push_back(std::move(b));
    }
  }
  return session->ExecuteOpt(&in, &out);
}

int LfrcNevra::Inference(const std::vector<nevra::DataBufferOpt>& inputs,
                         std::vector<nevra::DataBufferOpt>* outputs) {
  if (session == nullptr) return 1;
  return session->ExecuteOpt(&inputs, outputs);
}

// Multiplies the element size by each dimension in turn; a negative dimension or an overflow gives
// -1, and a zero dimension gives 0. With 4-byte elements and dims 1, 544, 960, 3 the product runs
// 4, 2176, 2088960, 6266880.
int64_t LfrcNevra::GetInputSize() {
  int64_t size = ElementSize(inputDescription.dataType);
  for (int d : inputDescription.dims) {
    if (d < 0 || __builtin_mul_overflow(size, static_cast<int64_t>(d), &size)) return -1;
  }
  return size;
}

int64_t LfrcNevra::GetOutputSize() { return outputSizes.empty() ? -1 : outputSizes[0].size; }

int LfrcNevra::Shape(char letter) {
  const std::vector<int>& d = inputDescription.dims;
  if (d.size() < 4) return -1;
  const bool channelLast = inputDescription.layout != nevra::kChannelFirst;
  switch (letter) {
    case 'B':
    case 'b':
    case 'N':
    case 'n':
      return d[0];
    case 'C':
    case 'c':
      return channelLast ? d[3] : d[1];
    case 'H':
    case 'h':
      return channelLast ? d[1] : d[2];
    case 'W':
    case 'w':
      return channelLast ? d[2] : d[3];
    default:
      return -1;
  }
}

// Both counts come from the name lists given to Init, so a model configured with empty lists
// reports 0.
int LfrcNevra::GetInputCount() { return static_cast<int>(options.inputNames.size()); }

int LfrcNevra::GetOutputCount() { return static_cast<int>(options.outputNames.size()); }

int LfrcNevra::AllocateAshmem(size_t size, int* fd) {
  if (session == nullptr) return 1;
  return session->AllocateSharedMemory(size, fd);
}

int LfrcNevra::GetBufferPtr(int fd, void*& address) {
  if (session == nullptr) return 1;
  const int result = session->MapSharedMemory(fd, address);
  // Remembered so that the descriptor form of Inference can supply the address for this
  // descriptor.
  if (result == 0) mappedBuffers.emplace(fd, address);  // the first address of a descriptor stays
  return result;
}

// Each index owns one zero-filled buffer whose size is fixed by the first request. After 4096
// bytes for index 0, a request for 1024 returns the same address and one for 8192 returns null.
void* LfrcNevra::GetWorkingBuffer(int index, int64_t size) {
  if (session == nullptr || size <= 0) return nullptr;
  const auto it = workingBuffers.find(index);
  if (it != workingBuffers.end()) {
    // Asked again: the buffer already handed out, when it holds the size asked for.
    return size <= it->second.size ? it->second.data.get() : nullptr;
  }
  // Matters where size_t has 32 bits: the cast below would turn 4294967297 into 1 and allocate a
  // single byte.
  if (static_cast<uint64_t>(size) > SIZE_MAX) return nullptr;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
  if (!data) return nullptr;
  // Taken before the move, which leaves data null; the array itself does not move.
  void* address = data.get();
  workingBuffers.emplace(index, WorkingBuffer{std::move(data), size});
  return address;
}

// Leaves both targets untouched, so the caller's values stand.
void LfrcNevra::GetEncoding(float*, float*) {}

}  // namespace orvanelib
