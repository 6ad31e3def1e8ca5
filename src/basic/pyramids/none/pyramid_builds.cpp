#include "basic/mat/border.h"
#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/none/resample.h"
#include "basic/utils/memory.h"

#include <cstring>

namespace zolvic {
namespace {

// Where a filter reads row or column `q` of a level of `size` that is not in it.
int Reflect101(int q, int size) {
  q = std::abs(q);
  return q < size ? q : 2 * size - 2 - q;
}
int Replicate(int q, int size) { return std::clamp(q, 0, size - 1); }

// Each output pixel from its n x n taps straight from the level, the border mapped on the way.
// The constant border reads its value truncated to an integer, which may lie outside the pixels'
// range; those sums are signed and 64-bit, so that a value below 0 or far above the pixels' range
// gives 0 or the largest pixel, where 32-bit unsigned sums would wrap.
template <typename T, typename Sum>
void ReducePlaneWith(PlaneView<const T> in, PlaneView<T> out, PyramidTaps kernel,
                     ZolvicBorderType border, float border_value) {
  const Sum outside = Saturate<int32_t>(border_value);
  const int k = kernel.count / 2;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      Sum sum = 0;
      for (int i = 0; i < kernel.count; ++i) {
        const int r = 2 * y + i - k;
        for (int j = 0; j < kernel.count; ++j) {
          const int c = 2 * x + j - k;
          Sum pixel;
          if (border == ZOLVIC_BORDER_CONSTANT) {
            const bool inside = r >= 0 && r < in.height && c >= 0 && c < in.width;
            pixel = inside ? in.row(r)[c] : outside;
          } else if (border == ZOLVIC_BORDER_REPLICATE) {
            pixel = in.row(Replicate(r, in.height))[Replicate(c, in.width)];
          } else {
            pixel = in.row(Reflect101(r, in.height))[Reflect101(c, in.width)];
          }
          sum += Sum{kernel.taps[i]} * kernel.taps[j] * pixel;
        }
      }
      out.row(y)[x] = Saturate<T>((sum + (Sum{1} << (2 * kernel.shift - 1))) >> (2 * kernel.shift));
    }
  }
}

template <typename T>
void ReducePlaneAt(PlaneView<const T> in, PlaneView<T> out, PyramidTaps kernel,
                   ZolvicBorderType border, float border_value) {
  if (border == ZOLVIC_BORDER_CONSTANT) {
    ReducePlaneWith<T, int64_t>(in, out, kernel, border, border_value);
  } else {
    // 8-bit sums stay below 2^32; 16-bit ones may not.
    ReducePlaneWith<T, std::conditional_t<sizeof(T) == 1, uint32_t, uint64_t>>(in, out, kernel,
                                                                               border, 0);
  }
}

void ReduceLevel(const ZolvicMat& src, const ZolvicMat& dst, PyramidTaps kernel,
                 ZolvicBorderType border, float border_value) {
  if (src.type() == ZOLVIC_MAT_U8) {
    ReducePlaneAt(PlaneOf<const uint8_t>(src), PlaneOf<uint8_t>(dst), kernel, border, border_value);
  } else {
    ReducePlaneAt(PlaneOf<const uint16_t>(src), PlaneOf<uint16_t>(dst), kernel, border,
                  border_value);
  }
}

// Each level from the one before it, the first from `src`; `level(i)` is the i-th of them.
template <typename Level>
void ReduceInto(const ZolvicMat& src, int count, Level level, const uint16_t* taps,
                ZolvicBorderType border, float border_value) {
  for (int i = 0; i < count; ++i) {
    ReduceLevel(i == 0 ? src : level(i - 1), level(i), TapsOf(taps, 5), border, border_value);
  }
}

// The rows of `src` with what lies between them, up to the shorter pitch; the last row ends at its
// last pixel, as the source may.
void CopyLevel0(const ZolvicMat& src, const ZolvicMat& level0) {
  const PlaneView<const uint8_t> from = BytesOf(src);
  const PlaneView<uint8_t> to = BytesOf(level0);
  const size_t pitch = std::min(src.pitch, level0.pitch);
  for (int y = 0; y < to.height; ++y) {
    const bool last = y + 1 == to.height;
    std::memcpy(to.row(y), from.row(y), last ? std::min<size_t>(from.row_bytes(), pitch) : pitch);
  }
}

}  // namespace

// Makes the Gaussian level after `in`, and the Laplacian level of `in`.
int LaplaPyramidU8C1Reflect101(const ZolvicMat* in, ZolvicMat* laplacian, ZolvicMat* next,
                               int ksize, const uint16_t* taps) {
  const PyramidTaps kernel = TapsOf(taps, ksize);
  ReduceLevel(*in, *next, kernel, ZOLVIC_BORDER_REFLECT_101, 0);
  const MatPtr doubled =
      CreateMat({2 * next->width(), 2 * next->height()}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST);
  if (!doubled) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  ExpandPlane<uint8_t>(PlaneOf<uint8_t>(*next), PlaneOf<uint8_t>(*doubled), kernel);

  if (!laplacian) return Fail(ZOLVIC_ERR_BAD_ARG, "MatSubMatU8C1 fail");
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
  if (!FitsInto(src, levels[0])) {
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
  CopyLevel0(src, levels[0]);
  const Block<uint16_t[]> taps = BuildGaussTaps(sigma, site);
  if (!taps) return ZOLVIC_ERR_UNKNOWN;
  if (!(kHasEveryBorder ? IsBorderType(border) : border == ZOLVIC_BORDER_REFLECT_101)) {
    return FailBorder(site);
  }
  // Each level from the one before it, the first from level 0.
  const auto level = [&](int i) -> const ZolvicMat& { return levels[i + 1]; };
  ReduceInto(levels[0], levels.count() - 1, level, taps.get(), border, border_value);
  return ZOLVIC_OK;
}

int ZolvicBuildGaussPyramidNoneU8C1(const ZolvicMat* src, const LevelList* levels, int /*ksize*/,
                                    ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<true>(*src, *levels, border, sigma, border_value,
                          {__LINE__, "ZolvicBuildGaussPyramidNoneU8C1"});
}

// Reflect-101 alone.
int ZolvicBuildGaussPyramidNoneU16C1(const ZolvicMat* src, const LevelList* levels, int /*ksize*/,
                                     ZolvicBorderType border, float sigma, float border_value) {
  return BuildGauss<false>(*src, *levels, border, sigma, border_value,
                           {__LINE__, "ZolvicBuildGaussPyramidNoneU16C1"});
}

int ZolvicBuildLaplaPyramidNoneU8C1(const ZolvicMat* src, const LevelList* levels, int ksize,
                                    ZolvicBorderType border, float sigma) {
  const CallSite site = {__LINE__, "ZolvicBuildLaplaPyramidNoneU8C1"};
  ZOLVIC_TRY(CheckKernelLevels(*src, *levels, site));
  return BuildLaplacianLevels(*src, *levels, ksize, border, sigma, site);
}

// Keyed by element type, layout, the kernel size 5 and a 0, and looked up by the first two.
using GaussRow = ZolvicKernelRow4<int(const ZolvicMat* src, const LevelList* levels, int ksize,
                                      ZolvicBorderType border, float sigma, float border_value)>;
using LaplacianRow = ZolvicKernelRow4<int(const ZolvicMat* src, const LevelList* levels, int ksize,
                                          ZolvicBorderType border, float sigma)>;

constexpr GaussRow kGaussRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0},
     ZolvicBuildGaussPyramidNoneU8C1,
     "build gaussian pyramid u8c1"},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5, 0},
     ZolvicBuildGaussPyramidNoneU16C1,
     "build gaussian pyramid u16c1"},
};
constexpr LaplacianRow kLaplacianRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5, 0},
     ZolvicBuildLaplaPyramidNoneU8C1,
     "build laplacian pyramid u8c1"},
};

// The channel count and the row, and then the levels that nothing else refuses: those that the
// kernel refuses itself are left to it.
template <typename Row>
int CheckBuild(const Row* row, const ZolvicMat& src, const LevelList& levels, int least_count,
               ZolvicBorderType border, const char* single_channel, CallSite site) {
  if (src.channels() != 1) return Fail(ZOLVIC_ERR_UNKNOWN, single_channel, site);
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  if (!FitsInto(src, levels[0]) || levels.pyramid.octaves != 1) return ZOLVIC_OK;
  return CheckLevels(src, levels, least_count, border, site);
}

}  // namespace

Block<uint16_t[]> BuildGaussTaps(float sigma, CallSite site) {
  Block<uint16_t[]> taps = AllocateArray<uint16_t>(5 + 1);
  if (!taps || BuildPyrGaussKernel(5, taps.get(), sigma) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed", site);
  }
  if (taps[2] == 256) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "kernel is not supported", site);
  return taps;
}

int BuildGaussLevels(const ZolvicMat& src, const ZolvicMat* halves, int count,
                     ZolvicBorderType border, float sigma, float border_value, CallSite site) {
  const Block<uint16_t[]> taps = BuildGaussTaps(sigma, site);
  if (!taps) return ZOLVIC_ERR_UNKNOWN;
  const auto level = [&](int i) -> const ZolvicMat& { return halves[i]; };
  ReduceInto(src, count, level, taps.get(), border, border_value);
  return ZOLVIC_OK;
}

int BuildLaplacianLevels(const ZolvicMat& src, const LevelList& levels, int ksize,
                         ZolvicBorderType border, float sigma, CallSite site) {
  const Block<uint16_t[]> taps = AllocateArray<uint16_t>(std::max(ksize, 0) + size_t{1});
  if (!taps || BuildPyrGaussKernel(ksize, taps.get(), sigma) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Get Gauss kernel failed", site);
  }
  // The Gaussian levels, of the halved sizes of level 0.
  const ZolvicMat& first = levels[0];
  const int shape[] = {first.channels(), first.height(), first.width()};
  ZolvicPyramid* gauss = ZolvicCreatePyramidMat(shape, ZOLVIC_MAT_U8, levels.pyramid.octaves,
                                                levels.pyramid.layers, 1.0F, 2.0F);
  if (!gauss) return Fail(ZOLVIC_ERR_BAD_OP, "ZolvicCreatePyramid gauss fail", site);
  const PyramidPtr owner(gauss);
  if (border != ZOLVIC_BORDER_REFLECT_101) return FailBorder(site);

  const auto level = [&](int i) { return &levels[i]; };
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
  const Block<void*[]> views = AllocateArray<void*>(count);
  if (!views) return FailNull(site);
  for (int i = 0; i < count; ++i) views[i] = const_cast<ZolvicMat*>(&levels[i]);
  return BuildLaplacianLevels(src, {pyramid, views.get()}, ksize, ZOLVIC_BORDER_REFLECT_101, sigma,
                              site);
}

int ZolvicBuildGaussPyramidNone(const ZolvicMat* src, const LevelList* levels, int ksize,
                                ZolvicBorderType border, float sigma, float border_value[4]) {
  const CallSite site = {__LINE__, "ZolvicBuildGaussPyramidNone"};
  if (!src || !levels) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src}, site));
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5", site));
  const GaussRow* row = FindRow(kGaussRows, {src->type(), src->layout(), 5, 0});
  ZOLVIC_TRY(CheckBuild(row, *src, *levels, 1, border, "only support single channel!\n", site));
  return RunKernel(row, {"get func fail", site}, src, levels, 5, border, sigma, border_value[0]);
}

int ZolvicBuildLaplaPyramidNone(const ZolvicMat* src, const LevelList* levels, int ksize,
                                ZolvicBorderType border, float sigma, float /*border_value*/[4]) {
  const CallSite site = {__LINE__, "ZolvicBuildLaplaPyramidNone"};
  if (!src || !levels) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src}, site));
  const LaplacianRow* row = FindRow(kLaplacianRows, {src->type(), src->layout(), 5, 0});
  ZOLVIC_TRY(CheckBuild(row, *src, *levels, 2, border, "only support single channel!", site));
  // An even size has one position more than it has taps.
  ZOLVIC_TRY(Require(ksize < 2 || ksize % 2 == 1, "arg/param is bad", site));
  return RunKernel(row, {"get func fail", site}, src, levels, ksize, border, sigma);
}

}  // namespace zolvic
