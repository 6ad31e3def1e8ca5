#include "basic/runtime/opencl/cl_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "basic/runtime/opencl/svm.h"

namespace zolvic {
namespace {

// The objects of one launch.
struct Launched {
  ~Launched() {
    ZolvicReleaseClEvent(engine, &event);
    ZolvicUnitClKernel(engine, &kernel);
  }

  ZolvicClEngine* engine;
  ZolvicClKernel kernel{};
  ZolvicClEvent event{};
};

bool IsTimed(const ClKernelRow& desc, const ZolvicClEngine* engine) {
  return desc.profiling && engine && engine->profiling;
}

// A given dimension goes to the driver as it stands, so that a kernel whose limit is smaller
// refuses the run; a kFillGroup one takes the limit's share of the other, at least 1.
ZolvicClWorkSize FitLocalSize(ZolvicSize wanted, size_t limit) {
  const auto share = [limit](size_t other) { return std::max<size_t>(limit / other, 1); };
  if (wanted.w == kFillGroup) {
    const size_t y = wanted.h == kFillGroup ? limit : static_cast<size_t>(wanted.h);
    return {2, {share(y), y}};
  }
  const size_t x = static_cast<size_t>(wanted.w);
  return {2, {x, wanted.h == kFillGroup ? share(x) : static_cast<size_t>(wanted.h)}};
}

}  // namespace

const char* ClVariant(const char* defines, const char* program) {
  const size_t head = std::strlen(defines), body = std::strlen(program);
  // Kept for the process: the rows point into it.
  char* const text = new char[head + body + 1];
  std::memcpy(text, defines, head);
  std::memcpy(text + head, program, body + 1);
  return text;
}

int CheckTuneMode(const ClKernelRow& desc, int tune, CallSite site) {
  if (!tune || IsTimed(desc, ZolvicGetClEngine())) return ZOLVIC_OK;
  return Fail(ZOLVIC_ERR_BAD_OP, "tune mode must enable profiling", site);
}

int RowsOfLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                    uint32_t tune, const void* param, uint64_t width, CallSite site) {
  if (!engine || !kernel || !out) return FailNull(site);
  if (param) {
    return CheckStep(ZolvicGetLwsWithParam(kernel, out, tune, param), "ZolvicGetLwsWithParam fail",
                     site);
  }
  uint64_t limit = 0;
  ZOLVIC_TRY(CheckStep(ZolvicClGetKernelWorkGroupSize(engine, kernel, &limit),
                       "ZolvicClGetKernelWorkGroupSize fail", site));
  // Below `width` the rows are none, which the run refuses before the driver sees it.
  *out = {2, {static_cast<size_t>(width), static_cast<size_t>(limit / width)}};
  return ZOLVIC_OK;
}

template <typename Step>
int ClRun::Attempt(const Step& step) {
  if (status_ == ZOLVIC_OK && Guarded(step, Site()) != ZOLVIC_OK) status_ = ZOLVIC_ERR_UNKNOWN;
  return status_;
}

cl_mem ClRun::Share(const ZolvicMat& mat, uint32_t mem_flags, bool hand_over) {
  ZolvicClMem mem{};
  Attempt([&]() -> int {
    ClOwner<cl_mem>& owner = buffers_.emplace_back();
    ZOLVIC_TRY(CheckStep(ZolvicInitClBuffer(engine_, &mat, &mem, &mem_flags),
                         Text(&ClRunTexts::init_buffer, "ZolvicInitClBuf fail"), Site()));
    owner.reset(mem.buffer);
    return hand_over && mat.mem_info.type == ZOLVIC_MEM_CL ? HandOver(mat) : ZOLVIC_OK;
  });
  return mem.buffer;
}

// By block, since a matrix may be a crop, and several may lie in one block.
int ClRun::HandOver(const ZolvicMat& mat) {
  if (engine_->device.svm == ZOLVIC_CL_SVM_FINE) return ZOLVIC_OK;
  const BlockSpan block = UtilsFindSharedBlock(mat.data);
  for (const BlockSpan& done : handed_over_) {
    if (done.begin == block.begin) return ZOLVIC_OK;
  }
  handed_over_.push_back(block);
  const int status = ZolvicClUnmapSvmMem(engine_, block.begin, ZOLVIC_CL_TRACK_DEFAULT, nullptr);
  if (status != ZOLVIC_OK) handed_over_.pop_back();
  return CheckStep(status, "ZolvicUnmapClMat fail", Site());
}

int ClRun::LaunchSized(const ClKernelRow& desc, const ClSizers& sizers, const ClKernelArgs& args) {
  return Attempt([&] { return RunSized(desc, sizers, args); });
}

int ClRun::LaunchWith(const ClKernelRow& desc, ZolvicSize global, ZolvicSize local,
                      std::initializer_list<ZolvicClKernelArg> args) {
  if (global.w < 1 || global.h < 1) return status_;
  const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& items,
                         ZolvicClWorkSize& group) {
    items = {2, {static_cast<size_t>(global.w), static_cast<size_t>(global.h)}};
    return CheckStep(ChooseLocalSize(kernel, local, group), "SetKernelWorkSize fail", Site());
  };
  return Attempt([&] { return NameKernel(RunKernel(desc, sizes, args), desc.kernel, Site()); });
}

int ClRun::LaunchWith(const ZolvicClKernelDescFn& row, const ZolvicMat& sized,
                      std::initializer_list<ZolvicClKernelArg> args) {
  // A back end that reports its own steps has its size functions report theirs, and names the
  // failed run itself.
  const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& items,
                         ZolvicClWorkSize& group) {
    const int global = row.get_gws(engine_, &kernel, &sized, &items);
    ZOLVIC_TRY(texts_ ? global : CheckStep(global, "SetKernelGlobalWorkSize fail", Site()));
    const int local = row.get_lws(engine_, &kernel, &group, tune_, tune_param_);
    return texts_ ? local : CheckStep(local, "SetKernelLocalWorkSize fail", Site());
  };
  return Attempt(
      [&] { return NameKernel(RunKernel(row.desc, sizes, args), row.desc.kernel, Site()); });
}

int ClRun::LaunchWith(const ClKernelRow& desc, ChooseSizes sizes,
                      std::initializer_list<ZolvicClKernelArg> args) {
  return Attempt([&] { return NameKernel(RunKernel(desc, sizes, args), desc.kernel, Site()); });
}

int ClRun::InitKernel(const ClKernelRow& desc, ZolvicClKernel& kernel) const {
  std::snprintf(kernel.name, sizeof kernel.name, "%s", desc.kernel);
  const ZolvicClProgramDesc program{desc.program, desc.source, desc.options, desc.build_mode};
  const int status = ZolvicInitClKernel(engine_, &program, &kernel);
  const char* text = Text(&ClRunTexts::init_kernel, "ZolvicInitClKernel fail");
  if (status != ZOLVIC_OK && texts_ && texts_->init_kernel_begins) {
    return Fail(ZOLVIC_ERR_UNKNOWN, text, Site());
  }
  return CheckStep(status, text, Site());
}

int ClRun::Prepare(const ClKernelRow& desc) {
  return Attempt([&]() -> int {
    ZOLVIC_TRY(InitKernel(desc, kernel_));
    prepared_ = desc.kernel;
    return ZOLVIC_OK;
  });
}

int ClRun::RunKernel(const ClKernelRow& desc, ChooseSizes sizes, const ClKernelArgs& args,
                     const char* tune_fail) const {
  Launched launched{engine_};
  const bool prepared = prepared_ == desc.kernel;
  ZolvicClKernel& kernel = prepared ? kernel_ : launched.kernel;
  if (!prepared) ZOLVIC_TRY(InitKernel(desc, kernel));
  ZOLVIC_TRY(CheckStep(ZolvicSetClKernelArg(engine_, &kernel, &args),
                       Text(&ClRunTexts::set_args, "ZolvicSetClKernelArg fail"), Site()));

  ZolvicClWorkSize items{}, group{};
  ZOLVIC_TRY(sizes(kernel, items, group));
  // The driver refuses to enqueue no items, and a run with nothing to do, such as a matting
  // without unknown pixels, must still succeed.
  if (items.size[0] == 0 || items.size[1] == 0) return ZOLVIC_OK;
  return Enqueue(desc, kernel, launched.event, args, items, group, tune_fail);
}

int ClRun::RunSized(const ClKernelRow& desc, const ClSizers& sizers,
                    const ClKernelArgs& args) const {
  const auto sizes = [&](const ZolvicClKernel& kernel, ZolvicClWorkSize& items,
                         ZolvicClWorkSize& group) -> int {
    ZOLVIC_TRY(CheckStep(sizers.global(engine_, &kernel, &items), sizers.global_fail, sizers.site));
    if (items.size[0] == 0 || items.size[1] == 0) return ZOLVIC_OK;
    return CheckStep(sizers.local(engine_, &kernel, &group, tune_, tune_param_), sizers.local_fail,
                     sizers.site);
  };
  return RunKernel(desc, sizes, args, sizers.tune_fail);
}

int ClRun::Enqueue(const ClKernelRow& desc, ZolvicClKernel& kernel, ZolvicClEvent& event,
                   const ClKernelArgs& args, ZolvicClWorkSize items, ZolvicClWorkSize group,
                   const char* tune_fail) const {
  ZOLVIC_TRY(CheckStep(ZolvicRunClKernel(engine_, &kernel, &args, &items, &group, nullptr, &event),
                       "ZolvicRunClKernel fail", Site()));
  if (ZolvicWaitClEvent(engine_, &event) != ZOLVIC_OK) {
    clFinish(engine_->queue.queue);  // The caller is about to free what the kernel may still use.
    return PassOn(ZOLVIC_ERR_UNKNOWN, Text(&ClRunTexts::wait, "ZolvicWaitClEvent fail"), Site());
  }

  // A timed kernel logs its times at debug level on every run, whatever becomes of them.
  if (!IsTimed(desc, engine_)) return ZOLVIC_OK;
  const int print = texts_ ? texts_->print_times : 1;
  if (texts_ && texts_->times_last) {
    DropTimes();
    times_.pending = true;
    times_.event = std::exchange(event, {});
    if (&kernel != &kernel_) times_.kernel = std::exchange(kernel, {});
    times_.items = items;
    times_.print = print;
    times_.tune_fail = Text(&ClRunTexts::update_tune, tune_fail);
    times_.site = Site();
    return ZOLVIC_OK;
  }
  // The times are read only where the queue profiles, so the read's status is not looked at.
  float times[3] = {};
  ZolvicGetClEventProfiling(engine_, &kernel, &event, times, print);
  if (!tune_) return ZOLVIC_OK;
  auto* tuning = static_cast<ZolvicClTuneParam*>(tune_param_);
  return CheckStep(ZolvicUpdateTuneParam(engine_, &kernel, &items, tuning, times),
                   Text(&ClRunTexts::update_tune, tune_fail), Site());
}

int ClRun::ChooseLocalSize(const ZolvicClKernel& kernel, ZolvicSize wanted,
                           ZolvicClWorkSize& local) const {
  if (tune_param_) {
    return CheckStep(ZolvicGetLwsWithParam(&kernel, &local, tune_, tune_param_),
                     "ZolvicGetLwsWithParam fail", Site());
  }
  uint64_t limit = 0;
  ZOLVIC_TRY(CheckStep(ZolvicClGetKernelWorkGroupSize(engine_, &kernel, &limit),
                       "ZolvicClGetKernelWorkGroupSize fail", Site()));
  local = FitLocalSize(wanted, std::max<uint64_t>(limit, 1));
  return ZOLVIC_OK;
}

void ClRun::DropTimes() const {
  ZolvicReleaseClEvent(engine_, &times_.event);
  ZolvicUnitClKernel(engine_, &times_.kernel);
  times_ = {};
}

int ClRun::TakeTimes() {
  if (status_ != ZOLVIC_OK || !times_.pending) return status_;
  const ZolvicClKernel& kernel = times_.kernel.inited ? times_.kernel : kernel_;
  float times[3] = {};
  ZolvicGetClEventProfiling(engine_, &kernel, &times_.event, times, times_.print);
  if (tune_) {
    auto* tuning = static_cast<ZolvicClTuneParam*>(tune_param_);
    if (CheckStep(ZolvicUpdateTuneParam(engine_, &kernel, &times_.items, tuning, times),
                  times_.tune_fail, times_.site) != ZOLVIC_OK) {
      status_ = ZOLVIC_ERR_UNKNOWN;
    }
  }
  DropTimes();
  return status_;
}

int ClRun::GiveBack(const char* map_fail) {
  for (const BlockSpan& block : handed_over_) {
    if (ZolvicClMapSvmMem(engine_, block.begin, block.size, ZOLVIC_CL_TRACK_ON, nullptr) !=
        ZOLVIC_OK) {
      status_ = map_fail ? PassOn(ZOLVIC_ERR_UNKNOWN, map_fail, Site()) : ZOLVIC_ERR_UNKNOWN;
    }
  }
  handed_over_.clear();
  return status_;
}

int ClRun::HandOverAgain(const ZolvicMat& mat) {
  return Attempt([&] { return mat.mem_info.type == ZOLVIC_MEM_CL ? HandOver(mat) : ZOLVIC_OK; });
}

int ClRun::Finish(const char* map_fail) {
  GiveBack(map_fail);
  buffers_.clear();
  return status_;
}

}  // namespace zolvic
