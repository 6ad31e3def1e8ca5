// The stand-in has no model: it scores every pixel as no person, unless a test says otherwise.
#pragma once

#include <vector>

namespace stand_in {

inline constexpr int kScoreSide = 512;

struct SegmentationScript {
  std::vector<float> person_scores;  // Empty, or kScoreSide rows of kScoreSide.
  bool fail_init = false;
  bool fail_process = false;
};

// Holds for all later calls, and restarts the count of frames.
void ScriptSegmentation(const SegmentationScript& script);

int SegmentedFrames();
int OpenSegmentationHandles();

}  // namespace stand_in
