// What the files of the layer share. The layer is linked in front of the machine's OpenCL, PoCL:
// it defines the calls that it changes or watches, and every other call goes straight through.
#pragma once

#include <adreno/adreno_stand_in.h>
#include <dlfcn.h>

#include <cstring>

// The function of that name behind this layer.
#define DRIVER(function) reinterpret_cast<decltype(&function)>(dlsym(RTLD_NEXT, #function))

namespace adreno {

inline constexpr cl_int kInjectedError = CL_OUT_OF_RESOURCES;

// Counts a call of the calling function, and tells whether a test wants it to fail.
bool Fails(const char* function = __builtin_FUNCTION());

void CountObjects(int change);

template <typename Object>
Object Made(Object object) {
  if (object) CountObjects(1);
  return object;
}

inline cl_int Released(cl_int status) {
  if (status == CL_SUCCESS) CountObjects(-1);
  return status;
}

inline cl_int Enqueued(cl_int status, const cl_event* event) {
  if (status == CL_SUCCESS && event) CountObjects(1);
  return status;
}

inline std::nullptr_t Refuse(cl_int* error, cl_int code = kInjectedError) {
  if (error) *error = code;
  return nullptr;
}

// Where the answer to a query goes.
struct Reply {
  cl_int With(const void* data, size_t bytes) const {
    if (value && capacity < bytes) return CL_INVALID_VALUE;
    if (value) std::memcpy(value, data, bytes);
    if (size) *size = bytes;
    return CL_SUCCESS;
  }
  cl_int Text(const std::string& text) const { return With(text.c_str(), text.size() + 1); }
  template <typename T>
  cl_int Value(T number) const {
    return With(&number, sizeof number);
  }

  size_t capacity;
  void* value;
  size_t* size;
};

// Whether `memory` is a buffer over coarse-grain SVM that the host still has mapped.
bool HeldByHost(cl_mem memory);

inline size_t RoundUp(size_t value, size_t multiple) {
  return multiple == 0 ? 0 : (value + multiple - 1) / multiple * multiple;
}

// For images of kClUnorm10. The second turns a format and a description into those that PoCL gets,
// and returns where the image starts in its memory.
size_t TenBitRowPitch(cl_channel_order order, size_t width);
size_t MakeTenBitImagePlain(cl_image_format& format, cl_image_desc& desc);
extern const char kTenBitBuiltIns[];

void RecordLaunch(const stand_in::ClLaunch& launch);

}  // namespace adreno
