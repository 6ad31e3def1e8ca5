// The client stubs, which pack a call for FastRPC. They return FastRPC's status, not the engine's.
#pragma once

#include <cstdint>

#include "basic/runtime/hexagon/cdsp_mat.h"
#include "basic/runtime/hexagon/wire.h"

namespace zolvic {

// Both blocks travel to the DSP: the operation's name, then its parameters.
struct ZolvicCdspRpcParam {
  uint32_t magic;
  uint64_t in_ptr;  // Addresses, or 0.
  int32_t in_len;
  uint64_t out_ptr;
  int32_t out_len;
};

// A block that is null or empty is left out.
int ZolvicInitCdspRpcParam(ZolvicCdspRpcParam* rpc, uint64_t in_ptr, int in_len, uint64_t out_ptr,
                           int out_len);

using CdspOpen = int(const char* uri, uint64_t* handle);
using CdspClose = int(uint64_t handle);
using CdspInvoke = int(uint64_t handle, const ZolvicCdspMat* in, int in_count,
                       const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* rpc,
                       ZolvicCdspCallResult* result);

// The call stub of every DSP library: they differ only in the method's number.
int InvokeCdspMethod(int method, uint64_t handle, const ZolvicCdspMat* in, int in_count,
                     const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* rpc,
                     ZolvicCdspCallResult* result);

CdspOpen zolvic_basic_cdsp_open;
CdspClose zolvic_basic_cdsp_close;
CdspInvoke zolvic_basic_cdsp_call;
int zolvic_basic_cdsp_set_clk(uint64_t handle, uint64_t value, uint32_t clock, uint32_t third,
                              ZolvicCdspCallResult* result);

}  // namespace zolvic
