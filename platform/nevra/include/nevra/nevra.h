// NPU runtime interface (libnevra_vndk.so): option records, tensor descriptions and the session object.
//
// Networks served here (the model file names the network; format in the README beside this library):
//
//  "orvane.dlc", motion estimation. Input "y_H", output "FM1".
//   y_H: float32, 272 rows x 480 columns x 8 channels, held channel-last in memory whatever the dimension
//        report says (the network is built for that layout). Values are luma / 255. Channels 0-3 hold
//        frame A, 4-7 frame B, each the 2x2 space-to-depth of the half-resolution (960x544) picture:
//        channel k of tensor pixel (r, x) is the 960x544 sample at row 2r + (k&3)/2, column 2x + (k&1),
//        i.e. sub-pixel order (0,0), (0,+1), (+1,0), (+1,+1) as (row, column).
//   FM1: float32, channel-last (1, 272, 480, 24), always reported as N,H,W,C with layout flag 1.
//        Channel 4*q + k is component q at the 960x544 grid point (2r + k/2, 2x + (k&1)) (the same
//        sub-pixel order as y_H). Components, in pixels of the 960x544 grid:
//          q = 0, 1: x and y of the flow from the middle frame to frame A (the middle frame at p matches
//                    A at p + F_tA),
//          q = 2, 3: x and y of the flow from the middle frame to frame B,
//          q = 4:    the weight of frame A in the blend (B gets 1 - weight), 0..1: 0.5 where both frames
//                    see the place, 1 where only A does (about to be covered), 0 where only B does
//                    (just uncovered),
//          q = 5:    unused, 0.
//        The dense flows F_AB (A(p) ~ B(p + F_AB(p))) and F_BA are computed on half the grid; pixels whose
//        two flows agree are moved half-way to the middle frame, so that F_tA = -F_AB/2 and F_tB = +F_AB/2
//        there, and what they leave uncovered is seen by one frame only and takes its motion from its
//        surroundings (leaning to the picture's dominant motion, the background's). A picture panning
//        right by d grid pixels per frame gives F_tA = (-d/2, 0), F_tB = (+d/2, 0) and weight 0.5.
//
//  "orvane_fd.dlc", failure detection. Input "features", output "result".
//   features: float32, 272 x 480 x 8, channel-last in memory: P0, P1, P2 (frame A, frame B, generated
//             frame; luma / 255), then 2 x FM1 channels 0, 4, 8, 12 (the two flows of sub-pixel (0,0) in
//             full-resolution pixels, i.e. 4 tensor pixels per unit of 4), then FM1 channel 16 (weight).
//   result:   float32 (1, 1, 1, 1): a logit, failure when its sigmoid exceeds 0.5. The rule: each
//             pixel's generated value is compared with the blend of A and B sampled (bilinear, clamped) at
//             the pixel plus flow / 4; logit = 40 * (mean absolute difference - 0.1), so the frame is judged
//             failed when it differs from its own motion-compensated prediction by more than 0.1 (about
//             25 grey levels) on average.
//
// Dimension report of an input (GetInputDims): N,C,H,W when the option word `dimsOrder` is 1, N,H,W,C
// when it is 2.
//
// Thread safety: every session has its own lock; different sessions may be created, opened and run
// concurrently, and one session may be used from different threads one call at a time.
#ifndef ORVANE_PLATFORM_NEVRA_NEVRA_H
#define ORVANE_PLATFORM_NEVRA_NEVRA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define NEVRA_API __attribute__((visibility("default")))

namespace nevra {

// Data-type codes of a DataBuffer: element size 1 byte for kUint8, 2 for kFloat16, 4 for anything else.
enum DataType : int { kFloat32 = 0, kUint8 = 6, kFloat16 = 7 };
// Layout flag of a DataBuffer's dimension list.
enum Layout : int { kChannelFirst = 0, kChannelLast = 1 };
// Values of NevraOptions::dimsOrder.
enum DimsOrder : int { kDimsNCHW = 1, kDimsNHWC = 2 };

// Quantisation parameters of one tensor (accepted, unused: the networks here run in float).
struct QuantDequantInfo {
  std::string name;
  float scale = 1.0f;
  int32_t offset = 0;
};

struct NevraOptions {
  int32_t runtimeType = 2;         // which accelerator path (3 or 2 as callers use it); informational here
  int32_t reserved = 0;
  int32_t dimsOrder = kDimsNCHW;   // how GetInputDims reports dimensions (DimsOrder)
  std::string modelPath;           // the network file Open loads
  std::string compiledModelPath;   // a second copy of the path (a compiled-model cache elsewhere); unused
  std::vector<std::string> inputNames;   // must name the network's inputs (empty: all)
  std::vector<std::string> outputNames;  // must name the network's outputs (empty: all)
};

struct NevraOptionsV2 : NevraOptions {
  int32_t priority = 2;
  int32_t bufferCount = 1;
  int32_t profiling = 0;
};

struct NevraOptionsV3 : NevraOptionsV2 {
  std::string affinity = "HS_AFFINITY_MID";
};

struct NevraOptionsV4 : NevraOptionsV3 {
  std::vector<QuantDequantInfo> inputQuant;
  std::vector<QuantDequantInfo> outputQuant;
};

// A tensor handed to or returned by a session. Addresses of returned tensors belong to the session and
// stay valid until its next execute or close.
struct DataBuffer {
  void* data = nullptr;
  std::vector<int> dims;
  int dataType = kFloat32;
  int layout = kChannelLast;
};

// A tensor in shared memory: `fd` from AllocateSharedMemory (or -1 when `data` is a plain address),
// `offset` into it and `size` bytes available (0: the whole mapping).
struct DataBufferOpt : DataBuffer {
  int fd = -1;
  int64_t offset = 0;
  int64_t size = 0;
};

struct TensorSize {
  std::string name;
  int64_t size = 0;
};

// Result codes of the session operations (0 success).
enum Result : int {
  kOk = 0,
  kInvalidArgument = 1,
  kNotOpen = 2,
  kModelUnreadable = 3,
  kModelInvalid = 4,
  kTensorMismatch = 5,
  kInjectedFailure = 6,
  kAlreadyOpen = 7,
  kSystemError = 8,
};

// The session object. Created by CreateNevraSession and destroyed only by DestroyNevraSession.
class NevraSession {
 public:
  // Runs the network on `inputs` (one buffer per input, in network order); fills `outputs` with one
  // buffer per output (session-owned addresses).
  virtual int Execute(const std::vector<DataBuffer>* inputs, std::vector<DataBuffer>* outputs) = 0;
  // Releases the network and the session's shared memory; the session may be opened again.
  virtual int Close() = 0;
  // Writes the four dimensions of input `index` in the order chosen by the options' dimsOrder.
  virtual int GetInputDims(int index, std::vector<int>* dims) = 0;
  // Loads the network file named in the options; the record is read during the call only.
  virtual int Open(const NevraOptionsV4* options) = 0;
  // Creates a shared-memory area of `size` bytes owned by the session; writes its descriptor.
  virtual int AllocateSharedMemory(std::size_t size, int* fd) = 0;
  // Maps a descriptor from AllocateSharedMemory (the same address on every call); writes the address.
  virtual int MapSharedMemory(int fd, void*& address) = 0;
  // Execute on shared-memory buffers. Inputs: `data` or the mapping of `fd` plus `offset`. Outputs: an
  // empty list is filled like Execute's; otherwise output i is copied into its buffer, which must hold
  // the tensor (its `size`, or the rest of its mapping).
  virtual int ExecuteOpt(const std::vector<DataBufferOpt>* inputs, std::vector<DataBufferOpt>* outputs) = 0;

 protected:
  virtual ~NevraSession() = default;
};

}  // namespace nevra

// A new session, or null on failure. Free it with DestroyNevraSession.
NEVRA_API nevra::NevraSession* CreateNevraSession();
// Closes (if needed) and frees a session; null is ignored.
NEVRA_API void DestroyNevraSession(nevra::NevraSession* session);

#endif
