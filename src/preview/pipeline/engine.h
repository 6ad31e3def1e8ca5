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
  // The job words are written by the host thread under mainThread.mutex.
  PreviewJobFlags jobFlags;  // Set by the timing controller for the frame being scheduled.
  TimingPeriods periods;     // Fixed at launch.
  bool recalcRequest;        // The main thread's; asked for by the rectification and depth checks.
  PreviewJobFlags jobInFlight;  // For the frame that the main thread works on.
  stInputDump dump;             // Both recording calls run under mainThread.mutex.
  stAIMaskCtx aiMask;
  ImgPtr firstFrame;  // Shown until the pipeline has filled.

  // Whose the engine is: the Proc call's that cleared `idle`, or Destroy's once it set `closing`.
  std::atomic<bool> idle;  // No Proc call is running.
  bool closing;
  bool handedOver;  // Destroy gave up waiting: the Proc call frees the engine.

  // Fixed at launch.
  bool accel;         // With OpenCL, the DSP and the person mask.
  uint32_t warmUp;    // The pipeline begins with the frame warmUp - 2.
  int32_t divAccel1;  // The divisors of each configuration, as the file gives them.
  int32_t divAccel2;
  int32_t divCpu1;
  int32_t divCpu2;
  int32_t D1;  // Those in use: of the depth and the refine resolution.
  int32_t D2;

  // The host thread's.
  uint8_t prevTrigger;
  JobCycle jobCycle;  // Under the frame index's lock.

  // From here on guarded by mainThread.mutex: the newest frame.
  int32_t level;
  int32_t frameValue;
  uint32_t jobCounter;
  uint32_t frameCount;  // The host thread's alone.
  ZolvicPoint focus;
  int32_t orientation;     // Fixed at launch.
  uint32_t inputUVFormat;  // The host's code of the main UV plane.
  ImgPtr planeU;
  ImgPtr planeV;
  ImgPtr mainImg;   // NV12.
  ZolvicImg mainY;  // A grey header over the Y plane of mainImg; see PointMainY.
  ImgPtr auxImg;
  ImgPtr mainD1;
  ImgPtr mainD2;  // These two are null when the divisors are equal.
  ImgPtr auxD1;
  ImgPtr auxD2;
  ImgPtr mainD1Copy;  // Not rectified.

  // What the next Proc call returns: {mainWidth, rows, pitch, pixels, format 0}. The Y plane is
  // that of shownY, which trades places with the bokeh job's finished result instead of taking a
  // copy.
  ImgPtr shownY;
  Block<uint8_t[]> outUVPixels;
  tag_PlaneDesc outY;
  tag_PlaneDesc outUV;

  ZolvicBokehHandle* bokehLib;  // Fixed at launch.
  stRectify rectify;
  stDepthThreadCtx depthJob;
  stBokehThreadCtx bokehJob;

  // The frame before the newest, which the next bokeh job blurs. Its images trade places with the
  // newest frame's instead of being copied.
  int32_t nextLevel;
  ZolvicPoint nextFocus;
  bool depthReady;  // The bokeh thread has been given a refined depth.
  ImgPtr prevY;     // NV12.
  ImgPtr prevGuide;
  ImgPtr prevU;
  ImgPtr prevV;

  stThreadCtrl mainThread;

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
