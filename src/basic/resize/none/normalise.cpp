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

// The work of each kernel, which runs it on a worker.
int ResizeNormNearestU8C3CommFunc(const ZolvicMat& src_mat, const ZolvicMat& dst_mat,
                                  float divisor) {
  const Bytes src = PlaneOf<const uint8_t>(src_mat);
  const PlaneView<float> dst = PlaneOf<float>(dst_mat);
  const ChannelSampler pixels{src, ResizeNearestIndex(src.width, dst.width),
                              ResizeNearestRowIndex(src.height, dst.height)};
  if (!pixels) return FailHeap(ZOLVIC_ERR_NULL_PTR);
  pixels.Write<0, 1, 2>(dst, 0, divisor);
  return ZOLVIC_OK;
}

// kU is the place of U in a chroma pair.
template <int kU>
int NearestNromTo444(const ZolvicMat& y_mat, const ZolvicMat& uv_mat, const ZolvicMat& dst_mat,
                     float divisor, CallSite site) {
  const Bytes y = PlaneOf<const uint8_t>(y_mat), uv = PlaneOf<const uint8_t>(uv_mat);
  const PlaneView<float> dst = PlaneOf<float>(dst_mat);
  ZOLVIC_TRY(Require((y.width | y.height | dst.width | dst.height) % 2 == 0,
                     "y width & height must align to 2", site));
  const ChannelSampler luma = CentreSampler(y, dst.size());
  const ChannelSampler chroma = CentreSampler(uv, dst.size());
  if (!luma || !chroma) return FailHeap(ZOLVIC_ERR_NULL_PTR, site);
  luma.Write<0>(dst, 0, divisor);
  chroma.Write<kU, 1 - kU>(dst, 1, divisor);
  return ZOLVIC_OK;
}

int NearestNromNv12To444NoneFunc(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& dst,
                                 float divisor) {
  return NearestNromTo444<0>(y, uv, dst, divisor, {});
}

int NearestNromNv21To444NoneFunc(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& dst,
                                 float divisor) {
  return NearestNromTo444<1>(y, uv, dst, divisor, {});
}

int ResizeNormNearestU8C3Comm(const ZolvicMat& src, const ZolvicMat& dst, float divisor) {
  return RunOnWorker([&] { return ResizeNormNearestU8C3CommFunc(src, dst, divisor); });
}

int NearestNromNv12To444None(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& dst,
                             float divisor) {
  return RunOnWorker([&] { return NearestNromNv12To444NoneFunc(y, uv, dst, divisor); });
}

int NearestNromNv21To444None(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& dst,
                             float divisor) {
  return RunOnWorker([&] { return NearestNromNv21To444NoneFunc(y, uv, dst, divisor); });
}

constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&, float)> kRows[] = {
    {{ZOLVIC_MAT_U8, 3, kNearest}, ResizeNormNearestU8C3Comm, "ResizeNormNearestU8C3"},
};

// The chroma order stands in the place of the method.
constexpr ZolvicKernelRow<3, int(const ZolvicMat&, const ZolvicMat&, const ZolvicMat&, float)>
    kYuvRows[] = {
        {{ZOLVIC_MAT_U8, 1, ZOLVIC_CHROMA_NV12},
         NearestNromNv12To444None,
         "NearestNromNv12To444None"},
        {{ZOLVIC_MAT_U8, 1, ZOLVIC_CHROMA_NV21},
         NearestNromNv21To444None,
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
