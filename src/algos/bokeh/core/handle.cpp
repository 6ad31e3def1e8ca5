/*
 * Creates and destroys the bokeh handle and binds it to one row of a static table of per-target
 * functions. Creation looks up the row by target id, runs that row's Init, then adds a status
 * object and profiling; if a step fails, the half-built handle is released and the caller gets
 * null. Destruction undoes this and clears the caller's pointer. The magic number written at the
 * start of creation is what the destroy and version calls check before they use a handle.
 */
#include "algos/bokeh/core/target.h"
#include "algos/comm/algo_utils.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/cpu.h"
#include "basic/utils/version.h"

#include <utility>

namespace zolvic {
namespace {

// Process-wide. A target without an implementation of its own for a slot borrows another's;
// only the SM8250 row's word changes after the build.
ZolvicBokehTarget bokehTargetTable[] = {
    {ZOLVIC_BOKEH_TARGET_NONE,
     BokehTargetNoneInit,
     BokehTargetNoneUnit,
     BokehTargetNoneSharedMatting,
     BokehTargetNoneDiskBlur,
     BokehTargetNoneBM,
     BokehTargetNoneBokehNoise,
     BokehTargetNoneGenScatterTable,
     BokehTargetNoneScatterBlur,
     BokehTargetNoneDTFilter,
     BokehTargetNoneMatchPoint,
     BokehTargetNoneThreadInitSplat,
     BokehTargetNoneFillJudgement,
     BokehTargetNoneLUT,
     BokehTargetNoneDynSpot,
     BokehTargetNoneWlsSpatialFilter,
     BokehTargetNoneHashOrderedCoord,
     BokehTargetNonePreviewBlurWithMask,
     BokehTargetNoneGatherBlur,
     nullptr},
    {ZOLVIC_BOKEH_TARGET_ARM,
     BokehTargetArmInit,
     BokehTargetArmUnit,
     BokehTargetArmSharedMatting,
     BokehTargetArmDiskBlur,
     BokehTargetArmBM,
     BokehTargetArmBokehNoise,
     BokehTargetArmGenScatterTable,
     BokehTargetArmScatterBlur,
     BokehTargetArmDTFilter,
     BokehTargetArmMatchPoint,
     BokehTargetArmThreadInitSplat,
     BokehTargetArmFillJudgement,
     BokehTargetNoneLUT,
     BokehTargetNoneDynSpot,
     BokehTargetArmWlsSpatialFilter,
     BokehTargetNoneHashOrderedCoord,
     BokehTargetNonePreviewBlurWithMask,
     BokehTargetNoneGatherBlur,
     nullptr},
    {ZOLVIC_BOKEH_TARGET_QCOM_SM8250,
     BokehTargetQcomSM8250Init,
     BokehTargetQcomSM8250Unit,
     BokehTargetQcomSM8250SharedMatting,
     BokehTargetArmDiskBlur,
     BokehTargetQcomSM8250BM,
     BokehTargetArmBokehNoise,
     BokehTargetArmGenScatterTable,
     BokehTargetArmScatterBlur,
     BokehTargetArmDTFilter,
     BokehTargetArmMatchPoint,
     BokehTargetArmThreadInitSplat,
     BokehTargetQcomSM8250FillJudgement,
     BokehTargetQcomSM8250LUT,
     BokehTargetQcomSM8250DynSpot,
     BokehTargetArmWlsSpatialFilter,
     BokehTargetQcomSM8250HashOrderedCoord,
     BokehTargetQcomSM8250PreviewBlurWithMask,
     BokehTargetQcomSM8250GatherBlur,
     nullptr},
};

// Linear search by id. The row returned lies in the static table, so handles borrow it and must
// not free it; an id that no row carries gives null.
const ZolvicBokehTarget* InitAlgoTarget(uint32_t id) {
  for (const ZolvicBokehTarget& row : bokehTargetTable) {
    if (row.id == id) return &row;
  }
  return FailWithNull(ZOLVIC_ERR_BAD_ARG, "unsupport target type", CallSite(__LINE__, __func__));
}

// Reports under the name of `site`, the library's start.
int Start(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& cfg, CallSite site) {
  handle.magic = ZOLVIC_BOKEH_MAGIC;
  handle.thread_num = static_cast<int32_t>(cfg.thread_num);
  uint32_t built[6];
  AlgoGetBuildTime(built);
  FormatVersion(
      "zolvic_bokeh", 2,
      {static_cast<int>(built[0]), static_cast<int>(built[1]), static_cast<int>(built[2]),
       static_cast<int>(built[3]), static_cast<int>(built[4]), static_cast<int>(built[5])},
      handle.version);
  const ZolvicBokehTarget* row = InitAlgoTarget(cfg.target);
  if (!row) return PassOn(ZOLVIC_ERR_UNKNOWN, "init target fail", site);
  // Target, `cfg2` and row are stored before Init runs, because Init is handed this handle and can
  // read them there.
  handle.target = cfg.target;
  handle.cfg2 = cfg.cfg2;
  handle.target_row = row;
  // A row without an Init counts as a failed start, just like an Init that returns an error.
  if (!handle.target_row->Init || handle.target_row->Init(&handle, &cfg) != ZOLVIC_OK) {
    handle.target_row = nullptr;  // Its start released what it had made.
    return PassOn(ZOLVIC_ERR_UNKNOWN, "target init_func fail", site);
  }
  // From here on a failure leaves `target_row` set, so Release runs the target's Unit to undo the
  // Init that succeeded.
  handle.status.reset(AlgoCreateStatus());
  if (!handle.status) return PassOn(ZOLVIC_ERR_UNKNOWN, "AlgoCreateStatus fail", site);
  // Comes after the last step that can fail, which is why Release has no profiling to shut down.
  AlgoInitProfiling(&handle.prof, "zolvic_bokeh");
  // From invalid, always made.
  AlgoGotoStatus(handle.status.get(), ALGO_STATUS_READY, site.file, site.func, site.line);
  return ZOLVIC_OK;
}

// Cleans up after a failed Start. The row is tested here, unlike in ZolvicBokehUnit, because Start
// may have stopped before a row was set or may have cleared it.
void Release(ZolvicBokehHandle* handle) {
  if (handle->target_row && handle->target_row->Unit) handle->target_row->Unit(handle);
  DeleteRecord(handle);
}

}  // namespace

// Returns a ready handle, or null with the reason in `*err`. When either argument is null it
// returns before `*err` is written, so the returned pointer is the reliable test.
ZolvicBokehHandle* ZolvicBokehInit(const ZolvicBokehInitParam* cfg, int* err) {
  if (!cfg || !err) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  auto* handle = NewRecord<ZolvicBokehHandle>();
  *err = handle ? Start(*handle, *cfg, CallSite(__LINE__, __func__)) : FailNoMem();
  if (*err == ZOLVIC_OK) return handle;
  if (handle) Release(handle);
  return nullptr;
}

int ZolvicBokehUnit(ZolvicBokehHandle** handle) {
  // Nothing to destroy counts as success, so a second call on the same variable is harmless once
  // the first has nulled it.
  if (!handle || !*handle) return ZOLVIC_OK;
  ZOLVIC_TRY(Require((*handle)->magic == ZOLVIC_BOKEH_MAGIC, "bad param"));
  // Must precede the deletion of the status object, which this call still uses.
  AlgoGotoStatus((*handle)->status.get(), ALGO_STATUS_INVALID);
  AlgoUnitProfiling(&(*handle)->prof);
  // The row needs no null test: ZolvicBokehInit returns a handle only after Start has set its row
  // and Init has succeeded.
  if ((*handle)->target_row->Unit) (*handle)->target_row->Unit(*handle);
  // `release()` gives up ownership, so that deleting the record below does not delete the status a
  // second time.
  AlgoDeleteStatus((*handle)->status.release());
  DeleteRecord(std::exchange(*handle, nullptr));
  return ZOLVIC_OK;
}

// The text is the one Start formatted into the handle, so it must not be used after the handle is
// destroyed.
const char* ZolvicBokehGetVer(ZolvicBokehHandle* handle) {
  if (handle && handle->magic == ZOLVIC_BOKEH_MAGIC) return handle->version;
  return FailWithNull(ZOLVIC_ERR_BAD_ARG, "bad param");
}

// The caller passes a valid handle.
int ZolvicBokehSetProfiling(ZolvicBokehHandle* handle, uint32_t on) {
  AlgoSetProfiling(&handle->prof, on);
  return ZOLVIC_OK;
}

}  // namespace zolvic
