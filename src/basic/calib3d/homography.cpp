/*
 * Checks the operands of a homography solve, picks the F32 or F64 kernel by the type of the output
 * and runs it. The public entries turn `h` into a matrix view and pass it to a portable
 * dispatcher, which looks up a row in one of two tables. The direct fit is then called in place,
 * while the RANSAC solve goes through LaunchRansac, which may hand it to the big worker pool but
 * returns only when it is done. So the views and parameter records can live on the caller's stack.
 */
#include "basic/calib3d/homography.h"

#include <cmath>
#include <cstring>

#include "basic/calib3d/none/estimators.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

// Solves into a local matrix and copies it out last, so a failed fit leaves `out` untouched. T
// must match the element type of `out`; that isn't checked here, but follows from the table row
// that the dispatcher chose.
template <typename T>
int FitAll(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, ZolvicMat* out,
           CallSite site) {
  if (!src || !dst || !out) return FailNull(site);
  Homography<T> h;
  ZOLVIC_TRY(CalHomographyNone(PairsOf(src, dst), h, site));
  // Three elements at the start of each of the first three rows, whatever H's size beyond them.
  for (int r = 0; r < 3; ++r) {
    // The nine values lie row by row without gaps, while the rows of `out` are a pitch apart. For
    // F32, row 1 takes values 3 to 5, 12 bytes, to one pitch past the start.
    std::memcpy(out->data + static_cast<ptrdiff_t>(r) * out->pitch, h.data() + 3 * r,
                3 * sizeof(T));
  }
  return ZOLVIC_OK;
}

// Adapts a body to the callback type of the pool. The body is a template argument because the
// callback gets nothing but the task, whose `arg` carries the parameters in and the status out.
template <FindHomographyMaskRansac* kBody>
int RunRansacTask(ZolvicTask* task) {
  auto& p = *static_cast<FindHomographyRansacParam*>(task->arg);
  p.status = kBody(p.src, p.dst, p.hm, p.mask, p.max_iters, p.reproj_threshold, p.confidence,
                   p.x_scale, p.y_scale);
  // Must come after the status is written and be the last use of the task: it lets the waiting
  // thread go on, and that thread's stack holds both the task and its parameters.
  ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

// Runs the body on the big pool and waits for it, or without pools on the calling thread. On a
// worker of the big pool it runs there too, as waiting would hold a thread that the body may need.
int LaunchRansac(FindHomographyMaskRansac* body, int (*callback)(ZolvicTask*),
                 const FindHomographyRansacParam& param, CallSite site) {
  const ZolvicWorkerPoolSet* const pools = UtilsGetWorkerPool();
  ZolvicWorkerPool* const pool = pools ? pools->big : nullptr;
  if (!pools || (pool && IsWorkerOf(pool))) {
    return body(param.src, param.dst, param.hm, param.mask, param.max_iters, param.reproj_threshold,
                param.confidence, param.x_scale, param.y_scale);
  }
  const TaskTokenPtr token(ZolvicInitTaskToken());
  if (!token) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicInitTaskToken fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  // A copy, because the task writes its status into the record and `param` is const. It stays
  // alive long enough, as this function waits for the task before it returns.
  FindHomographyRansacParam record = param;
  // Starts as a failure, so that only a body that ran and succeeded can turn it into ZOLVIC_OK.
  record.status = ZOLVIC_ERR_UNKNOWN;
  const ZolvicTask task{callback, &record, token.get()};
  // Returns without waiting when the task isn't accepted, as nothing might then count the token
  // down and the wait might never end.
  if (ZolvicWorkerPoolAddTask(pool, &task) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask fail", site);
  }
  ZolvicTaskTokenSyncWait(token.get());
  // The failure is reported here as ZOLVIC_ERR_UNKNOWN, but the caller gets the body's own status,
  // the same as when the body runs in place.
  if (record.status != ZOLVIC_OK) PassOn(ZOLVIC_ERR_UNKNOWN, "task: error\n", site);
  return record.status;
}

FindHomographyRansacParam RansacParam(const ZolvicKeyPointArray* src,
                                      const ZolvicKeyPointArray* dst, const ZolvicMat* hm,
                                      int32_t* mask, int max_iters, float reproj_threshold,
                                      float confidence, float x_scale, float y_scale) {
  // The values follow the order of the record's fields, where the threshold comes before the
  // iteration count, unlike in the parameter list.
  return {src,       dst,        hm,      mask,    reproj_threshold,
          max_iters, confidence, x_scale, y_scale, ZOLVIC_ERR_UNKNOWN};
}

}  // namespace

int CalHomographyNoneF32(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                         ZolvicMat* h) {
  return FitAll<float>(src, dst, h, {__LINE__, "CalHomographyNoneF32"});
}

int CalHomographyNoneF64(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                         ZolvicMat* h) {
  return FitAll<double>(src, dst, h, {__LINE__, "CalHomographyNoneF64"});
}

// The body itself, which solves on whichever thread calls it. LaunchRansac calls it directly, or
// the pool reaches it through the matching Task function.
int FindHomographyMaskRansacNoneF32Func(const ZolvicKeyPointArray* src,
                                        const ZolvicKeyPointArray* dst, const ZolvicMat* hm,
                                        int32_t* mask, int max_iters, float reproj_threshold,
                                        float confidence, float x_scale, float y_scale) {
  return FindHomographyMaskRansacNone<float>(
      RansacParam(src, dst, hm, mask, max_iters, reproj_threshold, confidence, x_scale, y_scale),
      {__LINE__, "FindHomographyMaskRansacNoneF32Func"});
}

int FindHomographyMaskRansacNoneF64Func(const ZolvicKeyPointArray* src,
                                        const ZolvicKeyPointArray* dst, const ZolvicMat* hm,
                                        int32_t* mask, int max_iters, float reproj_threshold,
                                        float confidence, float x_scale, float y_scale) {
  return FindHomographyMaskRansacNone<double>(
      RansacParam(src, dst, hm, mask, max_iters, reproj_threshold, confidence, x_scale, y_scale),
      {__LINE__, "FindHomographyMaskRansacNoneF64Func"});
}

int FindHomographyMaskRansacNoneF32Task(ZolvicTask* task) {
  return RunRansacTask<FindHomographyMaskRansacNoneF32Func>(task);
}

int FindHomographyMaskRansacNoneF64Task(ZolvicTask* task) {
  return RunRansacTask<FindHomographyMaskRansacNoneF64Func>(task);
}

// The kernel that the table names. It passes the same solve in two forms, one to call in place and
// one for the pool; both must have the same precision, or the result would depend on the thread it
// runs on.
int FindHomographyMaskRansacNoneF32(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                    const ZolvicMat* hm, int32_t* mask, int max_iters,
                                    float reproj_threshold, float confidence, float x_scale,
                                    float y_scale) {
  return LaunchRansac(
      FindHomographyMaskRansacNoneF32Func, FindHomographyMaskRansacNoneF32Task,
      RansacParam(src, dst, hm, mask, max_iters, reproj_threshold, confidence, x_scale, y_scale),
      {__LINE__, "FindHomographyMaskRansacNoneF32"});
}

int FindHomographyMaskRansacNoneF64(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                    const ZolvicMat* hm, int32_t* mask, int max_iters,
                                    float reproj_threshold, float confidence, float x_scale,
                                    float y_scale) {
  return LaunchRansac(
      FindHomographyMaskRansacNoneF64Func, FindHomographyMaskRansacNoneF64Task,
      RansacParam(src, dst, hm, mask, max_iters, reproj_threshold, confidence, x_scale, y_scale),
      {__LINE__, "FindHomographyMaskRansacNoneF64"});
}

namespace {

using DirectSolve = int(const ZolvicKeyPointArray*, const ZolvicKeyPointArray*, ZolvicMat*);
// FindRow matches a row by the element type of the output. The text is what DispatchNone reports
// when that kernel fails.
constexpr ZolvicKernelRow<1, DirectSolve> kDirectRows[] = {
    {{ZOLVIC_MAT_F32}, CalHomographyNoneF32, "cal homo by points none f32"},
    {{ZOLVIC_MAT_F64}, CalHomographyNoneF64, "cal homo by points none f64"},
};

// Both tables need exactly two rows, as DispatchNone takes an array of that size; a further
// precision means changing its parameter too.
constexpr ZolvicKernelRow<1, FindHomographyMaskRansac> kRobustRows[] = {
    {{ZOLVIC_MAT_F32}, FindHomographyMaskRansacNoneF32, "find homography ransac none f32"},
    {{ZOLVIC_MAT_F64}, FindHomographyMaskRansacNoneF64, "find homography ransac none f64"},
};

// The checks of a portable dispatcher, and its row. Two of them keep the solves inside their
// operands: nine elements go into `out`, and `dst` is read for every pair of `src`.
int CheckDispatch(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                  const ZolvicMat* out, CallSite site) {
  if (!src || !dst || !out) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({out}, site));
  ZOLVIC_TRY(Require(out->height() >= 3 && out->width() >= 3, "bad mat param", site));
  // With 10 points in `src`, a `dst` capacity of 10 passes and one of 9 is refused.
  return Require(src->count <= dst->capacity, "keypoints num error", site);
}

// Shared by both tables. `out` serves only for the checks and the choice of row; the kernel gets
// its output as the first of `args`, so each caller can pass it in the constness that its kernel
// type asks for.
template <typename Row, typename... Args>
int DispatchNone(const Row (&rows)[2], const ZolvicKeyPointArray* src,
                 const ZolvicKeyPointArray* dst, const ZolvicMat* out, CallSite site,
                 const Args&... args) {
  ZOLVIC_TRY(CheckDispatch(src, dst, out, site));
  const Row* row = FindRow(rows, {out->type()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "failed to get func", site);
  if (!row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got", site);
  // The kernel's own error code stops here: whatever it was, the caller sees ZOLVIC_ERR_UNKNOWN,
  // and the row's name tells which kernel failed.
  if (row->kernel(src, dst, args...) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, row->name, site);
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
                                 const ZolvicMat* h, int32_t* mask, int max_iters,
                                 float reproj_threshold, float confidence, float x_scale,
                                 float y_scale) {
  // `h` goes in twice: first for the checks and the choice of row, then as the kernel's own
  // argument.
  return DispatchNone(kRobustRows, src, dst, h, {__LINE__, "ZolvicFindHomographyMaskNone"}, h, mask,
                      max_iters, reproj_threshold, confidence, x_scale, y_scale);
}

int ZolvicCalHomographyNone(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                            const ZolvicMat* h) {
  // The solve writes through the data pointer only; the header stays as it is.
  return DispatchNone(kDirectRows, src, dst, h, {__LINE__, "ZolvicCalHomographyNone"},
                      const_cast<ZolvicMat*>(h));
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
  // Only a view on this stack, yet workers of the pool may use it, because LaunchRansac doesn't
  // return before the solve has ended.
  ZolvicMat out;
  ZOLVIC_TRY(ViewHomography(src, dst, h, impl, out, {__LINE__, "ZolvicFindHomographyMaskImpl"}));
  return ZolvicFindHomographyMaskNone(src, dst, &out, mask, max_iters, reproj_threshold, confidence,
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
  // The null mask means that no inlier flags are wanted, and scales of 1 leave the error in plain
  // pixels, so a threshold of 3 accepts errors up to 3 pixels.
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
  // Unlike the RANSAC entries, this one never goes through LaunchRansac, so the fit is called on
  // the caller's thread.
  return ZolvicCalHomographyNone(src, dst, &out);
}

}  // namespace zolvic
