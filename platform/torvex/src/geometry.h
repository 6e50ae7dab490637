// Checks of the records handed to the library.
#ifndef ORVANE_PLATFORM_TORVEX_GEOMETRY_H
#define ORVANE_PLATFORM_TORVEX_GEOMETRY_H

#include "torvex/torvex.h"

namespace torvex {

constexpr int kGridWidth = 960;
constexpr int kGridHeight = 544;
constexpr int kTensorWidth = 480;
constexpr int kTensorHeight = 272;
constexpr int kFlowChannels = 24;

// Frame words consistent with each other (pointers not checked).
bool FrameGeometryValid(const TORVEX::sFrame& frame);
// Flow-record words usable (pointer not checked).
bool FlowGeometryValid(const TORVEX::sNetOutput& flow);
bool SameGeometry(const TORVEX::sFrame& a, const TORVEX::sFrame& b);

// Frees the working images kept for later compositions (those in use go back to the pool when done).
void ReleaseScratch();

// Composes the middle frame; records already checked.
void Compose(const TORVEX::sNetOutput& flow, const TORVEX::sFrame& a, const TORVEX::sFrame& b,
             const TORVEX::sFrame& out);

}  // namespace torvex

#endif
