// A target: one implementation of each operation. Kernels get matrix views and no null pointer but
// an optional one.
#pragma once

#include "algos/bokeh/core/bokeh.h"
#include "algos/comm/algo_profiling.h"
#include "algos/comm/algo_status.h"
#include "basic/mat/core/mat.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

inline constexpr char kBokehTag[] = "zolvic_bokeh";
inline constexpr uint32_t ZOLVIC_BOKEH_MAGIC = 0x20F25D1C;

struct BokehCdspSession;

using MatRef = const ZolvicMat&;

// Maps that were not given have no data.
struct StereoBMOperands {
  ZolvicMat left, right, disparity, cost, aux0, aux1, aux2;
  void* buffer;  // The caller's work buffer, or null.
  int dy0, dy1;
  size_t buffer_bytes = 0;  // Of this call's part of the buffer; 0 for the size of a whole image.
};

struct PreviewBlurOperands {
  ZolvicMat mask, image, background_weight, background, blurred_weight, blurred_background,
      full_image, composite, composite_up, blend_mask, dst;
};

struct FillJudgementOperands {
  const int32_t* points;
  int32_t* out;
  uint32_t height;
  int width, radius, x_min, x_max, count;
  int32_t* out_count;
};

using MatchedPoints = std::vector<ZolvicMatchedPoint>;

// The dispatcher times the kernel and records that under `wrapper` and `label`. With a `failure`
// text, any failure is reported with it and becomes -1; without, the kernel's status is kept.
template <typename... Args>
struct BokehSlot {
  int (*kernel)(ZolvicBokehHandle& handle, Args... args) = nullptr;
  const char* wrapper = nullptr;
  const char* label = nullptr;
  const char* failure = nullptr;
};

struct ZolvicBokehTarget {
  uint32_t id = 0;
  // Either may be null. Unit also runs after a failed Init, and releases what that made.
  int (*Init)(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& cfg) = nullptr;
  int (*Unit)(ZolvicBokehHandle& handle) = nullptr;

  BokehSlot<MatRef, MatRef, const ZolvicSharedMattingParam&, MatRef, MatRef> SharedMatting;
  BokehSlot<MatRef, MatRef, MatRef, MatRef, const ZolvicDiskBlurParam&> DiskBlur;
  BokehSlot<const StereoBMOperands&, const ZolvicStereoBMParam&> BM;
  BokehSlot<MatRef, MatRef, const ZolvicBokehNoiseParam&> BokehNoise;
  BokehSlot<ZolvicScatterTable&> GenScatterTable;
  BokehSlot<const ZolvicScatterTable&, MatRef, MatRef, MatRef, MatRef,
            const ZolvicScatterBlurParam&, MatRef>
      ScatterBlur;
  BokehSlot<MatRef, MatRef, uint32_t, float, float> DTFilter;
  BokehSlot<MatRef, MatRef, const ZolvicMatchPointParam&, MatchedPoints&, MatchedPoints&>
      MatchPoint;
  BokehSlot<uint32_t, uint8_t, ZolvicSplatParam&, uint32_t*> ThreadInitSplat;
  BokehSlot<const FillJudgementOperands&, const uint32_t*> FillJudgement;
  BokehSlot<MatRef, MatRef, MatRef, const uint32_t*> LUT;
  BokehSlot<const ZolvicDynSpotParam&> DynSpot;
  BokehSlot<MatRef, MatRef, MatRef, uint8_t, float> WlsSpatialFilter;
  BokehSlot<MatRef, uint32_t, uint32_t, MatRef, uint32_t&, MatRef, const uint32_t*>
      HashOrderedCoord;
  BokehSlot<const PreviewBlurOperands&, uint32_t, const uint32_t*, float> PreviewBlurWithMask;
  BokehSlot<MatRef, MatRef, const ZolvicGatherBlurTable&, MatRef, const ZolvicGatherBlurParam&,
            MatRef>
      GatherBlur;
  // The target's own word; only the SM8250 target's Init writes it.
  void* priv = nullptr;
};

// Each starts from the one before it and replaces what it does better.
ZolvicBokehTarget BokehTargetNone();
ZolvicBokehTarget BokehTargetArm();
ZolvicBokehTarget BokehTargetQcomSM8250();

// Gives the handle a pool of `thread_num` workers, with a ring of two tasks for each, and a token.
int StartBokehPool(ZolvicBokehHandle& handle);
void StopBokehPool(ZolvicBokehHandle& handle);

// The scratch entries of the handle.
enum BokehScratch {
  kBMPaddedLeft,
  kBMPaddedRight,
  kBMCostLine,
  kGatherPadded,        // U8
  kGatherPaddedWeight,  // U16
  kGatherProducts,      // U32, like the two below.
  kGatherValuePrefixes,
  kGatherWeightPrefixes,
  kBokehScratchCount,
};

// Makes one scratch matrix, reporting a failure under its own name.
int BokehAllocateMat(ZolvicMat*& mat, ZolvicSize size, uint32_t elem_type, int pitch);
// Makes the gather blur's five, or none and -1.
int BokehAllocateGatherScratch(ZolvicBokehHandle& handle);
void BokehDeleteScratch(ZolvicBokehHandle& handle);

}  // namespace zolvic

struct ZolvicBokehHandle {
  // The number of stripes for work on the pool.
  int stripes() const { return pool ? thread_num : 1; }

  uint32_t magic;
  char version[256];
  int32_t thread_num;
  uint32_t target;
  uint32_t cfg2;
  const zolvic::ZolvicBokehTarget* target_row;
  zolvic::RecordPtr<zolvic::AlgoStatus> status;
  zolvic::WorkerPoolPtr pool;      // Null when the kernels run on the calling thread.
  zolvic::ZolvicTaskToken* token;  // With the pool.
  zolvic::BokehCdspSession* cdsp;  // Owned by the SM8250 target; null on the others.
  zolvic::AlgoProfiling prof;
  zolvic::ZolvicMat* scratch[8];  // By BokehScratch; each owned by the target, or null.
};
