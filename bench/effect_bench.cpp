#include <array>
#include <memory>

#include "bench.h"
#include "preview/effect/gather_blur.h"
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
});

}  // namespace
}  // namespace zolvic
