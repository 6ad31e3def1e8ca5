/*
 * Marshals calls to the DSP library into FastRPC argument arrays. A matrix call is sent as a
 * header, the input records and their data, the output records and their data, then the two
 * parameter buffers. All of these count as input buffers, the output matrices too; the one FastRPC
 * output is the call result. The DSP's pixels therefore reach the host through the registered
 * memory.
 */
#include "basic/runtime/hexagon/stub.h"

#include <fastrpc/fastrpc.h>

#include <cstdint>
#include <memory>
#include <new>

namespace zolvic {
namespace {

constexpr int kStubFailure = -1;

// FastRPC uses one argument type with a non-const pointer for both directions, hence the cast.
remote_arg Buffer(const void* data, size_t bytes) { return {{const_cast<void*>(data), bytes}}; }
remote_arg Buffer(uint64_t address, size_t bytes) {
  return Buffer(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), bytes);
}

// Appends the buffer of a list's records, then the data of each matrix.
remote_arg* AppendMats(const ZolvicCdspMat* mats, int count, CdspWireMat* records,
                       remote_arg* arg) {
  *arg++ = Buffer(records, count * sizeof(CdspWireMat));
  for (int i = 0; i < count; ++i) {
    // The buffer above holds only the address of the records, so filling them after it was
    // appended is in time. The wire record has no address, as the data follow as a buffer of their
    // own.
    const ZolvicCdspMat& mat = mats[i];
    records[i] = {{mat.shape[0], mat.shape[1], mat.shape[2]},
                  mat.pitch,
                  mat.c_step,
                  mat.elem_type,
                  mat.plane_type,
                  mat.dataLen,
                  0};
    *arg++ = Buffer(mat.data, mat.dataLen);
  }
  return arg;
}

// `args` has room for the result after its inputs. A failure leaves `result` as it was.
int Invoke(uint64_t handle, int method, remote_arg* args, int inputs,
           ZolvicCdspCallResult& result) {
  // Received in a local, so that a failed call cannot leave a half-written result with the caller.
  ZolvicCdspCallResult answer{};
  args[inputs] = Buffer(&answer, sizeof answer);
  const int status =
      remote_handle64_invoke(handle, REMOTE_SCALARS_MAKEX(0, method, inputs, 1, 0, 0), args);
  if (status == 0) result = answer;
  return status;
}

}  // namespace

int ZolvicInitCdspRpcParam(ZolvicCdspRpcParam* rpc, uint64_t in_ptr, int in_len, uint64_t out_ptr,
                           int out_len) {
  if (!rpc) return FailNull();
  // A pair is kept whole or cleared whole: an address with length 0, or a length with a null
  // address, becomes 0 and 0. This also keeps negative lengths from turning into huge sizes in the
  // stub.
  const bool has_in = in_ptr && in_len > 0;
  const bool has_out = out_ptr && out_len > 0;
  *rpc = {kCdspMagic, has_in ? in_ptr : 0, has_in ? in_len : 0, has_out ? out_ptr : 0,
          has_out ? out_len : 0};
  return ZOLVIC_OK;
}

int InvokeCdspMethod(int method, uint64_t handle, const ZolvicCdspMat* in, int in_count,
                     const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* rpc,
                     ZolvicCdspCallResult* result) {
  // FastRPC counts the input buffers in eight bits.
  const int64_t buffers = int64_t{in_count} + out_count + kCdspFixedBuffers + 1;
  // The sum is taken in 64 bits because two large counts could overflow an int. This test comes
  // first, so such counts give -1 even when the other list is empty.
  if (buffers > INT32_MAX) return kStubFailure;
  if (in_count == 0 || out_count == 0) return kRemoteBadParameter;
  // The signs are tested first, so the subtraction cannot overflow.
  if (in_count < 0 || out_count < 0 || in_count > kCdspMaxMats - out_count) return kStubFailure;

  // The stub's own heap, not the memory manager's.
  const std::unique_ptr<remote_arg[]> args(new (std::nothrow) remote_arg[buffers]);
  // The argument array only points at these records and at the header, so they must live until
  // Invoke returns.
  const std::unique_ptr<CdspWireMat[]> in_records(new (std::nothrow) CdspWireMat[in_count]);
  const std::unique_ptr<CdspWireMat[]> out_records(new (std::nothrow) CdspWireMat[out_count]);
  if (!args || !in_records || !out_records) return kStubFailure;
  // The caller's result is sent along in the header, so it must be initialised before the call.
  const CdspWireHeader header{static_cast<uint32_t>(in_count),
                              static_cast<uint32_t>(out_count),
                              rpc->magic,
                              rpc->in_len,
                              rpc->out_len,
                              0,
                              *result};
  remote_arg* arg = args.get();
  *arg++ = Buffer(&header, sizeof header);
  arg = AppendMats(in, in_count, in_records.get(), arg);
  arg = AppendMats(out, out_count, out_records.get(), arg);
  *arg++ = Buffer(rpc->in_ptr, rpc->in_len);
  *arg++ = Buffer(rpc->out_ptr, rpc->out_len);
  // The distance is the number of inputs, and the slot after them takes the result: two input
  // matrices and one output make 8 inputs, with the result in args[8].
  return Invoke(handle, method, args.get(), static_cast<int>(arg - args.get()), *result);
}

int zolvic_basic_cdsp_open(const char* uri, uint64_t* handle) {
  return remote_handle64_open(uri, handle);
}

int zolvic_basic_cdsp_close(uint64_t handle) { return remote_handle64_close(handle); }

int zolvic_basic_cdsp_call(uint64_t handle, const ZolvicCdspMat* in, int in_count,
                           const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* rpc,
                           ZolvicCdspCallResult* result) {
  return InvokeCdspMethod(kBasicCdspCallMethod, handle, in, in_count, out, out_count, rpc, result);
}

int zolvic_basic_cdsp_set_clk(uint64_t handle, uint64_t value, uint32_t clock, uint32_t third,
                              ZolvicCdspCallResult* result) {
  // Here too the current result is part of the message, so the caller has to initialise it.
  const CdspWireClock message{value, clock, third, *result};
  // The second element stays empty for Invoke, which puts the result buffer there.
  remote_arg args[2] = {Buffer(&message, sizeof message)};
  return Invoke(handle, kBasicCdspSetClkMethod, args, 1, *result);
}

}  // namespace zolvic
