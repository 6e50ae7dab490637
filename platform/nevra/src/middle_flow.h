// The middle frame's flows from the flows between its two neighbours, with occlusions.
#ifndef ORVANE_PLATFORM_NEVRA_MIDDLE_FLOW_H
#define ORVANE_PLATFORM_NEVRA_MIDDLE_FLOW_H

#include <opencv2/core.hpp>

#include <vector>

namespace nevra {

// One coarser level of the hole filling.
struct LevelImages {
  cv::Mat sum, weight, filled;
};

// Working images, kept between calls so that a session reuses their memory.
struct MiddleFlowScratch {
  cv::Mat occludedA, occludedB;  // 1 where a pixel of A (B) has no consistent match in the other frame
  cv::Mat sum, weight;           // splatted motion and its weight at the middle frame
  cv::Mat sumB, weightB;         // B's share, splatted beside A's
  cv::Mat background;
  cv::Mat reachedA, reachedB, onlyA, onlyB;
  std::vector<cv::Mat> levelSum, levelWeight;  // the levels of the hole filling, the finest first
  std::vector<LevelImages> levelStore;         // the coarser ones' images
};

// a, b: the two frames (CV_8UC1); ab: CV_32FC2 flow from A to B (A(p) ~ B(p + ab(p))); ba: from B to A; same size. Writes, at the same
// size, `motion`: CV_32FC2, the motion from A to B of what the middle frame shows at each pixel (it
// matches A at p - motion/2 and B at p + motion/2), and `weightA`: CV_32FC1, the share of A in the
// blend: 1 where only A sees it, 0 where only B does, 0.5 where both do.
//
// Pixels whose two flows agree (forward-backward consistency) are moved half-way to the middle frame;
// what they leave uncovered is seen by one frame only, and takes its motion from its surroundings.
void MiddleFlow(const cv::Mat& a, const cv::Mat& b, const cv::Mat& ab, const cv::Mat& ba, cv::Mat& motion,
                cv::Mat& weightA, MiddleFlowScratch& s);

}  // namespace nevra

#endif
