// A target: one implementation of each operation. Kernels get matrix views and no null pointer but
// an optional one.
#pragma once

#include "algos/bokeh/core/bokeh.h"
#include "algos/comm/algo_profiling.h"
#include "algos/comm/algo_status.h"
#include "algos/comm/cdsp_host.h"
#include "basic/features2d/key_points.h"
#include "basic/mat/core/mat.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"
#include "basic/utils/version.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// Every portable and NEON block-matching operation and kernel: the library's nine arguments.
using StereoBMKernel = int(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                           ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                           void* buffer, int dy0, int dy1);

inline constexpr char kBokehTag[] = "zolvic_bokeh";
inline constexpr uint32_t ZOLVIC_BOKEH_MAGIC = 0x20F25D1C;

using MatRef = const ZolvicMat&;

// Maps that were not given have no data.
struct StereoBMOperands {
  // Held by value, so a map that is missing shows as a view without data and not as a null
  // pointer. The three side maps come from the parameter record, the other four from the
  // arguments.
  ZolvicMat left, right, disparity, cost, aux0, aux1, aux2;
  void* buffer;  // The caller's work buffer, or null.
  int dy0, dy1;
};

// The arguments of a fill judgement without the handle and `impl`. The record only borrows its
// pointers, and `out_count` is one of them, so the count is written straight to the caller's
// variable.
struct FillJudgementOperands {
  const int32_t* points;
  int32_t* out;
  uint32_t height;
  int width, radius, x_min, x_max, count;
  int32_t* out_count;
};

using MatchedPoints = std::vector<ZolvicMatchedPoint>;

// One row of the target table. Each slot takes the handle and then its dispatcher's arguments in
// the dispatcher's order, with matrix views in place of the images.
struct ZolvicBokehTarget {
  // Every slot below starts out null, and a row fills only the operations its target has. A slot
  // therefore has to be tested before it is called.
  uint32_t id = 0;
  int (*Init)(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg) = nullptr;
  int (*Unit)(ZolvicBokehHandle* handle) = nullptr;

  int (*SharedMatting)(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                       const ZolvicSharedMattingParam* param, ZolvicMat* matte,
                       ZolvicMat* confidence) = nullptr;
  int (*DiskBlur)(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                  ZolvicMat* dst, const ZolvicDiskBlurParam* param) = nullptr;
  // The same arguments as StereoBMKernel, in the same order. A change to one has to be made in the
  // other, in the wrappers of all three targets and in WrappedBM.
  int (*BM)(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity,
            ZolvicMat* cost, const ZolvicStereoBMParam* param, void* buffer, int dy0,
            int dy1) = nullptr;
  int (*BokehNoise)(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                    const ZolvicBokehNoiseParam* param) = nullptr;
  // Fills a table that the caller owns, about 1.8 KB: 41 x 41 = 1681 bytes of extents, then 41
  // floats. It has to run before ScatterBlur, which takes the table as const.
  int (*GenScatterTable)(ZolvicBokehHandle* handle, ZolvicScatterTable* table) = nullptr;
  int (*ScatterBlur)(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                     ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                     const ZolvicScatterBlurParam* param, ZolvicMat* dst) = nullptr;
  // The settings come by value and not in a record, so there is no parameter pointer to test for
  // null.
  int (*DTFilter)(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                  float sigma_s, float sigma_r) = nullptr;
  // The images are bare bytes with a width and a height. No pitch goes with them, so a kernel has
  // only the width to step from one row to the next.
  int (*MatchPoint)(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* points1,
                    ZolvicKeyPointArray* points2) = nullptr;
  // The record is not const because its `counts` are an output. `pairs` is an array of words of
  // which each pixel of image 0 takes two, the key and the pixel index: a 1000 x 750 image needs
  // 1,500,000 words.
  int (*ThreadInitSplat)(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                         ZolvicSplatParam* param, uint32_t* pairs) = nullptr;
  // Here and in three slots below, `impl` comes as a pointer of its own. Block matching, DynSpot
  // and SharedMatting carry it as a field of their parameter record instead.
  int (*FillJudgement)(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                       uint32_t height, int width, int radius, int x_min, int x_max, int count,
                       int32_t* out_count, const uint32_t* impl) = nullptr;
  int (*LUT)(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst,
             const uint32_t* impl) = nullptr;
  // Takes no matrix views: the images hang off the record as ZolvicImg pointers, so testing
  // `param` for null says nothing about them.
  int (*DynSpot)(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) = nullptr;
  // `lambda` has eight bits, so a caller's 300 would arrive as 44.
  int (*WlsSpatialFilter)(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                          ZolvicMat* output, uint8_t lambda, float sigma) = nullptr;
  int (*HashOrderedCoord)(ZolvicBokehHandle* handle, ZolvicMat** src, uint32_t block_shift,
                          const uint32_t* value_shift, ZolvicMat* keys, uint32_t* cell_count,
                          ZolvicMat* cells, const uint32_t* impl) = nullptr;
  // Eleven matrix arguments of one type follow each other, so two that are swapped still compile.
  // `sigma` comes last, after `impl`, and not next to `ksize`.
  int (*PreviewBlurWithMask)(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                             ZolvicMat* background_weight, ZolvicMat* background,
                             ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                             ZolvicMat* full_image, ZolvicMat* composite, ZolvicMat* composite_up,
                             ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize,
                             const uint32_t* impl, float sigma) = nullptr;
  // The table sits between `weight` and `radius` here, whereas ScatterBlur takes its table first.
  int (*GatherBlur)(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                    const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                    const ZolvicGatherBlurParam* param, ZolvicMat* dst) = nullptr;
  // The target's own word; only the SM8250 target's Init writes it.
  void* priv = nullptr;
};

// Operands of the operations that take records of them.
StereoBMOperands StereoBMOperandsOf(ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity,
                                    ZolvicMat* cost, const ZolvicStereoBMParam& param, void* buffer,
                                    int dy0, int dy1);

// The wrappers of the target table's rows, each named for its target and slot.
int BokehTargetNoneInit(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg);
// The portable set that begins here declares a wrapper for every slot of the table, which the
// other two sets do not.
int BokehTargetNoneUnit(ZolvicBokehHandle* handle);
int BokehTargetNoneSharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                                 const ZolvicSharedMattingParam* param, ZolvicMat* matte,
                                 ZolvicMat* confidence);
int BokehTargetNoneDiskBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask,
                            ZolvicMat* radius, ZolvicMat* dst, const ZolvicDiskBlurParam* param);
int BokehTargetNoneBM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                      ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                      void* buffer, int dy0, int dy1);
int BokehTargetNoneBokehNoise(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                              const ZolvicBokehNoiseParam* param);
int BokehTargetNoneGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table);
int BokehTargetNoneScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                               ZolvicMat* src, ZolvicMat* weight, ZolvicMat* radius,
                               ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                               ZolvicMat* dst);
int BokehTargetNoneDTFilter(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst,
                            uint32_t iterations, float sigma_s, float sigma_r);
int BokehTargetNoneMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                              uint32_t height1, const uint8_t* img2, uint32_t width2,
                              uint32_t height2, const ZolvicMatchPointParam* param,
                              ZolvicKeyPointArray* points1, ZolvicKeyPointArray* points2);
int BokehTargetNoneThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                                   ZolvicSplatParam* param, uint32_t* pairs);
// `impl` is there only so that the signature fits the slot: WrappedFillJudgement has no such
// argument, so it goes no further than the wrapper.
int BokehTargetNoneFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                                 uint32_t height, int width, int radius, int x_min, int x_max,
                                 int count, int32_t* out_count, const uint32_t* impl);
int BokehTargetNoneLUT(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst,
                       const uint32_t* impl);
int BokehTargetNoneDynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param);
int BokehTargetNoneWlsSpatialFilter(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                                    ZolvicMat* output, uint8_t lambda, float sigma);
int BokehTargetNoneHashOrderedCoord(ZolvicBokehHandle* handle, ZolvicMat** src,
                                    uint32_t block_shift, const uint32_t* value_shift,
                                    ZolvicMat* keys, uint32_t* cell_count, ZolvicMat* cells,
                                    const uint32_t* impl);
int BokehTargetNonePreviewBlurWithMask(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                                       ZolvicMat* background_weight, ZolvicMat* background,
                                       ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                                       ZolvicMat* full_image, ZolvicMat* composite,
                                       ZolvicMat* composite_up, ZolvicMat* blend_mask,
                                       ZolvicMat* dst, uint32_t ksize, const uint32_t* impl,
                                       float sigma);
int BokehTargetNoneGatherBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                              const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                              const ZolvicGatherBlurParam* param, ZolvicMat* dst);
// The NEON set has no wrapper for LUT, DynSpot, HashOrderedCoord, PreviewBlurWithMask or
// GatherBlur. Apart from Init, Unit and SharedMatting, each of its operations has a shared body
// further down, a Wrapped template that takes the kernel as its argument.
int BokehTargetArmInit(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg);
int BokehTargetArmUnit(ZolvicBokehHandle* handle);
int BokehTargetArmSharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                                const ZolvicSharedMattingParam* param, ZolvicMat* matte,
                                ZolvicMat* confidence);
int BokehTargetArmDiskBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask,
                           ZolvicMat* radius, ZolvicMat* dst, const ZolvicDiskBlurParam* param);
int BokehTargetArmBM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                     ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                     void* buffer, int dy0, int dy1);
int BokehTargetArmBokehNoise(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                             const ZolvicBokehNoiseParam* param);
int BokehTargetArmGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table);
int BokehTargetArmScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                              ZolvicMat* src, ZolvicMat* weight, ZolvicMat* radius,
                              ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                              ZolvicMat* dst);
int BokehTargetArmDTFilter(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst,
                           uint32_t iterations, float sigma_s, float sigma_r);
int BokehTargetArmMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                             uint32_t height1, const uint8_t* img2, uint32_t width2,
                             uint32_t height2, const ZolvicMatchPointParam* param,
                             ZolvicKeyPointArray* points1, ZolvicKeyPointArray* points2);
int BokehTargetArmThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                                  ZolvicSplatParam* param, uint32_t* pairs);
int BokehTargetArmFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                                uint32_t height, int width, int radius, int x_min, int x_max,
                                int count, int32_t* out_count, const uint32_t* impl);
int BokehTargetArmWlsSpatialFilter(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                                   ZolvicMat* output, uint8_t lambda, float sigma);
// The SM8250 set declares SharedMatting, BM, FillJudgement and the five operations that the NEON
// set lacks. The blurs by disc and scatter, the noise, the point matching, the splat set-up and
// the two edge-aware filters have no wrapper here.
int BokehTargetQcomSM8250Init(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg);
int BokehTargetQcomSM8250Unit(ZolvicBokehHandle* handle);
int BokehTargetQcomSM8250SharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image,
                                       ZolvicMat* trimap, const ZolvicSharedMattingParam* param,
                                       ZolvicMat* matte, ZolvicMat* confidence);
int BokehTargetQcomSM8250BM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                            ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                            void* buffer, int dy0, int dy1);
int BokehTargetQcomSM8250FillJudgement(ZolvicBokehHandle* handle, const int32_t* points,
                                       int32_t* out, uint32_t height, int width, int radius,
                                       int x_min, int x_max, int count, int32_t* out_count,
                                       const uint32_t* impl);
int BokehTargetQcomSM8250LUT(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut,
                             ZolvicMat* dst, const uint32_t* impl);
int BokehTargetQcomSM8250DynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param);
int BokehTargetQcomSM8250HashOrderedCoord(ZolvicBokehHandle* handle, ZolvicMat** src,
                                          uint32_t block_shift, const uint32_t* value_shift,
                                          ZolvicMat* keys, uint32_t* cell_count, ZolvicMat* cells,
                                          const uint32_t* impl);
int BokehTargetQcomSM8250PreviewBlurWithMask(ZolvicBokehHandle* handle, ZolvicMat* mask,
                                             ZolvicMat* image, ZolvicMat* background_weight,
                                             ZolvicMat* background, ZolvicMat* blurred_weight,
                                             ZolvicMat* blurred_background, ZolvicMat* full_image,
                                             ZolvicMat* composite, ZolvicMat* composite_up,
                                             ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize,
                                             const uint32_t* impl, float sigma);
int BokehTargetQcomSM8250GatherBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                                    const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                                    const ZolvicGatherBlurParam* param, ZolvicMat* dst);

// The first image of the record must be NV12 or NV21.
int CheckDynSpotImages(const ZolvicDynSpotParam& param, CallSite site);

// The scratch entries of the handle.
enum BokehScratch {
  // The values index the handle's `scratch`: block matching has 0 to 2, the gather blur 3 to 7.
  // BokehAllocateGatherScratch sets and, on failure, deletes only its own five, so the first three
  // are left alone.
  kBMPaddedLeft,
  kBMPaddedRight,
  kBMCostLine,
  kGatherPadded,        // U8
  kGatherPaddedWeight,  // U16
  kGatherProducts,      // U32, like the two below.
  kGatherValuePrefixes,
  kGatherWeightPrefixes,
  // Comes to 8, the length of `scratch`, which the handle writes as a plain number. A new entry
  // above this one needs a longer array as well.
  kBokehScratchCount,
};

// Makes one scratch matrix, reporting a failure under its own name.
int BokehAllocateMat(ZolvicMat*& mat, ZolvicSize size, uint32_t elem_type, int pitch);
// Makes the gather blur's five, or none and -1.
int BokehAllocateGatherScratch(ZolvicBokehHandle& handle);
// Covers the block matching entries as well as those of the gather blur, so it belongs at the end
// of the handle's use and not after a single operation.
void BokehDeleteScratch(ZolvicBokehHandle& handle);

}  // namespace zolvic

// What one handle keeps from call to call: its settings, the row of its target, the worker pool,
// the recorded times and the scratch matrices. The raw pointers in it are not released by its
// destructor, so whoever owns them has to do that before the handle goes.
struct ZolvicBokehHandle {
  // The number of stripes for work on the pool.
  int stripes() const { return pool ? thread_num : 1; }

  uint32_t magic;
  char version[256];
  // Has an effect on stripes() only while there is a pool: with 4 here and a null `pool`, the work
  // still forms 1 stripe.
  int32_t thread_num;
  uint32_t target;
  uint32_t cfg2;
  // Borrowed, and const, so nothing can change a slot through the handle.
  const zolvic::ZolvicBokehTarget* target_row;
  zolvic::RecordPtr<zolvic::AlgoStatus> status;
  zolvic::WorkerPoolPtr pool;      // Null when the kernels run on the calling thread.
  zolvic::ZolvicTaskToken* token;  // With the pool.
  zolvic::AlgoCdspHost* cdsp;      // Owned by the SM8250 target; null on the others.
  // TimedKernel adds an entry here for each run that it records.
  zolvic::AlgoProfiling prof;
  // Has to start out as nulls, because BokehDeleteScratch visits all eight entries whether or not
  // an operation ever made them.
  zolvic::ZolvicMat* scratch[8];  // By BokehScratch; each owned by the target, or null.
};

namespace zolvic {

// Runs `kernel` and records its time under the wrapper's name and `label`; its status.
template <typename Kernel>
int TimedKernel(ZolvicBokehHandle* handle, const char* label, CallSite site, Kernel&& kernel,
                bool record_failures) {
  // The clock starts here, after the wrapper's own pointer tests, so the time recorded is that of
  // the kernel alone.
  double start_ms = 0;
  ZolvicGetTime(&start_ms);
  // The kernel has finished when this returns, which is why the callers can pass lambdas that
  // capture their arguments by reference.
  const int status = Guarded(kernel, site);
  // With `record_failures` false a failed run leaves no entry, so short times from runs that gave
  // up early do not mix with the real ones.
  if (status != ZOLVIC_OK && !record_failures) return status;
  double end_ms = 0;
  ZolvicGetTime(&end_ms);
  // The wrapper's name and the label together tell entries apart: runs of one operation on two
  // targets differ by the name, as each target has its own wrapper.
  AlgoProfilingAddEntry(&handle->prof, site.func, label, end_ms - start_ms);
  return status;
}

// What a portable or NEON wrapper does around its kernel: times it and records the time under
// the wrapper's name and `label`. A failure is reported with `failure` under the wrapper's name
// and becomes -1.
template <typename Kernel>
int RunTargetKernel(ZolvicBokehHandle* handle, const char* label, const char* failure,
                    CallSite site, Kernel&& kernel) {
  // Every failure of a kernel looks alike to the caller: a -5 from a size check comes out as -1,
  // with the wrapper's failure text. Only the null tests made before this call keep their own
  // status.
  if (TimedKernel(handle, label, site, kernel, false) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, failure, site);
}

// The same for the SM8250 wrappers, which record the time whatever the result and pass the
// status on as it is.
template <typename Kernel>
int RunChosenKernel(ZolvicBokehHandle* handle, const char* label, CallSite site, Kernel&& kernel) {
  // No failure text is needed here, since the kernel's status reaches the caller unchanged: a -5
  // stays -5, and its time is recorded all the same.
  return TimedKernel(handle, label, site, kernel, true);
}

// The label and failure text of a wrapper's kernel.
struct KernelTexts {
  // Both members have the same type, so an initialiser without names must give the label first. A
  // swap would compile and put the failure text into the profile.
  const char* label;
  const char* failure;
};

// The bodies that the portable and NEON wrappers share, with the kernel of their target: the
// checks of the operation's pointers, then the kernel through RunTargetKernel, all under the
// wrapper's name in `site`.
template <auto kKernel>
int WrappedDiskBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                    ZolvicMat* dst, const ZolvicDiskBlurParam* param, KernelTexts texts,
                    CallSite site) {
  // Only the pointers are tested. A matrix of the wrong size or type gets through to the kernel,
  // whose own checks have to catch it.
  if (!handle || !src || !mask || !radius || !dst || !param) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, src, mask, radius, dst, param); });
}

// The kernel is a template argument, so each target gets its own instance with a direct call, and
// any kernel that accepts these arguments will fit.
template <auto kKernel>
int WrappedBM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity,
              ZolvicMat* cost, const ZolvicStereoBMParam* param, void* buffer, int dy0, int dy1,
              KernelTexts texts, CallSite site) {
  // `cost` is left out of the test because it is optional, so a kernel must expect null there.
  // `buffer` is required here, although StereoBMOperands allows for a null one. The side maps
  // inside `param` are not looked at either.
  if (!handle || !left || !right || !disparity || !param || !buffer) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site, [&] {
    return kKernel(handle, left, right, disparity, cost, param, buffer, dy0, dy1);
  });
}

template <auto kKernel>
int WrappedBokehNoise(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                      const ZolvicBokehNoiseParam* param, KernelTexts texts, CallSite site) {
  // A null here returns before RunTargetKernel, so it is neither timed nor reported with the
  // failure text.
  if (!handle || !first || !second || !param) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, first, second, param); });
}

template <auto kKernel>
int WrappedGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table, KernelTexts texts,
                           CallSite site) {
  // The old contents of the table do not matter to this test; only the pointer counts.
  if (!handle || !table) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, table); });
}

template <auto kKernel>
int WrappedScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                       ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                       const ZolvicScatterBlurParam* param, ZolvicMat* dst, KernelTexts texts,
                       CallSite site) {
  // A table that is not null passes even if GenScatterTable has never filled it, so the order of
  // the two calls is up to the caller.
  if (!handle || !table || !src || !weight || !radius || !kernel_map || !param || !dst) {
    return FailNull(site);
  }
  return RunTargetKernel(handle, texts.label, texts.failure, site, [&] {
    return kKernel(handle, table, src, weight, radius, kernel_map, param, dst);
  });
}

template <auto kKernel>
int WrappedDTFilter(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                    float sigma_s, float sigma_r, KernelTexts texts, CallSite site) {
  // `iterations` and both sigmas go on as they are, zero included; a kernel has to cope with such
  // values itself.
  if (!handle || !src || !dst) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, src, dst, iterations, sigma_s, sigma_r); });
}

template <auto kKernel>
int WrappedMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                      uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                      const ZolvicMatchPointParam* param, ZolvicKeyPointArray* points1,
                      ZolvicKeyPointArray* points2, KernelTexts texts, CallSite site) {
  if (!img1 || !img2) return FailNull(site);
  // The kernels take signed sizes and the parameter block as its bytes.
  return RunTargetKernel(handle, texts.label, texts.failure, site, [&] {
    // The casts keep the bits, so a size of 2^31 or more would reach the kernel as a negative
    // number.
    return kKernel(handle, img1, static_cast<int32_t>(width1), static_cast<int32_t>(height1), img2,
                   static_cast<int32_t>(width2), static_cast<int32_t>(height2),
                   reinterpret_cast<const uint8_t*>(param), points1, points2);
  });
}

template <auto kKernel>
int WrappedThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                           ZolvicSplatParam* param, uint32_t* pairs, KernelTexts texts,
                           CallSite site) {
  // The image pointers inside the record are not tested here. MakeSplatLayout does that: it
  // refuses a null image 0 and a present image without data, but takes a null in a later place as
  // absent.
  if (!handle || !param || !pairs) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, base, base_field, param, pairs); });
}

template <auto kKernel>
int WrappedFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                         uint32_t height, int width, int radius, int x_min, int x_max, int count,
                         int32_t* out_count, KernelTexts texts, CallSite site) {
  // `out_count` is tested like the arrays, since the count has no other way back: the return value
  // is taken up by the status.
  if (!handle || !points || !out || !out_count) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site, [&] {
    return kKernel(handle, points, out, height, width, radius, x_min, x_max, count, out_count);
  });
}

template <auto kKernel>
int WrappedWlsSpatialFilter(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                            ZolvicMat* output, uint8_t lambda, float sigma, KernelTexts texts,
                            CallSite site) {
  // `guide` is required too, so a caller who wants the input to guide itself has to pass it twice.
  if (!handle || !input || !guide || !output) return FailNull(site);
  return RunTargetKernel(handle, texts.label, texts.failure, site,
                         [&] { return kKernel(handle, input, guide, output, lambda, sigma); });
}

}  // namespace zolvic
