// The networks this runtime knows and the model-file format that selects one.
//
// A model file is a short text file (at most 4 KiB):
//   NEVRA-MODEL 1
//   network <id>
//   input <name> <N> <H> <W> <C>
//   output <name> <N> <H> <W> <C>
// Blank lines and lines starting with '#' are ignored. The id must be a known network and the tensor
// lines must match its tensors exactly.
#ifndef ORVANE_PLATFORM_NEVRA_MODEL_FILE_H
#define ORVANE_PLATFORM_NEVRA_MODEL_FILE_H

#include <array>
#include <string>

namespace nevra {

enum class NetworkKind { kMotion, kFailure };

struct TensorDesc {
  const char* name;
  std::array<int, 4> nhwc;
};

struct NetworkDesc {
  NetworkKind kind;
  const char* id;
  TensorDesc input;
  TensorDesc output;
};

// Reads and checks a model file; on success *network names the network. Returns a Result code.
int LoadModelFile(const std::string& path, const NetworkDesc** network);

}  // namespace nevra

#endif
