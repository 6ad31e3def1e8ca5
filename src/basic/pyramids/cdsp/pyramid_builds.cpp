#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/cdsp/params.h"
#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

constexpr ZolvicCdspNameRow<1> kGaussNames[] = {{{ZOLVIC_MAT_U8}, "build_pyramid_5x5_u8"},
                                                {{ZOLVIC_MAT_U16}, "build_pyramid_5x5_u16"}};
constexpr ZolvicCdspNameRow<1> kLaplacianNames[] = {{{ZOLVIC_MAT_U8}, "build_lpyramid5x5u8"}};

int CheckBuild(const ZolvicCdspNameRow<1>* row, const ZolvicMat& src, const LevelList& levels,
               int ksize, ZolvicBorderType border) {
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5"));
  ZOLVIC_TRY(Require(levels.pyramid.octaves == 1, "octaves is eq 1"));
  ZOLVIC_TRY(CheckImageKind({&src}));
  if (src.channels() != 1) return Fail(ZOLVIC_ERR_UNKNOWN, "only support single channel!\n");
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  return CheckLevels(src, levels, 2, border);
}

// The fields that both builds send.
ZolvicBuildPyramidCdspParam MakeParam(const ZolvicMat& src, const LevelList& levels,
                                      ZolvicBorderType border, float sigma) {
  ZolvicBuildPyramidCdspParam param{};
  param.level1_pitch = levels.views[1].pitch;
  param.src_pitch = src.pitch;
  param.src_size = src.size();
  param.inv_octave_scale = levels.pyramid.inv_octave_scale;
  param.inv_layer_scale = levels.pyramid.inv_layer_scale;
  param.level_count = levels.count();
  param.border = border;
  param.ksize = 5;
  param.sigma = sigma;
  return param;
}

// Runs `call` with the list of the levels from `first` on.
int WithLevels(const LevelList& levels, int first, FunctionRef<int(MatList)> call) {
  const size_t count = levels.count() - first;
  const auto list = AllocateArray<const ZolvicMat*>(count);
  if (!list) return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicMatList2HvxMatList fail");
  for (size_t i = 0; i < count; ++i) list[i] = &levels.views[first + i];
  return call(MatList(list.get(), count));
}

}  // namespace

int ZolvicBuildGaussPyramidCdsp(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  ZOLVIC_TRY(Require(IsBorderType(border), "border type only support border type"));
  ZOLVIC_TRY(Require(FitsInto(src, levels.views[0]), "width || height error"));
  const auto* row = FindRow(kGaussNames, {src.type()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, ksize, border));

  ZolvicBuildPyramidCdspParam param = MakeParam(src, levels, border, sigma);
  param.border_value = Saturate<int32_t>(border_value);
  const auto copy_level0 = [&] {
    CopyPlane(BytesOf(src), BytesOf(levels.views[0]));
    return ZOLVIC_OK;
  };
  return WithLevels(levels, 1, [&](MatList halves) {
    const auto build_halves = [&] {
      return BasicCdspHostCall({&src}, halves, "build_pyramid", row->name, &param, sizeof param);
    };
    return WithCdspMem({&src}, halves, [&] { return RunBeside(copy_level0, build_halves); });
  });
}

int ZolvicBuildLaplaPyramidCdsp(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float /*border_value*/) {
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REFLECT_101, "border type only support REFLECT_101"));
  ZOLVIC_TRY(Require(src.size() == levels.views[0].size(), "width / height error"));
  const auto* row = FindRow(kLaplacianNames, {src.type()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, ksize, border));

  ZolvicBuildPyramidCdspParam param = MakeParam(src, levels, border, sigma);
  param.level1_size = levels.views[1].size();
  return WithLevels(
      levels, 0, [&](MatList all) { return RunOnCdsp({&src}, all, "build_lpyramid", row, param); });
}

}  // namespace zolvic
