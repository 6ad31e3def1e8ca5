// Frames in which there is no depth to find.

#include "host.h"

namespace zolvic {
namespace {

// One engine takes all four pairs in turn, so each pair but the first also meets whatever depth
// and blur state the previous one left.
void ExpectToPassThrough(int mode) {
  const cv::Size size = kSmallPreviewSize;
  const cv::Mat black(size, CV_8U, cv::Scalar(0));
  const cv::Mat white(size, CV_8U, cv::Scalar(255));
  const struct {
    const char* name;
    cv::Mat main;
    cv::Mat aux;
    // Set for the uniform pairs, whose output must be sharp; the other pairs are held only to
    // their mean brightness.
    bool flat = false;
  } cases[] = {{"black", black, black, true},
               {"noise", RandomMat(size, CV_8U, 0, 256, 1), RandomMat(size, CV_8U, 0, 256, 2)},
               {"white", white, white, true},
               {"identical", Texture(size), Texture(size)}};
  Host host({{"/StructE/paramM", std::to_string(mode)}}, 0, size);
  ASSERT_EQ(host.Launch(), 0) << host.log.Text();
  for (const auto& [name, main, aux, flat] : cases) {
    SCOPED_TRACE(name);
    main.copyTo(host.main_y.pixels.cv());
    aux.copyTo(host.aux_y.pixels.cv());
    RestartJobCycle();
    for (int i = 0; i < 5; ++i) {
      host.Send();
      host.Settle();
    }
    EXPECT_EQ(host.SendForLag(), 3);  // By way of the blur.
    EXPECT_TRUE(!flat || host.OutputIsSharp());
    // Noise averages about 127.5, so its output must average roughly between 111 and 144.
    EXPECT_NEAR(cv::mean(host.out_y.pixels.cv())[0], cv::mean(main)[0], 16);
    EXPECT_THAT(host.log.Text(), testing::Not(testing::HasSubstr("PreviewBokehEffect() err")));
  }
}

TEST(PlainFramesTest, PassThroughEachBlurModeInBothConfigurations) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    if (OpenClRuns()) ExpectToPassThrough(mode);
    SCOPED_TRACE("portable");
    // Begins after the accelerated run and ends with this iteration, so the next mode can be
    // accelerated again.
    const WithoutGpu portable;
    ExpectToPassThrough(mode);
  }
}

}  // namespace
}  // namespace zolvic
