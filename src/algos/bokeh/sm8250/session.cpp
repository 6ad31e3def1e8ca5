#include "algos/bokeh/sm8250/session.h"

#include <fastrpc/fastrpc.h>

#include <utility>

#include "algos/bokeh/sm8250/cdsp_params.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr char kUri[] =
    "file:///libzolvic_mc_bokeh_cdsp_skel.so?zolvic_mc_bokeh_cdsp_skel_handle_invoke&_modver=1.0";

// The largest preview with a matching window of 9, and with a blur radius of 40.
constexpr ZolvicSize kPaddedImage = {kLargestPreview.w + 8, kLargestPreview.h + 10};
constexpr ZolvicSize kCostLine = {2048 * kLargestPreview.h * 3, 1};
constexpr ZolvicSize kPaddedSums = {kLargestPreview.w + 82, kLargestPreview.h + 82};

int bokehDspStubCall(uint64_t handle, const ZolvicCdspMat* in, int in_count,
                     const ZolvicCdspMat* out, int out_count, const ZolvicCdspRpcParam* call,
                     ZolvicCdspCallResult* result) {
  return InvokeCdspMethod(kBokehCdspCallMethod, handle, in, in_count, out, out_count, call, result);
}

int BokehAllocateMat(MatPtr& mat, ZolvicSize size, int elem_type, int row_alignment = 1) {
  const int shape[] = {1, size.h, size.w};
  const int64_t row_bytes = int64_t{size.w} * ElemBytes(elem_type);
  const int pitch[] = {0, 0, Saturate<int>(AlignUp<int64_t>(row_bytes, row_alignment))};
  mat.reset(ZolvicCreateMat(3, shape, elem_type, pitch, ZOLVIC_LAYOUT_CH_LAST));
  return mat ? ZOLVIC_OK : PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed");
}

int AllocateScratch(BokehCdspSession& session) {
  ZOLVIC_TRY(BokehAllocateMat(session.padded_left, kPaddedImage, ZOLVIC_MAT_U8));
  ZOLVIC_TRY(BokehAllocateMat(session.padded_right, kPaddedImage, ZOLVIC_MAT_U8));
  ZOLVIC_TRY(BokehAllocateMat(session.cost_line, kCostLine, ZOLVIC_MAT_U8));
  ZOLVIC_TRY(BokehAllocateMat(session.value_sums, kPaddedSums, ZOLVIC_MAT_U32, kCdspVectorBytes));
  return BokehAllocateMat(session.weight_sums, kPaddedSums, ZOLVIC_MAT_U32, kCdspVectorBytes);
}

}  // namespace

int OpenBokehCdsp(ZolvicBokehHandle& handle) {
  handle.cdsp = NewRecord<BokehCdspSession>();
  if (!handle.cdsp) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicAllocateHeap fail");
  handle.cdsp->host =
      AlgoCdspHostInit(kUri, remote_handle64_open, remote_handle64_close, bokehDspStubCall);
  if (!handle.cdsp->host) return PassOn(ZOLVIC_ERR_UNKNOWN, "init cdsp host fail");
  if (AllocateScratch(*handle.cdsp) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_NULL_PTR, "allocte mat failed");
}

void CloseBokehCdsp(ZolvicBokehHandle& handle) {
  if (handle.cdsp) AlgoCdspHostUnit(handle.cdsp->host);
  DeleteRecord(std::exchange(handle.cdsp, nullptr));
}

int CdspTemporary::Crop(const ZolvicMat& scratch, ZolvicSize size) {
  if (size.w > scratch.width() || size.h > scratch.height()) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicCropMat failed");
  }
  mat_ = MatWindow(scratch, {0, 0}, size);
  return ZOLVIC_OK;
}

int CdspTemporary::Create(ZolvicSize size, int elem_type, int row_alignment) {
  ZOLVIC_TRY(BokehAllocateMat(own_, size, elem_type, row_alignment));
  mat_ = *own_;
  return ZOLVIC_OK;
}

}  // namespace zolvic
