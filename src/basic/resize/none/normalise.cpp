// Nearest-neighbour resizes into scaled floats, the input of a network.
#include "basic/mat/core/operands.h"
#include "basic/resize/table.h"
#include "basic/resize/taps.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

using Bytes = PlaneView<const uint8_t>;

// Write sends the channels kChannels of the nearest pixel to the channels from `first` on.
struct ChannelSampler {
  explicit operator bool() const { return columns && rows; }

  template <int... kChannels>
  void Write(PlaneView<float> dst, int first, float divisor) const {
    const float scale = 1 / divisor;
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        const uint8_t* in = src.pixel(columns[x], rows[y]);
        float* out = dst.pixel(x, y) + first;
        ((*out++ = scale * in[kChannels]), ...);
      }
    }
  }

  Bytes src;
  Block<int[]> columns;
  Block<int[]> rows;
};

ChannelSampler CentreSampler(Bytes src, ZolvicSize size) {
  return {src, NearestNromIndex(src.width, size.w), NearestNromIndex(src.height, size.h)};
}

// The whole resize as one task on the pool, so that it runs on a pinned worker; alone without one.
constexpr BandRule NormTaskRule(const char* func) {
  return {
      func,
      {BandSplit::kEqual, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
      {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/false},
      {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_ERR_NULL_PTR},
  };
}

int ResizeNormNearestU8C3CommFunc(Bytes src, PlaneView<float> dst, float divisor) {
  const ChannelSampler pixels{src, ResizeNearestIndex(src.width, dst.width),
                              ResizeNearestRowIndex(src.height, dst.height)};
  if (!pixels) return FailHeap(ZOLVIC_ERR_NULL_PTR);
  pixels.Write<0, 1, 2>(dst, 0, divisor);
  return ZOLVIC_OK;
}

struct ResizeNormTask {
  Bytes src;
  PlaneView<float> dst;
  float divisor;
  int status;
};

int ResizeNormNearestU8C3TaskCallBack(ZolvicTask* task) {
  auto& record = *static_cast<ResizeNormTask*>(task->arg);
  return FinishBand(*task, record,
                    ResizeNormNearestU8C3CommFunc(record.src, record.dst, record.divisor));
}

int ResizeNormNearestU8C3Comm(Bytes src, PlaneView<float> dst, float divisor) {
  const auto record = [&](int, int) { return ResizeNormTask{src, dst, divisor, ZOLVIC_OK}; };
  const auto alone = [&] { return ResizeNormNearestU8C3CommFunc(src, dst, divisor); };
  return RunBands<ResizeNormTask>(NormTaskRule("ResizeNormNearestU8C3Comm"), 1, 1,
                                  ResizeNormNearestU8C3TaskCallBack, record, alone);
}

// kU is the place of U in a chroma pair.
template <int kU>
int NearestNromTo444Func(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  ZOLVIC_TRY(Require((y.width | y.height | dst.width | dst.height) % 2 == 0,
                     "y width & height must align to 2"));
  const ChannelSampler luma = CentreSampler(y, dst.size());
  const ChannelSampler chroma = CentreSampler(uv, dst.size());
  if (!luma || !chroma) return FailHeap(ZOLVIC_ERR_NULL_PTR);
  luma.Write<0>(dst, 0, divisor);
  chroma.Write<kU, 1 - kU>(dst, 1, divisor);
  return ZOLVIC_OK;
}

int NearestNromNv12To444NoneFunc(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  return NearestNromTo444Func<0>(y, uv, dst, divisor);
}

int NearestNromNv21To444NoneFunc(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  return NearestNromTo444Func<1>(y, uv, dst, divisor);
}

struct NearestNromTask {
  Bytes y;
  Bytes uv;
  PlaneView<float> dst;
  float divisor;
  int status;
};

template <int kU>
int NearestNromTo444TaskCallBack(ZolvicTask* task) {
  auto& record = *static_cast<NearestNromTask*>(task->arg);
  constexpr auto kFunc = kU == 0 ? NearestNromNv12To444NoneFunc : NearestNromNv21To444NoneFunc;
  return FinishBand(*task, record, kFunc(record.y, record.uv, record.dst, record.divisor));
}

int NearestNromNv12To444TaskCallBack(ZolvicTask* task) {
  return NearestNromTo444TaskCallBack<0>(task);
}

int NearestNromNv21To444TaskCallBack(ZolvicTask* task) {
  return NearestNromTo444TaskCallBack<1>(task);
}

template <int kU>
int NearestNromTo444(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  const auto record = [&](int, int) { return NearestNromTask{y, uv, dst, divisor, ZOLVIC_OK}; };
  constexpr auto kFunc = kU == 0 ? NearestNromNv12To444NoneFunc : NearestNromNv21To444NoneFunc;
  const auto alone = [&] { return kFunc(y, uv, dst, divisor); };
  return RunBands<NearestNromTask>(
      NormTaskRule(kU == 0 ? "NearestNromNv12To444None" : "NearestNromNv21To444None"), 1, 1,
      kU == 0 ? NearestNromNv12To444TaskCallBack : NearestNromNv21To444TaskCallBack, record, alone);
}

int NearestNromNv12To444None(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  return NearestNromTo444<0>(y, uv, dst, divisor);
}

int NearestNromNv21To444None(Bytes y, Bytes uv, PlaneView<float> dst, float divisor) {
  return NearestNromTo444<1>(y, uv, dst, divisor);
}

constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&, float)> kRows[] = {
    {{ZOLVIC_MAT_U8, 3, kNearest}, kOnMats<ResizeNormNearestU8C3Comm>, "ResizeNormNearestU8C3"},
};

// The chroma order stands in the place of the method.
constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&, const ZolvicMat&, float)>
    kYuvRows[] = {
        {{ZOLVIC_MAT_U8, 1, ZOLVIC_CHROMA_NV12},
         kOnMats<NearestNromNv12To444None>,
         "NearestNromNv12To444None"},
        {{ZOLVIC_MAT_U8, 1, ZOLVIC_CHROMA_NV21},
         kOnMats<NearestNromNv21To444None>,
         "NearestNromNv21To444None"},
};

}  // namespace

int ZolvicResizeNormNone(const ZolvicMat& src, const ZolvicMat& dst, int method, float divisor) {
  return RunKernel(FindResizeRow(kRows, src, src.channels(), method), "get func fail", src, dst,
                   divisor);
}

// The same table serves both back ends.
int ZolvicResizeNormNeon(const ZolvicMat& src, const ZolvicMat& dst, int method, float divisor) {
  return RunKernel(FindResizeRow(kRows, src, src.channels(), method), "get func fail", src, dst,
                   divisor);
}

int ResizeYuvNormNone(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& dst,
                      int chroma_order, float divisor) {
  return RunKernel(FindResizeRow(kYuvRows, y, y.channels(), chroma_order), "get func fail", y, uv,
                   dst, divisor);
}

}  // namespace zolvic
