#include "algos/bokeh/core/target.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/cpu.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

const ZolvicBokehTarget* FindTarget(uint32_t id) {
  static const ZolvicBokehTarget bokehTargetTable[] = {BokehTargetNone(), BokehTargetArm(),
                                                       BokehTargetQcomSM8250()};
  for (const ZolvicBokehTarget& row : bokehTargetTable) {
    if (row.id == id) return &row;
  }
  return FailWithNull(ZOLVIC_ERR_BAD_ARG, "unsupport target type");
}

int Start(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& cfg) {
  handle.magic = ZOLVIC_BOKEH_MAGIC;
  FormatVersion("zolvic_bokeh", 2, handle.version);
  handle.thread_num = static_cast<int32_t>(cfg.thread_num);
  handle.target = cfg.target;
  handle.cfg2 = cfg.cfg2;
  handle.target_row = FindTarget(cfg.target);
  if (!handle.target_row) return PassOn(ZOLVIC_ERR_UNKNOWN, "init target fail");
  if (handle.target_row->Init && handle.target_row->Init(handle) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "target init_func fail");
  }
  handle.status.reset(AlgoCreateStatus());
  if (!handle.status) return PassOn(ZOLVIC_ERR_UNKNOWN, "AlgoCreateStatus fail");
  AlgoInitProfiling(&handle.prof, "zolvic_bokeh");
  return AlgoGotoStatus(handle.status.get(), ALGO_STATUS_READY);
}

void Release(ZolvicBokehHandle* handle) {
  if (handle->target_row && handle->target_row->Unit) handle->target_row->Unit(*handle);
  DeleteRecord(handle);
}

}  // namespace

int StartBokehPool(ZolvicBokehHandle& handle) {
  // One operation queues up to two tasks for each thread, and several may run at once.
  constexpr int kSlots = 512;
  handle.pool.reset(ZolvicInitWorkerPool(handle.thread_num, kSlots, ZOLVIC_AFFINITY_BIG, 0));
  return handle.pool ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail");
}

ZolvicBokehHandle* ZolvicBokehInit(const ZolvicBokehInitParam* cfg, int* err) {
  if (!cfg || !err) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  auto* handle = NewRecord<ZolvicBokehHandle>();
  *err = handle ? Start(*handle, *cfg) : FailNoMem();
  if (*err == ZOLVIC_OK) return handle;
  if (handle) Release(handle);
  return nullptr;
}

int ZolvicBokehUnit(ZolvicBokehHandle** handle) {
  if (!handle || !*handle) return ZOLVIC_OK;
  ZOLVIC_TRY(Require((*handle)->magic == ZOLVIC_BOKEH_MAGIC, "bad param"));
  AlgoGotoStatus((*handle)->status.get(), ALGO_STATUS_INVALID);
  Release(*handle);
  *handle = nullptr;
  return ZOLVIC_OK;
}

const char* ZolvicBokehGetVer(ZolvicBokehHandle* handle) {
  if (handle && handle->magic == ZOLVIC_BOKEH_MAGIC) return handle->version;
  return FailWithNull(ZOLVIC_ERR_BAD_ARG, "bad param");
}

int ZolvicBokehSetProfiling(ZolvicBokehHandle* handle, uint32_t on) {
  return handle ? AlgoSetProfiling(&handle->prof, on) : FailNull();
}

}  // namespace zolvic
