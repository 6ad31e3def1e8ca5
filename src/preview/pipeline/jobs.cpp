// What each of the three threads does with a frame.

#include <cstring>

#include "basic/resize/resize.h"
#include "preview/depth/depth_common.h"
#include "preview/effect/effect_common.h"
#include "preview/helpers/step_log.h"
#include "preview/pipeline/engine.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

// A null `dst` is an image that this engine does without.
void ShrinkLuma(const ZolvicImg& src, const ImgPtr& dst) {
  const ZolvicMat luma = MatOver(PlaneOf(src));
  if (dst) LOGGED_STEP(kProcTag, ZolvicResize, &luma, dst.get(), ZOLVIC_RESIZE_AREA);
}

void SplitChroma(const ZolvicImg& nv12, const ZolvicImg& u, const ZolvicImg& v) {
  const PlaneView<uint8_t> uv = FrameOf(nv12).uv;
  SepUV(uv.data, uv.height, uv.width, uv.pitch, u.data[0], u.height, u.width, u.pitch[0], v.data[0],
        v.height, v.width, v.pitch[0]);
}

int PreviewPrepareFrame(stPreviewEngine* eng) {
  stPreviewEngine& engine = *eng;
  const PreviewJobFlags job = engine.jobInFlight;
  std::swap(engine.prevGuide, engine.mainD1Copy);
  std::swap(engine.prevU, engine.planeU);
  std::swap(engine.prevV, engine.planeV);

  ShrinkLuma(engine.mainY, engine.mainD1);
  CopyFirstPlane(*engine.mainD1, *engine.mainD1Copy);
  if (job == PREVIEW_JOB_CALIB || job == PREVIEW_JOB_REFINE) {
    ShrinkLuma(engine.mainY, engine.mainD2);
  }
  if (UsesAuxFrame(job)) {
    ShrinkLuma(*engine.auxImg, engine.auxD1);
    ShrinkLuma(*engine.auxImg, engine.auxD2);
  }
  SplitChroma(*engine.mainImg, *engine.planeU, *engine.planeV);

  if (engine.accel && engine.jobFlags == PREVIEW_JOB_REFINE) {
    engine.aiMask.input = engine.mainImg.get();  // It trades places with prevY at each frame.
    PreviewAIMaskProcess(&engine.aiMask, engine.orientation);
  }
  engine.rectify.calibInfo.frameValue = engine.frameValue;
  if (RectifiesEachPic(engine.jobFlags)) PreviewInitEachPic_CalibAndRectify(&engine.rectify);
  PreviewDumpMask(&engine.dump, engine.aiMask.mask.get(), engine.accel);
  return ZOLVIC_OK;
}

int ZOLVIC_PreviewBokehProc(stPreviewEngine* eng, tag_PlaneDesc* outY, tag_PlaneDesc* outUV) {
  stPreviewEngine& engine = *eng;
  const PreviewJobFlags job = engine.jobInFlight;
  if (UsesAuxFrame(job)) {
    const int status = PreviewCalibAndRectify(
        &engine.rectify, engine.mainD1.get(), engine.auxD1.get(), engine.MainAtRefineSize(),
        engine.AuxAtRefineSize(), engine.recalcRequest, job == PREVIEW_JOB_CALIB,
        job == PREVIEW_JOB_STEREO, (job & PREVIEW_JOB_TRIGGER) != 0, "");
    if (status != ZOLVIC_OK) {
      return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kCalibStageTag,
                      "Err: PreviewCalibAndRectify() err with (%d)!\n", status);
    }
  }
  return PreviewDispatchJobs(eng, outY, outUV);
}

int PreviewDestroyEachPicAll(stPreviewEngine* eng) {
  stPreviewEngine& engine = *eng;
  const PreviewJobFlags job = engine.jobInFlight;
  if (RectifiesEachPic(job)) PreviewDestoryEachPic_CalibAndRectify(&engine.rectify);
  PreviewDestoryEachPic_StereoDepth(&engine.depthJob.context, RectifiesEachPic(job),
                                    job == PREVIEW_JOB_REFINE);
  PreviewDestoryEachPic_BokehEffect(&engine.bokehJob.context);
  return ZOLVIC_OK;
}

// The jobs log under the names of their threads' bodies.
void MainJob(stPreviewEngine& engine, const char* body) {
  PreviewPrepareFrame(&engine);
  if (engine.jobCounter == engine.warmUp - 2) {
    // Both planes, which lie one after the other in images of the same size and pitch.
    const ZolvicImg& main = *engine.mainImg;
    std::memcpy(engine.firstFrame->data[0], main.data[0], main.plane[0] + main.plane[1]);
  }
  if (ZOLVIC_PreviewBokehProc(&engine, &engine.outY, &engine.outUV) == ZOLVIC_OK) {
    PreviewDestroyEachPicAll(&engine);
    return;
  }
  LOG_ERROR(kProcTag, "[%s %d] ZOLVIC_PreviewBokehProc fail at Line %d of %s ! \n", body, __LINE__,
            __LINE__, __FILE__);
}

void DepthJob(stDepthThreadCtx& job, const char* body) {
  if (!job.doStereo && !job.doRefine) return;
  job.context.frameValue = job.frameValue;
  const int status = PreviewDepth(&job.context, nullptr, job.doStereo, job.doRefine, /*run=*/true,
                                  job.recalcHomography);
  if (status != ZOLVIC_OK) {
    LOG_ERROR(kDepthTag, "[%s %d] Err: PreviewDepth() err with (%d)!\n", body, __LINE__, status);
  }
}

void BokehJob(stBokehThreadCtx& job, const char* body) {
  stBokehPreview& bokeh = job.context;
  const int status = PreviewBokehEffect(&bokeh, job.focus, job.level, bokeh.resultY, nullptr,
                                        /*run=*/true, bokeh.resultU, bokeh.resultV);
  if (status != ZOLVIC_OK) {
    LOG_ERROR(kEffectTag, "[%s %d] Err: PreviewBokehEffect() err with (%d)!\n", body, __LINE__,
              status);
  }
  job.resultValid = true;  // Whatever the status.
  job.resultWhole = status == ZOLVIC_OK;
  if (status == ZOLVIC_OK || job.level <= kLevelWithoutBlur) return;

  // A level beyond the last shows this frame sharp, not the last one again.
  CopyFirstPlane(*bokeh.inY, *bokeh.resultY);
  CopyFirstPlane(*bokeh.inU, *bokeh.resultU);
  CopyFirstPlane(*bokeh.inV, *bokeh.resultV);
  job.resultWhole = true;
}

}  // namespace

void* ThreadMainProcess(void* arg) {
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(arg);
  const char* body = __func__;
  ServeJobs(engine.mainThread, body, [&] { MainJob(engine, body); });
  pthread_exit(nullptr);
}

void* ThreadDepthProcess(void* arg) {
  stDepthThreadCtx& job = *static_cast<stDepthThreadCtx*>(arg);
  const char* body = __func__;
  ServeJobs(job.ctrl, body, [&] { DepthJob(job, body); });
  pthread_exit(nullptr);
}

void* ThreadBokehProcess(void* arg) {
  stBokehThreadCtx& job = *static_cast<stBokehThreadCtx*>(arg);
  job.resultValid = false;
  const char* body = __func__;
  ServeJobs(job.ctrl, body, [&] { BokehJob(job, body); });
  pthread_exit(nullptr);
}

}  // namespace zolvic
