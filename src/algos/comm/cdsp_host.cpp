/*
 * Talks to a DSP library through three function pointers from the caller, kept with the open
 * handle in one AlgoCdspHost. A call needs a host that was opened with success; it sends the
 * listed matrices, a name field of fixed size and the caller's parameter block. Closing uses the
 * handle first and deletes the record after, so the host must not be used again.
 */
#include "algos/comm/cdsp_host.h"

#include <cstdio>
#include <vector>

#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The vector that the descriptors are made from. The lists hold the matrices as const, and the DSP
// writes the outputs' data, never a header.
std::vector<ZolvicMat*> Listed(MatList list) {
  std::vector<ZolvicMat*> mats;
  mats.reserve(list.size());
  for (const ZolvicMat* mat : list) mats.push_back(const_cast<ZolvicMat*>(mat));
  return mats;
}

}  // namespace

AlgoCdspHost* AlgoCdspHostInit(const char* uri, CdspOpen* open, CdspClose* close,
                               CdspInvoke* invoke) {
  if (!uri || !open || !close || !invoke) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  RecordPtr<AlgoCdspHost> host(NewRecord<AlgoCdspHost>());
  if (!host) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  *host = {OpenCdspHandle(open, uri), open, close, invoke};
  // A handle of zero counts as a failed open, and the RecordPtr then frees the record on return.
  return host->remote_handle != 0 ? host.release() : nullptr;
}

int AlgoCdspHostUnit(AlgoCdspHost* host) {
  if (!host || host->remote_handle == 0 || !host->close) return ZOLVIC_OK;
  host->close(host->remote_handle);
  DeleteRecord(host);
  return ZOLVIC_OK;
}

int AlgoCdspHostCall(AlgoCdspHost* host, MatList in, MatList out, const char* name, void* param,
                     int param_len) {
  if (!host || !host->invoke || host->remote_handle == 0 || !in.begin() || !out.begin() || !name ||
      !param || param_len < 1) {
    return FailNull();
  }
  // The whole field is sent, so the bytes after the name must be zero and not leftovers of the
  // stack. A name over 255 characters is cut.
  char field[kAlgoCdspNameBytes] = {};
  std::snprintf(field, sizeof field, "%s", name);
  ZolvicCdspCallResult result;
  return SendCdspCall(host->invoke, host->remote_handle, Listed(in), Listed(out),
                      {field, sizeof field}, param, param_len, result);
}

}  // namespace zolvic
