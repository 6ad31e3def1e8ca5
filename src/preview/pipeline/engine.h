// The record behind the host's handle: all the buffers, contexts and threads of one pipeline.
//
// Three frames are in flight. While Proc copies frame n in, the main thread has prepared n - 1 and
// the bokeh thread blurs n - 2, so Proc returns n - 3. Depth runs beside them at its own pace.
#pragma once

#include "basic/utils/memory.h"
#include "preview/pipeline/input_dump.h"
#include "preview/pipeline/person_mask.h"
#include "preview/pipeline/pipeline_common.h"
#include "preview/pipeline/thread_ctrl.h"
#include "preview/pipeline/timing.h"
#include "zolvic/bokeh_effect.h"
#include "zolvic/rectify.h"
#include "zolvic/stereo_depth.h"

namespace zolvic {

// Guarded by ctrl.mutex, but the main thread, which alone writes the job's kind, reads it freely.
struct stDepthThreadCtx {
  bool recalcHomography;
  bool doStereo;  // Of the last job that was handed over.
  bool doRefine;
  int32_t frameValue;  // The host's value of the job's frame.
  stPreviewDepth context;
  stThreadCtrl ctrl;
};

// Guarded by ctrl.mutex. The pipeline owns the context's three result images.
struct stBokehThreadCtx {
  bool resultValid;
  bool resultWhole;  // The last job wrote all three result planes; a failed one may stop midway.
  int32_t level;
  ZolvicPoint focus;
  stBokehPreview context;
  stThreadCtrl ctrl;
};

struct stPreviewEngine {
  // Fixed at launch.
  bool accel;  // With OpenCL, the DSP and the person mask.
  ZolvicBokehHandle* bokehLib;
  TimingPeriods periods;
  uint32_t warmUp;    // The pipeline begins with the frame warmUp - 2.
  int32_t divAccel1;  // The divisors of each configuration, as the file gives them.
  int32_t divAccel2;
  int32_t divCpu1;
  int32_t divCpu2;
  int32_t D1;  // Those in use: of the depth and the refine resolution.
  int32_t D2;
  int32_t orientation;

  // Whose the engine is: the Proc call's that cleared `idle`, or Destroy's once it set `closing`.
  std::atomic<bool> idle;  // No Proc call is running.
  bool closing;
  bool handedOver;  // Destroy gave up waiting: the Proc call frees the engine.

  // The host thread's.
  uint32_t frameCount;
  uint8_t prevTrigger;
  JobCycle jobCycle;  // Under the frame index's lock.

  // All that follows is guarded by mainThread.mutex.
  stThreadCtrl mainThread;

  // The newest frame.
  PreviewJobFlags jobFlags;     // Set by the timing controller for the frame being scheduled.
  PreviewJobFlags jobInFlight;  // The same, for the frame that the main thread works on.
  uint32_t jobCounter;
  int32_t frameValue;
  int32_t level;
  ZolvicPoint focus;
  uint32_t inputUVFormat;  // The host's code of the main UV plane.
  ImgPtr mainImg;          // NV12.
  ZolvicImg mainY;         // A grey header over the Y plane of mainImg; see PointMainY.
  ImgPtr auxImg;
  ImgPtr planeU;
  ImgPtr planeV;
  ImgPtr mainD1;
  ImgPtr auxD1;
  ImgPtr mainD1Copy;  // Not rectified.
  ImgPtr mainD2;      // These two are null when the divisors are equal.
  ImgPtr auxD2;

  // The frame before it, which the next bokeh job blurs. Its images trade places with the newest
  // frame's instead of being copied.
  int32_t nextLevel;
  ZolvicPoint nextFocus;
  ImgPtr prevY;  // NV12.
  ImgPtr prevGuide;
  ImgPtr prevU;
  ImgPtr prevV;

  ImgPtr firstFrame;  // Shown until the pipeline has filled.
  // What the next Proc call returns: {mainWidth, rows, pitch, pixels, format 0}. The Y plane is
  // that of shownY, which trades places with the bokeh job's finished result instead of taking a
  // copy.
  ImgPtr shownY;
  Block<uint8_t[]> outUVPixels;
  tag_PlaneDesc outY;
  tag_PlaneDesc outUV;
  bool depthReady;  // The bokeh thread has been given a refined depth.
  bool recalcRequest;

  stInputDump dump;
  stAIMaskCtx aiMask;
  stRectify rectify;
  stDepthThreadCtx depthJob;
  stBokehThreadCtx bokehJob;

  // Points mainY at mainImg, which trades places with prevY at each frame.
  void PointMainY() {
    ZolvicInitImg(&mainY, {mainImg->width, mainImg->height}, 1, {ZOLVIC_IMG_GRAY}, 0,
                  mainImg->data[0], mainImg->pitch[0]);
  }

  ZolvicImg* MainAtRefineSize() const { return (mainD2 ? mainD2 : mainD1).get(); }
  ZolvicImg* AuxAtRefineSize() const { return (auxD2 ? auxD2 : auxD1).get(); }
};

// Reads the parameter file into the engine and its three stages. `accel` must be set.
int ZOLVIC_PreviewReadParamsFromJSON(const char* path, stPreviewEngine* eng, int32_t* calibMode,
                                     int32_t aspect);

// All of Launch between the start of the libraries and that of the threads.
int ZOLVIC_PreviewMallocMomery(stPreviewEngine* eng, const tag_LaunchParam& param);

// Stops the threads and the libraries and frees the engine, in any state of its launch.
void FreeEngine(stPreviewEngine* engine);

// Releases what the engine's members do not, also after a set-up that failed part of the way.
void ReleaseStages(stPreviewEngine& engine);

// The bodies of the three threads, on the engine, its depthJob and its bokehJob. Each ends its
// thread through pthread_exit with a null value once the thread is stopped.
void* ThreadMainProcess(void* arg);
void* ThreadDepthProcess(void* arg);
void* ThreadBokehProcess(void* arg);

// The end of the main thread's job: it feeds the other two threads and fills the output planes,
// which are the engine's own outY and outUV. Always 0.
int PreviewDispatchJobs(stPreviewEngine* eng, tag_PlaneDesc* outY, tag_PlaneDesc* outUV);

// Hands the depth thread its job, and the bokeh thread the newest refined depth; 0.
int PassDateToDepthModule(stPreviewEngine* eng, tag_PlaneDesc* outY, tag_PlaneDesc* outUV);
// Collects the finished blur into the output planes and starts that of the previous frame, with
// `depth` when it is new (else null); 0.
int PassDateToBokehModule(stPreviewEngine* eng, ZolvicImg* depth, bool depthChanged,
                          tag_PlaneDesc* outY, tag_PlaneDesc* outUV);

}  // namespace zolvic
