#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/none/resample.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

int ReduceLevel(const ZolvicMat& src, const ZolvicMat& dst, PyramidTaps kernel,
                ZolvicBorderType border, float border_value) {
  const int p = kernel.count / 2;
  const MatPtr copy = CreateScratchMat({src.width() + 2 * p, src.height() + 2 * p}, 1, src.type());
  if (!copy) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  ZOLVIC_TRY(ZolvicMakeBorder(&src, copy.get(), p, p, p, p, border, {{border_value}}));
  return src.type() == ZOLVIC_MAT_U8 ? kOnMats<ReducePlane<uint8_t>>(*copy, dst, kernel)
                                     : kOnMats<ReducePlane<uint16_t>>(*copy, dst, kernel);
}

// Makes the Gaussian level after `in`, and the Laplacian level of `in`.
int LaplaPyramidU8C1Reflect101(const ZolvicMat& in, const ZolvicMat& laplacian,
                               const ZolvicMat& next, PyramidTaps kernel) {
  ZOLVIC_TRY(ReduceLevel(in, next, kernel, ZOLVIC_BORDER_REFLECT_101, 0));
  const MatPtr doubled = CreateScratchMat(in.size(), 1, ZOLVIC_MAT_U8);
  if (!doubled) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  ExpandPlane<uint8_t>(PlaneOf<uint8_t>(next), PlaneOf<uint8_t>(*doubled), kernel);

  for (int y = 0; y < in.height(); ++y) {
    const uint8_t* fine = PlaneOf<uint8_t>(in).row(y);
    std::transform(fine, fine + in.width(), PlaneOf<uint8_t>(*doubled).row(y),
                   PlaneOf<uint8_t>(laplacian).row(y),
                   [](uint8_t a, uint8_t b) { return std::max(a, b) - b; });
  }
  return ZOLVIC_OK;
}

int FailBorder(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_UNKNOWN, "Unknown ZolvicBorderType", site);
}

template <bool kHasEveryBorder>
int BuildGauss(const ZolvicMat& src, const LevelList& levels, int /*ksize*/,
               ZolvicBorderType border, float sigma, float border_value) {
  CopyPlane(BytesOf(src), BytesOf(levels.views[0]));
  if (!(kHasEveryBorder ? IsBorderType(border) : border == ZOLVIC_BORDER_REFLECT_101)) {
    return FailBorder();
  }
  return BuildGaussLevels(src, levels.views + 1, levels.count() - 1, border, sigma, border_value);
}

int BuildLaplacian(const ZolvicMat& src, const LevelList& levels, int ksize,
                   ZolvicBorderType border, float sigma, float /*border_value*/) {
  if (border != ZOLVIC_BORDER_REFLECT_101) return FailBorder();
  return BuildLaplacianLevels(src, levels.views, levels.count(), ksize, sigma);
}

int ZolvicBuildGaussPyramidNoneU8C1(const ZolvicMat& src, const LevelList& levels, int ksize,
                                    ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<true>(src, levels, ksize, border, sigma, border_value);
}

// Reflect-101 alone.
int ZolvicBuildGaussPyramidNoneU16C1(const ZolvicMat& src, const LevelList& levels, int ksize,
                                     ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<false>(src, levels, ksize, border, sigma, border_value);
}

int ZolvicBuildLaplaPyramidNoneU8C1(const ZolvicMat& src, const LevelList& levels, int ksize,
                                    ZolvicBorderType border, float sigma, float border_value) {
  return BuildLaplacian(src, levels, ksize, border, sigma, border_value);
}

using Row = ZolvicKernelRow<2, PyramidBuild>;

constexpr Row kGaussRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST},
     ZolvicBuildGaussPyramidNoneU8C1,
     "build gaussian pyramid u8c1"},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST},
     ZolvicBuildGaussPyramidNoneU16C1,
     "build gaussian pyramid u16c1"},
};
constexpr Row kLaplacianRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST},
     ZolvicBuildLaplaPyramidNoneU8C1,
     "build laplacian pyramid u8c1"},
};

int CheckBuild(const Row* row, const ZolvicMat& src, const LevelList& levels, int least_count,
               ZolvicBorderType border, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src}, site));
  if (src.channels() != 1) return Fail(ZOLVIC_ERR_UNKNOWN, "only support single channel!\n", site);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  if (!FitsInto(src, levels.views[0])) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "size(src) > size(pyr[0])", site);
  }
  if (levels.pyramid.octaves != 1) return Fail(ZOLVIC_ERR_UNKNOWN, "pyr octaves should be 1", site);
  return CheckLevels(src, levels, least_count, border, site);
}

}  // namespace

int BuildGaussLevels(const ZolvicMat& src, const ZolvicMat* halves, int count,
                     ZolvicBorderType border, float sigma, float border_value) {
  uint16_t taps[5 + 1];
  if (BuildPyrGaussKernel(5, taps, sigma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed");
  }
  if (taps[2] == 256) return Fail(ZOLVIC_ERR_UNKNOWN, "kernel is not supported");
  for (int i = 0; i < count; ++i) {
    ZOLVIC_TRY(ReduceLevel(i == 0 ? src : halves[i - 1], halves[i], TapsOf(taps, 5), border,
                           border_value));
  }
  return ZOLVIC_OK;
}

int BuildLaplacianLevels(const ZolvicMat& src, const ZolvicMat* levels, int count, int ksize,
                         float sigma) {
  const Block<uint16_t[]> taps = AllocateArray<uint16_t>(std::max(ksize, 0) + size_t{1});
  if (BuildPyrGaussKernel(ksize, taps.get(), sigma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed");
  }
  // Each level holds its Gaussian image until its own step replaces that.
  for (int i = 0; i + 1 < count; ++i) {
    if (LaplaPyramidU8C1Reflect101(i == 0 ? src : levels[i], levels[i], levels[i + 1],
                                   TapsOf(taps.get(), ksize)) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "LaplaPyramidU8C1Reflect101 fail");
    }
  }
  return ZOLVIC_OK;
}

int ZolvicBuildGaussPyramidNone(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5"));
  const Row* row = FindRow(kGaussRows, {src.type(), src.layout()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, 1, border, {__LINE__, "ZolvicBuildGaussPyramidNone"}));
  return RunKernel(row, "get func fail", src, levels, ksize, border, sigma, border_value);
}

int ZolvicBuildLaplaPyramidNone(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  ZOLVIC_TRY(Require(ksize < 2 || ksize % 2 == 1, "kernal size should be odd"));
  const Row* row = FindRow(kLaplacianRows, {src.type(), src.layout()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, 2, border, {__LINE__, "ZolvicBuildLaplaPyramidNone"}));
  return RunKernel(row, "get func fail", src, levels, ksize, border, sigma, border_value);
}

}  // namespace zolvic
