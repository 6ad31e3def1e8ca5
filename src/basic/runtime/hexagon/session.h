// The steps that the hosts of all DSP libraries share. None keeps state, so any thread may call.
#pragma once

#include <string_view>
#include <vector>

#include "basic/runtime/hexagon/stub.h"
#include "basic/utils/function_ref.h"

namespace zolvic {

// Opens the library of `uri` on the compute DSP. Returns the handle, or 0. Both report under their
// caller's name.
uint64_t OpenCdspHandle(CdspOpen* open, const char* uri, CallSite site = {});
// The same, with the open's own result in `status`: an open may succeed and give no handle.
uint64_t OpenCdspHandle(CdspOpen* open, const char* uri, int& status, CallSite site = {});

// Describes both lists, sends them with the bytes of `name` and `param`, and waits. Returns 0 or
// -1. The matrices must be registered.
int SendCdspCall(CdspInvoke* invoke, uint64_t handle, const std::vector<ZolvicMat*>& in,
                 const std::vector<ZolvicMat*>& out, std::string_view name, const void* param,
                 int param_len, ZolvicCdspCallResult& result, CallSite site = {});

// What a back end reports when a step of its call fails.
struct CdspFailureTexts {
  const char* call = "BasicCdspHostCall fail";  // Null: the call reports its own failure.
  const char* register_in = "ZolvicMatList2HvxMatList fail";
  const char* register_out = register_in;
};

// Which registrations are released once a call is over: those that were made, or every matrix
// of both lists, inputs first and each list in order, also one that was never registered.
enum class CdspRelease { kRegistered, kEvery };

// Runs `call` while all the matrices are registered, and deregisters them on every path. Returns
// -1 when a matrix is not in ION memory or `call` fails.
int WithCdspMem(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
                FunctionRef<int()> call, CdspFailureTexts texts = {}, CallSite site = {},
                CdspRelease release = CdspRelease::kRegistered);

}  // namespace zolvic
