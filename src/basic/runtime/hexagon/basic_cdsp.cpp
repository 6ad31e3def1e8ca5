#include "basic/runtime/hexagon/basic_cdsp.h"

#include <fastrpc/fastrpc.h>

#include <cstdio>
#include <mutex>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

constexpr char kUri[] =
    "file:///libzolvic_basic_cdsp_skel.so?zolvic_basic_cdsp_skel_handle_invoke&_modver=1.0";

std::mutex g_mutex;  // Guards the two below; not held during a call.
bool g_started = false;
uint64_t g_handle = 0;

// Opens the library unless it is open. After a failure the next call tries again. Reports under the
// name of the operation that calls it, but for the open's own failure. An open that succeeds
// without a handle lets the operation go on, and its invoke fails.
int InitCdspHandle(uint64_t& handle, CallSite site = {}) {
  const std::lock_guard lock(g_mutex);
  if (!g_started) return Fail(ZOLVIC_ERR_UNKNOWN, "cdsp has not init", site);
  int status = 0;
  if (g_handle == 0) g_handle = OpenCdspHandle(zolvic_basic_cdsp_open, kUri, status);
  handle = g_handle;
  return status == 0 ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "InitHvxHandle fail", site);
}

bool EnableUnsignedDomain() {
  remote_rpc_control_unsigned_module request{CDSP_DOMAIN_ID, 1};
  return remote_session_control(DSPRPC_CONTROL_UNSIGNED_MODULE, &request, sizeof request) == 0;
}

// This host reports its failures as -4, and returns -1.
int FailHost(const char* info, CallSite site = {}) {
  Fail(ZOLVIC_ERR_NULL_PTR, info, site);
  return ZOLVIC_ERR_UNKNOWN;
}

float Milliseconds(const ZolvicCdspCallResult& result) {
  return static_cast<float>(result.time_us) * 0.001F;
}

}  // namespace

int BasicCdspHostInit(const uint32_t* switches) {
  const std::lock_guard lock(g_mutex);
  if (g_started) return ZOLVIC_OK;
  if (!switches) return FailHost("null ptr");
  if (switches[1] == 1 && !EnableUnsignedDomain()) return FailHost("cdsp unsigned pd signer fail");
  g_started = true;
  return ZOLVIC_OK;
}

int BasicCdspHostUnit() {
  const std::lock_guard lock(g_mutex);
  if (g_handle != 0) zolvic_basic_cdsp_close(g_handle);
  g_handle = 0;
  g_started = false;
  return ZOLVIC_OK;
}

int BasicCdspHostCall(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
                      const char* group, const char* function, void* param, int param_len) {
  if (!group || !function || !param || param_len <= 0) return FailNull();
  uint64_t handle = 0;
  ZOLVIC_TRY(InitCdspHandle(handle));

  char name[256] = {};
  std::snprintf(name, sizeof name, "%s:%s", group, function);
  ZolvicCdspCallResult result;
  ZOLVIC_TRY(SendCdspCall(zolvic_basic_cdsp_call, handle, in, out, name, param, param_len, result));
  LOG_DEBUG(kBasicTag, "domain(%s) : use_time(%.3fms) run_clk(%dmhz)\n", name, Milliseconds(result),
            static_cast<int>(result.clock_mhz));
  return ZOLVIC_OK;
}

int BasicCdspHostSetClk(uint64_t value, uint32_t clock) {
  uint64_t handle = 0;
  ZOLVIC_TRY(InitCdspHandle(handle));
  ZolvicCdspCallResult result{};
  if (zolvic_basic_cdsp_set_clk(handle, value != 0 ? value : handle, clock, 100, &result) != 0) {
    return FailHost("zolvic_basic_cdsp_set_clk fail");
  }
  LOG_DEBUG(kBasicTag, "set_clk : use_time(%.3fms) run_clk(%dmhz)\n", Milliseconds(result),
            static_cast<int>(result.clock_mhz));
  return ZOLVIC_OK;
}

}  // namespace zolvic
