/*
 * Takes the model folder from the environment or, failing that, joins a build-time relative path
 * to the running program's folder.
 */
#include "model_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#ifndef ORVANE_MODEL_DIR_FROM_TOOL
#error "ORVANE_MODEL_DIR_FROM_TOOL: the model folder relative to the folder of orvane-frc (set by the build)"
#endif

namespace orvane_frc {

namespace {

// The folder of the running program, with a trailing '/'; empty when it cannot be read.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1);
}

}  // namespace

std::string DefaultModelDir() {
  const char* fromEnvironment = getenv("ORVANE_MODEL_DIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  const std::string dir = ProgramFolder() + ORVANE_MODEL_DIR_FROM_TOOL;
  char resolved[PATH_MAX];
  // realpath fails if the folder is missing; the unresolved path is then returned, so main's setup
  // error can still name it.
  return realpath(dir.c_str(), resolved) != nullptr ? std::string(resolved) : dir;
}

}  // namespace orvane_frc
