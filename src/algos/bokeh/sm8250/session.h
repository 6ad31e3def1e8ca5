// What the DSP operations of one handle share.
#pragma once

#include <fastrpc/fastrpc.h>

#include "algos/bokeh/sm8250/cdsp.h"

namespace zolvic {

// The scratch matrices serve images up to this size.
inline constexpr ZolvicSize kLargestPreview = {2000, 1500};

// A temporary of one call: a window of a scratch matrix, or a matrix of its own. Either failure is
// reported under the operation's name in `site`; a window of a negative size, or beyond the
// scratch matrix, is refused.
class CdspTemporary {
 public:
  int Crop(const ZolvicMat& scratch, ZolvicSize size, CallSite site);
  int Create(ZolvicSize size, int elem_type, int row_alignment, CallSite site, int channels = 1);

  // Empty, without data, until it is made.
  const ZolvicMat* get() const { return &mat_; }

 private:
  MatPtr own_;
  ZolvicMat mat_{};
};

// The stub's entry that hands a call to the DSP as it is given; nothing calls it.
int bokehDspStubInvoke(uint64_t handle, uint32_t scalars, remote_arg* args);

inline constexpr int kCdspVectorBytes = 128;

inline int CdspThreads(int wanted) { return wanted >= 1 && wanted <= 4 ? wanted : 4; }

// Deregisters every matrix of a call that exists, whether it was registered or not.
inline void DeregisterBokehCdsp(MatList list) {
  for (const ZolvicMat* mat : list) {
    if (mat->data) ZolvicRegCdspMem(const_cast<ZolvicMat*>(mat), 0);
  }
}

// Registers a list in its order, up to its first failure, and deregisters the whole list.
class BokehCdspRegistration {
 public:
  explicit BokehCdspRegistration(MatList list) : list_(list) {
    const ZolvicMat* const* mat = list.begin();
    // Registration changes no header; the lists hold their inputs as const.
    while (mat != list.end() && ZolvicRegCdspMem(const_cast<ZolvicMat*>(*mat), 1) == ZOLVIC_OK) {
      ++mat;
    }
    complete_ = mat == list.end();
  }
  ~BokehCdspRegistration() { DeregisterBokehCdsp(list_); }
  BokehCdspRegistration(const BokehCdspRegistration&) = delete;
  BokehCdspRegistration& operator=(const BokehCdspRegistration&) = delete;

  bool complete() const { return complete_; }

 private:
  MatList list_;
  bool complete_;
};

// Registers the matrices in the operation's order, calls and deregisters. Returns 0 or -1. With a
// `timer`, the operation's own, the registration and the call are its laps.
template <typename Param>
int CallBokehCdsp(ZolvicBokehHandle& handle, StepTimer* timer, MatList registered, MatList in,
                  MatList out, const char* name, Param& param, CdspFailureTexts texts = {},
                  CallSite site = {}) {
  const BokehCdspRegistration registration(registered);
  if (!registration.complete()) return PassOn(ZOLVIC_ERR_UNKNOWN, texts.register_in, site);
  if (timer) timer->Lap("ZolvicRegCdspMem");
  const int status = AlgoCdspHostCall(handle.cdsp, in, out, name, &param, sizeof param);
  if (timer) timer->Lap("AlgoCdspHostCall");
  if (status == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, texts.call, site);
}

}  // namespace zolvic
