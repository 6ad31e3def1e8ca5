// Start and stop of the engine's process-wide services.
#pragma once

#include <cstdint>

namespace zolvic {

struct ZolvicBasicLibParam {
  int32_t log_level;
  uint32_t reserved[7];
  const char* cache_dir;  // Null selects "/data/vendor/camera".
  uint32_t worker_pool_on;
  int32_t worker_threads;
  uint32_t opencl_on;
  uint32_t cl_profiling;
  uint32_t gpu_clk;      // 1 to 3; anything else acts as 3.
  char cl_name[64];      // Names the program cache file.
  char cl_bin_path[64];  // A file of precompiled programs, or empty.
  char cl_version[64];   // Of the program cache; empty selects the library's version.
  uint32_t cdsp_on;
  uint32_t cdsp_unsigned_pd;
};

// Counted: only the first start and the last stop do any work. A start that fails counts too, and
// undoes nothing, so its caller must stop the library before it tries again.
int ZolvicBasicLibInit(const ZolvicBasicLibParam* param);
int ZolvicBasicLibUnit();

// Run by the last stop, before the memory manager ends; it must not start or stop the library.
// The first start clears it.
int ZolvicSetUnitCallback(void (*callback)(void*), void* arg);

}  // namespace zolvic
