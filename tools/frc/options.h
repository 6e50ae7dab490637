// Command line of orvane-frc.
#ifndef ORVANE_TOOLS_FRC_OPTIONS_H
#define ORVANE_TOOLS_FRC_OPTIONS_H

#include <string>

namespace frc {

struct Options {
  int factor = 2;
  int jobs = 1;
  bool push = false;
  bool progress = false;  // progress lines even when standard error is not a terminal
  std::string modelDir;
  std::string in;  // "-": standard input
  std::string out;  // "-": standard output
};

enum class Command { kRun, kHelp, kVersion, kError };

// Parses the arguments into *o (model directory defaulting to `defaultModelDir`). kError comes with
// *error saying what is wrong.
Command parseOptions(int argc, char** argv, const std::string& defaultModelDir, Options* o, std::string* error);
// The --help text: every option with its default.
std::string helpText(const std::string& defaultModelDir);

}  // namespace frc

#endif
