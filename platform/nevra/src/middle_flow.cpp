#include "middle_flow.h"

#include <algorithm>
#include <cmath>

#include "side_by_side.h"

namespace nevra {
namespace {

// Forward-backward test: a motion u and the reverse motion v found where u leads agree when
// |u + v|^2 <= kRelative (|u|^2 + |v|^2) + kAbsolute (pixels of the flow images).
constexpr float kRelative = 0.01f;
constexpr float kAbsolute = 0.5f;
// Splatted weight below which a middle-frame pixel is filled from its surroundings.
constexpr float kCovered = 1.0f;
// How far (pixels) from the dominant motion a motion may be and still count fully in the hole filling.
constexpr float kPriorSpread = 1.5f;
// Mean absolute difference (grey levels) up to which A and B show the same thing.
constexpr float kMatched = 12.0f;

// Bilinear sample of a CV_32FC(n) image at (x, y), clamped to the image.
template <int N>
void Sample(const cv::Mat& m, float x, float y, float* out) {
  const int w = m.cols, h = m.rows;
  x = std::clamp(x, 0.0f, static_cast<float>(w - 1));
  y = std::clamp(y, 0.0f, static_cast<float>(h - 1));
  const int x0 = std::min(static_cast<int>(x), w - 2 < 0 ? 0 : w - 2);
  const int y0 = std::min(static_cast<int>(y), h - 2 < 0 ? 0 : h - 2);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float* p00 = m.ptr<float>(y0) + N * x0;
  const float* p01 = m.ptr<float>(y0) + N * x1;
  const float* p10 = m.ptr<float>(y1) + N * x0;
  const float* p11 = m.ptr<float>(y1) + N * x1;
  for (int c = 0; c < N; ++c) {
    const float top = p00[c] + fx * (p01[c] - p00[c]);
    const float bottom = p10[c] + fx * (p11[c] - p10[c]);
    out[c] = top + fy * (bottom - top);
  }
}

// 1 for every pixel of `from` whose motion leaves the picture or is not confirmed by `back` there.
void Occlusions(const cv::Mat& from, const cv::Mat& back, cv::Mat& occluded) {
  occluded.create(from.size(), CV_32FC1);
  const float maxX = static_cast<float>(from.cols - 1), maxY = static_cast<float>(from.rows - 1);
  ForRows(from.rows, [&](int first, int end) {
  for (int y = first; y < end; ++y) {
    const float* u = from.ptr<float>(y);
    float* o = occluded.ptr<float>(y);
    for (int x = 0; x < from.cols; ++x) {
      const float qx = static_cast<float>(x) + u[2 * x], qy = static_cast<float>(y) + u[2 * x + 1];
      if (!(qx >= 0.0f && qx <= maxX && qy >= 0.0f && qy <= maxY)) {
        o[x] = 1.0f;
        continue;
      }
      float v[2];
      Sample<2>(back, qx, qy, v);
      const float ex = u[2 * x] + v[0], ey = u[2 * x + 1] + v[1];
      const float limit =
          kRelative * (u[2 * x] * u[2 * x] + u[2 * x + 1] * u[2 * x + 1] + v[0] * v[0] + v[1] * v[1]) + kAbsolute;
      o[x] = ex * ex + ey * ey <= limit ? 0.0f : 1.0f;
    }
  }
  });
}

// How much of the other frame lands on each pixel of a frame: every pixel of `other` is moved along its
// flow `toThis` and spread over the four nearest pixels. Where nothing lands, the other frame does not
// see this frame's content.
void Reached(const cv::Mat& toThis, cv::Mat& reached) {
  const int w = toThis.cols, h = toThis.rows;
  reached.create(h, w, CV_32FC1);
  reached.setTo(cv::Scalar(0));
  for (int y = 0; y < h; ++y) {
    const float* f = toThis.ptr<float>(y);
    for (int x = 0; x < w; ++x) {
      const float tx = static_cast<float>(x) + f[2 * x], ty = static_cast<float>(y) + f[2 * x + 1];
      if (!(tx > -1.0f && tx < static_cast<float>(w) && ty > -1.0f && ty < static_cast<float>(h))) continue;
      const float fx0 = std::floor(tx), fy0 = std::floor(ty);
      const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
      const float ax = tx - fx0, ay = ty - fy0;
      for (int k = 0; k < 4; ++k) {
        const int px = x0 + (k & 1), py = y0 + (k >> 1);
        if (px < 0 || px >= w || py < 0 || py >= h) continue;
        reached.ptr<float>(py)[px] += ((k & 1) ? ax : 1.0f - ax) * ((k >> 1) ? ay : 1.0f - ay);
      }
    }
  }
}

// A pixel is seen by its own frame only when its motion is not confirmed and little of the other frame
// lands on it (an unconfirmed motion alone also happens where the flow blurs the edge of a moving thing).
void SeenHereOnly(const cv::Mat& occluded, const cv::Mat& reached, cv::Mat& only) {
  only.create(occluded.size(), CV_32FC1);
  for (int y = 0; y < occluded.rows; ++y) {
    const float* o = occluded.ptr<float>(y);
    const float* r = reached.ptr<float>(y);
    float* out = only.ptr<float>(y);
    for (int x = 0; x < occluded.cols; ++x) out[x] = o[x] * (1.0f - std::min(r[x], 1.0f));
  }
}

// Moves the confirmed pixels of a frame half-way along their motion (sign: +1 for A, whose flow is the
// motion, -1 for B, whose flow is its reverse), spreading each over the four nearest pixels.
void Splat(const cv::Mat& flow, const cv::Mat& occluded, float sign, cv::Mat& sum, cv::Mat& weight) {
  const int w = flow.cols, h = flow.rows;
  sum.create(h, w, CV_32FC2);
  sum.setTo(cv::Scalar(0, 0));
  weight.create(h, w, CV_32FC1);
  weight.setTo(cv::Scalar(0));
  for (int y = 0; y < h; ++y) {
    const float* f = flow.ptr<float>(y);
    const float* o = occluded.ptr<float>(y);
    for (int x = 0; x < w; ++x) {
      if (o[x] != 0.0f) continue;
      const float tx = static_cast<float>(x) + 0.5f * f[2 * x], ty = static_cast<float>(y) + 0.5f * f[2 * x + 1];
      const float fx0 = std::floor(tx), fy0 = std::floor(ty);
      const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
      const float ax = tx - fx0, ay = ty - fy0;
      const float mx = sign * f[2 * x], my = sign * f[2 * x + 1];
      for (int k = 0; k < 4; ++k) {
        const int px = x0 + (k & 1), py = y0 + (k >> 1);
        if (px < 0 || px >= w || py < 0 || py >= h) continue;
        const float share = ((k & 1) ? ax : 1.0f - ax) * ((k >> 1) ? ay : 1.0f - ay);
        float* s = sum.ptr<float>(py) + 2 * px;
        s[0] += share * mx;
        s[1] += share * my;
        weight.ptr<float>(py)[px] += share;
      }
    }
  }
}

// The dominant motion of the picture as an affine function of the position, fitted robustly to the
// confirmed motions of A: u(x, y) = (c[0] + c[1] x + c[2] y, c[3] + c[4] x + c[5] y). What one frame
// alone sees is mostly background uncovered or about to be covered by something moving over it, so the
// hole filling below prefers motions near this one.
struct Affine {
  double c[6] = {0, 0, 0, 0, 0, 0};
  void At(float x, float y, float* u) const {
    u[0] = static_cast<float>(c[0] + c[1] * x + c[2] * y);
    u[1] = static_cast<float>(c[3] + c[4] * x + c[5] * y);
  }
};

// Solves the 3x3 system m z = r (symmetric, positive semi-definite); false when it is singular.
bool Solve3(double m[3][3], const double r[3], double z[3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-9)) return false;
  for (int k = 0; k < 3; ++k) {
    double t[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] = j == k ? r[i] : m[i][j];
    z[k] = (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
            t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
           det;
  }
  return true;
}

Affine DominantMotion(const cv::Mat& flow, const cv::Mat& occluded) {
  constexpr int kStep = 4;
  constexpr int kRounds = 4;
  Affine a;
  float spread = 1e9f;  // residuals beyond a few times this count less (Cauchy weights)
  for (int round = 0; round < kRounds; ++round) {
    double m[3][3] = {{0}}, rx[3] = {0}, ry[3] = {0};
    double residuals = 0.0, total = 0.0;
    for (int y = 0; y < flow.rows; y += kStep) {
      const float* f = flow.ptr<float>(y);
      const float* o = occluded.ptr<float>(y);
      for (int x = 0; x < flow.cols; x += kStep) {
        if (o[x] != 0.0f) continue;
        float u[2];
        a.At(static_cast<float>(x), static_cast<float>(y), u);
        const float dx = f[2 * x] - u[0], dy = f[2 * x + 1] - u[1];
        const float e2 = dx * dx + dy * dy;
        const double w = round == 0 ? 1.0 : 1.0 / (1.0 + e2 / (spread * spread));
        const double v[3] = {1.0, static_cast<double>(x), static_cast<double>(y)};
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) m[i][j] += w * v[i] * v[j];
          rx[i] += w * v[i] * f[2 * x];
          ry[i] += w * v[i] * f[2 * x + 1];
        }
        residuals += w * std::sqrt(e2);
        total += w;
      }
    }
    if (total == 0.0) return a;
    Affine next;
    if (!Solve3(m, rx, next.c) || !Solve3(m, ry, next.c + 3)) return a;
    if (round > 0) spread = std::max(0.5f, static_cast<float>(residuals / total));
    else spread = 2.0f;
    a = next;
  }
  return a;
}

// Fills the pixels that the splatting left (nearly) uncovered from their surroundings: sums and weights
// are halved level by level until every pixel of the coarsest level is covered, and each level's pixels
// are then completed from the level above ("push-pull"). Covered pixels keep their own average. With a
// dominant motion, each pixel's motion counts on the coarser levels by how near it is to that motion.
void Fill(MiddleFlowScratch& s, const Affine* dominant, cv::Mat& motion) {
  s.levelSum.resize(1);
  s.levelWeight.resize(1);
  s.levelSum[0] = s.sum;
  s.levelWeight[0] = s.weight;
  while (s.levelSum.back().cols > 1 || s.levelSum.back().rows > 1) {
    const cv::Mat& fs = s.levelSum.back();
    const cv::Mat& fw = s.levelWeight.back();
    bool covered = true;
    for (int y = 0; y < fw.rows && covered; ++y) {
      const float* w = fw.ptr<float>(y);
      for (int x = 0; x < fw.cols; ++x) {
        if (w[x] < kCovered) {
          covered = false;
          break;
        }
      }
    }
    if (covered) break;
    const int cw = (fs.cols + 1) / 2, ch = (fs.rows + 1) / 2;
    const float toFinest = static_cast<float>(1 << (s.levelSum.size() - 1));
    const std::size_t next = s.levelSum.size();
    if (s.levelStore.size() < next) s.levelStore.resize(next);
    LevelImages& store = s.levelStore[next - 1];  // kept between calls
    store.sum.create(ch, cw, CV_32FC2);
    store.sum.setTo(cv::Scalar(0, 0));
    store.weight.create(ch, cw, CV_32FC1);
    store.weight.setTo(cv::Scalar(0));
    cv::Mat& cs = store.sum;
    cv::Mat& cwt = store.weight;
    for (int y = 0; y < fs.rows; ++y) {
      const float* si = fs.ptr<float>(y);
      const float* wi = fw.ptr<float>(y);
      float* so = cs.ptr<float>(y / 2);
      float* wo = cwt.ptr<float>(y / 2);
      for (int x = 0; x < fs.cols; ++x) {
        if (!(wi[x] > 0.0f)) continue;
        float prior = 1.0f;
        if (dominant != nullptr) {
          float d[2];
          dominant->At((static_cast<float>(x) + 0.5f) * toFinest - 0.5f,
                       (static_cast<float>(y) + 0.5f) * toFinest - 0.5f, d);
          const float mx = si[2 * x] / wi[x] - d[0], my = si[2 * x + 1] / wi[x] - d[1];
          prior = 1.0f / (1.0f + (mx * mx + my * my) / (kPriorSpread * kPriorSpread));
        }
        so[2 * (x / 2)] += prior * si[2 * x];
        so[2 * (x / 2) + 1] += prior * si[2 * x + 1];
        wo[x / 2] += prior * wi[x];
      }
    }
    s.levelSum.push_back(cs);
    s.levelWeight.push_back(cwt);
  }
  // The coarsest level's average, then down level by level.
  cv::Mat above;
  for (int l = static_cast<int>(s.levelSum.size()) - 1; l >= 0; --l) {
    const cv::Mat& ls = s.levelSum[l];
    const cv::Mat& lw = s.levelWeight[l];
    cv::Mat& level = l == 0 ? motion : s.levelStore[l - 1].filled;
    level.create(ls.size(), CV_32FC2);
    for (int y = 0; y < ls.rows; ++y) {
      const float* si = ls.ptr<float>(y);
      const float* wi = lw.ptr<float>(y);
      float* m = level.ptr<float>(y);
      const float* a = above.empty() ? nullptr : above.ptr<float>(y / 2);
      for (int x = 0; x < ls.cols; ++x) {
        const float w = wi[x];
        const float own = std::min(w / kCovered, 1.0f);
        const float ox = w > 0.0f ? si[2 * x] / w : 0.0f, oy = w > 0.0f ? si[2 * x + 1] / w : 0.0f;
        const float fx = a != nullptr ? a[2 * (x / 2)] : 0.0f, fy = a != nullptr ? a[2 * (x / 2) + 1] : 0.0f;
        m[2 * x] = own * ox + (1.0f - own) * fx;
        m[2 * x + 1] = own * oy + (1.0f - own) * fy;
      }
    }
    above = level;
  }
}

// The motions of the nearest covered pixels to the left, right, above and below (x, y), as far as
// kNearestReach pixels; returns how many were found.
constexpr int kNearest = 4;
constexpr int kNearestReach = 48;
int NearestCovered(const cv::Mat& sum, const cv::Mat& weight, int x, int y, float (*found)[2]) {
  static const int kSteps[kNearest][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  int count = 0;
  for (const auto& step : kSteps) {
    int px = x, py = y;
    for (int d = 0; d < kNearestReach; ++d) {
      px += step[0];
      py += step[1];
      if (px < 0 || px >= sum.cols || py < 0 || py >= sum.rows) break;
      const float w = weight.ptr<float>(py)[px];
      if (w >= kCovered) {
        const float* m = sum.ptr<float>(py) + 2 * px;
        found[count][0] = m[0] / w;
        found[count][1] = m[1] / w;
        ++count;
        break;
      }
    }
  }
  return count;
}

float SampleByte(const cv::Mat& m, float x, float y) {
  x = std::clamp(x, 0.0f, static_cast<float>(m.cols - 1));
  y = std::clamp(y, 0.0f, static_cast<float>(m.rows - 1));
  const int x0 = std::min(static_cast<int>(x), m.cols - 2), y0 = std::min(static_cast<int>(y), m.rows - 2);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const uint8_t* p0 = m.ptr<uint8_t>(y0) + x0;
  const uint8_t* p1 = m.ptr<uint8_t>(y0 + 1) + x0;
  const float top = p0[0] + fx * (p0[1] - p0[0]);
  const float bottom = p1[0] + fx * (p1[1] - p1[0]);
  return top + fy * (bottom - top);
}

bool Inside(const cv::Mat& m, float x, float y) {
  return x >= -0.5f && x <= static_cast<float>(m.cols) - 0.5f && y >= -0.5f && y <= static_cast<float>(m.rows) - 0.5f;
}

// Mean absolute difference of the 3x3 neighbourhoods of A at p - u/2 and B at p + u/2. A motion that
// takes the place out of one of the frames cannot be compared: it passes as just matched (so that a real
// match goes first), since what enters or leaves the picture is seen by one frame only.
float MatchCost(const cv::Mat& a, const cv::Mat& b, float x, float y, const float* u) {
  if (!Inside(a, x - 0.5f * u[0], y - 0.5f * u[1]) || !Inside(b, x + 0.5f * u[0], y + 0.5f * u[1])) return kMatched;
  float sum = 0.0f;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const float px = x + static_cast<float>(dx), py = y + static_cast<float>(dy);
      sum += std::fabs(SampleByte(a, px - 0.5f * u[0], py - 0.5f * u[1]) - SampleByte(b, px + 0.5f * u[0], py + 0.5f * u[1]));
    }
  }
  return sum / 9.0f;
}

}  // namespace

void MiddleFlow(const cv::Mat& a, const cv::Mat& b, const cv::Mat& ab, const cv::Mat& ba, cv::Mat& motion,
                cv::Mat& weightA, MiddleFlowScratch& s) {
  // The two frames' maps are independent: B's are made beside A's.
  SideBySide(
      [&] {
        Occlusions(ab, ba, s.occludedA);
        Reached(ba, s.reachedA);
        SeenHereOnly(s.occludedA, s.reachedA, s.onlyA);
        Splat(ab, s.occludedA, 1.0f, s.sum, s.weight);
      },
      [&] {
        Occlusions(ba, ab, s.occludedB);
        Reached(ab, s.reachedB);
        SeenHereOnly(s.occludedB, s.reachedB, s.onlyB);
        Splat(ba, s.occludedB, -1.0f, s.sumB, s.weightB);
      });
  s.sum += s.sumB;
  s.weight += s.weightB;
  const cv::Mat& covered = s.weight;
  // Two completions of the uncovered places: from all surroundings, and leaning to the dominant motion.
  Fill(s, nullptr, motion);
  const Affine dominant = DominantMotion(ab, s.occludedA);
  Fill(s, &dominant, s.background);

  // An uncovered place is either seen by both frames (its motion was merely not confirmed, as near the
  // edges of moving things): then the motion of a nearby covered place, or one of the completions,
  // matches A to B there; or it is seen by one frame only, and moves with the background. The occlusion
  // maps at the places A and B see it from say which frame that is.
  weightA.create(ab.size(), CV_32FC1);
  ForRows(motion.rows, [&](int first, int end) {
  for (int y = first; y < end; ++y) {
    float* m = motion.ptr<float>(y);
    const float* bg = s.background.ptr<float>(y);
    const float* sw = covered.ptr<float>(y);
    float* w = weightA.ptr<float>(y);
    for (int x = 0; x < motion.cols; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      if (sw[x] < kCovered) {
        float nearest[kNearest][2];
        const int found = NearestCovered(s.sum, covered, x, y, nearest);
        const float* candidates[kNearest + 2];
        int count = 0;
        for (int k = 0; k < found; ++k) candidates[count++] = nearest[k];
        candidates[count++] = m + 2 * x;
        candidates[count++] = bg + 2 * x;
        float best = 1e30f;
        const float* chosen = bg + 2 * x;
        for (int k = 0; k < count; ++k) {
          const float cost = MatchCost(a, b, fx, fy, candidates[k]);
          if (cost < best) {
            best = cost;
            chosen = candidates[k];
          }
        }
        if (best > kMatched) chosen = bg + 2 * x;
        const float cx = chosen[0], cy = chosen[1];
        m[2 * x] = cx;
        m[2 * x + 1] = cy;
        if (best <= kMatched) {
          // Seen by both, or by the one that has it in its picture.
          const bool inA = Inside(a, fx - 0.5f * cx, fy - 0.5f * cy), inB = Inside(b, fx + 0.5f * cx, fy + 0.5f * cy);
          w[x] = inA == inB ? 0.5f : (inA ? 1.0f : 0.0f);
          continue;
        }
      }
      float onlyA, onlyB;
      Sample<1>(s.onlyA, fx - 0.5f * m[2 * x], fy - 0.5f * m[2 * x + 1], &onlyA);
      Sample<1>(s.onlyB, fx + 0.5f * m[2 * x], fy + 0.5f * m[2 * x + 1], &onlyB);
      w[x] = std::clamp(0.5f + 0.5f * (onlyA - onlyB), 0.0f, 1.0f);
    }
  }
  });
}

}  // namespace nevra
