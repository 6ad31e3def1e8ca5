#include "basic/utils/start/basic_lib.h"

#include <mutex>
#include <optional>

#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/runtime/opencl/engine.h"
#include "basic/utils/cpu.h"
#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/version.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {
namespace {

// Guards the count; the work of a first start or a last stop runs without it, so the library is
// started and stopped from one thread. Made on first use and destroyed by the last stop.
struct CountMutex {
  std::mutex& Get() {
    if (inited != 1) {
      mutex.emplace();
      inited = 1;
    }
    return *mutex;
  }
  void Destroy() {
    mutex.reset();
    inited = 0;
  }

  uint32_t inited = 0;
  std::optional<std::mutex> mutex;
};

CountMutex g_count_mutex;
int g_start_count = 0;
void (*g_unit_callback)(void*) = nullptr;
void* g_unit_argument = nullptr;

int StartOpencl(const ZolvicBasicLibParam& param) {
  const uint32_t clock = param.gpu_clk >= 1 && param.gpu_clk <= 3 ? param.gpu_clk : 3;
  const ZolvicClEngineParam engine{clock, param.cl_profiling, param.cl_name, param.cl_bin_path,
                                   param.cl_version};
  return BasicInitClEngine(&engine);
}

int StartServices(const ZolvicBasicLibParam& param) {
  SetBasicLibVersion();
  ZolvicSetLogLevel(param.log_level);
  SetCacheDir(param.cache_dir);
  ZolvicSetUnitCallback(nullptr, nullptr);

  ZOLVIC_TRY(UtilsMemInit());
  InitCpuInfo(/*print=*/1);
  if (param.worker_pool_on) ZOLVIC_TRY(UtilsInitWorkerPool(param.worker_threads, 0));
  if (param.opencl_on) ZOLVIC_TRY(StartOpencl(param));
  const uint32_t cdsp_switches[] = {param.cdsp_on, param.cdsp_unsigned_pd};
  return param.cdsp_on ? BasicCdspHostInit(cdsp_switches) : ZOLVIC_OK;
}

// Each step does nothing when its service is not running.
void StopServices() {
  UtilsUnitWorkerPool();
  ZolvicUnitBasicClEngine();
  BasicCdspHostUnit();
  if (g_unit_callback) g_unit_callback(g_unit_argument);
  UtilsMemUnit();
  ZolvicUnitError();
}

}  // namespace

int ZolvicBasicLibInit(const ZolvicBasicLibParam* param) {
  {
    const std::lock_guard lock(g_count_mutex.Get());
    if (++g_start_count != 1) return ZOLVIC_OK;
  }
  ZolvicInitError();
  ZolvicInitLog();
  return param ? StartServices(*param) : FailNull();
}

int ZolvicBasicLibUnit() {
  {
    const std::lock_guard lock(g_count_mutex.Get());
    const int count = g_start_count;
    g_start_count = count > 0 ? count - 1 : 0;
    if (count > 1) return ZOLVIC_OK;
  }
  StopServices();
  g_count_mutex.Destroy();
  SetCacheDir(nullptr);
  return ZOLVIC_OK;
}

int ZolvicSetUnitCallback(void (*callback)(void*), void* arg) {
  g_unit_callback = callback;
  g_unit_argument = arg;
  return ZOLVIC_OK;
}

}  // namespace zolvic
