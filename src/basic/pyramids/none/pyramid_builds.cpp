#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/none/resample.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

int ReduceLevel(const ZolvicMat& src, const ZolvicMat& dst, PyramidTaps kernel,
                ZolvicBorderType border, float border_value, CallSite site) {
  const int p = kernel.count / 2;
  const MatPtr copy = CreateScratchMat({src.width() + 2 * p, src.height() + 2 * p}, 1, src.type());
  if (!copy) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail", site);
  ZOLVIC_TRY(ZolvicMakeBorder(&src, copy.get(), p, p, p, p, border, {{border_value}}));
  return src.type() == ZOLVIC_MAT_U8 ? kOnMats<ReducePlane<uint8_t>>(*copy, dst, kernel)
                                     : kOnMats<ReducePlane<uint16_t>>(*copy, dst, kernel);
}

}  // namespace

// Makes the Gaussian level after `in`, and the Laplacian level of `in`.
int LaplaPyramidU8C1Reflect101(const ZolvicMat* in, ZolvicMat* laplacian, ZolvicMat* next,
                               int ksize, const uint16_t* taps) {
  const PyramidTaps kernel = TapsOf(taps, ksize);
  ZOLVIC_TRY(ReduceLevel(*in, *next, kernel, ZOLVIC_BORDER_REFLECT_101, 0,
                         {__LINE__, "LaplaPyramidU8C1Reflect101"}));
  const MatPtr doubled =
      CreateMat({2 * next->width(), 2 * next->height()}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST);
  if (!doubled) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  ExpandPlane<uint8_t>(PlaneOf<uint8_t>(*next), PlaneOf<uint8_t>(*doubled), kernel);

  for (int y = 0; y < laplacian->height(); ++y) {
    const uint8_t* fine = PlaneOf<uint8_t>(*in).row(y);
    std::transform(fine, fine + laplacian->width(), PlaneOf<uint8_t>(*doubled).row(y),
                   PlaneOf<uint8_t>(*laplacian).row(y),
                   [](uint8_t a, uint8_t b) { return std::max(a, b) - b; });
  }
  return ZOLVIC_OK;
}

namespace {

int FailBorder(CallSite site = {}) {
  return Fail(ZOLVIC_ERR_UNKNOWN, "Unknown ZolvicBorderType", site);
}

// What the kernels refuse first, under their own names.
int CheckKernelLevels(const ZolvicMat& src, const LevelList& levels, CallSite site) {
  if (!FitsInto(src, levels.views[0])) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "size(src) > size(pyr[0])", site);
  }
  if (levels.pyramid.octaves != 1) return Fail(ZOLVIC_ERR_UNKNOWN, "pyr octaves should be 1", site);
  return ZOLVIC_OK;
}

// Level 0 is written before the kernel and the border are refused.
template <bool kHasEveryBorder>
int BuildGauss(const ZolvicMat& src, const LevelList& levels, ZolvicBorderType border, float sigma,
               float border_value, CallSite site) {
  ZOLVIC_TRY(CheckKernelLevels(src, levels, site));
  CopyPlane(BytesOf(src), BytesOf(levels.views[0]));
  uint16_t taps[5 + 1];
  ZOLVIC_TRY(BuildGaussTaps(taps, sigma, site));
  if (!(kHasEveryBorder ? IsBorderType(border) : border == ZOLVIC_BORDER_REFLECT_101)) {
    return FailBorder(site);
  }
  return ReduceLevels(src, levels.views + 1, levels.count() - 1, taps, border, border_value, site);
}

int ZolvicBuildGaussPyramidNoneU8C1(const ZolvicMat& src, const LevelList& levels, int /*ksize*/,
                                    ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<true>(src, levels, border, sigma, border_value,
                          {__LINE__, "ZolvicBuildGaussPyramidNoneU8C1"});
}

// Reflect-101 alone.
int ZolvicBuildGaussPyramidNoneU16C1(const ZolvicMat& src, const LevelList& levels, int /*ksize*/,
                                     ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<false>(src, levels, border, sigma, border_value,
                           {__LINE__, "ZolvicBuildGaussPyramidNoneU16C1"});
}

int ZolvicBuildLaplaPyramidNoneU8C1(const ZolvicMat& src, const LevelList& levels, int ksize,
                                    ZolvicBorderType border, float sigma, float /*border_value*/) {
  const CallSite site = {__LINE__, "ZolvicBuildLaplaPyramidNoneU8C1"};
  ZOLVIC_TRY(CheckKernelLevels(src, levels, site));
  return BuildLaplacianLevels(src, levels, ksize, border, sigma, site);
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

// The channel count and the row, and then the levels that nothing else refuses: those that the
// kernel refuses itself are left to it.
int CheckBuild(const Row* row, const ZolvicMat& src, const LevelList& levels, int least_count,
               ZolvicBorderType border, const char* single_channel, CallSite site) {
  if (src.channels() != 1) return Fail(ZOLVIC_ERR_UNKNOWN, single_channel, site);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  if (!FitsInto(src, levels.views[0]) || levels.pyramid.octaves != 1) return ZOLVIC_OK;
  return CheckLevels(src, levels, least_count, border, site);
}

}  // namespace

int BuildGaussTaps(uint16_t taps[5 + 1], float sigma, CallSite site) {
  if (BuildPyrGaussKernel(5, taps, sigma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed", site);
  }
  if (taps[2] == 256) return Fail(ZOLVIC_ERR_UNKNOWN, "kernel is not supported", site);
  return ZOLVIC_OK;
}

int ReduceLevels(const ZolvicMat& src, const ZolvicMat* halves, int count, const uint16_t* taps,
                 ZolvicBorderType border, float border_value, CallSite site) {
  for (int i = 0; i < count; ++i) {
    ZOLVIC_TRY(ReduceLevel(i == 0 ? src : halves[i - 1], halves[i], TapsOf(taps, 5), border,
                           border_value, site));
  }
  return ZOLVIC_OK;
}

int BuildGaussLevels(const ZolvicMat& src, const ZolvicMat* halves, int count,
                     ZolvicBorderType border, float sigma, float border_value, CallSite site) {
  uint16_t taps[5 + 1];
  ZOLVIC_TRY(BuildGaussTaps(taps, sigma, site));
  return ReduceLevels(src, halves, count, taps, border, border_value, site);
}

int BuildLaplacianLevels(const ZolvicMat& src, const LevelList& levels, int ksize,
                         ZolvicBorderType border, float sigma, CallSite site) {
  const Block<uint16_t[]> taps = AllocateArray<uint16_t>(std::max(ksize, 0) + size_t{1});
  if (!taps || BuildPyrGaussKernel(ksize, taps.get(), sigma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed", site);
  }
  // The Gaussian levels, of the halved sizes of level 0.
  const ZolvicMat& first = levels.views[0];
  const int shape[] = {first.channels(), first.height(), first.width()};
  ZolvicPyramid* gauss = ZolvicCreatePyramidMat(shape, ZOLVIC_MAT_U8, levels.pyramid.octaves,
                                                levels.pyramid.layers, 1.0F, 2.0F);
  if (!gauss) return Fail(ZOLVIC_ERR_BAD_OP, "ZolvicCreatePyramid gauss fail", site);
  const PyramidPtr owner(gauss);
  if (border != ZOLVIC_BORDER_REFLECT_101) return FailBorder(site);

  const auto level = [&](int i) { return const_cast<ZolvicMat*>(&levels.views[i]); };
  const auto gaussian = [&](int i) { return static_cast<ZolvicMat*>(gauss->levels[i]); };
  const int last = levels.count() - 1;
  int status = LaplaPyramidU8C1Reflect101(&src, level(0), gaussian(1), ksize, taps.get());
  for (int k = 1; k < last; ++k) {
    status |= LaplaPyramidU8C1Reflect101(gaussian(k), level(k), gaussian(k + 1), ksize, taps.get());
  }
  if (status != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "LaplaPyramidU8C1Reflect101 fail", site);
  }
  if (ZolvicCopyMat(gaussian(last), level(last), {0, 0}) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_BAD_OP, "ZolvicCopyMat fail", site);
  }
  return ZOLVIC_OK;
}

int BuildLaplacianLevels(const ZolvicMat& src, const ZolvicMat* levels, int count, int ksize,
                         float sigma, CallSite site) {
  ZolvicPyramid pyramid{};
  pyramid.octaves = 1;
  pyramid.layers = pyramid.level_count = count;
  return BuildLaplacianLevels(src, {pyramid, levels}, ksize, ZOLVIC_BORDER_REFLECT_101, sigma,
                              site);
}

int ZolvicBuildGaussPyramidNone(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  const CallSite site = {__LINE__, "ZolvicBuildGaussPyramidNone"};
  ZOLVIC_TRY(CheckImageKind({&src}, site));
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5", site));
  const Row* row = FindRow(kGaussRows, {src.type(), src.layout()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, 1, border, "only support single channel!\n", site));
  return RunKernel(row, {"get func fail", site}, src, levels, ksize, border, sigma, border_value);
}

int ZolvicBuildLaplaPyramidNone(const ZolvicMat& src, const LevelList& levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  const CallSite site = {__LINE__, "ZolvicBuildLaplaPyramidNone"};
  ZOLVIC_TRY(CheckImageKind({&src}, site));
  const Row* row = FindRow(kLaplacianRows, {src.type(), src.layout()});
  ZOLVIC_TRY(CheckBuild(row, src, levels, 2, border, "only support single channel!", site));
  // An even size has one position more than it has taps.
  ZOLVIC_TRY(Require(ksize < 2 || ksize % 2 == 1, "arg/param is bad", site));
  return RunKernel(row, {"get func fail", site}, src, levels, ksize, border, sigma, border_value);
}

}  // namespace zolvic
