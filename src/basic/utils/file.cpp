#include "basic/utils/file.h"

namespace zolvic {
namespace {

constexpr char kDefaultCacheDir[] = ZOLVIC_DEVICE_ROOT "/data/vendor/camera";

char g_chosen_cache_dir[128];
const char* g_cache_dir = kDefaultCacheDir;

}  // namespace

const char* DeviceRoot() { return ZOLVIC_DEVICE_ROOT; }

const char* ZolvicGetCacheDir() { return g_cache_dir; }

void SetCacheDir(const char* path) {
  if (path) std::snprintf(g_chosen_cache_dir, sizeof g_chosen_cache_dir, "%s", path);
  g_cache_dir = path ? g_chosen_cache_dir : kDefaultCacheDir;
}

}  // namespace zolvic
