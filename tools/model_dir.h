// Where orvane-frc looks for the engine's model files when no --model-dir is given.
#ifndef ORVANE_TOOLS_MODEL_DIR_H
#define ORVANE_TOOLS_MODEL_DIR_H

#include <string>

namespace orvane_frc {

// The folder named by the environment variable ORVANE_MODEL_DIR when it is set and not empty; otherwise
// the model folder at its fixed place relative to the program's own file (share/orvane_lumvo/models
// beside the bin folder of an installed tree; the build tree keeps a copy at the same place).
std::string DefaultModelDir();

}  // namespace orvane_frc

#endif
