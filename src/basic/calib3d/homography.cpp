#include "basic/calib3d/homography.h"

#include <cmath>

#include "basic/calib3d/none/estimators.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

template <typename T>
int Store(const Homography<T>& h, PlaneView<T> out) {
  if (!std::all_of(h.begin(), h.end(), [](T element) { return std::isfinite(element); })) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "homography is not finite");
  }
  CopyPlane(TightPlane(h.data(), 3, 3), out);
  return ZOLVIC_OK;
}

template <typename T>
int FitAll(PointPairs pairs, PlaneView<T> out) {
  Homography<T> h;
  ZOLVIC_TRY(CalHomographyNone(pairs, h));
  return Store(h, out);
}

template <typename T>
int FitInliers(PointPairs pairs, PlaneView<T> out, const FindHomographyRansacParam& param) {
  Homography<T> h;
  ZOLVIC_TRY(RunOnWorker([&] { return FindHomographyMaskRansacNone(pairs, param, h); }));
  return Store(h, out);
}

constexpr ZolvicKernelRow<1, int(PointPairs, const ZolvicMat&)> kDirectRows[] = {
    {{ZOLVIC_MAT_F32}, kOnMats<FitAll<float>>, "cal homo by points none f32"},
    {{ZOLVIC_MAT_F64}, kOnMats<FitAll<double>>, "cal homo by points none f64"},
};

constexpr ZolvicKernelRow<1, int(PointPairs, const ZolvicMat&, const FindHomographyRansacParam&)>
    kRobustRows[] = {
        {{ZOLVIC_MAT_F32}, kOnMats<FitInliers<float>>, "find homography ransac none f32"},
        {{ZOLVIC_MAT_F64}, kOnMats<FitInliers<double>>, "find homography ransac none f64"},
};

template <typename Row, typename... Extra>
int Dispatch(const Row (&rows)[2], const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
             void* h, int impl, const Extra&... extra) {
  if (!src || !dst) return FailNull();
  ZolvicMat out;
  ZOLVIC_TRY(ViewOperands({{h, out}}));
  if (impl != ZOLVIC_IMPL_DEFAULT && impl != ZOLVIC_IMPL_NONE) return FailImpl();
  ZOLVIC_TRY(CheckImageKind({&out}));
  ZOLVIC_TRY(Require(HasShape(out, {3, 3}, 1)));
  ZOLVIC_TRY(Require(src->count <= dst->count, "keypoints num error"));
  const PointPairs pairs = {src->points, dst->points, static_cast<int>(src->count)};
  return RunKernel(FindRow(rows, {out.type()}), "failed to get func", pairs, out, extra...);
}

}  // namespace

int ZolvicFindHomographyMask(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                             void* h, int32_t* mask, int max_iters, float reproj_threshold,
                             float confidence, float x_scale, float y_scale) {
  return ZolvicFindHomographyMaskImpl(src, dst, h, mask, max_iters, reproj_threshold, confidence,
                                      x_scale, y_scale, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicFindHomographyMaskImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                 void* h, int32_t* mask, int max_iters, float reproj_threshold,
                                 float confidence, float x_scale, float y_scale, int impl) {
  return Dispatch(
      kRobustRows, src, dst, h, impl,
      FindHomographyRansacParam{mask, max_iters, reproj_threshold, confidence, x_scale, y_scale});
}

int ZolvicFindHomography(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h,
                         int max_iters, float reproj_threshold, float confidence) {
  return ZolvicFindHomographyImpl(src, dst, h, max_iters, reproj_threshold, confidence,
                                  ZOLVIC_IMPL_DEFAULT);
}

int ZolvicFindHomographyImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                             void* h, int max_iters, float reproj_threshold, float confidence,
                             int impl) {
  return ZolvicFindHomographyMaskImpl(src, dst, h, nullptr, max_iters, reproj_threshold, confidence,
                                      1, 1, impl);
}

int ZolvicCalHomography(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h) {
  return ZolvicCalHomographyImpl(src, dst, h, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicCalHomographyImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h,
                            int impl) {
  return Dispatch(kDirectRows, src, dst, h, impl);
}

}  // namespace zolvic
