// The platform, the device, and the objects that an engine keeps.
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS

#include <iterator>

#include "layer.h"

using namespace adreno;

namespace {

// The three values of a hint are consecutive and end at `low`: for 0x40C5 this accepts 0x40C3,
// 0x40C4 and 0x40C5.
bool IsHint(cl_context_properties value, cl_context_properties low) {
  return value <= low && value > low - 3;
}

// Queues and samplers are made by the calls of OpenCL 1.2, from these values: Oclgrind, which may
// take PoCL's place, would answer the newer calls by calling this layer again.
template <typename Property>
Property ValueOf(const Property* properties, Property name, Property otherwise) {
  // The list is made of name and value pairs and ends at a zero name; a null list has no pairs, so
  // it gives `otherwise`.
  for (const Property* pair = properties; pair && pair[0]; pair += 2) {
    if (pair[0] == name) return pair[1];
  }
  return otherwise;
}

}  // namespace

cl_int clGetPlatformIDs(cl_uint capacity, cl_platform_id* platforms, cl_uint* count) {
  // `Fails` stands first so that the call is counted even when the test has set the GPU as absent.
  if (Fails() || !stand_in::GetGpu().present) return CL_PLATFORM_NOT_FOUND_KHR;
  return DRIVER(clGetPlatformIDs)(capacity, platforms, count);
}

cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t capacity,
                         void* value, size_t* size) {
  if (Fails()) return kInjectedError;
  const Reply reply{capacity, value, size};
  if (name == CL_PLATFORM_NAME) return reply.Text(stand_in::GetGpu().platform);
  return DRIVER(clGetPlatformInfo)(platform, name, capacity, value, size);
}

cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint capacity,
                      cl_device_id* devices, cl_uint* count) {
  // The test is on the GPU bit, so CL_DEVICE_TYPE_ALL passes too, but a request for CPUs alone
  // finds nothing.
  if (Fails() || !(type & CL_DEVICE_TYPE_GPU)) return CL_DEVICE_NOT_FOUND;
  // The driver is asked for every type because PoCL's device need not be a GPU; `clGetDeviceInfo`
  // then reports whatever it returns as one.
  return DRIVER(clGetDeviceIDs)(platform, CL_DEVICE_TYPE_ALL, capacity, devices, count);
}

cl_int clGetDeviceInfo(cl_device_id device, cl_device_info name, size_t capacity, void* value,
                       size_t* size) {
  if (Fails()) return kInjectedError;
  // A copy taken under the lock, so a `SetGpu` from another thread cannot change the strings while
  // they are being copied out.
  const stand_in::Gpu gpu = stand_in::GetGpu();
  const Reply reply{capacity, value, size};
  switch (name) {
    case CL_DEVICE_TYPE:
      return reply.Value<cl_device_type>(CL_DEVICE_TYPE_GPU);
    case CL_DEVICE_VERSION:
      return reply.Text(gpu.version);
    case CL_DRIVER_VERSION:
      return reply.Text(gpu.driver);
    case CL_DEVICE_EXTENSIONS:
      return reply.Text(gpu.extensions);
    case CL_DEVICE_SVM_CAPABILITIES:
      return reply.Value(gpu.svm);
    case CL_DEVICE_IMAGE_PITCH_ALIGNMENT:
      return reply.Value(gpu.image_pitch_align);
    case CL_DEVICE_MAX_WORK_GROUP_SIZE:
      return reply.Value(gpu.work_group_size);
    case CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE:
      return reply.Value<cl_uint>(64);
    case CL_DEVICE_EXT_MEM_PADDING_IN_BYTES_QCOM:
      // The explicit type sets the size that is reported as well as the value: a bare 128 would be
      // answered as an int, too small for a caller that reads a size_t.
      return reply.Value<size_t>(128);
    default:
      return DRIVER(clGetDeviceInfo)(device, name, capacity, value, size);
  }
}

cl_context clCreateContext(const cl_context_properties* properties, cl_uint count,
                           const cl_device_id* devices,
                           void (*notify)(const char*, const void*, size_t, void*), void* user,
                           cl_int* error) {
  if (Fails()) return Refuse(error);
  // On the stack: a driver's entry point throws nothing, not even when memory runs out.
  cl_context_properties plain[64];
  size_t used = 0;
  for (const cl_context_properties* pair = properties; pair && pair[0]; pair += 2) {
    // The hints belong to a Qualcomm extension, and a driver without it must reject a property
    // that it does not know. A hint with a value outside its three is passed on, so the driver
    // still judges it.
    if (pair[0] == CL_CONTEXT_PERF_HINT_QCOM && IsHint(pair[1], CL_PERF_HINT_LOW_QCOM)) continue;
    if (pair[0] == CL_CONTEXT_PRIORITY_HINT_QCOM && IsHint(pair[1], CL_PRIORITY_HINT_LOW_QCOM)) {
      continue;
    }
    // Room is needed for the pair and for the final zero. With 64 entries, 31 pairs fill 62 and
    // leave space for the zero; a 32nd would need 65 and is refused. Dropped hints take no room.
    if (used + 3 > std::size(plain)) {
      if (error) *error = CL_INVALID_PROPERTY;
      return nullptr;
    }
    plain[used++] = pair[0];
    plain[used++] = pair[1];
  }
  plain[used] = 0;
  // `Made` counts the context only if the driver returned one, so a failed creation leaves the
  // live count as it was.
  return Made(DRIVER(clCreateContext)(plain, count, devices, notify, user, error));
}

cl_int clReleaseContext(cl_context context) { return Released(DRIVER(clReleaseContext)(context)); }

cl_command_queue clCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                    const cl_queue_properties* properties,
                                                    cl_int* error) {
  if (Fails()) return Refuse(error);
  // Only the flags are carried over, and any other property in the list is ignored. Without flags
  // the queue is in order and does not profile.
  const auto flags = ValueOf<cl_queue_properties>(properties, CL_QUEUE_PROPERTIES, 0);
  return Made(clCreateCommandQueue(context, device, flags, error));
}

cl_int clReleaseCommandQueue(cl_command_queue queue) {
  return Released(DRIVER(clReleaseCommandQueue)(queue));
}

cl_sampler clCreateSamplerWithProperties(cl_context context,
                                         const cl_sampler_properties* properties, cl_int* error) {
  if (Fails()) return Refuse(error);
  // The fallbacks are OpenCL's own defaults for properties left out, so a null list gives the same
  // sampler as it would from the newer call.
  return Made(clCreateSampler(
      context, ValueOf<cl_sampler_properties>(properties, CL_SAMPLER_NORMALIZED_COORDS, CL_TRUE),
      ValueOf<cl_sampler_properties>(properties, CL_SAMPLER_ADDRESSING_MODE, CL_ADDRESS_CLAMP),
      ValueOf<cl_sampler_properties>(properties, CL_SAMPLER_FILTER_MODE, CL_FILTER_NEAREST),
      error));
}

cl_int clReleaseSampler(cl_sampler sampler) { return Released(DRIVER(clReleaseSampler)(sampler)); }
