// The host thread's share of a frame: it copies one in and one out.

#include <utility>

#include "preview/pipeline/call_gate.h"
#include "preview/pipeline/engine.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

constexpr uint32_t kLastFrameCount = (1U << 30) - 1;

bool Covers(const tag_PlaneDesc* input, const tag_PlaneDesc& needed) {
  return IsPlane(input) && input->width >= needed.width && input->height >= needed.height;
}

bool FitsIn(const tag_PlaneDesc* output, const tag_PlaneDesc& available) {
  return IsPlane(output) && output->width <= available.width && output->height <= available.height;
}

uint32_t NextFrameCount(const stPreviewEngine& engine) {
  return (engine.frameCount == kLastFrameCount ? engine.warmUp : engine.frameCount) + 1;
}

// Whether the next frame's job reads the auxiliary frame. Only the host's thread moves what this
// reads of the engine.
bool NextFrameUsesAux(const stPreviewEngine& engine, const tag_ProcParam& param) {
  if (NextFrameCount(engine) < engine.warmUp - 2) return false;
  return UsesAuxFrame(
      PeekNextJob(engine.periods, engine.prevTrigger, param.trigger, engine.jobCycle));
}

// The name of the first plane that cannot be used, or null. Reads only the sizes of the engine's
// output planes, which the main thread does not change.
const char* FindBadPlane(const tag_ProcParam& param, const stPreviewEngine& engine) {
  const tag_PlaneDesc& y = engine.outY;
  const tag_PlaneDesc& uv = engine.outUV;
  if (!Covers(param.pMainY, y)) return "pMainY";
  if (!Covers(param.pMainUV, uv)) return "pMainUV";
  if (NextFrameUsesAux(engine, param) && !Covers(param.pAuxY, y)) return "pAuxY";
  if (!FitsIn(param.pOutY, y)) return "pOutY";
  if (!FitsIn(param.pOutUV, uv)) return "pOutUV";
  if (param.maskEnable && param.pMask && param.pMask->data && !IsPlane(param.pMask)) return "pMask";
  return nullptr;
}

void TakeFrame(stPreviewEngine& engine, const tag_ProcParam& param) {
  ZOLVIC_PreviewBokehTimingCtrl(&engine, &engine.prevTrigger, &param.trigger);
  engine.jobInFlight = engine.jobFlags;
  engine.jobCounter = engine.frameCount;
  engine.frameValue = param.frameValue;
  engine.nextLevel = std::exchange(engine.level, param.apertureLevel);
  engine.nextFocus = engine.focus;
  engine.inputUVFormat = param.pMainUV->format;
  const auto [x, y, width, height] = param.faceRect;
  ParseTpAndFaceRect(param.touchX, param.touchY, x, y, width, height, param.pMainY->width,
                     param.pMainY->height, engine.focus);

  std::swap(engine.prevY, engine.mainImg);
  engine.PointMainY();
  CopyFrame(FrameOf(*param.pMainY, *param.pMainUV), FrameOf(*engine.mainImg));
  if (UsesAuxFrame(engine.jobInFlight)) CopyPlane(PlaneOf(*param.pAuxY), PlaneOf(*engine.auxImg));
  const int32_t face[5] = {x, y, width, height, param.faceExtra};
  PreviewDumpFrame(&engine.dump, param.frameValue, face, param.touchX, param.touchY,
                   param.ctrlValue, param.apertureLevel, param.trigger, param.hostFlag,
                   param.pMainY, param.pMainUV, param.pAuxY, param.pAuxUV,
                   engine.dump.paramD != 0 && (engine.jobFlags & 9) != 0);
}

// The library has no mask to deliver. Logs under the name of the exported call.
void ClearHostMask(const tag_ProcParam& param, const char* caller) {
  const bool given = param.pMask && param.pMask->data;
  if (param.maskEnable && given) {
    const PlaneView<uint8_t> mask = PlaneOf(*param.pMask);
    // With the padding between the rows; that of the last need not exist.
    if (mask.height > 0) std::fill(mask.data, mask.pixel(mask.width, mask.height - 1), 0);
  } else if (param.maskEnable) {
    LOG_ERROR(kProcTag, "[%s %d] Err: input mask is NULL !\n", caller, __LINE__);
  } else if (given) {
    LOG_ERROR(kProcTag, "[%s %d] Err: input mask should be NULL !\n", caller, __LINE__);
  }
}

// The status of the main mutex's unlock.
int ExchangeFrames(stPreviewEngine& engine, const tag_ProcParam& param, const char* caller) {
  engine.frameCount = NextFrameCount(engine);
  const uint32_t first_frame = engine.warmUp - 2;
  const FrameView input = FrameOf(*param.pMainY, *param.pMainUV);
  const FrameView output = FrameOf(*param.pOutY, *param.pOutUV);
  if (engine.frameCount <= first_frame) {
    CopyFrame(input, FrameOf(*engine.firstFrame));
    CopyFrame(input, output);
    if (engine.frameCount < first_frame) return ZOLVIC_OK;
  }

  HandOff main(engine.mainThread, /*report_lock=*/true, CallSite(__LINE__, caller, __FILE__));
  // The newest result goes out before the frame comes in.
  if (engine.frameCount > first_frame) CopyFrame(FrameOf(engine.outY, engine.outUV), output);
  TakeFrame(engine, param);
  const int status = main.Start(CallSite(__LINE__, caller, __FILE__));
  ClearHostMask(param, caller);
  return status;
}

}  // namespace
}  // namespace zolvic

int ZOLVIC_PreviewBokeh_Proc(void** handle, const tag_ProcParam& param) {
  using namespace zolvic;
  if (!handle) return ZOLVIC_ERR_BAD_ARG;
  const ProcClaim claim(handle);
  if (claim.busy()) {
    LOG_ERROR_HERE(kProcTag, "Proc is running on another thread: this frame is refused\n");
    return ZOLVIC_ERR_BAD_ARG;
  }
  if (!claim.engine()) return ZOLVIC_ERR_BAD_ARG;
  stPreviewEngine& engine = *claim.engine();
  const char* bad_plane = FindBadPlane(param, engine);
  if (bad_plane) {
    // Refused before any copy, rather than failing part of the way.
    LOG_ERROR_HERE(kProcTag, "%s is null or has the wrong size or stride\n", bad_plane);
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag, "Img Crop fail at Line %d of %s ! \n");
  }
  return ExchangeFrames(engine, param, __func__);
}
