// The session object: model loading, dimension reports, execution and session-owned shared memory.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "model_file.h"
#include "networks.h"
#include "nevra/nevra.h"
#include "test_control_internal.h"

namespace nevra {
namespace {

// Widens each factor before multiplying, so the product is formed in size_t: {1, 272, 480, 24}
// gives 3,133,440.
std::size_t ElementCount(const std::array<int, 4>& dims) {
  std::size_t n = 1;
  for (int d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

// A buffer describes the network's tensor when it has four dimensions that are a rearrangement of the
// tensor's and a 4-byte element type. The memory is read channel-last whatever the order given.
bool DescribesTensor(const DataBuffer& buffer, const TensorDesc& tensor) {
  if (buffer.dataType == kUint8 || buffer.dataType == kFloat16) return false;
  if (buffer.dims.size() != 4) return false;
  std::array<int, 4> given{buffer.dims[0], buffer.dims[1], buffer.dims[2], buffer.dims[3]};
  std::array<int, 4> expected = tensor.nhwc;
  // Sorting both copies makes the comparison ignore order: {1, 8, 272, 480} and {1, 272, 480, 8}
  // both become {1, 8, 272, 480}.
  std::sort(given.begin(), given.end());
  std::sort(expected.begin(), expected.end());
  return given == expected;
}

// An empty list places no demand on the name; otherwise it must hold exactly the one tensor name.
bool NamesMatch(const std::vector<std::string>& names, const char* tensor) {
  return names.empty() || (names.size() == 1 && names[0] == tensor);
}

// A session is open exactly while network_ is set. Methods ending in Locked expect the caller to
// hold mutex_, which is not recursive, so they must not take it themselves. Shared memory does not
// depend on the open state: it can be allocated before Open, but Close releases it together with
// the network.
class Session final : public NevraSession {
 public:
  Session() { SessionCreated(); }
  // Runs without taking the mutex, so no other call may still be using the session.
  ~Session() override {
    ReleaseLocked();
    SessionDestroyed();
  }

  int Execute(const std::vector<DataBuffer>* inputs, std::vector<DataBuffer>* outputs) override {
    const bool injected = CountCallAndCheckFailure(NEVRA_TEST_EXECUTE);
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared ahead of the checks, so a failed call, injected failures included, leaves no stale
    // buffer in the list.
    if (outputs != nullptr) outputs->clear();
    if (injected) return kInjectedFailure;
    if (network_ == nullptr) return kNotOpen;
    if (inputs == nullptr || outputs == nullptr || inputs->size() != 1) return kInvalidArgument;
    const DataBuffer& in = (*inputs)[0];
    if (in.data == nullptr || !DescribesTensor(in, network_->input)) return kTensorMismatch;
    const int result = RunLocked(static_cast<const float*>(in.data));
    if (result != kOk) return result;
    DataBuffer out;
    // The result stays in the session's own memory: the next run overwrites it and Close frees it,
    // so a caller that needs it longer must copy it.
    out.data = output_.data();
    out.dims.assign(network_->output.nhwc.begin(), network_->output.nhwc.end());
    out.dataType = kFloat32;
    out.layout = kChannelLast;
    outputs->push_back(std::move(out));
    return kOk;
  }

  int Close() override {
    if (CountCallAndCheckFailure(NEVRA_TEST_CLOSE)) return kInjectedFailure;
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing a session that is not open also succeeds, and still frees its shared memory.
    ReleaseLocked();
    return kOk;
  }

  int GetInputDims(int index, std::vector<int>* dims) override {
    if (CountCallAndCheckFailure(NEVRA_TEST_QUERY_DIMS)) return kInjectedFailure;
    std::lock_guard<std::mutex> lock(mutex_);
    if (network_ == nullptr) return kNotOpen;
    if (index != 0 || dims == nullptr) return kInvalidArgument;
    const std::array<int, 4>& d = network_->input.nhwc;  // N, H, W, C
    // For an input of {1, 272, 480, 8}, this order reports it unchanged and the other reports {1,
    // 8, 272, 480}.
    if (dims_order_ == kDimsNHWC) {
      dims->assign(d.begin(), d.end());
    } else {
      *dims = {d[0], d[3], d[1], d[2]};
    }
    return kOk;
  }

  int Open(const NevraOptionsV4* options) override {
    if (CountCallAndCheckFailure(NEVRA_TEST_OPEN)) return kInjectedFailure;
    std::lock_guard<std::mutex> lock(mutex_);
    if (network_ != nullptr) return kAlreadyOpen;
    if (options == nullptr) return kInvalidArgument;
    if (options->dimsOrder != kDimsNCHW && options->dimsOrder != kDimsNHWC) return kInvalidArgument;
    if (options->modelPath.empty()) return kModelUnreadable;
    const NetworkDesc* network = nullptr;
    const int loaded = LoadModelFile(options->modelPath, &network);
    if (loaded != kOk) return loaded;
    if (!NamesMatch(options->inputNames, network->input.name) ||
        !NamesMatch(options->outputNames, network->output.name)) {
      return kTensorMismatch;
    }
    // Everything that can throw happens before network_ is set, so a failed Open leaves the
    // session closed and it can be tried again.
    try {
      output_.assign(ElementCount(network->output.nhwc), 0.0f);
      if (network->kind == NetworkKind::kMotion) motion_ = std::make_unique<MotionNetwork>();
    } catch (const std::exception&) {
      // Assigning a new vector gives the storage back, whereas clear() would keep its capacity.
      output_ = std::vector<float>();
      motion_.reset();
      return kSystemError;
    }
    network_ = network;
    dims_order_ = options->dimsOrder;
    return kOk;
  }

  int AllocateSharedMemory(std::size_t size, int* fd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd == nullptr || size == 0) return kInvalidArgument;
    const int created = memfd_create("nevra-shared", MFD_CLOEXEC);
    if (created < 0) return kSystemError;
    // A new memfd has length zero; this gives it its size, and the added bytes read as zero.
    if (ftruncate(created, static_cast<off_t>(size)) != 0) {
      close(created);
      return kSystemError;
    }
    // The session now owns the descriptor and closes it on release. Mapping waits until the area
    // is first used.
    shared_[created] = SharedArea{size, nullptr};
    *fd = created;
    return kOk;
  }

  int MapSharedMemory(int fd, void*& address) override {
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t* base = MapLocked(fd);
    if (base == nullptr) return kInvalidArgument;
    address = base;
    return kOk;
  }

  int ExecuteOpt(const std::vector<DataBufferOpt>* inputs, std::vector<DataBufferOpt>* outputs) override {
    const bool injected = CountCallAndCheckFailure(NEVRA_TEST_EXECUTE);
    std::lock_guard<std::mutex> lock(mutex_);
    if (injected) return kInjectedFailure;
    if (network_ == nullptr) return kNotOpen;
    if (inputs == nullptr || outputs == nullptr || inputs->size() != 1) return kInvalidArgument;
    const DataBufferOpt& in = (*inputs)[0];
    if (!DescribesTensor(in, network_->input)) return kTensorMismatch;
    const std::size_t in_bytes = ElementCount(network_->input.nhwc) * sizeof(float);
    const uint8_t* in_data = ResolveLocked(in, in_bytes);
    if (in_data == nullptr) return kInvalidArgument;
    // No output entry means the result is returned in the session's buffer; one entry names the
    // memory to write it to.
    if (outputs->size() > 1) return kInvalidArgument;
    uint8_t* out_data = nullptr;
    const std::size_t out_bytes = output_.size() * sizeof(float);
    if (!outputs->empty()) {
      // Resolved before the network runs, so an unusable output is reported without spending the
      // computation.
      out_data = ResolveLocked((*outputs)[0], out_bytes);
      if (out_data == nullptr) return kInvalidArgument;
    }
    // The input is copied first: it may share memory with the output.
    std::vector<float> input(in_bytes / sizeof(float));
    std::memcpy(input.data(), in_data, in_bytes);
    const int result = RunLocked(input.data());
    if (result != kOk) return result;
    if (outputs->empty()) {
      outputs->emplace_back();
      (*outputs)[0].data = output_.data();
    } else {
      std::memcpy(out_data, output_.data(), out_bytes);
    }
    DataBufferOpt& out = (*outputs)[0];
    out.dims.assign(network_->output.nhwc.begin(), network_->output.nhwc.end());
    out.dataType = kFloat32;
    out.layout = kChannelLast;
    return kOk;
  }

 private:
  struct SharedArea {
    std::size_t size;
    void* mapping;
  };

  // Turns standard exceptions, OpenCV's among them, into a result code so that they do not reach
  // the caller. The failure network's output has a single element, so output_[0] is the whole
  // result.
  int RunLocked(const float* input) {
    try {
      if (network_->kind == NetworkKind::kMotion) {
        motion_->Run(input, output_.data());
      } else {
        output_[0] = RunFailureNetwork(input);
      }
    } catch (const std::exception&) {
      return kSystemError;
    }
    return kOk;
  }

  // Maps an area on first use and returns the same address afterwards, until release. Only
  // descriptors allocated by this session are found; others give null.
  uint8_t* MapLocked(int fd) {
    auto it = shared_.find(fd);
    if (it == shared_.end()) return nullptr;
    if (it->second.mapping == nullptr) {
      void* mapped = mmap(nullptr, it->second.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mapped == MAP_FAILED) return nullptr;
      it->second.mapping = mapped;
    }
    return static_cast<uint8_t*>(it->second.mapping);
  }

  // The address of a descriptor buffer holding at least `bytes`, or null.
  uint8_t* ResolveLocked(const DataBufferOpt& buffer, std::size_t bytes) {
    // Negative values must go before the casts, which would turn them into huge sizes.
    if (buffer.offset < 0 || buffer.size < 0) return nullptr;
    const auto offset = static_cast<std::size_t>(buffer.offset);
    if (buffer.fd >= 0) {
      uint8_t* base = MapLocked(buffer.fd);
      if (base == nullptr) return nullptr;
      const std::size_t area = shared_[buffer.fd].size;
      // Testing the offset first keeps the subtraction from wrapping. With an area of 4,177,920
      // bytes and an offset of 4096, 4,173,824 remain, too few for an input of 4,177,920.
      if (offset > area || area - offset < bytes) return nullptr;
      // Zero means no size was stated, and the area's own length is then the only bound.
      if (buffer.size != 0 && static_cast<std::size_t>(buffer.size) < bytes) return nullptr;
      return base + offset;
    }
    // Plain memory has no recorded length, so here a size of zero is refused for lack of room.
    if (buffer.data == nullptr || static_cast<std::size_t>(buffer.size) < bytes) return nullptr;
    return static_cast<uint8_t*>(buffer.data) + offset;
  }

  // Invalidates every address handed out for shared areas and for session-held output. Repeating
  // it is harmless, since the pointers are null and the map is empty by then.
  void ReleaseLocked() {
    network_ = nullptr;
    motion_.reset();
    output_ = std::vector<float>();
    for (auto& entry : shared_) {
      if (entry.second.mapping != nullptr) munmap(entry.second.mapping, entry.second.size);
      close(entry.first);
    }
    shared_.clear();
  }

  std::mutex mutex_;
  const NetworkDesc* network_ = nullptr;
  int dims_order_ = kDimsNCHW;
  std::unique_ptr<MotionNetwork> motion_;
  // Sized once in Open and kept at that size until release, so its address stays the same from run
  // to run.
  std::vector<float> output_;
  std::map<int, SharedArea> shared_;
};

}  // namespace
}  // namespace nevra

// Returns null when memory runs out, rather than throwing across the interface.
nevra::NevraSession* CreateNevraSession() {
  if (nevra::CountCallAndCheckFailure(NEVRA_TEST_CREATE)) return nullptr;
  return new (std::nothrow) nevra::Session();
}

// Null is accepted and does nothing. A session that is still open needs no Close first, as its
// destructor releases the same resources.
void DestroyNevraSession(nevra::NevraSession* session) {
  delete static_cast<nevra::Session*>(session);  // every session comes from CreateNevraSession
}
