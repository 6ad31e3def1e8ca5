#include "basic/runtime/opencl/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "basic/utils/log.h"

namespace zolvic {
namespace {

constexpr size_t kMaxDriverIdLength = 31;

template <typename Value>
int Query(const ZolvicClPlatform& platform, uint32_t name, Value& value) {
  return ZolvicGetClPlatformInfo(&platform, name, &value, sizeof value);
}

template <typename Value>
int Query(const ZolvicClDevice& device, uint32_t name, Value& value) {
  return ZolvicGetClDeviceInfo(&device, name, &value, sizeof value);
}

template <typename Record>
void PrintText(const Record& record, const char* label, uint32_t name) {
  char text[256] = {};
  Query(record, name, text);
  LOG_DEBUG(kBasicTag, "    %s : %.255s\n", label, text);
}

uint64_t QueryNumber(const ZolvicClDevice& device, uint32_t name) {
  uint64_t number = 0;
  Query(device, name, number);
  return number;
}

int InitClPlatformVendor(ZolvicClPlatform& platform) {
  char name[128] = {};
  int status = CheckStep(Query(platform, CL_PLATFORM_NAME, name),
                         "ZolvicGetClPlatformInfo(CL_PLATFORM_NAME) fail");
  if (status == ZOLVIC_OK && std::strcmp(name, "QUALCOMM Snapdragon(TM)") == 0) {
    platform.vendor = ZOLVIC_CL_VENDOR_QCOM;
  } else if (status == ZOLVIC_OK && std::strcmp(name, "ARM Platform") == 0) {
    platform.vendor = ZOLVIC_CL_VENDOR_ARM;
  } else if (status == ZOLVIC_OK) {
    status = Fail(ZOLVIC_ERR_BAD_ARG, "invalid gpu vendor");
  }
  return status;
}

uint32_t GpuType(const char* version) {
  if (std::strstr(version, "630")) return ZOLVIC_CL_GPU_ADRENO_630;
  if (std::strstr(version, "640")) return ZOLVIC_CL_GPU_ADRENO_640;
  return std::strstr(version, "650") ? ZOLVIC_CL_GPU_ADRENO_650 : ZOLVIC_CL_GPU_ADRENO;
}

// What stands between `marker` and the next blank, at which `text` is left.
std::optional<std::string_view> TakeDriverId(std::string_view& text, std::string_view marker) {
  const size_t at = text.find(marker);
  if (at == text.npos) return std::nullopt;
  text.remove_prefix(at + marker.size());
  const size_t blank = text.find(' ');
  if (blank == text.npos) return std::nullopt;
  const std::string_view id = text.substr(0, std::min(blank, kMaxDriverIdLength));
  text.remove_prefix(blank);
  return id;
}

// Reports under the caller's name, the device facts' step.
int InitDeviceString(std::string_view driver, ZolvicClDevice& device, CallSite site = {}) {
  const auto commit = TakeDriverId(driver, "commit #");
  const auto change = commit ? TakeDriverId(driver, "changeid #") : std::nullopt;
  if (!change) {
    Fail(ZOLVIC_ERR_BAD_ARG, "get device str fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  auto& text = device.device_string;
  std::snprintf(text, sizeof text, "%.*s_%.*s", static_cast<int>(commit->size()), commit->data(),
                static_cast<int>(change->size()), change->data());
  return ZOLVIC_OK;
}

int ZolvicInitClDeviceSvmType(ZolvicClDevice& device) {
  cl_device_svm_capabilities svm = 0;
  ZOLVIC_TRY(
      CheckCl(clGetDeviceInfo(device.id, CL_DEVICE_SVM_CAPABILITIES, sizeof svm, &svm, nullptr),
              "CL_DEVICE_SVM_CAPABILITIES fail"));
  device.svm = ZOLVIC_CL_SVM_NONE;
  if (svm & CL_DEVICE_SVM_COARSE_GRAIN_BUFFER) device.svm = ZOLVIC_CL_SVM_COARSE;
  if (svm & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) device.svm = ZOLVIC_CL_SVM_FINE;
  return ZOLVIC_OK;
}

int ZolvicInitClDeviceExtensions(ZolvicClDevice& device) {
  size_t size = 0;
  ZOLVIC_TRY(CheckCl(clGetDeviceInfo(device.id, CL_DEVICE_EXTENSIONS, 0, nullptr, &size),
                     "CL_DEVICE_EXTENSIONS fail"));
  if (size == 0) return ZOLVIC_OK;
  device.extensions = AllocateArray<char>(size);
  if (!device.extensions) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicAllocateHeap fail");
  return CheckCl(
      clGetDeviceInfo(device.id, CL_DEVICE_EXTENSIONS, size, device.extensions.get(), nullptr),
      "CL_DEVICE_EXTENSIONS fail");
}

const char* DeviceTypeName(cl_device_type type) {
  if (type == CL_DEVICE_TYPE_CPU) return "CPU";
  return type == CL_DEVICE_TYPE_GPU ? "GPU" : "unknown";
}

}  // namespace

int ZolvicInitClPlatform(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZolvicClPlatform& platform = engine->platform;
  ZOLVIC_TRY(CheckNotInited(platform.inited));
  cl_uint count = 0;
  if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0 ||
      clGetPlatformIDs(1, &platform.id, nullptr) != CL_SUCCESS) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "clGetPlatformIDs fail");
  }
  ZOLVIC_TRY(CheckStep(InitClPlatformVendor(platform), "InitClPlatformVendor fail"));
  platform.inited = 1;
  return ZOLVIC_OK;
}

int ZolvicUnitClPlatform(ZolvicClEngine* engine) {
  if (engine) engine->platform.inited = 0;
  return ZOLVIC_OK;
}

int ZolvicPrintClPlatformInfo(const ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  if (!engine->platform.inited) return Fail(ZOLVIC_ERR_BAD_OP, "platform not init");
  LOG_DEBUG(kBasicTag, "opencl platform info : \n");
  PrintText(engine->platform, "name", CL_PLATFORM_NAME);
  PrintText(engine->platform, "vendor", CL_PLATFORM_VENDOR);
  PrintText(engine->platform, "version", CL_PLATFORM_VERSION);
  return ZOLVIC_OK;
}

int ZolvicGetClPlatformInfo(const ZolvicClPlatform* platform, uint32_t param_name, void* value,
                            uint32_t size) {
  if (!platform || !value || size == 0) return FailNull();
  return CheckCl(clGetPlatformInfo(platform->id, param_name, size, value, nullptr),
                 "clGetPlatformInfo fail");
}

int ZolvicInitClDevice(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZolvicClDevice& device = engine->device;
  ZOLVIC_TRY(CheckNotInited(device.inited));
  cl_uint count = 0;
  cl_platform_id platform = engine->platform.id;
  if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &count) != CL_SUCCESS ||
      count == 0 ||
      clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device.id, nullptr) != CL_SUCCESS) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "clGetDeviceIDs fail");
  }

  ZOLVIC_TRY(Query(device, CL_DEVICE_IMAGE_PITCH_ALIGNMENT, device.image_pitch_align));
  ZOLVIC_TRY(Query(device, CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, device.cache_line));
  LOG_DEBUG(kBasicTag, "opencl cache line size : %d\n", static_cast<int>(device.cache_line));
  ZOLVIC_TRY(CheckStep(ZolvicInitClDeviceInfo(engine), "ZolvicInitClDeviceInfo fail"));
  ZOLVIC_TRY(CheckStep(ZolvicInitClDeviceSvmType(device), "ZolvicInitClDeviceSvmType fail"));
  ZOLVIC_TRY(CheckStep(ZolvicInitClDeviceExtensions(device), "ZolvicInitClDeviceExtensions fail"));
  ZOLVIC_TRY(
      CheckStep(ZolvicCheckClDeviceExtensions(engine), "ZolvicCheckClDeviceExtensions fail"));
  device.inited = 1;
  return ZOLVIC_OK;
}

int ZolvicUnitClDevice(ZolvicClEngine* engine) {
  if (!engine) return ZOLVIC_OK;
  engine->device.extensions.reset();
  engine->device.inited = 0;
  return ZOLVIC_OK;
}

int ZolvicInitClDeviceInfo(ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  ZolvicClDevice& device = engine->device;
  char version[128] = {};
  char driver[256] = {};
  ZOLVIC_TRY(CheckStep(Query(device, CL_DEVICE_VERSION, version),
                       "ZolvicGetClDeviceInfo(CL_DEVICE_VERSION) fail"));
  ZOLVIC_TRY(Query(device, CL_DRIVER_VERSION, driver));

  if (!std::strstr(version, "Adreno(TM)")) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "invalid gpu device type");
  }
  device.gpu_type = GpuType(version);
  if (!std::strstr(version, "2.0")) return Fail(ZOLVIC_ERR_BAD_ARG, "invalid gpu device version");
  device.cl_version = kClVersion20;
  return InitDeviceString(driver, device);
}

int ZolvicCheckClDeviceExtensions(const ZolvicClEngine* engine) {
  static constexpr const char* kComplaints[] = {
      "unsupport cl_qcom_ext_host_ptr_iocoherent", "unsupport cl_qcom_ion_host_ptr",
      "unsupport cl_qcom_ext_host_ptr", "unsupport cl_khr_3d_image_writes"};
  if (!engine) return FailNull();
  const char* extensions = engine->device.extensions.get();
  if (!extensions) return Fail(ZOLVIC_ERR_NULL_PTR, "extensions str is invalid");
  for (const char* complaint : kComplaints) {
    const char* extension = std::strchr(complaint, ' ') + 1;
    if (!std::strstr(extensions, extension)) return Fail(ZOLVIC_ERR_BAD_ARG, complaint);
  }
  return ZOLVIC_OK;
}

int ZolvicPrintClDeviceInfo(const ZolvicClEngine* engine) {
  if (!engine) return FailNull();
  const ZolvicClDevice& device = engine->device;
  if (!device.inited) return Fail(ZOLVIC_ERR_BAD_OP, "device not init");
  LOG_DEBUG(kBasicTag, "opencl device info : \n");
  PrintText(device, "name", CL_DEVICE_NAME);
  PrintText(device, "vendor", CL_DEVICE_VENDOR);
  LOG_DEBUG(kBasicTag, "    type : %s\n", DeviceTypeName(QueryNumber(device, CL_DEVICE_TYPE)));
  PrintText(device, "profile", CL_DEVICE_PROFILE);
  PrintText(device, "version", CL_DEVICE_VERSION);
  PrintText(device, "driver version", CL_DRIVER_VERSION);
  // Each read in the order of the lines, so that a failed one is reported before its line.
  const unsigned long long group_size = QueryNumber(device, CL_DEVICE_MAX_WORK_GROUP_SIZE);
  LOG_DEBUG(kBasicTag, "    max workgroup size : %llu\n", group_size);
  const unsigned long long local_bytes = QueryNumber(device, CL_DEVICE_LOCAL_MEM_SIZE);
  LOG_DEBUG(kBasicTag, "    local mem size : %llu\n", local_bytes);
  return ZOLVIC_OK;
}

int ZolvicGetClDeviceInfo(const ZolvicClDevice* device, uint32_t param_name, void* value,
                          uint32_t size) {
  if (!device || !value || size == 0) return FailNull();
  return CheckCl(clGetDeviceInfo(device->id, param_name, size, value, nullptr),
                 "clGetDeviceInfo fail");
}

uint32_t ZolvicClIsAdreno6xx(const ZolvicClEngine* engine) {
  return engine && engine->device.inited && engine->device.cl_version >= kClVersion20 &&
         engine->device.gpu_type >= ZOLVIC_CL_GPU_ADRENO_630 &&
         engine->device.gpu_type <= ZOLVIC_CL_GPU_ADRENO_6XX_LAST;
}

}  // namespace zolvic
