// The DSP makes the border itself, and is never sent a border value.
#include "basic/filter/back_ends.h"
#include "basic/filter/cdsp/blocks.h"
#include "basic/filter/none/gaussian.h"
#include "basic/filter/none/laplacian.h"
#include "basic/filter/none/sobel.h"
#include "basic/runtime/hexagon/basic_cdsp.h"

namespace zolvic {
namespace {

// By element type, border and size.
using NameRow = ZolvicCdspNameRow<3>;

constexpr NameRow kBoxNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 3}, "boxfilter3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 5}, "boxfilter5x5"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 7}, "boxfilter7x7"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 9}, "boxfilter9x9"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 11}, "boxfilter11x11"},
    {{ZOLVIC_MAT_U16, ZOLVIC_BORDER_REFLECT_101, 5}, "boxfilter5x5u16"},
};

constexpr NameRow kGaussianNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 3}, "gaussianblur3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 5}, "gaussianblur5x5"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 7}, "gaussianblur7x7"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 9}, "gaussianblur9x9"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 11}, "gaussianblur11x11"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 13}, "gaussianblur13x13"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 15}, "gaussianblur15x15"},
};

constexpr NameRow kLaplacianNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 1}, "laplacian1x1"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 3}, "laplacian3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 5}, "laplacian5x5"},
    {{ZOLVIC_MAT_U8, ZOLVIC_BORDER_REPLICATE, 7}, "laplacian7x7"},
};

// By source type and destination type.
constexpr ZolvicCdspNameRow<2> kSobelNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_MAT_S16}, "sobel3x3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_MAT_F32}, "sobel3x3"},
    {{ZOLVIC_MAT_F32, ZOLVIC_MAT_F32}, "sobel3x3"},
};

// As on the CPU, a planar source finds no function. The buffers are registered before the
// function is looked for, so a missing one is found with them registered.
template <typename Row, typename Block>
int Send(const FilterRules& rules, const ZolvicMat& src, const ZolvicMat& dst, const char* group,
         const Row* row, const Block& block, CdspFailureTexts texts = {}, CallSite site = {}) {
  ZOLVIC_TRY(CheckFilterOperands(rules, src, dst, site));
  if (row && !src.planar()) return RunOnCdsp({&src}, {&dst}, group, row, block, texts, site);
  const auto missing = [&] { return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site); };
  return WithCdspMem({&src}, {&dst}, missing, texts, site);
}

}  // namespace

int ZolvicBoxFilterCdsp(const ZolvicMat& src, const ZolvicMat& dst, int ksize,
                        ZolvicBorderType border, ZolvicBorderValue /*value*/) {
  ZOLVIC_TRY(Require(src.type() == dst.type(), "element type of src and dst is different"));
  return Send(kBoxRules, src, dst, "boxfilter", FindRow(kBoxNames, {src.type(), border, ksize}),
              CdspBoxBlock{src.width(), src.height(), dst.pitch, src.pitch});
}

int ZolvicGaussianBlurCdsp(const ZolvicMat& src, const ZolvicMat& dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, ZolvicBorderValue /*value*/) {
  ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y));
  return Send(kSmoothingRules, src, dst, "gaussianblur",
              FindRow(kGaussianNames, {src.type(), border, ksize}),
              CdspGaussianBlock{src.width(), src.height(), src.pitch, dst.pitch, ksize, sigma_x},
              {"GuassianblurCdspHostCall fail"});
}

int ZolvicLaplacianCdsp(const ZolvicMat& src, const ZolvicMat& dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, ZolvicBorderValue /*value*/) {
  const NameRow* row = FindRow(kLaplacianNames, {src.type(), border, ksize});
  if (row) ZOLVIC_TRY(CheckDstType(dst, LaplacianDstType(ksize, scale_abs)));
  return Send(kDerivativeRules, src, dst, "laplacian", row,
              CdspLaplacianBlock{src.width(), src.height(), dst.pitch, src.pitch, scale_abs, {}});
}

int ZolvicSobelFilterCdsp(const ZolvicMat& src, const ZolvicMat& dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, ZolvicBorderValue /*value*/) {
  if (border != ZOLVIC_BORDER_REPLICATE)
    return PassOn(ZOLVIC_ERR_NULL_PTR, "do not support border type");
  // The block has no field for either.
  ZOLVIC_TRY(Require(ksize == 3 && scale == 1));
  const bool has_axis = SobelAxisOf(dx, dy) != kNoAxis;
  return Send(kDerivativeRules, src, dst, "sobel",
              has_axis ? FindRow(kSobelNames, {src.type(), dst.type()}) : nullptr,
              CdspSobelBlock{src.width(), src.height(), src.pitch, dst.pitch, dx, dy},
              {"SobelFilterCdspHostCall fail"});
}

}  // namespace zolvic
