#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/none/gather_blur.h"
#include "bench.h"

namespace zolvic {
namespace {

const cv::Size kHalfSize = kFrameSize / 2;

// `stale` fills the caller's buffer before the first call, as the bytes that a frame's earlier
// stages leave there.
void AddBlockMatching(const char* name, uint32_t target, int window = 9, int candidates = 32,
                      int min_disp = 0, int width = kHalfSize.width, uint8_t stale = 0,
                      uint32_t threads = 0) {
  const std::shared_ptr<ZolvicBokehHandle> bokeh = StartBokeh(target, threads);
  const cv::Size size(width, kHalfSize.height);
  const cv::Mat wide = RandomMat(size + cv::Size(9, 0), CV_8U, 0, 63);
  const BenchMat left(wide.colRange(0, size.width)), right(wide.colRange(9, wide.cols));
  const BenchMat codes(size, CV_8U), sixteenths(size, CV_16S);
  const ZolvicStereoBMParam param = {1, 9, 31, window, min_disp, candidates, 10, 15, 0,
                                     0, 0, 0,  {},     {},       {},         0,  0};
  const auto opencv = cv::StereoBM::create(candidates, window);
  // The caller's, made once: a slice for each thread of the handle, or one without a pool.
  const auto buffer = std::make_shared<std::vector<uint8_t>>(
      StereoBMBufferBytes(param, size.height) * (threads ? threads : 1), stale);
  // OpenCV's matcher is timed at the whole width alone.
  std::function<void()> theirs;
  if (width == kHalfSize.width) theirs = [=] { opencv->compute(left.cv, right.cv, sixteenths.cv); };
  AddRow(
      name,
      [=] {
        return ZolvicFindStereoCorrespondenceBM(bokeh.get(), left.get(), right.get(), codes.get(),
                                                nullptr, &param, buffer->data(), 0, 0);
      },
      theirs);
}

void AddGatherBlur() {
  const BenchMat src(kHalfSize, CV_8U), dst(kHalfSize, CV_8U), radius(kHalfSize, CV_8U);
  const BenchMat weight(RandomMat(kHalfSize, CV_16U, 0, 256));
  cv::resize(RandomMat({12, 9}, CV_8U, 0, 32), radius.cv, kHalfSize);
  ZolvicGatherBlurTable table;
  FillGatherBlurTable(table);
  AddRow("gather_blur/radius_8", [=] {
    return GatherBlurPlanes(PlaneOf<const uint8_t>(src.header),
                            PlaneOf<const uint16_t>(weight.header), table,
                            PlaneOf<const uint8_t>(radius.header),
                            {8, 1, 0, 255, 4, 1, 2, 2, 0, {}, 0}, PlaneOf<uint8_t>(dst.header));
  });
  // Through the portable target, whose scratch matrices hold the prefix sums.
  const std::shared_ptr<ZolvicBokehHandle> bokeh = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  AddRow("gather_blur/radius_8/portable_target", [=] {
    const ZolvicGatherBlurParam param = {8, 1, 0, 255, 4, 1, 2, 2, ZOLVIC_IMPL_NONE, {}, 0};
    return ZolvicBokehGatherBlur(bokeh.get(), src.get(), weight.get(), &table, radius.get(), &param,
                                 dst.get());
  });
  // The preview's blur as the accelerator's server runs it: the discs of a preview's, at its size.
  cv::Mat radii(kHalfSize, CV_8U), weights(kHalfSize, CV_16U);
  PortraitRadii(radii, weights, 28);
  const BenchMat portrait_radius(radii), portrait_weight(weights);
  AddRow("gather_blur/portrait", [=] {
    return GatherBlurPlanes(PlaneOf<const uint8_t>(src.header),
                            PlaneOf<const uint16_t>(portrait_weight.header), table,
                            PlaneOf<const uint8_t>(portrait_radius.header),
                            {7, 1, 0, 255, 4, 1, 2, 2, 4, {}, 0}, PlaneOf<uint8_t>(dst.header));
  });
}

const BenchRows kRows([] {
  AddBlockMatching("block_matching/portable", ZOLVIC_BOKEH_TARGET_NONE);
  AddBlockMatching("block_matching/neon", ZOLVIC_BOKEH_TARGET_ARM);
  // In four stripes on the pool.
  AddBlockMatching("block_matching/neon/stripes4", ZOLVIC_BOKEH_TARGET_ARM, 9, 32, 0,
                   kHalfSize.width, 0, 4);
  // The preview's window and candidates.
  AddBlockMatching("block_matching/portable/11_16", ZOLVIC_BOKEH_TARGET_NONE, 11, 16);
  AddBlockMatching("block_matching/neon/11_16", ZOLVIC_BOKEH_TARGET_ARM, 11, 16);
  // The depth stage's window, candidates and least disparity.
  AddBlockMatching("block_matching/portable/7_33", ZOLVIC_BOKEH_TARGET_NONE, 7, 33, -6);
  // The same in a buffer that earlier stages left bytes of 128 and more in, as in a frame.
  AddBlockMatching("block_matching/portable/7_33/stale", ZOLVIC_BOKEH_TARGET_NONE, 7, 33, -6,
                   kHalfSize.width, 255);
  // The depth stage's strip at the left edge, which the processor matches in the accelerated
  // frame: the other image's view, 69 columns wide, against this one.
  AddBlockMatching("block_matching/neon/strip", ZOLVIC_BOKEH_TARGET_ARM, 7, 33, -26, 69);
  // The same strip in the CPU-only frame, which the portable target matches.
  AddBlockMatching("block_matching/portable/strip", ZOLVIC_BOKEH_TARGET_NONE, 7, 33, -26, 69);
  AddBlockMatching("block_matching/portable/strip/stale", ZOLVIC_BOKEH_TARGET_NONE, 7, 33, -26, 69,
                   255);
  AddGatherBlur();
});

}  // namespace
}  // namespace zolvic
