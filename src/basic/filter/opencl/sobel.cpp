#include "basic/filter/none/sobel.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/opencl/front.h"
#include "basic/filter/opencl/sobel.cl.h"

#include <limits>

namespace zolvic {
namespace {

// One text for each size and source type holds the kernels of its table; the table's rows share
// it, each building it under a program name of its own. The tags of a choice in the program's name
// are lower case; the keys are the border type, the destination's element type and the size.
#define SOBEL_TEXT(k, src, sum, types)                                                            \
  ClVariant("#define APERTURE " #k "\n#define KERNELS SobelFilter" #k "x" #k "\n#define SRC " src \
            "\n#define SUM " sum "\n" types,                                                      \
            kSobelCl)
#define F32_TEXT(k) SOBEL_TEXT(k, "float", "float", "#define F32_TYPES F32C1F32\n")
#define U8_TEXT(k) \
  SOBEL_TEXT(k, "uchar", "short", "#define F32_TYPES U8C1F32\n#define S16_TYPES U8C1S16\n")
const char* const kSobel1x1F32Text = F32_TEXT(1);
const char* const kSobel1x1U8Text = U8_TEXT(1);
const char* const kSobel3x3F32Text = F32_TEXT(3);
const char* const kSobel3x3U8Text = U8_TEXT(3);

#define SOBEL(text, types, Types, dst, k, axis, Axis, border, rule, Rule)         \
  {                                                                               \
    border, dst, k, "sobel_filter_" #k "x" #k "_" axis "cl" rule "_" types, text, \
        "SobelFilter" #k "x" #k Types Axis Rule, ZOLVIC_CL_BUILD_CACHED, 1        \
  }
#define EACH_BORDER(...)                                                    \
  SOBEL(__VA_ARGS__, 3, "101", "101"), SOBEL(__VA_ARGS__, 2, "rep", "Rep"), \
      SOBEL(__VA_ARGS__, 1, "con", "Constant")
#define F32_TO_F32(text, ...) EACH_BORDER(text, "f32c1f32", "F32C1F32", ZOLVIC_MAT_F32, __VA_ARGS__)
#define U8_TO_ALL(text, ...)                                            \
  EACH_BORDER(text, "u8c1f32", "U8C1F32", ZOLVIC_MAT_F32, __VA_ARGS__), \
      EACH_BORDER(text, "u8c1s16", "U8C1S16", ZOLVIC_MAT_S16, __VA_ARGS__)

// One table for each text: the x rows, then the y rows.
const ZolvicClKernelDescSobel kSobel1x1F32[] = {F32_TO_F32(kSobel1x1F32Text, 1, "gx", "Gx"),
                                                F32_TO_F32(kSobel1x1F32Text, 1, "gy", "Gy")};
const ZolvicClKernelDescSobel kSobel1x1U8[] = {U8_TO_ALL(kSobel1x1U8Text, 1, "gx", "Gx"),
                                               U8_TO_ALL(kSobel1x1U8Text, 1, "gy", "Gy")};
const ZolvicClKernelDescSobel kSobel3x3F32[] = {F32_TO_F32(kSobel3x3F32Text, 3, "gx", "Gx"),
                                                F32_TO_F32(kSobel3x3F32Text, 3, "gy", "Gy")};
const ZolvicClKernelDescSobel kSobel3x3U8[] = {U8_TO_ALL(kSobel3x3U8Text, 3, "gx", "Gx"),
                                               U8_TO_ALL(kSobel3x3U8Text, 3, "gy", "Gy")};
#undef U8_TO_ALL
#undef F32_TO_F32
#undef EACH_BORDER
#undef SOBEL
#undef U8_TEXT
#undef F32_TEXT
#undef SOBEL_TEXT

struct Request {
  ZolvicBorderType border;
  float scale;
  float border_value;
  ClTuning tuning;
};

// The y rows are the second half of their table.
template <size_t kCount>
bool InTable(const ZolvicClKernelDescSobel* row, const ZolvicClKernelDescSobel (&table)[kCount],
             size_t from) {
  return row >= table + from && row < table + kCount;
}
SobelAxis AxisOfRow(const ZolvicClKernelDescSobel* row) {
  const bool y = InTable(row, kSobel1x1F32, 3) || InTable(row, kSobel1x1U8, 6) ||
                 InTable(row, kSobel3x3F32, 3) || InTable(row, kSobel3x3U8, 6);
  return y ? kAxisY : kAxisX;
}

// One kernel: 4 columns in an item, but 8 in the y items of size 1.
int SobelfilterKernelRun(ZolvicClEngine* engine, const ZolvicClKernelDescSobel* row,
                         const ClKernelArgs* args, ZolvicMat* src, int tune, void* tune_param,
                         SobelAxis axis) {
  const CallSite site;
  if (!args || !engine || !row || !src) return FailNull(site);
  // A kernel that cannot be made begins a new failure.
  ClRunTexts texts{site, "ZolvicInitClKernel 8x1 fail", "ZolvicSetClKernelArg 8x1 fail",
                   "ZolvicWaitClEvent 8x1 fail", "ZolvicUpdateTuneParam kernel_8x1 fail"};
  texts.init_kernel_begins = true;
  ClRun run(tune, tune_param);
  run.ReportAs(texts);
  const int64_t w = src->width();
  const int64_t columns = row->kernel_size == 3 ? (w >> 2) + 1
                          : axis == kAxisX      ? (w + 3) >> 2
                                                : (w + 7) >> 3;
  const auto global = [&](ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize* out) {
    *out = WorkSize(columns, src->height());
    return ZOLVIC_OK;
  };
  // The launch fails after a local size that cannot be had.
  return run.LaunchSized(
      *row,
      {global, row->kernel_size == 3 ? SobelFilter3x3GetLws : SobelFilter1x1GetLws,
       "ZolvicRunClKernel fail", "ZolvicRunClKernel fail", site},
      *args);
}

// The constant as the kernels take it: an F32 source's within 0 .. 255 (up to 256 it stays), a U8
// source's within the positive normal floats, which its kernels truncate to 16 bits.
float SobelBorderValue(bool u8, float value) {
  if (u8) {
    if (value < std::numeric_limits<float>::min()) return std::numeric_limits<float>::min();
    return value > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : value;
  }
  if (value < 0) return 0;
  return value >= 256 ? 255 : value;
}

int SobelFilterClKernelRun(const ZolvicClKernelDescSobel* row, ZolvicMat* src, ZolvicMat* dst,
                           ZolvicBorderType border, int tune, void* tune_param, float scale,
                           float border_value) {
  const CallSite site;
  if (!row || !src || !dst) return FailNull(site);
  ZolvicClEngine* const engine = ZolvicGetClEngine();
  const int src_step = StepOf(*src), dst_step = StepOf(*dst), width = dst->width(),
            height = dst->height();
  const float bor_val = SobelBorderValue(src->type() == ZOLVIC_MAT_U8, border_value);
  const ClRunTexts own{site};
  ClRun run(tune, tune_param);
  run.ReportAs(own);
  const cl_mem in = run.Read(*src);
  const cl_mem out = run.Write(*dst);
  if (run.status() != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  ClKernelArgs args = {ArgOf(in),    ArgOf(src_step), ArgOf(dst_step),
                       ArgOf(width), ArgOf(height),   ArgOf(scale)};
  if (border == ZOLVIC_BORDER_CONSTANT) {
    args.push_back(ArgOf(bor_val));
  } else if (border != ZOLVIC_BORDER_REPLICATE && border != ZOLVIC_BORDER_REFLECT_101) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "do not support the boundary expansion type", site);
  }
  args.push_back(ArgOf(out));
  if (SobelfilterKernelRun(engine, row, &args, src, tune, tune_param, AxisOfRow(row)) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "Sobelfilter3x3Kernel8x1Run fail", site);
  }
  ZOLVIC_TRY(CopyBack(out, site));
  return run.Finish();
}

// The rows of one direction in a table, searched for the border and the destination's type.
template <size_t kCount>
int SobelFront(const ZolvicClKernelDescSobel (&table)[kCount], SobelAxis axis, ZolvicMat* src,
               ZolvicMat* dst, ZolvicBorderType border, int tune, void* tune_param, float scale,
               float border_value, CallSite site) {
  ZOLVIC_TRY(CheckRowOperands(src, dst, site));
  const size_t half = kCount / 2, from = axis == kAxisX ? 0 : half;
  const ZolvicClKernelDescSobel* row = nullptr;
  for (size_t i = from; i < from + half && !row; ++i) {
    const ZolvicClKernelDescSobel& candidate = table[i];
    if (candidate.border_type == static_cast<uint32_t>(border) &&
        candidate.dst_elem_type == dst->elem_type) {
      row = &candidate;
    }
  }
  if (!row) {
    Fail(ZOLVIC_ERR_NULL_PTR, "get func fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return RowResult(
      SobelFilterClKernelRun(row, src, dst, border, tune, tune_param, scale, border_value), site);
}

#define SOBEL_FRONT(name, table, axis)                                                           \
  int name(ZolvicMat* src, ZolvicMat* dst, ZolvicBorderType border, int tune, void* tune_param,  \
           float scale, float border_value) {                                                    \
    return SobelFront(table, axis, src, dst, border, tune, tune_param, scale, border_value, {}); \
  }
SOBEL_FRONT(SobelFilter3x3OpenclU8C1Gx, kSobel3x3U8, kAxisX)
SOBEL_FRONT(SobelFilter1x1OpenclU8C1Gx, kSobel1x1U8, kAxisX)
SOBEL_FRONT(SobelFilter3x3OpenclF32C1Gx, kSobel3x3F32, kAxisX)
SOBEL_FRONT(SobelFilter1x1OpenclF32C1Gx, kSobel1x1F32, kAxisX)
SOBEL_FRONT(SobelFilter3x3OpenclU8C1Gy, kSobel3x3U8, kAxisY)
SOBEL_FRONT(SobelFilter1x1OpenclU8C1Gy, kSobel1x1U8, kAxisY)
SOBEL_FRONT(SobelFilter3x3OpenclF32C1Gy, kSobel3x3F32, kAxisY)
SOBEL_FRONT(SobelFilter1x1OpenclF32C1Gy, kSobel1x1F32, kAxisY)
#undef SOBEL_FRONT

// A front as the table's kernels take it: the matrices are the entry's own, which the shared row
// type hands on as const.
template <auto kFront>
int FrontOnMats(const ZolvicMat& src, const ZolvicMat& dst, Request request) {
  return kFront(const_cast<ZolvicMat*>(&src), const_cast<ZolvicMat*>(&dst), request.border,
                request.tuning.tune, request.tuning.param, request.scale, request.border_value);
}

constexpr FilterRow<Request> kXRows[] = {
    {FilterKeys<uint8_t>(3), FrontOnMats<SobelFilter3x3OpenclU8C1Gx>,
     "SobelFilter3x3penclU8C1 opencl impl"},
    {FilterKeys<uint8_t>(1), FrontOnMats<SobelFilter1x1OpenclU8C1Gx>,
     "SobelFilter1x1penclU8C1 opencl impl"},
    {FilterKeys<float>(3), FrontOnMats<SobelFilter3x3OpenclF32C1Gx>,
     "SobelFilter3x3penclF32C1 opencl impl"},
    {FilterKeys<float>(1), FrontOnMats<SobelFilter1x1OpenclF32C1Gx>,
     "SobelFilter1x1penclF32C1 opencl impl"},
};

constexpr FilterRow<Request> kYRows[] = {
    {FilterKeys<uint8_t>(3), FrontOnMats<SobelFilter3x3OpenclU8C1Gy>,
     "SobelFilter3x3penclU8C1 opencl impl"},
    {FilterKeys<uint8_t>(1), FrontOnMats<SobelFilter1x1OpenclU8C1Gy>,
     "SobelFilter1x1penclU8C1 opencl impl"},
    {FilterKeys<float>(3), FrontOnMats<SobelFilter3x3OpenclF32C1Gy>,
     "SobelFilter3x3penclF32C1 opencl impl"},
    {FilterKeys<float>(1), FrontOnMats<SobelFilter1x1OpenclF32C1Gy>,
     "SobelFilter1x1penclF32C1 opencl impl"},
};

}  // namespace

// Border 0 is answered with 0 once a row is found, and nothing is written.
int ZolvicSobelFilterOpencl(ZolvicMat* src_mat, ZolvicMat* dst_mat, int dx, int dy, int ksize,
                            ZolvicBorderType border, float scale, float value[4], int tune,
                            void* tune_param) {
  if (!src_mat || !dst_mat) return FailNull();
  const ZolvicMat& src = *src_mat;
  const ZolvicMat& dst = *dst_mat;
  ZOLVIC_TRY(CheckImageKind({&src, &dst}));
  const SobelAxis axis = SobelAxisOf(dx, dy);
  const auto* row =
      axis == kNoAxis ? nullptr : FindRow(axis == kAxisX ? kXRows : kYRows, FilterKeys(src, ksize));
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (border == ZolvicBorderType{}) return ZOLVIC_OK;
  // The kernels read the source with the destination's size and one channel, need W >= 8 and
  // H >= 2 or 3, and must not overwrite what they still read.
  ZOLVIC_TRY(Require(HasShape(src, dst.size(), dst.channels()), "mat shape no match"));
  ZOLVIC_TRY(Require(src.channels() == 1, "not support channel"));
  ZOLVIC_TRY(Require(src.width() >= 8 && src.height() >= (ksize == 1 ? 2 : 3) && !Overlap(src, dst),
                     "bad mat param"));
  const Request request = {border, scale, value[0], {tune, tune_param}};
  return RunKernel(row, {"get func fail"}, src, dst, request);
}

}  // namespace zolvic
