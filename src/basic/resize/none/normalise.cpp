// Nearest-neighbour resizes into scaled floats, the input of a network.
#include "basic/mat/core/operands.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/table.h"
#include "basic/resize/taps.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

using Bytes = PlaneView<const uint8_t>;

// The whole resize as one task on the pool, so that it runs on a pinned worker; alone without one.
// Its record lives on the submitting thread's stack.
constexpr BandRule NormTaskRule(const char* func) {
  return {
      func,
      {BandSplit::kEqual, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
      {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/false},
      {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_ERR_NULL_PTR},
  };
}

// Builds the column table once, then converts row by row, with NearestRows choosing the source
// row. From 4 rows to 8 its step is 0.5 and its limit 6, so the rows read are 0, 0, 1, 1, 2, 2, 3,
// 3. A repeated source row is scaled again, not copied from the row above as GatherRows does.
int ResizeNormNearestU8C3CommFunc(const ZolvicMat* src_mat, ZolvicMat* dst_mat, float divisor) {
  ZOLVIC_TRY(RefuseChannelsFirst(*src_mat));
  ZOLVIC_TRY(RefuseNarrowRows(*dst_mat, 3));
  const Bytes src = PlaneOf<const uint8_t>(*src_mat);
  const auto dst = PlaneOf<float>(*dst_mat);
  // The floor of one keeps the request from being empty when the destination has no columns.
  Block<int[]> columns = AllocateArray<int>(std::max(dst.width, 1));
  if (!columns) return FailHeap(ZOLVIC_ERR_NULL_PTR, {}, kHeapFail);
  ResizeNearestIndex(columns.get(), src.width, dst.width,
                     static_cast<double>(src.width) / dst.width);
  const NearestRows row_of(src.height, dst.height);
  // One division here replaces one for each element. The product can differ in its last bit from
  // dividing by divisor directly, so swapping the two changes results.
  const float scale = 1 / divisor;
  for (int y = 0; y < dst.height; ++y) {
    const uint8_t* in = src.row(row_of(y));
    float* out = dst.row(y);
    for (int x = 0; x < dst.width; ++x) {
      // The table holds pixel indices, so both sides are multiplied by 3: with columns[2] equal to
      // 5, elements 6 to 8 come from bytes 15 to 17.
      for (int c = 0; c < 3; ++c) out[3 * x + c] = scale * in[3 * columns[x] + c];
    }
  }
  return ZOLVIC_OK;
}

// The arguments of one resize, carried through the pool to the callback. The matrices are
// borrowed, so they must outlive the task.
struct ResizeNormTask {
  const ZolvicMat* src;
  ZolvicMat* dst;
  float divisor;
  int status;
};

// The cast relies on RunBands having been given ResizeNormTask as its record type. The kernel's
// result goes to FinishBand together with the record.
int ResizeNormNearestU8C3TaskCallBack(ZolvicTask* task) {
  auto& record = *static_cast<ResizeNormTask*>(task->arg);
  return FinishBand(*task, record,
                    ResizeNormNearestU8C3CommFunc(record.src, record.dst, record.divisor));
}

// There is a single band, so the record ignores the bounds it is handed. The pool callback and the
// alone path call the same function with the same arguments, so the pixels do not depend on which
// one runs.
int ResizeNormNearestU8C3Comm(const ZolvicMat* src, ZolvicMat* dst, float divisor) {
  const auto record = [&](int, int) { return ResizeNormTask{src, dst, divisor, ZOLVIC_OK}; };
  const auto alone = [&] { return ResizeNormNearestU8C3CommFunc(src, dst, divisor); };
  alignas(kBandRecordAlign) unsigned char records[BandBlockBytes<ResizeNormTask>(1)];
  return RunBands<ResizeNormTask>(NormTaskRule("ResizeNormNearestU8C3Comm"), 1, 1,
                                  ResizeNormNearestU8C3TaskCallBack, record, alone, ProcessPool(),
                                  {}, records);
}

// kU is the place of U in a chroma pair. The reports carry the worker function's site.
template <int kU>
int NearestNromTo444Func(const ZolvicMat& y_mat, const ZolvicMat& uv_mat, const ZolvicMat& dst_mat,
                         float divisor, CallSite site) {
  ZOLVIC_TRY(RefuseChannelsFirst(y_mat, site));
  const Bytes y = PlaneOf<const uint8_t>(y_mat), uv = PlaneOf<const uint8_t>(uv_mat);
  const auto dst = PlaneOf<float>(dst_mat);
  // The OR of the four sizes is odd as soon as one of them is: 6, 4, 3 and 2 give 7, which is
  // refused.
  ZOLVIC_TRY(Require((y.width | y.height | dst.width | dst.height) % 2 == 0,
                     "y width & height must align to 2", site));
  ZOLVIC_TRY(RefuseNarrowRows(dst_mat, 3, site));
  // One block holds two tables of dst.width entries, luma first and chroma pairs after it.
  // Widening before the doubling keeps the product out of int arithmetic.
  Block<int[]> columns = AllocateArray<int>(2 * size_t{static_cast<size_t>(dst.width)}, site);
  if (!columns) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);
  int* luma = columns.get();
  int* pairs = luma + dst.width;
  NearestNromIndex(luma, y.width, dst.width, static_cast<double>(y.width) / dst.width);
  // The pairs of any view of the chroma plane, so that no read leaves a row.
  const int pair_count = uv.row_length() / 2;
  // The pairs get a scale of their own, taken from pair_count and not from the luma width, and the
  // entries count pairs, not bytes.
  NearestNromIndex(pairs, pair_count, dst.width, static_cast<double>(pair_count) / dst.width);
  // Samples at pixel centres, unlike NearestRows, which works from the top edge. From 6 luma rows
  // to 2 the scale is 3 and the rows are 1 and 4; the 3 chroma rows beside them have scale 1.5,
  // giving 0.25 and 1.75, hence rows 0 and 2. The fused step rounds once, and the narrowing to
  // float comes before the rounding to int, so changing either can move a sample near a half.
  const auto row_of = [&](int row, int from) {
    const double scale = static_cast<double>(from) / dst.height;
    const auto nearest = RoundEven<int>(static_cast<float>(std::fma(row + 0.5, scale, -0.5)));
    // In a strong enlargement the last position comes so close to from - 0.5 that it can round up
    // to from, one row past the end.
    return std::min(nearest, from - 1);
  };
  const float scale = 1 / divisor;
  for (int r = 0; r < dst.height; ++r) {
    // Both planes are addressed by the same destination row, each through its own height, which is
    // how the smaller chroma plane is stretched to full size.
    const uint8_t* in_y = y.row(row_of(r, y.height));
    const uint8_t* in_uv = uv.row(row_of(r, uv.height));
    float* out = dst.row(r);
    for (int x = 0; x < dst.width; ++x) {
      const uint8_t* pair = in_uv + 2 * pairs[x];
      out[3 * x] = scale * in_y[luma[x]];
      // The output order is Y, U, V for both chroma orders: kU picks U from the pair and 1 - kU
      // picks the other byte, V.
      out[3 * x + 1] = scale * pair[kU];
      out[3 * x + 2] = scale * pair[1 - kU];
    }
  }
  return ZOLVIC_OK;
}

int NearestNromNv12To444NoneFunc(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                                 float divisor) {
  return NearestNromTo444Func<0>(*y, *uv, *dst, divisor, {});
}

int NearestNromNv21To444NoneFunc(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                                 float divisor) {
  return NearestNromTo444Func<1>(*y, *uv, *dst, divisor, {});
}

// Like ResizeNormTask but with two source planes, all three matrices again borrowed for the length
// of the task.
struct NearestNromTask {
  const ZolvicMat* y;
  const ZolvicMat* uv;
  ZolvicMat* dst;
  float divisor;
  int status;
};

template <int kU>
int NearestNromTo444TaskCallBack(ZolvicTask* task) {
  auto& record = *static_cast<NearestNromTask*>(task->arg);
  // The order is settled at compile time, so the record need not carry it. The choice must agree
  // with the one in NearestNromTo444, or the pool and alone paths would swap U and V.
  constexpr auto kFunc = kU == 0 ? NearestNromNv12To444NoneFunc : NearestNromNv21To444NoneFunc;
  return FinishBand(*task, record, kFunc(record.y, record.uv, record.dst, record.divisor));
}

int NearestNromNv12To444TaskCallBack(ZolvicTask* task) {
  return NearestNromTo444TaskCallBack<0>(task);
}

int NearestNromNv21To444TaskCallBack(ZolvicTask* task) {
  return NearestNromTo444TaskCallBack<1>(task);
}

// The shared body of both chroma orders; func is passed in so that the band rule bears the name of
// the entry that was called.
template <int kU>
int NearestNromTo444(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, float divisor,
                     const char* func) {
  const auto record = [&](int, int) { return NearestNromTask{y, uv, dst, divisor, ZOLVIC_OK}; };
  constexpr auto kFunc = kU == 0 ? NearestNromNv12To444NoneFunc : NearestNromNv21To444NoneFunc;
  const auto alone = [&] { return kFunc(y, uv, dst, divisor); };
  alignas(kBandRecordAlign) unsigned char records[BandBlockBytes<NearestNromTask>(1)];
  return RunBands<NearestNromTask>(
      NormTaskRule(func), 1, 1,
      kU == 0 ? NearestNromNv12To444TaskCallBack : NearestNromNv21To444TaskCallBack, record, alone,
      ProcessPool(), {}, records);
}

int NearestNromNv12To444None(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                             float divisor) {
  return NearestNromTo444<0>(y, uv, dst, divisor, "NearestNromNv12To444None");
}

int NearestNromNv21To444None(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                             float divisor) {
  return NearestNromTo444<1>(y, uv, dst, divisor, "NearestNromNv21To444None");
}

// The one combination served here; the destination's float type is not part of the key and is
// checked by ZolvicResizeNormNone and ZolvicResizeNormNeon.
constexpr ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, float)> kRows[] = {
    {{ZOLVIC_MAT_U8, kLast, 3, kNearest}, ResizeNormNearestU8C3Comm, "ResizeNormNearestU8C3"},
};

// Element type, layout, luma channels, destination channels and chroma order.
constexpr ZolvicKernelRow5<int(const ZolvicMat*, const ZolvicMat*, ZolvicMat*, float)> kYuvRows[] =
    {
        {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1, 3, ZOLVIC_CHROMA_NV12},
         NearestNromNv12To444None,
         "NearestNromNv12To444None"},
        {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1, 3, ZOLVIC_CHROMA_NV21},
         NearestNromNv21To444None,
         "NearestNromNv21To444None"},
};

}  // namespace

int ZolvicResizeNormNone(const ZolvicMat* src, ZolvicMat* dst, int method, float divisor) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckTableOperands(*src, *dst, ZOLVIC_MAT_F32));
  const auto* row = FindResizeRow(kRows, *src, src->channels(), method);
  if (row && !row->kernel) return FailNull();
  // The source check waits for a matching row. Without one, the null row goes on to RunKernel with
  // its own message.
  if (row) {
    ZOLVIC_TRY(CheckRowSource(*src));
  }
  return RunKernel(row, "get func fail", src, dst, divisor);
}

// The same table serves both back ends.
int ZolvicResizeNormNeon(const ZolvicMat* src, ZolvicMat* dst, int method, float divisor) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckTableOperands(*src, *dst, ZOLVIC_MAT_F32));
  const auto* row = FindResizeRow(kRows, *src, src->channels(), method);
  if (row && !row->kernel) return FailNull();
  if (row) {
    ZOLVIC_TRY(CheckRowSource(*src));
  }
  return RunKernel(row, "get func fail", src, dst, divisor);
}

int ResizeYuvNormNone(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                      uint32_t chroma_order, float divisor) {
  if (!y || !uv || !dst) return FailNull();
  // Only the luma plane and the destination are compared here; the chroma plane has its turn in
  // CheckRowSource, once a row is found.
  ZOLVIC_TRY(CheckTableOperands(*y, *dst, ZOLVIC_MAT_F32));
  const auto* row = FindRow(kYuvRows, {y->type(), y->layout(), y->channels(), dst->channels(),
                                       static_cast<int>(chroma_order)});
  if (row && !row->kernel) return FailNull();
  if (row) {
    ZOLVIC_TRY(CheckRowSource(*y));
    ZOLVIC_TRY(CheckRowSource(*uv));
  }
  return RunKernel(row, "get func fail", y, uv, dst, divisor);
}

}  // namespace zolvic
