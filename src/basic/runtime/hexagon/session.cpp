/*
 * Carries a DSP call from matrix lists to a library's invoke function. WithCdspMem registers the
 * buffers, runs the caller's function, and deregisters; that function is expected to reach
 * SendCdspCall, which builds the records and sends them. Destructors do the clean-up, so an early
 * return at a failed step still frees the records and releases what was registered.
 */
#include "basic/runtime/hexagon/session.h"

#include <cstdio>

namespace zolvic {
namespace {

struct Descriptors {
  explicit Descriptors(const std::vector<ZolvicMat*>& list)
      : mats(ZolvicMatList2CdspMatList(list, &count)) {}
  ~Descriptors() { ZolvicDeleteCdspMatList(mats, count); }
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;

  // Must stay declared before `mats`: the list function writes the count while `mats` is being
  // initialised, and a later initialiser would set it back to 0.
  uint32_t count = 0;
  ZolvicCdspMat* mats;
};

// Registers a list up to its first failure.
class Registration {
 public:
  // Without `release` the registrations outlive it.
  Registration(const std::vector<ZolvicMat*>& list, bool release)
      : list_(list), end_(list.begin()), release_(release) {
    while (!complete() && ZolvicRegCdspMem(*end_, 1) == ZOLVIC_OK) ++end_;
  }
  // Goes backwards from the first matrix that was not registered: if the second of three failed,
  // only the first is released.
  ~Registration() {
    while (release_ && end_ != list_.begin()) ZolvicRegCdspMem(*--end_, 0);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  bool complete() const { return end_ == list_.end(); }

 private:
  // A reference, so the caller's list must outlive this object and keep its size, or `end_`
  // dangles.
  const std::vector<ZolvicMat*>& list_;
  std::vector<ZolvicMat*>::const_iterator end_;
  const bool release_;
};

}  // namespace

uint64_t OpenCdspHandle(CdspOpen* open, const char* uri, CallSite site) {
  int status = 0;
  return OpenCdspHandle(open, uri, status, site);
}

uint64_t OpenCdspHandle(CdspOpen* open, const char* uri, int& status, CallSite site) {
  // Room for 511 characters and the terminator. The domain suffix takes 10, so a URI of up to 501
  // characters fits whole.
  char session_uri[512] = {};
  std::snprintf(session_uri, sizeof session_uri, "%s%s", uri, "&_dom=cdsp");
  uint64_t handle = 0;
  status = open(session_uri, &handle);
  if (status == 0 && handle != 0) return handle;
  Fail(status, "open cdsp handle fail", site);
  return 0;
}

int SendCdspCall(CdspInvoke* invoke, uint64_t handle, const std::vector<ZolvicMat*>& in,
                 const std::vector<ZolvicMat*>& out, std::string_view name, const void* param,
                 int param_len, ZolvicCdspCallResult& result, CallSite site) {
  const Descriptors inputs(in);
  const Descriptors outputs(out);
  // An empty list also gives null records, so a call needs at least one matrix on both sides.
  if (!inputs.mats || !outputs.mats) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMatList2HvxMatList fail", site);
  }
  ZolvicCdspRpcParam rpc;
  // The parameters hold bare addresses, so the bytes of `name` and `param` must stay in place
  // until the invoke returns. The length of the name leaves out any terminator.
  if (ZolvicInitCdspRpcParam(&rpc, reinterpret_cast<uintptr_t>(name.data()),
                             static_cast<int>(name.size()), reinterpret_cast<uintptr_t>(param),
                             param_len) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicInitCdspRpcParam fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  // The stub copies the result into its request and leaves it alone on failure, so it has to be
  // zeroed first.
  result = {};
  if (invoke(handle, inputs.mats, static_cast<int>(inputs.count), outputs.mats,
             static_cast<int>(outputs.count), &rpc, &result) == 0) {
    return ZOLVIC_OK;
  }
  Fail(ZOLVIC_ERR_NULL_PTR, "zolvic_basic_cdsp_call fail", site);
  return ZOLVIC_ERR_UNKNOWN;
}

namespace {

int Registered(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
               FunctionRef<int()> call, CdspFailureTexts texts, CallSite site, bool release) {
  const Registration inputs(in, release);
  if (!inputs.complete()) return PassOn(ZOLVIC_ERR_UNKNOWN, texts.register_in, site);
  // Destroyed before `inputs`, so the outputs are released first, after the call has returned.
  const Registration outputs(out, release);
  if (!outputs.complete()) return PassOn(ZOLVIC_ERR_UNKNOWN, texts.register_out, site);
  if (call() == ZOLVIC_OK) return ZOLVIC_OK;
  return texts.call ? PassOn(ZOLVIC_ERR_UNKNOWN, texts.call, site) : ZOLVIC_ERR_UNKNOWN;
}

}  // namespace

int WithCdspMem(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out,
                FunctionRef<int()> call, CdspFailureTexts texts, CallSite site,
                CdspRelease release) {
  const bool every = release == CdspRelease::kEvery;
  // With kEvery the inner step leaves its registrations standing, and the loop below ends them
  // instead, even after a failure. The statuses of that loop are dropped, so the caller still gets
  // the status of the call.
  const int status = Registered(in, out, call, texts, site, !every);
  if (every) {
    for (const std::vector<ZolvicMat*>* list : {&in, &out}) {
      for (ZolvicMat* mat : *list) ZolvicRegCdspMem(mat, 0);
    }
  }
  return status;
}

}  // namespace zolvic
