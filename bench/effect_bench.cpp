#include <benchmark/benchmark.h>
#include <array>
#include <memory>
#include <vector>

#include "basic/mat/border.h"
#include "bench.h"
#include "preview/effect/blur_modes.h"
#include "preview/effect/gather_blur.h"
#include "preview/effect/toolbox.h"
#include "support/effect_stage.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  for (int mode = 0; mode < 4; ++mode) {
    const auto stage = std::make_shared<EffectStage>(kFrameSize, mode);
    AddRow("effect/mode" + std::to_string(mode), [=] { return stage->Run(8); });
  }
  // The blur of mode 2 without the accelerator, at the size and with the discs of a preview's.
  const ZolvicSize small = {kFrameSize.width / 2, kFrameSize.height / 2};
  const auto images = std::make_shared<std::array<ImgPtr, 4>>(std::array<ImgPtr, 4>{
      ImgPtr(CreateGrayImg(small)), ImgPtr(CreateNumericImg(small, ZOLVIC_MAT_U16)),
      ImgPtr(CreateGrayImg(small)), ImgPtr(CreateGrayImg(small))});
  cv::Mat radius = AsCv(*(*images)[2]), weight = AsCv(*(*images)[1]);
  RandomMat(radius.size(), CV_8U).copyTo(AsCv(*(*images)[0]));
  PortraitRadii(radius, weight, 28);
  const auto table = std::make_shared<QxDiscTable>();
  FillDiscTable(*table);
  AddRow("effect/gather_blur", [=] {
    const QxGatherParam param = {7, 1, 4, 1, 2, 0, 255, 1};
    return GatherBlur((*images)[0].get(), (*images)[1].get(), table.get(), (*images)[2].get(),
                      &param, (*images)[3].get());
  });
  // Its preparation with the images it is given made and freed, as a call of the blur makes them,
  // and its passes over the padded images of seven steps, beside a plain copy of as many bytes.
  const ZolvicSize padded = {small.w + 16, small.h + 16};
  AddRow("effect/gather_blur/prepare", [=] {
    const QxGatherParam param = {7, 1, 4, 1, 2, 0, 255, 1};
    const ImgPtr src(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}));
    const ImgPtr sum_ws(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
    const ImgPtr sum_w(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
    return PreGatherBlur((*images)[0].get(), (*images)[1].get(), &param, src.get(), sum_ws.get(),
                         sum_w.get());
  });
  // The seven steps alone, on the padded source and sums made once.
  const auto sums = std::make_shared<std::array<ImgPtr, 3>>(std::array<ImgPtr, 3>{
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8})),
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32})),
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}))});
  const QxGatherParam steps_param = {7, 1, 4, 1, 2, 0, 255, 1};
  PreGatherBlur((*images)[0].get(), (*images)[1].get(), &steps_param, (*sums)[0].get(),
                (*sums)[1].get(), (*sums)[2].get());
  AddRow("effect/gather_blur/steps", [=] {
    for (int step = 1; step <= steps_param.radius; ++step) {
      GatherBlurStep((*sums)[1].get(), (*sums)[2].get(), (*sums)[0].get(), table.get(),
                     (*images)[2].get(), step, &steps_param, (*images)[3].get());
    }
    return ZOLVIC_OK;
  });
  const auto passes = std::make_shared<std::array<ImgPtr, 4>>(std::array<ImgPtr, 4>{
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8})),
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16})),
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32})),
      ImgPtr(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}))});
  RandomMat(AsCv(*(*passes)[0]).size(), CV_8U).copyTo(AsCv(*(*passes)[0]));
  RandomMat(AsCv(*(*passes)[1]).size(), CV_16U, 0, 256).copyTo(AsCv(*(*passes)[1]));
  AddRow("effect/gather_blur/product", [=] {
    return ZolvicImgMulImg((*passes)[1].get(), (*passes)[0].get(), (*passes)[2].get());
  });
  AddRow("effect/gather_blur/sums_u32",
         [=] { return IntergralRowU32((*passes)[2].get(), (*passes)[3].get()); });
  AddRow("effect/gather_blur/sums_u16",
         [=] { return IntergralRowU16((*passes)[1].get(), (*passes)[3].get()); });
  AddRow("effect/gather_blur/copy_u32", [=] {
    CopyPlane(PlaneOf<const uint32_t>(*(*passes)[2]), PlaneOf<uint32_t>(*(*passes)[3]));
    return ZOLVIC_OK;
  });
  // The radius map's refinement at the blur's size, from the same radii each call.
  const auto refine = std::make_shared<std::array<ImgPtr, 3>>(std::array<ImgPtr, 3>{
      ImgPtr(CreateGrayImg(small)), ImgPtr(CreateGrayImg(small)), ImgPtr(CreateGrayImg(small))});
  {
    cv::Mat radii = AsCv(*(*refine)[0]), unused(radii.size(), CV_16U);
    PortraitRadii(radii, unused, 28);
    radii.setTo(0, unused == 0);  // The subject is sharp.
  }
  AddRow("effect/refine_radius", [=] {
    CopyPlane(PlaneOf<const uint8_t>(*(*refine)[0]), PlaneOf<uint8_t>(*(*refine)[1]));
    return SegDofToRefineRadius((*refine)[1].get(), (*refine)[2].get(), 4, 2);
  });
  // The histogram of a depth map at its size, whose patches hold runs of one value.
  const auto depth = std::make_shared<cv::Mat>();
  cv::resize(RandomMat({24, 18}, CV_8U), *depth, {kFrameSize.width / 4, kFrameSize.height / 4}, 0,
             0, cv::INTER_NEAREST);
  AddRow("effect/depth_histogram", [=] {
    const Histogram counts =
        CountValues({depth->data, depth->cols, depth->rows, 1, static_cast<int>(depth->step)});
    benchmark::DoNotOptimize(counts);
    return ZOLVIC_OK;
  });
  // The weights widened, each call from and into the next of planes that together outgrow the
  // caches, as a frame's come from memory.
  constexpr int kPlanes = 48;
  const auto widened = std::make_shared<std::vector<std::array<ImgPtr, 2>>>();
  for (int i = 0; i < kPlanes; ++i) {
    widened->push_back({ImgPtr(CreateAlignedImg(small)),
                        ImgPtr(CreateAlignedImg(small, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16}))});
    RandomMat({small.w, small.h}, CV_8U, i).copyTo(AsCv(*widened->back()[0]));
  }
  const auto next = std::make_shared<int>(0);
  AddRow("effect/spot_process_uncached", [=] {
    const auto& [narrow, wide] = (*widened)[*next = (*next + 1) % kPlanes];
    return SpotProcess(narrow.get(), wide.get());
  });
  AddRow("effect/gather_blur/border_u16", [=] {
    return ZolvicMakeBorder((*images)[1].get(), (*passes)[1].get(), 8, 8, 8, 8,
                            ZOLVIC_BORDER_REPLICATE, 0, 0, 0, 0);
  });
});

}  // namespace
}  // namespace zolvic
