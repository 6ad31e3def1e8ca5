// What the DSP operations of one handle share.
#pragma once

#include "algos/bokeh/sm8250/cdsp.h"

namespace zolvic {

// The scratch matrices serve images up to this size.
inline constexpr ZolvicSize kLargestPreview = {2000, 1500};

// A temporary of one call: a window of a scratch matrix, or a matrix of its own.
class CdspTemporary {
 public:
  int Crop(const ZolvicMat& scratch, ZolvicSize size);
  int Create(ZolvicSize size, int elem_type, int row_alignment = 1);

  const ZolvicMat* get() const { return &mat_; }

 private:
  MatPtr own_;
  ZolvicMat mat_{};
};

inline constexpr int kCdspVectorBytes = 128;

inline int CdspThreads(int wanted) { return wanted >= 1 && wanted <= 4 ? wanted : 4; }

// Registers a list in its order, up to its first failure, and deregisters what it registered.
class BokehCdspRegistration {
 public:
  explicit BokehCdspRegistration(MatList list) : list_(list), end_(list.begin()) {
    while (!complete() && ZolvicRegCdspMem(*end_, 1) == ZOLVIC_OK) ++end_;
  }
  ~BokehCdspRegistration() {
    while (end_ != list_.begin()) ZolvicRegCdspMem(*--end_, 0);
  }
  BokehCdspRegistration(const BokehCdspRegistration&) = delete;
  BokehCdspRegistration& operator=(const BokehCdspRegistration&) = delete;

  bool complete() const { return end_ == list_.end(); }

 private:
  MatList list_;
  const ZolvicMat* const* end_;
};

// Registers the matrices in the operation's order, calls and deregisters. Returns 0 or -1.
template <typename Param>
int RunOnBokehCdsp(ZolvicBokehHandle& handle, MatList registered, MatList in, MatList out,
                   const char* name, const Param& param, CdspFailureTexts texts = {},
                   CallSite site = {}) {
  StepTimer timer(handle.prof, site.func);
  const BokehCdspRegistration registration(registered);
  if (!registration.complete()) return PassOn(ZOLVIC_ERR_UNKNOWN, texts.register_in, site);
  timer.Lap("ZolvicRegCdspMem");
  const int status = AlgoCdspHostCall(handle.cdsp, in, out, name, &param, sizeof param);
  timer.Lap("AlgoCdspHostCall");
  if (status == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, texts.call, site);
}

}  // namespace zolvic
