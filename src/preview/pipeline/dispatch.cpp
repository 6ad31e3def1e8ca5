// The main thread's hand-offs to the depth thread and to the bokeh thread.

#include <chrono>
#include <thread>
#include <utility>

#include "basic/resize/resize.h"
#include "preview/helpers/step_log.h"
#include "preview/pipeline/engine.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

// Like memcmp, 0 means equal.
int PreviewPointEqual(const ZolvicPoint& a, const ZolvicPoint& b) {
  return a.x == b.x && a.y == b.y ? 0 : 1;
}

// The bokeh thread is idle during a hand-off, so a plane of its job can change owners rather than
// be copied: the two were made alike, and each side frees whichever it holds at the end. False,
// and nothing done, if they are not alike.
bool Exchange(ImgPtr& plane, ZolvicImg*& job_plane) {
  const ZolvicImg& a = *plane;
  const ZolvicImg& b = *job_plane;
  const bool alike = a.format == b.format && SizeOf(a) == SizeOf(b) && a.pitch[0] == b.pitch[0] &&
                     a.plane[0] == b.plane[0];
  if (!alike) return false;
  ZolvicImg* const held = plane.release();
  plane.reset(std::exchange(job_plane, held));
  return true;
}

void HandOver(ImgPtr& plane, ZolvicImg*& job_plane) {
  if (!Exchange(plane, job_plane)) CopyFirstPlane(*plane, *job_plane);
}

// Interleaves the two chroma planes into the output's UV plane.
void MergeChroma(const ZolvicImg& u, const ZolvicImg& v, const PlaneView<uint8_t>& uv) {
  MergeUV(u.data[0], u.height, u.width, u.pitch[0], v.data[0], v.height, v.width, v.pitch[0],
          uv.data, uv.height, uv.width, uv.pitch);
}

// The finished result into the output. Into the engine's own, its Y plane changes places with the
// one shown, since every bokeh job that succeeds writes the whole of its result again. A job that
// failed may have written some planes and not others, so the last frame shown stays, whole.
void ShowResult(stPreviewEngine& engine, tag_PlaneDesc* outY, const FrameView& out) {
  if (!engine.bokehJob.resultWhole) return;
  stBokehPreview& bokeh = engine.bokehJob.context;
  if (outY == &engine.outY && Exchange(engine.shownY, bokeh.resultY)) {
    outY->data = engine.shownY->data[0];
  } else {
    CopyPlane(PlaneOf(*bokeh.resultY), out.y);
  }
  MergeChroma(*bokeh.resultU, *bokeh.resultV, out.uv);
}

// Leaves the newest frame that there is to show in the output.
void CollectOutput(stPreviewEngine& engine, tag_PlaneDesc* outY, tag_PlaneDesc* outUV,
                   const char* caller) {
  const stBokehThreadCtx& job = engine.bokehJob;
  const FrameView out = FrameOf(*outY, *outUV);
  if (engine.jobCounter <= engine.warmUp) {
    if (engine.dump.enabled) {
      LOG_ERROR(kProcTag, "[%s %d] Release input with frame number = %d at Line %d of %s ! \n",
                caller, __LINE__, engine.jobCounter, __LINE__, __FILE__);
    }
    CopyFrame(FrameOf(*engine.firstFrame), out);
  } else if (job.resultValid && engine.depthReady) {
    ShowResult(engine, outY, out);
  } else {
    if (engine.dump.enabled) {
      LOG_ERROR(
          kProcTag,
          "[%s %d] Release input with frame number = %d, Tag = %d, %d, %d at Line %d of %s ! \n",
          caller, __LINE__, engine.jobCounter, job.resultValid, engine.depthReady, job.ctrl.done(),
          __LINE__, __FILE__);
    }
    CopyPlane(PlaneOf(*engine.prevY), out.y);
    MergeChroma(*engine.prevU, *engine.prevV, out.uv);
  }
}

// Whether the next blur needs new radii without a new depth. A new level counts too: it changes
// the radii.
bool FocusOrLevelMoved(const stPreviewEngine& engine) {
  const stBokehThreadCtx& job = engine.bokehJob;
  return job.level != engine.nextLevel || PreviewPointEqual(job.focus, engine.nextFocus) != 0;
}

}  // namespace

int PassDateToBokehModule(stPreviewEngine* eng, ZolvicImg* depth, bool depthChanged,
                          tag_PlaneDesc* outY, tag_PlaneDesc* outUV) {
  stPreviewEngine& engine = *eng;
  stBokehThreadCtx& job = engine.bokehJob;
  HandOff hand_off(job.ctrl, /*report_lock=*/false);
  CollectOutput(engine, outY, outUV, __func__);

  stBokehPreview& bokeh = job.context;
  job.level = engine.nextLevel;
  bokeh.depthChanged = depthChanged;
  job.focus = engine.nextFocus;
  if (depth) CopyFirstPlane(*depth, *bokeh.depth);
  CopyFirstPlane(*engine.prevY, *bokeh.inY);
  HandOver(engine.prevGuide, bokeh.guideY);
  HandOver(engine.prevU, bokeh.inU);
  HandOver(engine.prevV, bokeh.inV);
  return hand_off.Start();
}

int PassDateToDepthModule(stPreviewEngine* eng, tag_PlaneDesc* outY, tag_PlaneDesc* outUV) {
  stPreviewEngine& engine = *eng;
  stDepthThreadCtx& job = engine.depthJob;
  stPreviewDepth& depth = job.context;
  HandOff hand_off(job.ctrl);
  if (job.doRefine) {
    PassDateToBokehModule(eng, depth.refined, true, outY, outUV);
  } else {
    PassDateToBokehModule(eng, nullptr, FocusOrLevelMoved(engine), outY, outUV);
  }
  engine.recalcRequest |= job.recalcHomography;

  if (engine.jobInFlight == PREVIEW_JOB_STEREO) {
    CopyFirstPlane(*engine.mainD1, *depth.mainD1);
    CopyFirstPlane(*engine.auxD1, *depth.auxD1);
  } else if (engine.jobInFlight == PREVIEW_JOB_REFINE) {
    CopyFirstPlane(*engine.MainAtRefineSize(), *depth.mainD2);
    if (engine.accel)
      LOGGED_STEP(kProcTag, ZolvicResize, engine.aiMask.mask.get(), depth.mask,
                  ZOLVIC_RESIZE_BILINEAR);
  } else {
    return hand_off.Release();
  }
  engine.depthReady |= job.doRefine;
  job.doStereo = engine.jobInFlight == PREVIEW_JOB_STEREO;
  job.doRefine = engine.jobInFlight == PREVIEW_JOB_REFINE;
  job.frameValue = engine.frameValue;
  depth.jobValue = static_cast<uint32_t>(engine.frameValue);
  return hand_off.Start();
}

int PreviewDispatchJobs(stPreviewEngine* eng, tag_PlaneDesc* outY, tag_PlaneDesc* outUV) {
  // A slow refine job costs this frame its depth job, rather than holding up the preview.
  const auto refining = [&job = eng->depthJob] { return job.doRefine && !job.ctrl.done(); };
  for (int naps = 0; naps < 3 && refining(); ++naps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (refining()) {
    PassDateToBokehModule(eng, nullptr, FocusOrLevelMoved(*eng), outY, outUV);
  } else {
    PassDateToDepthModule(eng, outY, outUV);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
