#include "basic/filter/none/laplacian.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/laplacian.cl.h"

namespace zolvic {
namespace {

#define LAPLACIAN(program, kernel, aperture, main, radius, rows, dst)                 \
  ZOLVIC_KERNEL_PAIR(program #aperture "x" #aperture "_cl_u8c1", kLaplacianCl,        \
                     kernel #aperture "x" #aperture "U8C1" main,                      \
                     kernel #aperture "x" #aperture "U8C1Rem", true, radius, rows, 1, \
                     " -DAPERTURE=" #aperture " -DDST=" dst)
#define SIGNED_AND_ABSOLUTE(aperture, main, radius, rows, signed_dst)                       \
  {                                                                                         \
    LAPLACIAN("laplacian_", "Laplacian", aperture, main, radius, rows, signed_dst),         \
        LAPLACIAN("laplacian_sa_", "LaplacianScale", aperture, main, radius, rows, "uchar") \
  }

constexpr KernelPair kPairs[][2] = {
    SIGNED_AND_ABSOLUTE(1, "Cols8Rows4", 1, 4, "short"),
    SIGNED_AND_ABSOLUTE(3, "Cols8Rows4", 1, 4, "short"),
    SIGNED_AND_ABSOLUTE(5, "Cols8Rows2", 2, 2, "short"),
    SIGNED_AND_ABSOLUTE(7, "Align8", 3, 1, "int"),
};

template <int kAperture, bool kScaleAbs>
int Derive(const ZolvicMat& src, const ZolvicMat& dst, ClTuning tuning) {
  ZOLVIC_TRY(CheckDstType(dst, LaplacianDstType(kAperture, kScaleAbs)));
  return RunPair(kPairs[kAperture / 2][kScaleAbs], src, dst, tuning);
}

constexpr FilterRow<ClTuning> kScaleAbsRows[] = {
    {FilterKeys<uint8_t>(1), Derive<1, true>, "Laplacian1x1 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(3), Derive<3, true>, "Laplacian3x3 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(5), Derive<5, true>, "Laplacian5x5 scale&abs opencl impl"},
    {FilterKeys<uint8_t>(7), Derive<7, true>, "Laplacian7x7 scale&abs opencl impl"},
};

constexpr FilterRow<ClTuning> kSignedRows[] = {
    {FilterKeys<uint8_t>(1), Derive<1, false>, "Laplacian1x1 opencl impl"},
    {FilterKeys<uint8_t>(3), Derive<3, false>, "Laplacian3x3 opencl impl"},
    {FilterKeys<uint8_t>(5), Derive<5, false>, "Laplacian5x5 opencl impl"},
    {FilterKeys<uint8_t>(7), Derive<7, false>, "Laplacian7x7 opencl impl"},
};

}  // namespace

int ZolvicLaplacianOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, uint8_t scale_abs,
                          ZolvicBorderType border, ZolvicBorderValue value, int tune,
                          void* tune_param) {
  ZOLVIC_TRY(CheckHasBorder(border));
  ZOLVIC_TRY(Require(ksize % 2 == 1 && ksize <= 7, "not support the kernel size"));
  return RunClFilter({kDerivativeRules, src, dst, RadiusOf(ksize), border, value},
                     LeastBorderedSize(ksize),
                     FindRow(scale_abs ? kScaleAbsRows : kSignedRows, FilterKeys(src, ksize)),
                     ClTuning{tune, tune_param});
}

}  // namespace zolvic
