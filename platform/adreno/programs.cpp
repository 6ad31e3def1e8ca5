// Programs, kernels and their launch.
#include <algorithm>
#include <string_view>
#include <vector>

#include "layer.h"

using namespace adreno;

namespace {

// A phone's driver refuses a damaged binary, but PoCL crashes on one. So binaries leave this layer
// with a checksum at their end.
using Checksum = size_t;

Checksum ChecksumOf(const unsigned char* binary, size_t bytes) {
  return std::hash<std::string_view>()({reinterpret_cast<const char*>(binary), bytes});
}

}  // namespace

cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char** texts,
                                     const size_t* lengths, cl_int* error) {
  if (Fails()) return Refuse(error);
  if (count == 0 || !texts || std::find(texts, texts + count, nullptr) != texts + count) {
    return Refuse(error, CL_INVALID_VALUE);
  }
  std::string source;
  for (cl_uint i = 0; i < count; ++i) {
    source.append(texts[i], lengths && lengths[i] ? lengths[i] : std::strlen(texts[i]));
  }
  if (source.find("qcom_") != source.npos) source.insert(0, kTenBitBuiltIns);
  const char* text = source.c_str();
  return Made(DRIVER(clCreateProgramWithSource)(context, 1, &text, nullptr, error));
}

cl_program clCreateProgramWithBinary(cl_context context, cl_uint count, const cl_device_id* devices,
                                     const size_t* lengths, const unsigned char** binaries,
                                     cl_int* statuses, cl_int* error) {
  if (Fails()) return Refuse(error);
  if (count != 1 || lengths[0] <= sizeof(Checksum)) return Refuse(error, CL_INVALID_BINARY);
  const size_t bytes = lengths[0] - sizeof(Checksum);
  const Checksum sum = ChecksumOf(binaries[0], bytes);
  if (std::memcmp(binaries[0] + bytes, &sum, sizeof sum) != 0) {
    return Refuse(error, CL_INVALID_BINARY);
  }
  return Made(
      DRIVER(clCreateProgramWithBinary)(context, 1, devices, &bytes, binaries, statuses, error));
}

cl_int clGetProgramInfo(cl_program program, cl_program_info name, size_t capacity, void* value,
                        size_t* size) {
  if (Fails()) return kInjectedError;
  const auto query = DRIVER(clGetProgramInfo);
  if (!value || (name != CL_PROGRAM_BINARY_SIZES && name != CL_PROGRAM_BINARIES)) {
    return query(program, name, capacity, value, size);
  }
  size_t bytes = 0;
  cl_int status = query(program, CL_PROGRAM_BINARY_SIZES, sizeof bytes, &bytes, nullptr);
  if (status != CL_SUCCESS) return status;
  if (name == CL_PROGRAM_BINARY_SIZES) {
    return Reply{capacity, value, size}.Value(bytes + sizeof(Checksum));
  }
  status = query(program, name, capacity, value, size);
  if (status != CL_SUCCESS) return status;
  unsigned char* binary = *static_cast<unsigned char**>(value);
  const Checksum sum = ChecksumOf(binary, bytes);
  std::memcpy(binary + bytes, &sum, sizeof sum);
  return CL_SUCCESS;
}

cl_int clBuildProgram(cl_program program, cl_uint count, const cl_device_id* devices,
                      const char* options, void (*notify)(cl_program, void*), void* user) {
  if (Fails()) return kInjectedError;
  // Under this standard PoCL cannot compile vload8.
  constexpr std::string_view kStandard = "-cl-std=CL2.0";
  std::string plain = options ? options : "";
  if (const size_t at = plain.find(kStandard); at != plain.npos) plain.erase(at, kStandard.size());
  return DRIVER(clBuildProgram)(program, count, devices, plain.c_str(), notify, user);
}

cl_int clReleaseProgram(cl_program program) { return Released(DRIVER(clReleaseProgram)(program)); }

cl_kernel clCreateKernel(cl_program program, const char* name, cl_int* error) {
  if (Fails()) return Refuse(error);
  return Made(DRIVER(clCreateKernel)(program, name, error));
}

cl_int clReleaseKernel(cl_kernel kernel) { return Released(DRIVER(clReleaseKernel)(kernel)); }

cl_int clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value) {
  if (Fails()) return kInjectedError;
  // On a phone the kernel would see stale data; here the mistake is refused.
  if (cl_mem memory; value && size == sizeof(cl_mem)) {
    std::memcpy(&memory, value, size);
    if (HeldByHost(memory)) return CL_INVALID_MEM_OBJECT;
  }
  return DRIVER(clSetKernelArg)(kernel, index, size, value);
}

cl_int clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                cl_kernel_work_group_info name, size_t capacity, void* value,
                                size_t* size) {
  if (Fails()) return kInjectedError;
  if (name == CL_KERNEL_WORK_GROUP_SIZE) {
    return Reply{capacity, value, size}.Value(stand_in::GetGpu().work_group_size);
  }
  return DRIVER(clGetKernelWorkGroupInfo)(kernel, device, name, capacity, value, size);
}

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims,
                              const size_t* offset, const size_t* global, const size_t* local,
                              cl_uint wait_count, const cl_event* wait, cl_event* event) {
  if (Fails()) return kInjectedError;
  if (dims < 1 || dims > 3) return CL_INVALID_WORK_DIMENSION;
  if (!global || std::count(global, global + dims, 0) > 0) return CL_INVALID_GLOBAL_WORK_SIZE;
  stand_in::ClLaunch launch{};
  std::copy_n(global, dims, launch.global.begin());
  if (local) std::copy_n(local, dims, launch.local.begin());
  RecordLaunch(launch);
  return Enqueued(DRIVER(clEnqueueNDRangeKernel)(queue, kernel, dims, offset, global, local,
                                                 wait_count, wait, event),
                  event);
}

cl_int clWaitForEvents(cl_uint count, const cl_event* events) {
  return Fails() ? kInjectedError : DRIVER(clWaitForEvents)(count, events);
}

cl_int clGetEventProfilingInfo(cl_event event, cl_profiling_info name, size_t capacity, void* value,
                               size_t* size) {
  return Fails() ? kInjectedError
                 : DRIVER(clGetEventProfilingInfo)(event, name, capacity, value, size);
}

cl_int clReleaseEvent(cl_event event) { return Released(DRIVER(clReleaseEvent)(event)); }
