/*
 * Blurs 8-bit one-channel images with a 9x9 or 11x11 Gaussian by splitting the destination: OpenCL
 * kernels write the interior and the CPU writes the frame around it, 4 or 5 pixels wide. Each
 * entry checks its operands and fills one record for each share. It then queues both on the worker
 * pool or, where PoolFor gives none, runs the frame and then the interior on the calling thread.
 * On the pool a callback leaves its status in the record and signals the token that RunOnPool
 * waits on, so both shares have ended when an entry returns.
 */
#include "basic/filter/opencl/gaussian_large.h"

#include "basic/filter/none/gaussian.h"
#include "basic/filter/opencl/gaussian.cl.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The radius must be a plain number, because it is turned into text for the program's "#define
// RADIUS" line. Only the main kernel asks for timing; PairOf gives the remainder the opposite
// setting.
#define LARGE_GAUSSIAN(size, radius)                                                            \
  ZOLVIC_KERNEL_PAIR("gaussian_blur_" size "_cl_u8c1", kGaussianCl,                             \
                     "Gaussian" size "SigmaXU8C1Align8", "Gaussian" size "SigmaXU8C1Rem", true, \
                     radius, 1, 1, "")

// The radius is half the size, rounded down. The records point at these descriptions from pool
// threads, which their static lifetime allows.
const KernelPair kGaussian9x9 = LARGE_GAUSSIAN("9x9", 4);
const KernelPair kGaussian11x11 = LARGE_GAUSSIAN("11x11", 5);

// The main kernel's items: 8 columns of one row each, over the interior only.
template <int kSize>
int InteriorColumns8(ZolvicClEngine*, const ZolvicClKernel*, const ZolvicMat* src,
                     const ZolvicMat* dst, ZolvicClWorkSize* out) {
  *out = WorkSize((src->width() - (kSize - 1)) >> 3, dst->height() - (kSize - 1));
  // WorkSize turns a negative count into 0, so an image narrower or lower than the window yields
  // no items instead of a huge unsigned number.
  return ZOLVIC_OK;
}

// One kernel from creation to release: `which` 0 the main, 1 the remainder.
#define LARGE_GAUSSIAN_KERNEL_RUN(name, size)                                                  \
  int name(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc, const ClKernelArgs* args,   \
           const ZolvicMat* src, const ZolvicMat* dst, int x_rem_start, int which, int tune,   \
           ZolvicClTuneParam* tune_param) {                                                    \
    if (!engine || !desc || !args || !src || !dst) return FailNull();                          \
    ClRun run(tune, tune_param);                                                               \
    return PairKernelRun(                                                                      \
        run, *desc, *args, *src, *dst, x_rem_start, which,                                     \
        {1, 1, GaussianCols8Rows1GetLws, GaussianRemGetLws, "SetKernelLocalWorkSize 8x1 fail", \
         InteriorColumns8<size>, GaussianRemGetGws},                                           \
        {});                                                                                   \
  }
// These have the signature that InPair expects. Each makes a ClRun of its own for its kernel, and
// takes from the pair's run only the tuning that InPair reads out of it.
LARGE_GAUSSIAN_KERNEL_RUN(Gaussian9x9KernelRun, 9)
LARGE_GAUSSIAN_KERNEL_RUN(Gaussian11x11KernelRun, 11)
#undef LARGE_GAUSSIAN_KERNEL_RUN

// The kernels read the whole image and write its interior; the remainder starts at
// (w - (k - 1)) & ~7.
template <int kSize>
int InteriorRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                const ZolvicMat* src, const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param,
                float sigma, OneKernelRun* kernel, PairTexts texts, CallSite site) {
  if (!main || !remainder || !src || !dst) return FailNull(site);
  const Gaussian<kSize> gaussian(sigma);
  if (gaussian.built != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  float taps[kSize / 2 + 1];
  // A Gaussian is symmetric, so the taps up to and including the centre are enough: 5 for the size
  // 9 and 6 for 11.
  std::copy_n(gaussian.taps.begin(), kSize / 2 + 1, taps);
  ClKernelArgs conv_filters;
  // ArgOf keeps the address of its operand, not the value. The loop variable must therefore stay a
  // reference into taps, and taps must live until RunPair returns; a copy for each turn would
  // leave dangling pointers.
  for (const float& tap : taps) conv_filters.push_back(ArgOf(tap));
  // The last argument sets where the remainder starts. For 9x9 and a width of 100, the main kernel
  // gets (100 - 8) >> 3 = 11 items, which cover 88 of the 92 interior columns, and the remainder
  // starts at (100 - 8) & ~7 = 88, right where they end. Change this value together with
  // InteriorColumns8, or columns are left out or written twice.
  return RunPair(main, remainder, src, dst, {tune, tune_param}, kernel, texts, site, conv_filters,
                 kSize - 1);
}

int Frame9x9(ZolvicGaussianBorderTask& record, CallSite site = {}) {
  switch (record.border) {
    case ZOLVIC_BORDER_CONSTANT:
      return Gaussian9x9NeonU8C1DealBorConst(record.src, record.dst, record.sigma,
                                             record.border_value);
    case ZOLVIC_BORDER_REPLICATE:
      return Gaussian9x9NeonU8C1DealBorRep(record.src, record.dst, record.sigma);
    case ZOLVIC_BORDER_REFLECT_101:
      return Gaussian9x9NeonU8C1DealBorRef(record.src, record.dst, record.sigma);
    // The pool path arrives here with a border type that nobody has checked; the failure then
    // travels back in the record's status. The direct path has refused such a type before.
    default:
      return Fail(ZOLVIC_ERR_UNKNOWN, "invalid border type", site);
  }
}

int Interior9x9(const ZolvicGaussianKernelTask& record) {
  return Gaussian9x9U8C1ClKernelRun(record.main, record.remainder, record.src, record.dst,
                                    record.tune, record.tune_param, record.sigma);
}

// Needs record.band, which Fill does not choose: Gaussian11x11OpenclU8C1 sets it from the border
// type before the record is used.
int Frame11x11(ZolvicGaussianBorderTask& record) {
  return record.band(record.src, record.dst, record.sigma, record.border_value);
}

// Needs record.run, which is null after Fill until Gaussian11x11OpenclU8C1 sets it.
int Interior11x11(const ZolvicGaussianKernelTask& record) {
  return record.run(record.main, record.remainder, record.src, record.dst, record.tune,
                    record.tune_param, record.sigma);
}

// Runs the record's work, keeps its status, and signals the token on every path.
template <typename Record, typename Work>
int RunTask(ZolvicTask* task, Work work, CallSite site) {
  if (!task) return FailNull(site);
  auto* record = static_cast<Record*>(task->arg);
  record->status = Guarded([&] { return work(*record); });
  // The status must be stored before this signal: once the token is released, the waiting thread
  // reads the record and then frees it, so the record may not be touched afterwards.
  ZolvicTaskTokenAtomicDec(task->token);
  // A task whose work failed still returns OK here; the failure is found in the record's status.
  return ZOLVIC_OK;
}

struct ZolvicTaskTokenDeleter {
  void operator()(ZolvicTaskToken* token) const { ZolvicUnitTaskToken(token); }
};

// The records of a blur, filled; the order of their tasks; their callbacks.
struct TwoTasks {
  ZolvicGaussianBorderTask frame;
  ZolvicGaussianKernelTask interior;
  // Read by RunOnPool alone, like the two callbacks; without a pool the frame goes first for both
  // sizes.
  bool frame_first;
  int (*frame_callback)(ZolvicTask*);
  int (*interior_callback)(ZolvicTask*);
};

// On the pool: both tasks under one token, then the wait.
int RunOnPool(ZolvicWorkerPool* pool, const TwoTasks& tasks, CallSite site) {
  // Declared before the records, so it is destroyed after them.
  const std::unique_ptr<ZolvicTaskToken, ZolvicTaskTokenDeleter> token(ZolvicInitTaskToken());
  if (!token) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicInitTaskToken fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  // The tasks work on these heap copies, so every return after a submission must wait for the
  // token first.
  RecordPtr<ZolvicGaussianBorderTask> frame;
  RecordPtr<ZolvicGaussianKernelTask> interior;
  int status = ZOLVIC_OK;
  const auto submit = [&](int (*callback)(ZolvicTask*), void* record) {
    const ZolvicTask task{callback, record, token.get()};
    // A refused task does not stop the other one from being queued; the failure is kept in status
    // and decides the result after the wait.
    if (ZolvicWorkerPoolAddTask(pool, &task) != ZOLVIC_OK) {
      status = Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask failed", site);
    }
  };
  const auto allocate_and_submit = [&](bool the_frame) {
    if (the_frame) {
      frame.reset(NewRecord<ZolvicGaussianBorderTask>(site));
      if (!frame) return false;
      *frame = tasks.frame;
      submit(tasks.frame_callback, frame.get());
    } else {
      interior.reset(NewRecord<ZolvicGaussianKernelTask>(site));
      if (!interior) return false;
      *interior = tasks.interior;
      submit(tasks.interior_callback, interior.get());
    }
    return true;
  };
  // Visits both values of the flag, the preferred one first. The second record is allocated only
  // after the first task has been queued.
  for (const bool the_frame : {tasks.frame_first, !tasks.frame_first}) {
    if (allocate_and_submit(the_frame)) continue;
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocateHeap fail", site);
    // The other task may already be running on its record, so it has to end before the return
    // frees that record.
    ZolvicTaskTokenSyncWait(token.get());
    return ZOLVIC_ERR_UNKNOWN;
  }
  ZolvicTaskTokenSyncWait(token.get());
  // Both records exist here, since a failed allocation has returned above. Each failed task is
  // reported, the interior's first.
  for (const int task_status : {interior->status, frame->status}) {
    if (task_status == ZOLVIC_OK) continue;
    status = PassOn(ZOLVIC_ERR_NULL_PTR, "task: error\n", site);
  }
  // Whatever code a task or a submission failed with, the caller sees only the one general error.
  return status == ZOLVIC_OK ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
}

// The checks that both sizes begin with.
int CheckLarge(const ZolvicMat* src, const ZolvicMat* dst, float sigma_x, float sigma_y,
               CallSite site) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({src, dst}, site));
  // Only sigma_x is passed on, and it serves both directions, so a clearly different sigma_y must
  // be refused here.
  return Require(SigmaIsClose(sigma_x, sigma_y), "not support sigma", site);
}

// The pool runs both tasks unless there is none, the caller is one of its workers (which could
// wait for ever), or a matrix is in shared virtual memory, which the host may not write while the
// GPU has it.
ZolvicWorkerPool* PoolFor(const ZolvicMat& src, const ZolvicMat& dst) {
  const ZolvicWorkerPoolSet* pools = UtilsGetWorkerPool();
  ZolvicWorkerPool* pool = pools ? pools->big : nullptr;
  if (!pool || IsWorkerOf(pool)) return nullptr;
  if (src.mem_info.type == ZOLVIC_MEM_CL || dst.mem_info.type == ZOLVIC_MEM_CL) return nullptr;
  return pool;
}

// Keeps pointers to the matrices, the kernel descriptions and the tuning record, but copies the
// border values, of which there must be four whatever the border type. Order, callbacks and the
// 11x11 functions are left for the entry to set.
TwoTasks Fill(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType border, int tune,
              ZolvicClTuneParam* tune_param, float sigma, const float border_value[4],
              const KernelPair& pair) {
  TwoTasks tasks{};
  tasks.frame = {0, src, dst, sigma, {}, {border}};
  std::copy_n(border_value, 4, tasks.frame.border_value);
  tasks.interior = {0, &pair.main, &pair.remainder, src, dst, sigma, tune, tune_param, nullptr};
  return tasks;
}

}  // namespace

// InPair adapts the one-kernel run to the form that RunPair calls. The null text means that a
// failed remainder is returned without a further report from here, unlike in the 11x11 runner.
int Gaussian9x9U8C1ClKernelRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                               const ZolvicMat* src, const ZolvicMat* dst, int tune,
                               ZolvicClTuneParam* tune_param, float sigma) {
  return InteriorRun<9>(main, remainder, src, dst, tune, tune_param, sigma,
                        InPair<ZolvicClTuneParam, Gaussian9x9KernelRun>,
                        {"Gaussian9x9Kernel8x1Run fail", nullptr}, {});
}

int Gaussian11x11U8C1ClKernelRun(const ZolvicClKernelDesc* main,
                                 const ZolvicClKernelDesc* remainder, const ZolvicMat* src,
                                 const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param,
                                 float sigma) {
  return InteriorRun<11>(main, remainder, src, dst, tune, tune_param, sigma,
                         InPair<ZolvicClTuneParam, Gaussian11x11KernelRun>,
                         {"Gaussian11x11Kernel8x1Run fail", "Gaussian11x11KernelRemRun fail"}, {});
}

int GaussianBlurDealBorTaskCallBack(ZolvicTask* task) {
  return RunTask<ZolvicGaussianBorderTask>(
      task,
      [](ZolvicGaussianBorderTask& record) {
        // The call site is given by name so that an invalid border is reported under the callback
        // and not under the lambda.
        return Frame9x9(record, {__LINE__, "GaussianBlurDealBorTaskCallBack"});
      },
      {});
}

int GaussianBlurOpenclTaskCallBack(ZolvicTask* task) {
  return RunTask<ZolvicGaussianKernelTask>(task, Interior9x9, {});
}

int Gaussian11x11BorderCallBack(ZolvicTask* task) {
  return RunTask<ZolvicGaussianBorderTask>(task, Frame11x11, {});
}

int Gaussian11x11KernelCallBack(ZolvicTask* task) {
  return RunTask<ZolvicGaussianKernelTask>(task, Interior11x11, {});
}

int Gaussian9x9OpenclU8C1(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType border,
                          int tune, ZolvicClTuneParam* tune_param, float sigma_x, float sigma_y,
                          float border_value[4]) {
  ZOLVIC_TRY(CheckLarge(src, dst, sigma_x, sigma_y, {}));
  TwoTasks tasks = Fill(src, dst, border, tune, tune_param, sigma_x, border_value, kGaussian9x9);
  if (ZolvicWorkerPool* pool = PoolFor(*src, *dst)) {
    // The 9x9 blur queues its frame before the kernels, the 11x11 blur the other way round. The
    // results do not depend on it, as the two shares write separate pixels.
    tasks.frame_first = true;
    tasks.frame_callback = GaussianBlurDealBorTaskCallBack;
    tasks.interior_callback = GaussianBlurOpenclTaskCallBack;
    return RunOnPool(pool, tasks, {});
  }
  static constexpr const char* kFrameTexts[] = {"constant bor deal run error",
                                                "rep bor deal run error", "ref bor deal run error"};
  // Has to come before the frame runs, because its failure text is looked up with border - 1,
  // which is in range only for a known type.
  if (!IsBorderType(border)) return Fail(ZOLVIC_ERR_UNKNOWN, "invalid border type");
  if (Frame9x9(tasks.frame) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, kFrameTexts[border - 1]);
  }
  // Starts only when the frame is finished, so the host has stopped writing the destination before
  // it is handed to the GPU.
  if (Interior9x9(tasks.interior) != ZOLVIC_OK)
    return PassOn(ZOLVIC_ERR_UNKNOWN, "kernels run error");
  return ZOLVIC_OK;
}

int Gaussian11x11OpenclU8C1(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType border,
                            int tune, ZolvicClTuneParam* tune_param, float sigma_x, float sigma_y,
                            float border_value[4]) {
  ZOLVIC_TRY(CheckLarge(src, dst, sigma_x, sigma_y, {}));
  TwoTasks tasks = Fill(src, dst, border, tune, tune_param, sigma_x, border_value, kGaussian11x11);
  // An unknown border type falls back to replicate here, where the 9x9 blur fails. The check also
  // keeps border - 1 inside the table.
  tasks.frame.band =
      IsBorderType(border) ? Gaussian11x11BorderTable[border - 1] : Gaussian11x11ReplicateBorder;
  tasks.interior.run = Gaussian11x11U8C1ClKernelRun;
  if (ZolvicWorkerPool* pool = PoolFor(*src, *dst)) {
    tasks.frame_first = false;
    tasks.frame_callback = Gaussian11x11BorderCallBack;
    tasks.interior_callback = Gaussian11x11KernelCallBack;
    return RunOnPool(pool, tasks, {});
  }
  if (Frame11x11(tasks.frame) != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "border fail");
  if (Interior11x11(tasks.interior) != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "kernel fail");
  return ZOLVIC_OK;
}

}  // namespace zolvic
