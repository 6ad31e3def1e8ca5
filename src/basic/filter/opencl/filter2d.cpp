#include "basic/filter/none/filter2d.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/filter2d.cl.h"
#include "basic/filter/opencl/front.h"

namespace zolvic {
namespace {

struct Program {
  ZolvicClKernelDesc desc;
  int pixels;  // Of a work item.
  ZolvicSize local_size;
};

#define FILTER2D(size, radius, pixels)                                        \
  {"filter2d_" size "_cl_u8c1", kFilter2dCl, "filter2du8c1_" size "_cl", 1,   \
   "-DMAIN=filter2du8c1_" size "_cl -DRADIUS=" #radius " -DPIXELS=" #pixels}, \
      pixels

constexpr Program kPrograms[] = {
    {FILTER2D("3x3", 1, 4), {kFillGroup, 4}},
    {FILTER2D("5x5", 2, 4), {kFillGroup, 32}},
    {FILTER2D("7x7", 3, 2), {8, kFillGroup}},
};

template <int kSize>
int Correlate(const ZolvicMat& src, const ZolvicMat& dst, const float* kernel, ClTuning tuning) {
  constexpr Program kProgram = kPrograms[kSize / 2 - 1];
  ZOLVIC_TRY(CheckDstType(dst, ZOLVIC_MAT_U8));
  ZOLVIC_TRY(CheckTuneMode(kProgram.desc, tuning.tune));
  const MatPtr taps = CreateMat({kSize, kSize}, 1, ZOLVIC_MAT_S32,
                                ZOLVIC_LAYOUT_CH_LAST | (src.flag & ZOLVIC_MAT_MEM_MASK));
  if (!taps) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat fail");
  std::transform(kernel, kernel + kSize * kSize, PlaneOf<int32_t>(*taps).data, FixedTap);

  ClRun run(tuning.tune, tuning.param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  cl_mem fixed_taps = run.Read(*taps);
  run.Launch(kProgram.desc, {DivideUp(dst.width(), kProgram.pixels), dst.height()},
             kProgram.local_size, in, out, fixed_taps, src.pitch, dst.pitch, dst.width(),
             dst.height());
  return run.Finish();
}

constexpr FilterRow<const float*, ClTuning> kRows[] = {
    {FilterKeys<uint8_t>(3), Correlate<3>, "filter2d 3x3 cl impl"},
    {FilterKeys<uint8_t>(5), Correlate<5>, "filter2d 5x5 cl impl"},
    {FilterKeys<uint8_t>(7), Correlate<7>, "filter2d 7x7 cl impl"},
};

}  // namespace

int ZolvicFilter2DOpencl(const ZolvicMat& src, const ZolvicMat& dst, int ksize, const float* kernel,
                         ZolvicBorderType border, ZolvicBorderValue /*value*/, int tune,
                         void* tune_param) {
  ZOLVIC_TRY(Require(border == ZOLVIC_BORDER_REPLICATE, "don't support border type"));
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  return RunClFilter({kFilter2DRules, src, dst}, {8, 1}, FindRow(kRows, FilterKeys(src, ksize)),
                     kernel, ClTuning{tune, tune_param});
}

}  // namespace zolvic
