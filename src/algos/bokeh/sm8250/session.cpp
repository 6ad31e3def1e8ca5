/*
 * Opens and closes a handle's DSP session, allocates the scratch that its operations reuse, and
 * makes the temporaries of single calls. The session host is given three small stub functions for
 * opening, closing and calling, and the handle keeps the session it returns. Scratch is sized once
 * for the largest preview, so that a call can take a window of it instead of allocating.
 */
#include "algos/bokeh/sm8250/session.h"

#include <fastrpc/fastrpc.h>

#include <utility>

#include "algos/bokeh/sm8250/cdsp_params.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr char kUri[] =
    "file:///libzolvic_mc_bokeh_cdsp_skel.so?zolvic_mc_bokeh_cdsp_skel_handle_invoke&_modver=1.0";

// The largest preview with a matching window of 9.
constexpr ZolvicSize kPaddedImage = {kLargestPreview.w + 8, kLargestPreview.h + 10};
// One row of 2048 * 1500 * 3 = 9,216,000 bytes, which is the cost line that the block matcher
// works out for the largest preview with a window of 9 and 64 disparities.
constexpr ZolvicSize kCostLine = {2048 * kLargestPreview.h * 3, 1};

// The operations share this one method number and are told apart by the name passed to
// AlgoCdspHostCall.
int bokehDspStubCall(uint64_t handle, const ZolvicCdspMat* in, int in_count,
                     const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* call,
                     ZolvicCdspCallResult* result) {
  return InvokeCdspMethod(kBokehCdspCallMethod, handle, in, in_count, out, out_count, call, result);
}

// The stub's open and close companions, which the session host is given with the call.
int bokehDspStubOpen(const char* uri, uint64_t* handle) {
  return remote_handle64_open(uri, handle);
}

int bokehDspStubClose(uint64_t handle) { return remote_handle64_close(handle); }

// The pitch equals the width, so the rows follow one another without padding. The first failure
// stops the rest and leaves the earlier matrices in the handle for its release.
int AllocateMatchScratch(ZolvicBokehHandle& handle) {
  ZOLVIC_TRY(
      BokehAllocateMat(handle.scratch[kBMPaddedLeft], kPaddedImage, ZOLVIC_MAT_U8, kPaddedImage.w));
  ZOLVIC_TRY(BokehAllocateMat(handle.scratch[kBMPaddedRight], kPaddedImage, ZOLVIC_MAT_U8,
                              kPaddedImage.w));
  return BokehAllocateMat(handle.scratch[kBMCostLine], kCostLine, ZOLVIC_MAT_U8, kCostLine.w);
}

}  // namespace

int bokehDspStubInvoke(uint64_t handle, uint32_t scalars, remote_arg* args) {
  return remote_handle64_invoke(handle, scalars, args);
}

int OpenBokehCdsp(ZolvicBokehHandle& handle, CallSite site) {
  handle.cdsp = AlgoCdspHostInit(kUri, bokehDspStubOpen, bokehDspStubClose, bokehDspStubCall);
  return handle.cdsp ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "init cdsp host fail", site);
}

int AllocateCdspScratch(ZolvicBokehHandle& handle) {
  // The gather scratch is not tried once the match scratch has failed, and either failure becomes
  // the same -4.
  if (AllocateMatchScratch(handle) == ZOLVIC_OK &&
      BokehAllocateGatherScratch(handle) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  return ZOLVIC_ERR_NULL_PTR;
}

void CloseBokehCdsp(ZolvicBokehHandle& handle) {
  // The member is cleared as the session is handed over, so nothing can find the closed session in
  // the handle.
  AlgoCdspHostUnit(std::exchange(handle.cdsp, nullptr));
}

int CdspTemporary::Crop(const ZolvicMat& scratch, ZolvicSize size, CallSite site) {
  // The window starts at the scratch matrix's origin, so its size is all that needs checking. A
  // size equal to the scratch matrix's is accepted.
  if (size.w < 0 || size.h < 0 || size.w > scratch.width() || size.h > scratch.height()) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicCropMat failed", site);
  }
  mat_ = MatWindow(scratch, {0, 0}, size);
  return ZOLVIC_OK;
}

int CdspTemporary::Create(ZolvicSize size, int elem_type, int row_alignment, CallSite site,
                          int channels) {
  // A one-channel U32 row of 1042 pixels takes 4168 bytes, which an alignment of 128 raises to a
  // pitch of 4224. The sum is done in 64 bits, and a pitch beyond an int is clamped instead of
  // wrapping.
  const int64_t row_bytes = int64_t{size.w} * channels * ElemBytes(elem_type);
  const int shape[] = {channels, size.h, size.w};
  const int pitches[] = {0, 0, Saturate<int>(AlignUp<int64_t>(row_bytes, row_alignment))};
  own_.reset(ZolvicCreateMat(3, shape, elem_type, pitches, ZOLVIC_LAYOUT_CH_LAST));
  if (!own_) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed", site);
  // `mat_` is filled in place, so pointers taken earlier with get() now see the matrix, while
  // `own_` remains its owner.
  mat_ = *own_;
  return ZOLVIC_OK;
}

}  // namespace zolvic
