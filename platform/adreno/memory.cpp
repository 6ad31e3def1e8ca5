// Buffers and images over ION memory, and shared virtual memory. All are plain host memory that
// PoCL uses in place; the layer keeps the rules that a GPU would add.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "layer.h"

using namespace adreno;

namespace {

struct SvmBlock {
  size_t bytes;
  bool fine_grain;
  bool mapped = false;
};

std::mutex g_mutex;  // Guards the two below.
std::map<const char*, SvmBlock> g_svm;
std::map<cl_mem, const void*> g_buffer_addresses;

// Needs the mutex.
SvmBlock* FindSvm(const void* pointer) {
  const auto* address = static_cast<const char*>(pointer);
  auto block = g_svm.upper_bound(address);
  if (block == g_svm.begin()) return nullptr;
  --block;
  return address < block->first + block->second.bytes ? &block->second : nullptr;
}

cl_int EnqueueSvmState(cl_command_queue queue, const void* address, bool mapped, cl_uint wait_count,
                       const cl_event* wait, cl_event* event) {
  const std::lock_guard lock(g_mutex);
  SvmBlock* block = FindSvm(address);
  if (!block || block->mapped == mapped) return CL_INVALID_VALUE;
  block->mapped = mapped;
  return Enqueued(clEnqueueMarkerWithWaitList(queue, wait_count, wait, event), event);
}

// Turns an ION host pointer, if it is one, into a plain one. False when it is not sound.
bool UnwrapIon(cl_mem_flags& flags, void*& host, size_t bytes) {
  if (!(flags & CL_MEM_EXT_HOST_PTR_QCOM)) return true;
  const auto* ion = static_cast<const cl_mem_ion_host_ptr*>(host);
  struct stat file;
  if (!ion || !(flags & CL_MEM_USE_HOST_PTR) ||
      ion->ext_host_ptr.allocation_type != CL_MEM_ION_HOST_PTR_QCOM ||
      fstat(ion->ion_filedesc, &file) != 0 || bytes > static_cast<size_t>(file.st_size)) {
    return false;
  }
  flags &= ~cl_mem_flags{CL_MEM_EXT_HOST_PTR_QCOM};
  host = ion->ion_hostptr;
  return true;
}

// 0 for a format that PoCL lacks.
size_t PixelBytes(const cl_image_format& format) {
  static const std::map<cl_channel_type, size_t> kChannelBytes = {
      {CL_UNORM_INT8, 1},   {CL_UNSIGNED_INT8, 1},  {CL_SIGNED_INT8, 1},
      {CL_UNORM_INT16, 2},  {CL_UNSIGNED_INT16, 2}, {CL_SIGNED_INT16, 2},
      {CL_SIGNED_INT32, 4}, {CL_UNSIGNED_INT32, 4}, {CL_FLOAT, 4}};
  const auto type = kChannelBytes.find(format.image_channel_data_type);
  if (type == kChannelBytes.end()) return 0;
  if (format.image_channel_order == CL_R) return type->second;
  return format.image_channel_order == CL_RGBA ? 4 * type->second : 0;
}

}  // namespace

bool adreno::HeldByHost(cl_mem memory) {
  const std::lock_guard lock(g_mutex);
  const auto buffer = g_buffer_addresses.find(memory);
  const SvmBlock* block = buffer == g_buffer_addresses.end() ? nullptr : FindSvm(buffer->second);
  return block && block->mapped && !block->fine_grain;
}

void* clSVMAlloc(cl_context /*context*/, cl_svm_mem_flags flags, size_t bytes,
                 cl_uint /*alignment*/) {
  const bool fine_grain = flags & CL_MEM_SVM_FINE_GRAIN_BUFFER;
  const cl_device_svm_capabilities needed =
      fine_grain ? CL_DEVICE_SVM_FINE_GRAIN_BUFFER : CL_DEVICE_SVM_COARSE_GRAIN_BUFFER;
  void* address = nullptr;
  if (Fails() || !(stand_in::GetGpu().svm & needed) || bytes == 0 ||
      posix_memalign(&address, sizeof(cl_long16), bytes) != 0) {
    return nullptr;
  }
  const std::lock_guard lock(g_mutex);
  g_svm[static_cast<char*>(address)] = {bytes, fine_grain};
  return Made(address);
}

void clSVMFree(cl_context /*context*/, void* address) {
  const std::lock_guard lock(g_mutex);
  if (g_svm.erase(static_cast<char*>(address)) == 0) return;
  CountObjects(-1);
  std::free(address);
}

cl_int clEnqueueSVMMap(cl_command_queue queue, cl_bool /*blocking*/, cl_map_flags /*flags*/,
                       void* address, size_t /*bytes*/, cl_uint wait_count, const cl_event* wait,
                       cl_event* event) {
  return Fails() ? kInjectedError : EnqueueSvmState(queue, address, true, wait_count, wait, event);
}

cl_int clEnqueueSVMUnmap(cl_command_queue queue, void* address, cl_uint wait_count,
                         const cl_event* wait, cl_event* event) {
  return Fails() ? kInjectedError : EnqueueSvmState(queue, address, false, wait_count, wait, event);
}

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t bytes, void* host,
                      cl_int* error) {
  if (Fails()) return Refuse(error);
  if (!UnwrapIon(flags, host, bytes)) return Refuse(error, CL_INVALID_VALUE);
  cl_mem buffer = DRIVER(clCreateBuffer)(context, flags, bytes, host, error);
  const std::lock_guard lock(g_mutex);
  if (buffer) g_buffer_addresses[buffer] = host;
  return Made(buffer);
}

cl_int clReleaseMemObject(cl_mem memory) {
  {
    const std::lock_guard lock(g_mutex);
    g_buffer_addresses.erase(memory);
  }
  return Released(DRIVER(clReleaseMemObject)(memory));
}

cl_int clGetDeviceImageInfoQCOM(cl_device_id /*device*/, size_t width, size_t height,
                                const cl_image_format* format, cl_image_pitch_info_qcom name,
                                size_t capacity, void* value, size_t* size) {
  if (Fails()) return kInjectedError;
  const Reply reply{capacity, value, size};
  if (format && format->image_channel_data_type == kClUnorm10 && name == CL_IMAGE_ROW_PITCH) {
    return reply.Value(TenBitRowPitch(format->image_channel_order, width));
  }
  if (!format || PixelBytes(*format) == 0) return CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
  const size_t pitch = RoundUp(width, stand_in::GetGpu().image_pitch_align) * PixelBytes(*format);
  if (name == CL_IMAGE_ROW_PITCH) return reply.Value(pitch);
  return name == CL_IMAGE_SLICE_PITCH ? reply.Value(pitch * RoundUp(height, 4)) : CL_INVALID_VALUE;
}

cl_mem clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                     const cl_image_desc* desc, void* host, cl_int* error) {
  if (Fails()) return Refuse(error);
  cl_image_desc plain = *desc;
  cl_image_format plain_format = *format;
  const size_t offset =
      format->image_channel_data_type == kClUnorm10 ? MakeTenBitImagePlain(plain_format, plain) : 0;
  const size_t bytes = plain.image_type == CL_MEM_OBJECT_IMAGE3D
                           ? plain.image_slice_pitch * plain.image_depth
                           : plain.image_row_pitch * plain.image_height;
  if (!UnwrapIon(flags, host, bytes)) return Refuse(error, CL_INVALID_VALUE);
  if (plain.buffer) {  // PoCL has no image over a buffer, so it goes over the buffer's memory.
    size_t buffer_bytes = 0;
    clGetMemObjectInfo(plain.buffer, CL_MEM_SIZE, sizeof buffer_bytes, &buffer_bytes, nullptr);
    clGetMemObjectInfo(plain.buffer, CL_MEM_HOST_PTR, sizeof host, &host, nullptr);
    if (offset + bytes > buffer_bytes) return Refuse(error, CL_INVALID_IMAGE_SIZE);
    host = static_cast<char*>(host) + offset;
    flags |= CL_MEM_USE_HOST_PTR;
    plain.buffer = nullptr;
  }
  return Made(DRIVER(clCreateImage)(context, flags, &plain_format, &plain, host, error));
}

cl_mem clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                       size_t width, size_t height, size_t row_pitch, void* host, cl_int* error) {
  const cl_image_desc desc{CL_MEM_OBJECT_IMAGE2D, width, height, 0, 0, row_pitch, 0, 0, 0, {}};
  return clCreateImage(context, flags, format, &desc, host, error);
}

cl_mem clCreateImage3D(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                       size_t width, size_t height, size_t depth, size_t row_pitch,
                       size_t slice_pitch, void* host, cl_int* error) {
  const cl_image_desc desc{CL_MEM_OBJECT_IMAGE3D, width, height, depth, 0, row_pitch,
                           slice_pitch,           0,     0,      {}};
  return clCreateImage(context, flags, format, &desc, host, error);
}

void* clEnqueueMapImage(cl_command_queue queue, cl_mem image, cl_bool blocking, cl_map_flags flags,
                        const size_t* origin, const size_t* region, size_t* row_pitch,
                        size_t* slice_pitch, cl_uint wait_count, const cl_event* wait,
                        cl_event* event, cl_int* error) {
  if (Fails()) return Refuse(error);
  void* mapped = DRIVER(clEnqueueMapImage)(queue, image, blocking, flags, origin, region, row_pitch,
                                           slice_pitch, wait_count, wait, event, error);
  return event ? Made(mapped) : mapped;
}

cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem memory, void* mapped,
                               cl_uint wait_count, const cl_event* wait, cl_event* event) {
  if (Fails()) return kInjectedError;
  return Enqueued(DRIVER(clEnqueueUnmapMemObject)(queue, memory, mapped, wait_count, wait, event),
                  event);
}
