// RANSAC for a homography, with a weight on each axis of the error.
#include <array>
#include <opencv2/calib3d.hpp>

#include "basic/utils/saturate.h"
#include "preview/rectify/library/match.h"

namespace zolvic::rectify {
namespace {

constexpr int kSampleSize = 4;
constexpr int kMaxIterations = 2000;
// The limit holds for one call of Draw, not for the whole search.
constexpr int kMaxDraws = 10000;
constexpr double kConfidence = 0.995;

using Sample = std::array<cv::Point2f, kSampleSize>;

// Which way the three points other than `skip` turn: 1, -1, or 0 when they lie on a line.
int Turn(const Sample& points, int skip) {
  const cv::Point2d origin = points[(skip + 1) % kSampleSize];
  const cv::Point2d a = cv::Point2d(points[(skip + 2) % kSampleSize]) - origin;
  const cv::Point2d b = cv::Point2d(points[(skip + 3) % kSampleSize]) - origin;
  // The slack grows with the sides. For sides (100, 0) and (50, 0) it is about 0.00002, and a
  // cross product within that of zero counts as a line.
  const double slack =
      FLT_EPSILON * (std::abs(a.x) + std::abs(a.y) + std::abs(b.x) + std::abs(b.y));
  return (a.cross(b) > slack) - (a.cross(b) < -slack);
}

// A homography keeps the turn of every triple, or mirrors them all.
bool CanCorrespond(const Sample& main, const Sample& aux) {
  // Each triple adds 1 for the same turn, -1 for the opposite one and 0 if either side lies on a
  // line. Three agreeing triples and one flat one give 3, so the sample is refused.
  int agreement = 0;
  for (int skip = 0; skip < kSampleSize; ++skip) agreement += Turn(main, skip) * Turn(aux, skip);
  return std::abs(agreement) == kSampleSize;
}

// Picks four different pairs until they pass CanCorrespond. With fewer than four points the inner
// loop would never end; DropOutliers calls it only with more.
bool Draw(cv::RNG& random, const CvPoints& main, const CvPoints& aux, Sample& main_sample,
          Sample& aux_sample) {
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    int picks[kSampleSize];
    for (int i = 0; i < kSampleSize; ++i) {
      do {
        picks[i] = random.uniform(0, static_cast<int>(main.size()));
      } while (std::count(picks, picks + i, picks[i]) != 0);
      main_sample[i] = main[picks[i]];
      aux_sample[i] = aux[picks[i]];
    }
    if (CanCorrespond(main_sample, aux_sample)) return true;
  }
  return false;
}

// `h` maps the auxiliary point onto the main one. A point sent to infinity gives an infinite or
// NaN error, which fails the comparison and so counts as an outlier.
int MarkInliers(const cv::Matx33f& h, const CvPoints& main, const CvPoints& aux,
                const OptFlowMatchParams& params, std::vector<uint8_t>& inliers) {
  const float threshold = params.ransacThd > 0 ? params.ransacThd : 3;
  int count = 0;
  for (size_t i = 0; i < main.size(); ++i) {
    const auto row = [&](int r) { return h(r, 0) * aux[i].x + h(r, 1) * aux[i].y + h(r, 2); };
    const float d = 1 / row(2);
    const float ex = params.paramX * (row(0) * d - main[i].x);
    // A paramY of 2.9 weighs the vertical error by 2, and one of 0.9 ignores it.
    const float ey = std::trunc(params.paramY) * (row(1) * d - main[i].y);
    inliers[i] = ex * ex + ey * ey <= threshold * threshold;
    count += inliers[i];
  }
  return count;
}

// To draw a sample of inliers with kConfidence.
int IterationsNeeded(double inlier_share) {
  // With half the pairs as inliers a sample is all inliers 1 time in 16, and about 82 draws are
  // needed. A share of 1 needs none; one so small that `miss` rounds to 1 would divide by zero, so
  // it takes the maximum.
  const double miss = 1 - std::pow(inlier_share, kSampleSize);
  if (miss >= 1) return kMaxIterations;
  return miss <= 0 ? 0 : RoundAway<int>(std::log(1 - kConfidence) / std::log(miss));
}

}  // namespace

void DropOutliers(CvPoints& main, CvPoints& aux, const OptFlowMatchParams& params) {
  if (main.size() <= kSampleSize) return;
  cv::RNG random(UINT64_MAX);
  // All flags start set, so every pair is kept if no hypothesis is accepted. One needs at least
  // four inliers to replace this.
  std::vector<uint8_t> best(main.size(), 1);
  std::vector<uint8_t> inliers(main.size());
  int best_count = kSampleSize - 1;
  Sample main_sample;
  Sample aux_sample;
  for (int iteration = 0, bound = kMaxIterations; iteration < bound; ++iteration) {
    if (!Draw(random, main, aux, main_sample, aux_sample)) break;
    const cv::Mat hypothesis = cv::findHomography(aux_sample, main_sample);
    if (hypothesis.empty()) continue;
    const int count = MarkInliers(hypothesis, main, aux, params, inliers);
    if (count <= best_count) continue;
    best_count = count;
    // `inliers` gets the old marks, which the next MarkInliers overwrites in full.
    best.swap(inliers);
    // The bound only shrinks, so a better hypothesis can end the search early but never lengthen
    // it.
    bound = std::min(bound, IterationsNeeded(static_cast<double>(count) / main.size()));
  }
  KeepPairs(best, main, aux);
}

}  // namespace zolvic::rectify
