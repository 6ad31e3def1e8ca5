/*
 * Feeds scripted segmentation scores, then a failing run, to the person mask step and checks the
 * mask bytes, and checks how capture names are split.
 */
#include "preview/pipeline/person_mask.h"

#include <ai_vision/ai_vision_stand_in.h>

#include <cmath>

#include "support/engine.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using PersonMaskTest = EngineTest;

TEST_F(PersonMaskTest, TheMaskKeepsTheLowBytesOfScaledScoresAndAFailedRunKeepsTheLastMask) {
  const ImgPtr frame(ZolvicCreateImg({64, 48}, 1, {ZOLVIC_IMG_NV12}, -1, 0));
  stAIMaskCtx ctx;
  ASSERT_TRUE(PreviewAIMaskInit(&ctx, frame.get(), 90));
  // 255, 127.5, 0, 257.55, -76.5, then no integer at all.
  std::vector<float> scores = {1, 0.5F, 0, 1.01F, -0.3F, NAN, INFINITY, -INFINITY};
  scores.resize(size_t{kMaskSide} * kMaskSide);
  const stand_in::LogCapture log;
  for (const bool fail : {false, true}) {
    stand_in::ScriptSegmentation({scores, false, fail});
    PreviewAIMaskProcess(&ctx, 90);
    // A score of 1.01 gives 257, whose low byte is 1, and -0.3 gives -76, which is 0xB4 as a byte.
    // The second pass fails its run and must find the same eight bytes.
    EXPECT_THAT(std::vector(ctx.mask->data[0], ctx.mask->data[0] + 8),
                testing::ElementsAre(255, 127, 0, 1, 0xB4, 0, 255, 0));
  }
  stand_in::ScriptSegmentation({});
  PreviewAIMaskDestory(&ctx, 90);
}

TEST(CaptureNameTest, SplitsAtTheLastUnderscore) {
  const char* const cases[][3] = {
      {"a_b_2026010112000_x.yuv", "a_", "x.yuv"}, {"short_x", "", "x"}, {"plain", "", ""}};
  for (const auto& [name, expected_head, expected_tail] : cases) {
    // Filled beforehand, so that an empty result passes only if it was written.
    char head[32] = "?";
    char tail[32] = "?";
    SplitCaptureName(name, head, tail);
    EXPECT_STREQ(head, expected_head);
    EXPECT_STREQ(tail, expected_tail);
  }
}

}  // namespace
}  // namespace zolvic
