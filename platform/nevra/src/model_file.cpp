/*
 * Reads a short text file line by line and matches it against a built-in table of networks,
 * handing back a pointer into that table. The network line must come before the tensor lines,
 * because those are checked against the entry it selected. The caller's pointer stays null unless
 * the whole file passes.
 */
#include "model_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "nevra/nevra.h"

namespace nevra {
namespace {

constexpr std::size_t kMaxModelFileBytes = 4096;

const NetworkDesc kNetworks[] = {
    {NetworkKind::kMotion, "orvane-motion", {"y_H", {1, 272, 480, 8}}, {"FM1", {1, 272, 480, 24}}},
    {NetworkKind::kFailure, "orvane-failure", {"features", {1, 272, 480, 8}}, {"result", {1, 1, 1, 1}}},
};

bool ParseTensorLine(std::istringstream& words, const TensorDesc& expected) {
  std::string name;
  std::array<int, 4> dims{};
  if (!(words >> name >> dims[0] >> dims[1] >> dims[2] >> dims[3])) return false;
  std::string extra;
  if (words >> extra) return false;
  return name == expected.name && dims == expected.nhwc;
}

}  // namespace

int LoadModelFile(const std::string& path, const NetworkDesc** network) {
  *network = nullptr;
  std::ifstream file(path, std::ios::binary);
  if (!file) return kModelUnreadable;
  // One byte above the limit: a file of 4097 bytes or more fills the buffer and is refused below,
  // while one of exactly 4096 passes.
  std::string text(kMaxModelFileBytes + 1, '\0');
  file.read(&text[0], static_cast<std::streamsize>(text.size()));
  // Reaching the end early sets only the eof and fail bits, so a short file is not an error here.
  if (file.bad()) return kModelUnreadable;
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxModelFileBytes) return kModelInvalid;

  std::istringstream lines(text);
  std::string line;
  bool magic = false;
  const NetworkDesc* net = nullptr;
  bool input_ok = false, output_ok = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!magic) {
      if (line != "NEVRA-MODEL 1") return kModelInvalid;
      magic = true;
      continue;
    }
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "network") {
      std::string id, extra;
      if (net != nullptr || !(words >> id) || (words >> extra)) return kModelInvalid;
      for (const NetworkDesc& candidate : kNetworks) {
        if (id == candidate.id) net = &candidate;
      }
      if (net == nullptr) return kModelInvalid;
    } else if (key == "input" && net != nullptr && !input_ok) {
      if (!ParseTensorLine(words, net->input)) return kModelInvalid;
      input_ok = true;
    } else if (key == "output" && net != nullptr && !output_ok) {
      if (!ParseTensorLine(words, net->output)) return kModelInvalid;
      output_ok = true;
    } else {
      return kModelInvalid;
    }
  }
  if (!magic || net == nullptr || !input_ok || !output_ok) return kModelInvalid;
  *network = net;
  return kOk;
}

}  // namespace nevra
