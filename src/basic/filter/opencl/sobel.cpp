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
  SobelAxis axis;
  ZolvicBorderType border;
  float scale;
  float border_value;
  ClTuning tuning;
};

template <typename Src, int kAperture>
int Derive(const ZolvicMat& src, const ZolvicMat& dst, Request request) {
  const Program* program =
      FindRow(kPrograms, {src.type(), dst.type(), kAperture, request.axis, request.border});
  if (!program) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  const int pixels = kAperture == 1 && request.axis == kAxisY ? 8 : 4;
  const float outside = BorderConstant<Src>(request.border_value);

  ClRun run(request.tuning.tune, request.tuning.param);
  cl_mem in = run.Read(src);
  cl_mem out = run.Write(dst);
  run.Launch(program->desc, {DivideUp(dst.width(), pixels), dst.height()}, kWideGroup, in,
             StepOf(src), StepOf(dst), dst.width(), dst.height(), request.scale, outside, out);
  return CheckStep(run.Finish(), "kernels run error");
}

constexpr FilterRow<Request> kRows[] = {
    {FilterKeys<uint8_t>(3), Derive<uint8_t, 3>, "SobelFilter3x3penclU8C1 opencl impl"},
    {FilterKeys<uint8_t>(1), Derive<uint8_t, 1>, "SobelFilter1x1penclU8C1 opencl impl"},
    {FilterKeys<float>(3), Derive<float, 3>, "SobelFilter3x3penclF32C1 opencl impl"},
    {FilterKeys<float>(1), Derive<float, 1>, "SobelFilter1x1penclF32C1 opencl impl"},
};

}  // namespace

int ZolvicSobelFilterOpencl(const ZolvicMat& src, const ZolvicMat& dst, int dx, int dy, int ksize,
                            ZolvicBorderType border, float scale, ZolvicBorderValue value, int tune,
                            void* tune_param) {
  ZOLVIC_TRY(CheckHasBorder(border));
  const Request request = {SobelAxisOf(dx, dy), border, scale, value.value[0], {tune, tune_param}};
  return RunClFilter({kDerivativeRules, src, dst}, {8, ksize == 1 ? 2 : 3},
                     FindRow(kRows, FilterKeys(src, ksize)), request);
}

}  // namespace zolvic
