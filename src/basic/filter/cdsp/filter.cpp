// The DSP makes the border itself, and is never sent a border value.
#include "basic/filter/back_ends.h"
#include "basic/filter/cdsp/blocks.h"
#include "basic/filter/none/gaussian.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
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

// The matrices are registered before the function is looked for, so a missing one is found with
// them registered, and both are released afterwards, whichever of them was registered. Nothing is
// checked that the DSP does not need: it makes the border and filters.
template <typename Block>
int Send(const ZolvicMat& src, ZolvicMat& dst, const char* group, const NameRow* row,
         const Block& block, CdspFailureTexts texts = {}, CallSite site = {}) {
  return RunOnCdspRegisteredFirst(CdspInputs(&src), {&dst}, group, row, block, texts, site,
                                  CdspRelease::kEvery);
}

}  // namespace

int ZolvicBoxFilterCdsp(const ZolvicMat* src, ZolvicMat* dst, int ksize, ZolvicBorderType border,
                        float /*value*/[4]) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  ZOLVIC_TRY(Require(src->type() == dst->type(), "element type of src and dst is different"));
  return Send(*src, *dst, "boxfilter", FindRow(kBoxNames, {src->type(), border, ksize}),
              CdspBoxBlock{src->width(), src->height(), dst->pitch, src->pitch});
}

int ZolvicGaussianBlurCdsp(const ZolvicMat* src, ZolvicMat* dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, float /*value*/[4]) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y));
  return Send(
      *src, *dst, "gaussianblur", FindRow(kGaussianNames, {src->type(), border, ksize}),
      CdspGaussianBlock{src->width(), src->height(), src->pitch, dst->pitch, ksize, sigma_x},
      {"GuassianblurCdspHostCall fail"});
}

int ZolvicLaplacianCdsp(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, float /*value*/[4]) {
  if (AnyNull(src, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  return Send(
      *src, *dst, "laplacian", FindRow(kLaplacianNames, {src->type(), border, ksize}),
      CdspLaplacianBlock{src->width(), src->height(), dst->pitch, src->pitch, scale_abs, {}});
}

// One function for every size, axis and type; the block holds neither the size nor the scale.
int ZolvicSobelFilterCdsp(const ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int /*ksize*/,
                          ZolvicBorderType border, float /*scale*/, float /*value*/[4]) {
  if (AnyNull(src, dst)) return FailNull();
  if (border != ZOLVIC_BORDER_REPLICATE) {
    return PassOn(ZOLVIC_ERR_NULL_PTR, "do not support border type");
  }
  return RunOnCdsp(CdspInputs(src), {dst}, "sobel", "sobel3x3",
                   CdspSobelBlock{src->width(), src->height(), src->pitch, dst->pitch, dx, dy},
                   {"SobelFilterCdspHostCall fail"}, {}, CdspRelease::kEvery);
}

}  // namespace zolvic
