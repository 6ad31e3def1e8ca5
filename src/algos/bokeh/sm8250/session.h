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

// Registers, calls and deregisters. Returns 0 or -1.
template <typename Param>
int RunOnBokehCdsp(ZolvicBokehHandle& handle, MatList in, MatList out, const char* name,
                   const Param& param, CdspFailureTexts texts = {}, CallSite site = {}) {
  StepTimer timer(handle.prof, site.func);
  const auto call = [&] {
    timer.Lap("ZolvicRegCdspMem");
    const int status = AlgoCdspHostCall(handle.cdsp, in, out, name, &param, sizeof param);
    timer.Lap("AlgoCdspHostCall");
    return status;
  };
  return WithCdspMem(in, out, call, texts, site);
}

}  // namespace zolvic
