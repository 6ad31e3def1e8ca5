// The one way in which a back end runs kernels:
//
//   constexpr ZolvicClKernelDesc kInvert = {"invert_cl", kInvertCl, "InvertU8"};
//
//   ClRun run(tune, tune_param);
//   cl_mem in = run.Read(src), out = run.Write(dst);
//   run.Launch(kInvert, dst.size(), {32, kFillGroup}, in, out, src.pitch, dst.pitch, dst.width());
//   return run.Finish();
//
// After a failure the later steps do nothing, and Finish returns it.
#pragma once

#include <initializer_list>
#include <type_traits>

#include "basic/runtime/opencl/buffer.h"
#include "basic/runtime/opencl/tuning.h"
#include "basic/utils/function_ref.h"

namespace zolvic {

// Copies a name into a row's array at compile time. A name must be shorter than its array, so
// that it keeps its terminator: a longer one does not compile.
template <size_t kRoom, size_t kLength>
constexpr void CopyRowName(char (&to)[kRoom], const char (&name)[kLength]) {
  static_assert(kLength <= kRoom, "the name does not fit its row");
  for (size_t i = 0; i < kLength; ++i) to[i] = name[i];
}

// A kernel's row: the program that holds it, under the name that keys the program table, and the
// kernel's own name. The constructor takes the fields in their order.
struct ZolvicClKernelDesc {
  constexpr ZolvicClKernelDesc() = default;
  template <size_t kProgram, size_t kKernel>
  constexpr ZolvicClKernelDesc(const char (&program_name)[kProgram], const char* program_source,
                               const char (&kernel_name)[kKernel],
                               uint32_t mode = ZOLVIC_CL_BUILD_CACHED, uint32_t timed = 1)
      : source(program_source), build_mode(mode), profiling(timed) {
    CopyRowName(program, program_name);
    CopyRowName(kernel, kernel_name);
  }

  char program[32] = {};
  // The build makes `foo_bar.cl` the constant kFooBarCl of "foo_bar.cl.h"; ClVariant puts the
  // defines of one variant before it.
  const char* source = nullptr;
  char kernel[32] = {};
  uint32_t build_mode = ZOLVIC_CL_BUILD_CACHED;
  uint32_t profiling = 1;  // Whether runs may be timed and tuned.
};

// The text of `defines` followed by the program's, made once and kept for the process: how one
// program builds as several variants, each under its own name, without build options.
const char* ClVariant(const char* defines, const char* program);

// A row that brings its own work sizes: `get_gws` from the matrix that a launch names, `get_lws`
// from the kernel and the run's tuning arguments.
struct ZolvicClKernelDescFn {
  ZolvicClKernelDesc desc;
  int (*get_gws)(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                 ZolvicClWorkSize* out);
  int (*get_lws)(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                 uint32_t tune, const void* param);
};

// The local size of a row's `get_lws`: the caller's `param` (ZolvicGetLwsWithParam), else `width`
// items wide and as many rows as the kernel's work-group limit leaves (none when that is below
// `width`, a size that the run refuses). `width` is not 0. Failures are reported under `site`'s
// name.
int RowsOfLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                    uint32_t tune, const void* param, uint64_t width, CallSite site = {});

// The other row forms, for back ends that look their rows up by keys in front of the basic fields:
// an id and a word of the back end's own, or element type, layout and channels (the Sobel rows
// have a border and a destination element type in place of the first two, and longer names).
// The runtime reads none of the keys.
struct ZolvicClKernelDescId {
  uint32_t id;
  uint32_t second;
  ZolvicClKernelDesc desc;
};

struct ZolvicClKernelDescKeyed {
  uint32_t elem_type;
  uint32_t layout;
  uint32_t channels;
  ZolvicClKernelDesc desc;
  decltype(ZolvicClKernelDescFn::get_gws) get_gws;
  decltype(ZolvicClKernelDescFn::get_lws) get_lws;
};

struct ZolvicClKernelDescSobel {
  uint32_t border_type;
  uint32_t dst_elem_type;
  uint32_t kernel_size;  // 1 or 3.
  char program[64];
  const char* source;
  char kernel[64];
  uint32_t build_mode;
  uint32_t profiling;
};

// Its `options` are the build options that the back end writes before each run, so its rows are
// not constant.
struct ZolvicClKernelDescOpt {
  uint32_t elem_type;
  uint32_t layout;
  uint32_t channels;
  char program[32];
  const char* source;
  char options[1024];
  char kernel[32];
  uint32_t build_mode;
  uint32_t profiling;
  decltype(ZolvicClKernelDescFn::get_gws) get_gws;
  decltype(ZolvicClKernelDescFn::get_lws) get_lws;
};

// What a run reads of any row form.
struct ClKernelRow {
  // The basic, Sobel and options rows; only the last has options.
  template <typename Row,
            typename = std::enable_if_t<std::is_same_v<Row, ZolvicClKernelDesc> ||
                                        std::is_same_v<Row, ZolvicClKernelDescSobel> ||
                                        std::is_same_v<Row, ZolvicClKernelDescOpt>>>
  ClKernelRow(const Row& row)  // NOLINT: every row form converts.
      : program(row.program),
        source(row.source),
        kernel(row.kernel),
        build_mode(row.build_mode),
        profiling(row.profiling) {
    if constexpr (std::is_same_v<Row, ZolvicClKernelDescOpt>) options = row.options;
  }

  const char* program;
  const char* source;
  const char* options = nullptr;
  const char* kernel;
  uint32_t build_mode;
  uint32_t profiling;
};

// In one dimension of a default local size: as many items as the other leaves of a work-group.
inline constexpr int kFillGroup = 0;

// Work sizes that a back end's own functions give for a kernel once it exists, each with the text
// that reports its failure. A global size with a dimension of 0 runs nothing.
struct ClSizers {
  FunctionRef<int(ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize*)> global;
  int (*local)(ZolvicClEngine*, const ZolvicClKernel*, ZolvicClWorkSize*, int tune,
               void* tune_param);
  const char* global_fail;
  const char* local_fail;
  CallSite site;  // Of the function whose sizes these are, for their reports.
  const char* tune_fail = "ZolvicUpdateTuneParam kernel fail";
};

// -6 for tuning that the kernel or the engine cannot time. Without this check it is skipped.
int CheckTuneMode(const ClKernelRow& desc, int tune, CallSite site = {});

// What a back end's own steps are called in its reports, where its Part names them; the run
// then reports each failure under `site`'s name.
struct ClRunTexts {
  CallSite site;
  const char* init_kernel = "ZolvicInitClKernel fail";
  const char* set_args = "ZolvicSetClKernelArg fail";
  const char* wait = "ZolvicWaitClEvent fail";
  const char* update_tune = "ZolvicUpdateTuneParam kernel fail";
  bool report_kernel = true;  // A failed launch is reported once more with its kernel's name.
  int print_times = 1;        // Logs the times of a timed run.
  // The times of a timed run are read, and the tuning updated, only at TakeTimes: after the
  // copy-back and the hand-back, for a back end whose steps go in that order.
  bool times_last = false;
  const char* init_buffer = "ZolvicInitClBuf fail";
  bool init_kernel_begins = false;  // A kernel that cannot be made begins a new error record.
};

class ClRun {
 public:
  // `tune_param` is null, or replaces the default local sizes as tuning.h describes. The run's
  // reports carry `site`: the back end's function that makes the run.
  explicit ClRun(int tune = 0, void* tune_param = nullptr, CallSite site = {})
      : tune_(tune), tune_param_(tune_param), site_(site) {}
  ~ClRun() {
    Finish();
    DropTimes();
    ZolvicUnitClKernel(engine_, &kernel_);
  }
  ClRun(const ClRun&) = delete;
  ClRun& operator=(const ClRun&) = delete;

  // A buffer over a matrix in ION or shared virtual memory. The latter is the GPU's until Finish:
  // the host must not touch any of its block. Between launches it may touch ION memory.
  cl_mem Read(const ZolvicMat& mat) { return Share(mat, CL_MEM_READ_ONLY); }
  cl_mem Write(const ZolvicMat& mat) { return Share(mat, CL_MEM_WRITE_ONLY); }
  cl_mem ReadWrite(const ZolvicMat& mat) { return Share(mat, CL_MEM_READ_WRITE); }
  // A buffer that leaves the matrix the host's until HandOverAgain, for a back end that wraps all
  // its matrices before it hands any of them over.
  cl_mem Wrap(const ZolvicMat& mat, uint32_t mem_flags) { return Share(mat, mem_flags, false); }

  // Makes the kernel of `desc` now, before any buffer, for a back end whose steps go in that
  // order; a later launch of the same row runs it.
  int Prepare(const ClKernelRow& desc);

  // Runs a kernel and waits for it; an empty `global` runs nothing. `local` goes to the driver as
  // given, so a kernel whose work-group limit is smaller fails the run. The global size may be
  // rounded up, so every kernel must guard its bounds.
  // Each argument has exactly the type of its parameter: cl_mem, int, float, cl_float4 and so on.
  template <typename... Args>
  int Launch(const ClKernelRow& desc, ZolvicSize global, ZolvicSize local, const Args&... args) {
    static_assert((std::is_trivially_copyable_v<Args> && ...));
    return LaunchWith(desc, global, local, {ZolvicClKernelArg{sizeof(Args), &args}...});
  }

  // The same with the row's own work sizes for `sized`.
  template <typename... Args>
  int Launch(const ZolvicClKernelDescFn& row, const ZolvicMat& sized, const Args&... args) {
    static_assert((std::is_trivially_copyable_v<Args> && ...));
    return LaunchWith(row, sized, {ZolvicClKernelArg{sizeof(Args), &args}...});
  }

  // The same with sizes that `sizes` gives once the kernel exists; a global size with a zero
  // dimension runs nothing.
  using ChooseSizes = FunctionRef<int(const ZolvicClKernel& kernel, ZolvicClWorkSize& global,
                                      ZolvicClWorkSize& local)>;
  template <typename... Args>
  int LaunchSized(const ClKernelRow& desc, ChooseSizes sizes, const Args&... args) {
    static_assert((std::is_trivially_copyable_v<Args> && ...));
    return LaunchWith(desc, sizes, {ZolvicClKernelArg{sizeof(Args), &args}...});
  }

  // The same with the arguments as a list and the work sizes from `sizers`; a failure is reported
  // by the steps alone, under the site of ReportAs.
  int LaunchSized(const ClKernelRow& desc, const ClSizers& sizers, const ClKernelArgs& args);

  int status() const { return status_; }  // Of the first failed step, or 0.
  int tune() const { return tune_; }
  void* tune_param() const { return tune_param_; }

  // Reads the times of the last launch, if ReportAs asked to wait for this, and updates the
  // tuning; a failure is reported as the launch would have reported it. Returns 0 or -1.
  int TakeTimes();

  // The output's copy back to the host, which kernels that write the matrix itself keep for its
  // report ("ZolvicCopyClBuffer2HostMat fail" under `site`); after a failed step it does nothing.
  // Returns 0 or -1.
  int CopyBack(cl_mem buffer, CallSite site) const {
    if (status_ != ZOLVIC_OK) return ZOLVIC_OK;
    ZolvicClMem mem{};
    mem.buffer = buffer;
    if (ZolvicCopyClBuffer2HostMat(ZolvicGetClEngine(), &mem, 1) == ZOLVIC_OK) return ZOLVIC_OK;
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCopyClBuffer2HostMat fail", site);
  }

  // Gives the matrices in shared virtual memory back to the host but keeps their buffers, for
  // a back end that runs on the host between launches. Returns 0 or -1.
  int GiveBack(const char* map_fail);
  // Hands a matrix that GiveBack gave back, or that Wrap left the host's, to the GPU.
  int HandOverAgain(const ZolvicMat& mat);

  // Gives the matrices back to the host and releases their buffers. Returns 0 or -1.
  int Finish() { return Finish("ZolvicMapClMat fail"); }
  // The same, reporting a matrix that does not come back with `map_fail`, or not at all when it
  // is null.
  int Finish(const char* map_fail);

  // Reports the later steps with these texts, which must outlive the run.
  void ReportAs(const ClRunTexts& texts) { texts_ = &texts; }

 private:
  cl_mem Share(const ZolvicMat& mat, uint32_t mem_flags, bool hand_over = true);
  int HandOver(const ZolvicMat& mat);
  int LaunchWith(const ClKernelRow& desc, ZolvicSize global, ZolvicSize local,
                 std::initializer_list<ZolvicClKernelArg> args);
  int LaunchWith(const ZolvicClKernelDescFn& row, const ZolvicMat& sized,
                 std::initializer_list<ZolvicClKernelArg> args);
  int LaunchWith(const ClKernelRow& desc, ChooseSizes sizes,
                 std::initializer_list<ZolvicClKernelArg> args);
  int InitKernel(const ClKernelRow& desc, ZolvicClKernel& kernel) const;
  int RunKernel(const ClKernelRow& desc, ChooseSizes sizes, const ClKernelArgs& args,
                const char* tune_fail = "ZolvicUpdateTuneParam kernel fail") const;
  int RunSized(const ClKernelRow& desc, const ClSizers& sizers, const ClKernelArgs& args) const;
  int Enqueue(const ClKernelRow& desc, ZolvicClKernel& kernel, ZolvicClEvent& event,
              const ClKernelArgs& args, ZolvicClWorkSize items, ZolvicClWorkSize group,
              const char* tune_fail = "ZolvicUpdateTuneParam kernel fail") const;
  int ChooseLocalSize(const ZolvicClKernel& kernel, ZolvicSize wanted,
                      ZolvicClWorkSize& local) const;

  template <typename Step>
  int Attempt(const Step& step);
  // The maker's site, unless the run reports as its back end asked.
  CallSite Site() const { return texts_ ? texts_->site : site_; }
  const char* Text(const char* ClRunTexts::*text, const char* fallback) const {
    return texts_ ? texts_->*text : fallback;
  }
  int NameKernel(int status, const char* kernel, CallSite site = {}) const {
    return texts_ && !texts_->report_kernel ? status : CheckStep(status, kernel, site);
  }

  ZolvicClEngine* const engine_ = ZolvicGetClEngine();
  const int tune_;
  void* const tune_param_;
  const CallSite site_;
  int status_ = ZOLVIC_OK;
  // What TakeTimes needs of a launch: its kernel, unless Prepare made it, and its event.
  struct LaunchTimes {
    bool pending = false;
    ZolvicClKernel kernel{};
    ZolvicClEvent event{};
    ZolvicClWorkSize items{};
    int print = 0;
    const char* tune_fail = nullptr;
    CallSite site;
  };
  void DropTimes() const;

  mutable LaunchTimes times_;
  mutable ZolvicClKernel kernel_{};  // Of Prepare.
  const char* prepared_ = nullptr;   // The kernel name of the row that Prepare made.
  std::vector<ClOwner<cl_mem>> buffers_;
  std::vector<BlockSpan> handed_over_;
  const ClRunTexts* texts_ = nullptr;
};

}  // namespace zolvic
