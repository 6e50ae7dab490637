/*
 * Pure comparisons over the size, stride, step and scale words of frame and flow records; no plane
 * pointer is followed, and the first rule that fails ends the check with false.
 */
#include "geometry.h"

#include <cmath>

namespace torvex {

bool FrameGeometryValid(const TORVEX::sFrame& f) {
  if (f.width <= 0 || f.height <= 0 || f.width > 16384 || f.height > 16384) return false;
  // Odd sizes round chroma up: width 227 needs chromaWidth 114 and chromaStride 228.
  return f.lumaStride == f.width && f.chromaWidth == (f.width + 1) / 2 && f.chromaHeight == (f.height + 1) / 2 &&
         f.chromaStride == 2 * f.chromaWidth && f.chromaStep == 2 && (f.is16Bit == 0 || f.is16Bit == 1);
}

bool FlowGeometryValid(const TORVEX::sNetOutput& n) {
  return std::isfinite(n.scale) && n.scale > 0.0f && n.flowWidth == kGridWidth && n.flowHeight == kGridHeight &&
         n.padX >= 0 && n.padX < kGridWidth && n.padY >= 0 && n.padY < kGridHeight;
}

bool SameGeometry(const TORVEX::sFrame& a, const TORVEX::sFrame& b) {
  return a.width == b.width && a.height == b.height && a.is16Bit == b.is16Bit;
}

}  // namespace torvex
