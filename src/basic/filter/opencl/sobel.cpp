#include "basic/filter/none/sobel.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/sobel.cl.h"

namespace zolvic {
namespace {

// By source type, destination type, size, axis and border.
struct Program {
  std::array<int, 5> keys;
  ZolvicClKernelDesc desc;
};

// Each choice has a tag in the program's name, and a capitalised one in the kernel's.
#define SOBEL(src, dst, types, Types, type_options, k, axis, Axis, along_x, border, rule, Rule)   \
  {                                                                                               \
    {src, dst, k, along_x ? kAxisX : kAxisY, border}, {                                           \
      "sobel_filter_" #k "x" #k "_" axis "cl" rule "_" types, kSobelCl,                           \
          "SobelFilter" #k "x" #k Types Axis Rule, 1,                                             \
          "-DMAIN=SobelFilter" #k "x" #k Types Axis Rule " -DAPERTURE=" #k " -DALONG_X=" #along_x \
          " -DBORDER=" #border " " type_options                                                   \
    }                                                                                             \
  }
#define EACH_BORDER(...)                                                    \
  SOBEL(__VA_ARGS__, 3, "101", "101"), SOBEL(__VA_ARGS__, 2, "rep", "Rep"), \
      SOBEL(__VA_ARGS__, 1, "con", "Constant")
#define EACH_AXIS(...) \
  EACH_BORDER(__VA_ARGS__, "gx", "Gx", 1), EACH_BORDER(__VA_ARGS__, "gy", "Gy", 0)
#define EACH_SIZE(...) EACH_AXIS(__VA_ARGS__, 1), EACH_AXIS(__VA_ARGS__, 3)

constexpr Program kPrograms[] = {
    EACH_SIZE(ZOLVIC_MAT_F32, ZOLVIC_MAT_F32, "f32c1f32", "F32C1F32",
              "-DSRC=float -DSUM=float -DDST=float"),
    EACH_SIZE(ZOLVIC_MAT_U8, ZOLVIC_MAT_F32, "u8c1f32", "U8C1F32",
              "-DSRC=uchar -DSUM=short -DDST=float"),
    EACH_SIZE(ZOLVIC_MAT_U8, ZOLVIC_MAT_S16, "u8c1s16", "U8C1S16",
              "-DSRC=uchar -DSUM=short -DDST=short"),
};

struct Request {
  ZolvicBorderType border;
  float scale;
  float border_value;
  ClTuning tuning;
};

// One kernel: 4 columns in an item, but 8 in the y items of size 1.
int SobelfilterKernelRun(ClRun& run, const Program* program, const ClKernelArgs& args,
                         const ZolvicMat* src, SobelAxis axis) {
  if (!program || !src) return FailNull();
  const int aperture = program->keys[2];
  const int64_t w = src->width();
  const int64_t columns = aperture == 3    ? (w >> 2) + 1
                          : axis == kAxisX ? (w + 3) >> 2
                                           : (w + 7) >> 3;
  const auto global = [&](ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize* out) {
    *out = {2, {static_cast<size_t>(columns), static_cast<size_t>(src->height()), 0}};
    return ZOLVIC_OK;
  };
  return run.LaunchSized(program->desc,
                         {global,
                          aperture == 3 ? SobelFilter3x3GetLws : SobelFilter1x1GetLws,
                          "SetKernelWorkSize fail",
                          "SetKernelWorkSize fail",
                          {}},
                         args);
}

template <typename Src>
int SobelRun(const Program* program, const ZolvicMat* src, const ZolvicMat* dst, SobelAxis axis,
             const Request& request, CallSite site) {
  if (!program || !src || !dst) return FailNull(site);
  if (!IsBorderType(request.border)) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "do not support the boundary expansion type", site);
  }
  const float outside = BorderConstant<Src>(request.border_value);
  const int src_step = StepOf(*src), dst_step = StepOf(*dst), width = dst->width(),
            height = dst->height();
  ClRun run(request.tuning.tune, request.tuning.param);
  const cl_mem in = run.Read(*src);
  const cl_mem out = run.Write(*dst);
  const ClKernelArgs args = {ArgOf(in),     ArgOf(src_step),      ArgOf(dst_step), ArgOf(width),
                             ArgOf(height), ArgOf(request.scale), ArgOf(outside),  ArgOf(out)};
  if (SobelfilterKernelRun(run, program, args, src, axis) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Sobelfilter3x3Kernel8x1Run fail", site);
  }
  return run.Finish();
}

// Chooses the program by the types, the size, the axis and the border.
template <typename Src>
int SobelFilterClKernelRun(const ZolvicMat* src, const ZolvicMat* dst, int aperture, SobelAxis axis,
                           const Request& request) {
  const Program* program =
      src && dst ? FindRow(kPrograms, {src->type(), dst->type(), aperture, axis, request.border})
                 : nullptr;
  return SobelRun<Src>(program, src, dst, axis, request, {});
}

#define SOBEL_ROW(name, Src, aperture, axis)                                             \
  int name(const ZolvicMat& src, const ZolvicMat& dst, Request request) {                \
    if (SobelFilterClKernelRun<Src>(&src, &dst, aperture, axis, request) == ZOLVIC_OK) { \
      return ZOLVIC_OK;                                                                  \
    }                                                                                    \
    return PassOn(ZOLVIC_ERR_UNKNOWN, "kernels run error");                              \
  }
SOBEL_ROW(SobelFilter3x3OpenclU8C1Gx, uint8_t, 3, kAxisX)
SOBEL_ROW(SobelFilter1x1OpenclU8C1Gx, uint8_t, 1, kAxisX)
SOBEL_ROW(SobelFilter3x3OpenclF32C1Gx, float, 3, kAxisX)
SOBEL_ROW(SobelFilter1x1OpenclF32C1Gx, float, 1, kAxisX)
SOBEL_ROW(SobelFilter3x3OpenclU8C1Gy, uint8_t, 3, kAxisY)
SOBEL_ROW(SobelFilter1x1OpenclU8C1Gy, uint8_t, 1, kAxisY)
SOBEL_ROW(SobelFilter3x3OpenclF32C1Gy, float, 3, kAxisY)
SOBEL_ROW(SobelFilter1x1OpenclF32C1Gy, float, 1, kAxisY)
#undef SOBEL_ROW

constexpr FilterRow<Request> kXRows[] = {
    {FilterKeys<uint8_t>(3), SobelFilter3x3OpenclU8C1Gx, "SobelFilter3x3penclU8C1 opencl impl"},
    {FilterKeys<uint8_t>(1), SobelFilter1x1OpenclU8C1Gx, "SobelFilter1x1penclU8C1 opencl impl"},
    {FilterKeys<float>(3), SobelFilter3x3OpenclF32C1Gx, "SobelFilter3x3penclF32C1 opencl impl"},
    {FilterKeys<float>(1), SobelFilter1x1OpenclF32C1Gx, "SobelFilter1x1penclF32C1 opencl impl"},
};

constexpr FilterRow<Request> kYRows[] = {
    {FilterKeys<uint8_t>(3), SobelFilter3x3OpenclU8C1Gy, "SobelFilter3x3penclU8C1 opencl impl"},
    {FilterKeys<uint8_t>(1), SobelFilter1x1OpenclU8C1Gy, "SobelFilter1x1penclU8C1 opencl impl"},
    {FilterKeys<float>(3), SobelFilter3x3OpenclF32C1Gy, "SobelFilter3x3penclF32C1 opencl impl"},
    {FilterKeys<float>(1), SobelFilter1x1OpenclF32C1Gy, "SobelFilter1x1penclF32C1 opencl impl"},
};

}  // namespace

// Without a border the front refuses, where the text would return 0 and write nothing.
int ZolvicSobelFilterOpencl(const ZolvicMat& src, const ZolvicMat& dst, int dx, int dy, int ksize,
                            ZolvicBorderType border, float scale, ZolvicBorderValue value, int tune,
                            void* tune_param) {
  ZOLVIC_TRY(CheckHasBorder(border));
  const Request request = {border, scale, value.value[0], {tune, tune_param}};
  const SobelAxis axis = SobelAxisOf(dx, dy);
  const auto* row =
      axis == kNoAxis ? nullptr : FindRow(axis == kAxisX ? kXRows : kYRows, FilterKeys(src, ksize));
  return RunClFilter({kDerivativeRules, src, dst}, {8, ksize == 1 ? 2 : 3}, row, request);
}

}  // namespace zolvic
