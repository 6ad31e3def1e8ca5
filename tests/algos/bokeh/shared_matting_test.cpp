#include "bokeh_test.h"

namespace zolvic {
namespace {

using SharedMattingTest = EngineTest;

const Impls kImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL};

// A disc with a soft edge, of one colour over another.
struct Composite {
  explicit Composite(int noise = 0) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const double radius = std::hypot(x - 33, y - 30);
        const double a = std::clamp((20 - radius) / 6, 0.0, 1.0);
        image(y, x) = a * cv::Vec3d(220, 60, 40) + (1 - a) * cv::Vec3d(20, 120, 200);
        alpha(y, x) = cvRound(255 * a);
        trimap(y, x) = radius < 12 ? 255 : (radius > 22 ? 0 : 128);
      }
    }
    image += RandomMat(size, CV_8UC3, 0, noise + 1);
  }

  cv::Size size = {67, 61};
  cv::Mat3b image{size};
  cv::Mat1b alpha{size}, trimap{size};
};

struct Result {
  cv::Mat matte, confidence;
};

Result RunMatting(int impl, const cv::Mat& image, const cv::Mat& trimap, int ki, int kg, float kc,
                  uint32_t threads = 4) {
  const Memory memory = impl == ZOLVIC_IMPL_OPENCL ? Memory::kIon : Memory::kGuarded;
  TestMat colors(image, 1, memory), labels(trimap, 2, memory);
  TestMat matte(trimap.size(), CV_8U, 3, memory), confidence(trimap.size(), CV_8U, 4, memory);
  ZolvicMat view = *colors.get();
  if (image.channels() == 1) {  // Three planes, one under the other.
    view.flag &= ~ZOLVIC_LAYOUT_CH_LAST;
    view.shape = {{3, trimap.rows, trimap.cols}};
    view.c_step = view.pitch * trimap.rows;
  }
  const ZolvicSharedMattingParam param = {trimap.cols, trimap.rows, ki, kg, kc, impl};
  EXPECT_EQ(ZolvicSharedMatting(StartBokehFor(impl, threads).get(), &view, labels.get(), &param,
                                matte.get(), confidence.get()),
            0);
  return {matte.cv().clone(), confidence.cv().clone()};
}

TEST_F(SharedMattingTest, RecoversTheAlphaOfAComposite) {
  const Composite scene;
  const cv::Mat certain(scene.size, CV_8U, 255);
  const auto run = [](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
    const ZolvicSharedMattingParam param = {67, 61, 5, 4, 2, impl};
    return ZolvicSharedMatting(StartBokehFor(impl).get(), in[0], in[1], &param, out[0], out[1]);
  };
  // Nearly pure pixels snap to their side, by less than half of the edge's step of 42 a pixel.
  ExpectBackEnds(kImpls, {scene.image, scene.trimap}, {scene.alpha, certain}, run, 21);
  const cv::Mat all_known = scene.alpha > 127;
  ExpectBackEnds(kImpls, {scene.image, all_known}, {all_known, certain}, run);
}

TEST_F(SharedMattingTest, LayoutAndThreadsChangeNothing) {
  const Composite scene(/*noise=*/12);
  std::vector<cv::Mat> planes;
  cv::split(scene.image, planes);
  cv::Mat planar;
  cv::vconcat(planes, planar);
  for (const int impl : kImpls) {
    if (impl == ZOLVIC_IMPL_OPENCL && !OpenClRuns()) continue;
    const Result one = RunMatting(impl, scene.image, scene.trimap, 5, 4, 5, 1);
    const Result four = RunMatting(impl, planar, scene.trimap, 5, 4, 5, 4);
    EXPECT_TRUE(MatsNear(four.matte, one.matte));
    EXPECT_TRUE(MatsNear(four.confidence, one.confidence));
    EXPECT_LT(cv::norm(one.matte, scene.alpha, cv::NORM_L1) / cv::countNonZero(scene.trimap == 128),
              4);
  }
}

// Without samples, foreground spreads only by the expansion and then by the smoothing's 5 pixels.
TEST_F(SharedMattingTest, ExpandsOnlyToNearPixelsOfLikeColor) {
  cv::Mat1b trimap(1, 20, 128);
  trimap(0, 0) = 255;
  for (const int impl : kImpls) {
    if (impl == ZOLVIC_IMPL_OPENCL && !OpenClRuns()) continue;
    const auto spread = [&](const cv::Vec3b& others) {
      cv::Mat3b image(1, 20, others);
      image(0, 0) = {200, 200, 200};
      return cv::countNonZero(RunMatting(impl, image, trimap, 4, 0, 1.5F).matte > 127);
    };
    EXPECT_EQ(spread({201, 201, 200}), 1 + 4 + 5) << impl;
    EXPECT_EQ(spread({201, 201, 201}), 1 + 5) << impl;
  }
}

TEST_F(SharedMattingTest, RefusesBadOperandsBeforeWriting) {
  const struct {
    ZolvicSharedMattingParam param;
    int image_type = CV_8UC3;
  } cases[] = {{{9, 6, 1, 4, 1, 0}},
               {{8, 6, -1, 4, 1, 0}},
               {{8, 6, 1, 5, 1, 0}},
               {{8, 6, 1, 4, NAN, 0}},
               {{8, 6, 1, 4, 1, 0}, CV_8U}};
  for (const int impl : kImpls) {
    const BokehPtr handle = StartBokehFor(impl);
    for (const auto& c : cases) {
      TestMat image({8, 6}, c.image_type), trimap({8, 6}, CV_8U), out({8, 6}, CV_8U);
      // Only the SM8250 target passes a kernel's status on.
      EXPECT_EQ(ZolvicSharedMatting(handle.get(), image.get(), trimap.get(), &c.param, out.get(),
                                    out.get()),
                impl == ZOLVIC_IMPL_OPENCL ? -4 : -1);
      EXPECT_TRUE(out.untouched());
    }
  }
}

}  // namespace
}  // namespace zolvic
