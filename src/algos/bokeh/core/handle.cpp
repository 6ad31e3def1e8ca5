#include "algos/bokeh/core/target.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/cpu.h"
#include "basic/utils/version.h"

#include <utility>

namespace zolvic {
namespace {

const ZolvicBokehTarget* InitAlgoTarget(uint32_t id) {
  // Process-wide, made at the first start; the SM8250 target keeps its word in its row.
  static ZolvicBokehTarget bokehTargetTable[] = {BokehTargetNone(), BokehTargetArm(),
                                                 BokehTargetQcomSM8250()};
  for (const ZolvicBokehTarget& row : bokehTargetTable) {
    if (row.id == id) return &row;
  }
  return FailWithNull(ZOLVIC_ERR_BAD_ARG, "unsupport target type", CallSite(__LINE__, __func__));
}

// Reports under the name of `site`, the library's start.
int Start(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& cfg, CallSite site) {
  handle.magic = ZOLVIC_BOKEH_MAGIC;
  FormatVersion("zolvic_bokeh", 2, handle.version);
  handle.thread_num = static_cast<int32_t>(cfg.thread_num);
  handle.target = cfg.target;
  handle.cfg2 = cfg.cfg2;
  handle.target_row = InitAlgoTarget(cfg.target);
  if (!handle.target_row) return PassOn(ZOLVIC_ERR_UNKNOWN, "init target fail", site);
  if (!handle.target_row->Init || handle.target_row->Init(handle, cfg) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "target init_func fail", site);
  }
  handle.status.reset(AlgoCreateStatus());
  if (!handle.status) return PassOn(ZOLVIC_ERR_UNKNOWN, "AlgoCreateStatus fail", site);
  AlgoInitProfiling(&handle.prof, "zolvic_bokeh");
  return AlgoGotoStatus(handle.status.get(), ALGO_STATUS_READY);
}

void Release(ZolvicBokehHandle* handle) {
  if (handle->target_row && handle->target_row->Unit) handle->target_row->Unit(*handle);
  DeleteRecord(handle);
}

}  // namespace

int StartBokehPool(ZolvicBokehHandle& handle) {
  handle.pool.reset(
      ZolvicInitWorkerPool(handle.thread_num, 2 * handle.thread_num, ZOLVIC_AFFINITY_BIG, 0));
  if (!handle.pool) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail");
  handle.token = ZolvicInitTaskToken();
  if (handle.token) return ZOLVIC_OK;
  handle.pool.reset();
  return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitTaskToken fail");
}

void StopBokehPool(ZolvicBokehHandle& handle) {
  handle.pool.reset();
  ZolvicUnitTaskToken(std::exchange(handle.token, nullptr));
}

ZolvicBokehHandle* ZolvicBokehInit(const ZolvicBokehInitParam* cfg, int* err) {
  if (!cfg || !err) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  auto* handle = NewRecord<ZolvicBokehHandle>();
  *err = handle ? Start(*handle, *cfg, CallSite(__LINE__, __func__)) : FailNoMem();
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
