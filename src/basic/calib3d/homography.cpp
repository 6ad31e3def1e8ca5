#include "basic/calib3d/homography.h"

#include <cmath>

#include "basic/calib3d/none/estimators.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

template <typename T>
int Store(const Homography<T>& h, PlaneView<T> out, CallSite site) {
  if (!std::all_of(h.begin(), h.end(), [](T element) { return std::isfinite(element); })) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "homography is not finite", site);
  }
  CopyPlane(TightPlane(h.data(), 3, 3), out);
  return ZOLVIC_OK;
}

template <typename T>
int FitAll(PointPairs pairs, const ZolvicMat& out, CallSite site) {
  Homography<T> h;
  ZOLVIC_TRY(CalHomographyNone(pairs, h, site));
  return Store(h, PlaneOf<T>(out), site);
}

template <typename T>
int FitInliers(PointPairs pairs, const ZolvicMat& out, const FindHomographyRansacParam& param,
               CallSite site) {
  Homography<T> h;
  ZOLVIC_TRY(FindHomographyMaskRansacNone(pairs, param, h, site));
  return Store(h, PlaneOf<T>(out), site);
}

// One search on a worker, as the variant's task.
struct RansacRecord {
  PointPairs pairs;
  const ZolvicMat* out;
  FindHomographyRansacParam param;
  int status;
};

template <int (*kBody)(PointPairs, const ZolvicMat&, const FindHomographyRansacParam&)>
int RunRansacTask(ZolvicTask* task) {
  auto& record = *static_cast<RansacRecord*>(task->arg);
  record.status = kBody(record.pairs, *record.out, record.param);
  ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

// Runs the body on the big pool and waits for it, or without a pool on the calling thread.
int LaunchRansac(int (*body)(PointPairs, const ZolvicMat&, const FindHomographyRansacParam&),
                 int (*callback)(ZolvicTask*), PointPairs pairs, const ZolvicMat& out,
                 const FindHomographyRansacParam& param, CallSite site) {
  ZolvicWorkerPool* const pool = BigPool();
  if (!pool || IsWorkerOf(pool)) return body(pairs, out, param);
  const TaskTokenPtr token(ZolvicInitTaskToken());
  if (!token) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicInitTaskToken fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  RansacRecord record{pairs, &out, param, ZOLVIC_ERR_UNKNOWN};
  const ZolvicTask task{callback, &record, token.get()};
  if (ZolvicWorkerPoolAddTask(pool, &task) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask fail", site);
  }
  ZolvicTaskTokenSyncWait(token.get());
  if (record.status != ZOLVIC_OK) PassOn(ZOLVIC_ERR_UNKNOWN, "task: error\n", site);
  return record.status;
}

}  // namespace

int CalHomographyNoneF32(PointPairs pairs, const ZolvicMat& out) {
  return FitAll<float>(pairs, out, {__LINE__, "CalHomographyNoneF32"});
}

int CalHomographyNoneF64(PointPairs pairs, const ZolvicMat& out) {
  return FitAll<double>(pairs, out, {__LINE__, "CalHomographyNoneF64"});
}

int FindHomographyMaskRansacNoneF32Func(PointPairs pairs, const ZolvicMat& out,
                                        const FindHomographyRansacParam& param) {
  return FitInliers<float>(pairs, out, param, {__LINE__, "FindHomographyMaskRansacNoneF32Func"});
}

int FindHomographyMaskRansacNoneF64Func(PointPairs pairs, const ZolvicMat& out,
                                        const FindHomographyRansacParam& param) {
  return FitInliers<double>(pairs, out, param, {__LINE__, "FindHomographyMaskRansacNoneF64Func"});
}

int FindHomographyMaskRansacNoneF32Task(ZolvicTask* task) {
  return RunRansacTask<FindHomographyMaskRansacNoneF32Func>(task);
}

int FindHomographyMaskRansacNoneF64Task(ZolvicTask* task) {
  return RunRansacTask<FindHomographyMaskRansacNoneF64Func>(task);
}

int FindHomographyMaskRansacNoneF32(PointPairs pairs, const ZolvicMat& out,
                                    const FindHomographyRansacParam& param) {
  return LaunchRansac(FindHomographyMaskRansacNoneF32Func, FindHomographyMaskRansacNoneF32Task,
                      pairs, out, param, {__LINE__, "FindHomographyMaskRansacNoneF32"});
}

int FindHomographyMaskRansacNoneF64(PointPairs pairs, const ZolvicMat& out,
                                    const FindHomographyRansacParam& param) {
  return LaunchRansac(FindHomographyMaskRansacNoneF64Func, FindHomographyMaskRansacNoneF64Task,
                      pairs, out, param, {__LINE__, "FindHomographyMaskRansacNoneF64"});
}

namespace {

constexpr ZolvicKernelRow<1, int(PointPairs, const ZolvicMat&)> kDirectRows[] = {
    {{ZOLVIC_MAT_F32}, CalHomographyNoneF32, "cal homo by points none f32"},
    {{ZOLVIC_MAT_F64}, CalHomographyNoneF64, "cal homo by points none f64"},
};

constexpr ZolvicKernelRow<1, int(PointPairs, const ZolvicMat&, const FindHomographyRansacParam&)>
    kRobustRows[] = {
        {{ZOLVIC_MAT_F32}, FindHomographyMaskRansacNoneF32, "find homography ransac none f32"},
        {{ZOLVIC_MAT_F64}, FindHomographyMaskRansacNoneF64, "find homography ransac none f64"},
};

// The checks of a portable dispatcher, and its row.
template <typename Row, typename... Extra>
int DispatchNone(const Row (&rows)[2], const ZolvicKeyPointArray* src,
                 const ZolvicKeyPointArray* dst, const ZolvicMat& out, CallSite site,
                 const Extra&... extra) {
  ZOLVIC_TRY(CheckImageKind({&out}, site));
  ZOLVIC_TRY(Require(HasShape(out, {3, 3}, 1), "bad mat param", site));
  ZOLVIC_TRY(Require(src->count <= dst->count, "keypoints num error", site));
  const PointPairs pairs = {src->points, dst->points, static_cast<int>(src->count)};
  return RunKernel(FindRow(rows, {out.type()}), {"failed to get func", site}, pairs, out, extra...);
}

// The checks of a public entry, which then hands the view of `h` on.
int ViewHomography(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h,
                   int impl, ZolvicMat& out, CallSite site) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(ViewOperands({{h, out}}, site));
  if (impl != ZOLVIC_IMPL_DEFAULT && impl != ZOLVIC_IMPL_NONE) return FailImpl(site);
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicFindHomographyMaskNone(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                 const ZolvicMat& h, int32_t* mask, int max_iters,
                                 float reproj_threshold, float confidence, float x_scale,
                                 float y_scale) {
  return DispatchNone(
      kRobustRows, src, dst, h, {__LINE__, "ZolvicFindHomographyMaskNone"},
      FindHomographyRansacParam{mask, max_iters, reproj_threshold, confidence, x_scale, y_scale});
}

int ZolvicCalHomographyNone(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                            const ZolvicMat& h) {
  return DispatchNone(kDirectRows, src, dst, h, {__LINE__, "ZolvicCalHomographyNone"});
}

int ZolvicFindHomographyMask(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                             void* h, int32_t* mask, int max_iters, float reproj_threshold,
                             float confidence, float x_scale, float y_scale) {
  return ZolvicFindHomographyMaskImpl(src, dst, h, mask, max_iters, reproj_threshold, confidence,
                                      x_scale, y_scale, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicFindHomographyMaskImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                 void* h, int32_t* mask, int max_iters, float reproj_threshold,
                                 float confidence, float x_scale, float y_scale, int impl) {
  ZolvicMat out;
  ZOLVIC_TRY(ViewHomography(src, dst, h, impl, out, {__LINE__, "ZolvicFindHomographyMaskImpl"}));
  return ZolvicFindHomographyMaskNone(src, dst, out, mask, max_iters, reproj_threshold, confidence,
                                      x_scale, y_scale);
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
  ZolvicMat out;
  ZOLVIC_TRY(ViewHomography(src, dst, h, impl, out, {__LINE__, "ZolvicCalHomographyImpl"}));
  return ZolvicCalHomographyNone(src, dst, out);
}

}  // namespace zolvic
