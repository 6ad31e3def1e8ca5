// The OpenCL engine: one Adreno GPU with its context, its in-order queue and its program table.
// Between start and stop only the table changes, so any thread may use the engine.
#pragma once

#include <adreno/opencl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "basic/utils/memory.h"

namespace zolvic {

struct ClReleaser {
  void operator()(cl_mem memory) const { clReleaseMemObject(memory); }
  void operator()(cl_program program) const { clReleaseProgram(program); }
};

// Owns a cl_mem or a cl_program.
template <typename Handle>
using ClOwner = std::unique_ptr<std::remove_pointer_t<Handle>, ClReleaser>;

// -1 with `info` unless OpenCL's `error` is CL_SUCCESS.
inline int CheckCl(cl_int error, const char* info, CallSite site = {}) {
  return error == CL_SUCCESS ? ZOLVIC_OK : Fail(ZOLVIC_ERR_UNKNOWN, info, site);
}

// -1 with `info` unless a callee's `status` is ZOLVIC_OK.
inline int CheckStep(int status, const char* info, CallSite site = {}) {
  return status == ZOLVIC_OK ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, info, site);
}

// What an Init begins with: -6 for a record that is inited.
inline int CheckNotInited(uint32_t inited, CallSite site = {}) {
  return inited ? Fail(ZOLVIC_ERR_BAD_OP, "repeated initialization", site) : ZOLVIC_OK;
}

enum ZolvicClVendor : uint32_t { ZOLVIC_CL_VENDOR_QCOM = 1, ZOLVIC_CL_VENDOR_ARM };

enum ZolvicClGpuType : uint32_t {
  ZOLVIC_CL_GPU_ADRENO = 1000,
  ZOLVIC_CL_GPU_ADRENO_630 = 1101,
  ZOLVIC_CL_GPU_ADRENO_640,
  ZOLVIC_CL_GPU_ADRENO_650,
  ZOLVIC_CL_GPU_ADRENO_6XX_LAST = 1198,
};

inline constexpr uint32_t kClVersion20 = 3;

enum ZolvicClSvm : uint32_t { ZOLVIC_CL_SVM_NONE, ZOLVIC_CL_SVM_FINE, ZOLVIC_CL_SVM_COARSE };

// What the stop does with the cache file.
enum ZolvicClCacheState : uint32_t {
  ZOLVIC_CL_CACHE_KEEP,
  ZOLVIC_CL_CACHE_APPEND,
  ZOLVIC_CL_CACHE_REWRITE,
};

// Precompiled programs never go into the cache file.
enum ZolvicClBinType : uint32_t { ZOLVIC_CL_BIN_CACHED = 1, ZOLVIC_CL_BIN_PRECOMPILED };

struct ZolvicClEngineParam {
  uint32_t gpu_clk;      // 1 low, 2 normal, 3 high.
  uint32_t profiling;    // 1: the queue records times.
  const char* name;      // Begins the cache file's name.
  const char* bin_path;  // A file of precompiled programs, or empty.
  const char* version;   // Of the cache; empty selects the library's version.
};

struct ZolvicClPlatform {
  uint32_t inited;
  cl_platform_id id;
  uint32_t vendor;
};

struct ZolvicClDevice {
  uint32_t inited;
  cl_device_id id;
  uint32_t gpu_type;
  uint32_t cl_version;
  uint32_t svm;
  uint32_t image_pitch_align;
  uint32_t cache_line;
  Block<char[]> extensions;
  char device_string[64];  // The driver's commit and change id; fit for a file name.
};

struct ZolvicClContext {
  uint32_t inited;
  cl_context context;
};

struct ZolvicClCmdQue {
  uint32_t inited;
  cl_command_queue queue;
};

struct ZolvicClProgram {
  uint32_t save_bin = 0;  // Built from source in this run, and wanted in the cache file.
  uint32_t bin_type = ZOLVIC_CL_BIN_CACHED;
  char name[64] = {};
  uint32_t bin_bytes = 0;
  Block<uint8_t[]> bin_data;
  ClOwner<cl_program> program;
};

struct ZolvicClEngine {
  uint32_t gpu_clk;
  uint32_t profiling;
  char name[64];
  char bin_path[64];
  char version[256];  // Uncut: the build time at its end is what outdates a cache.
  ZolvicClPlatform platform;
  ZolvicClDevice device;
  ZolvicClContext context;
  ZolvicClCmdQue queue;

  std::mutex program_mutex;  // Guards the members below, and is held while a program builds.
  uint32_t cache_state;
  std::vector<RecordPtr<ZolvicClProgram>> programs;
};

// The process-wide engine; null while OpenCL is not started. It supplies the memory manager's SVM.
int BasicInitClEngine(const ZolvicClEngineParam* param);
int ZolvicUnitBasicClEngine();
ZolvicClEngine* ZolvicGetClEngine();
int ZolvicGetClImagePitchAlign();

ZolvicClEngine* ZolvicInitClEngine(const ZolvicClEngineParam* param);
int ZolvicUnitClEngine(ZolvicClEngine** engine);
int ZolvicPrintClEngineInfo(const ZolvicClEngine* engine);

// Steps of the start. Those of the platform and the device are in device.h.
int ZolvicGetClContextProperties(const ZolvicClEngine* engine, cl_context_properties* props,
                                 int count);
int ZolvicInitClContext(ZolvicClEngine* engine);
int ZolvicUnitClContext(ZolvicClEngine* engine);
int ZolvicInitClCmdQue(ZolvicClEngine* engine);
int ZolvicUnitClCmdQue(ZolvicClEngine* engine);

int ZolvicGetClContextInfo(const ZolvicClContext* context, uint32_t param_name, void* value,
                           uint32_t size);
int ZolvicGetClCmdQueInfo(const ZolvicClCmdQue* queue, uint32_t param_name, void* value,
                          uint32_t size);

}  // namespace zolvic
