// The timing controller, which gives each frame at most one job besides the blur.
#pragma once

#include <cstdint>

struct cJSON;

namespace zolvic {

struct stPreviewEngine;

enum PreviewJobFlags : uint32_t {
  PREVIEW_JOB_NONE = 0,
  PREVIEW_JOB_CALIB = 1,    // Align the two cameras anew.
  PREVIEW_JOB_STEREO = 2,   // Rectify and match.
  PREVIEW_JOB_REFINE = 4,   // Find the person and make the newest disparity dense.
  PREVIEW_JOB_TRIGGER = 8,  // The host's trigger was taken; never leaves the controller.
};

// Calibration, stereo or trigger: the auxiliary frame is read and the rectification runs.
constexpr bool UsesAuxFrame(PreviewJobFlags job) {
  return (job & (PREVIEW_JOB_CALIB | PREVIEW_JOB_STEREO | PREVIEW_JOB_TRIGGER)) != 0;
}

// Calibration or stereo: the rectification sets up and releases its per-frame state.
constexpr bool RectifiesEachPic(PreviewJobFlags job) {
  return (job & (PREVIEW_JOB_CALIB | PREVIEW_JOB_STEREO)) != 0;
}

// In frames since the last calibration frame.
struct TimingPeriods {
  int32_t calibPeriod;  // 0: only on the host's trigger.
  int32_t stereoPeriod;
  int32_t refinePeriod;
  int32_t triggerGuard;  // A trigger up to here is ignored.
};

// Where one engine stands in the cycle of jobs. The frame index belongs to the process, and an
// engine starts from it, but engines that take turns would split its values, and so the jobs,
// between them by parity. So each goes on from its own place while another moves the index.
struct JobCycle {
  uint64_t id = 0;  // 0 until the first frame.
  uint32_t place = 0;
};

// Sets eng->periods from the aspect class's section of `structTC`, either of which may be absent;
// an unknown aspect class leaves them alone.
void PreviewReadParamsFromJSON_TimingCtrl(cJSON* structTC, stPreviewEngine* eng, int32_t aspect);

// The next frame's job. Without a cycle it takes and moves the process's frame index alone.
PreviewJobFlags ScheduleNextJob(const TimingPeriods& periods, uint8_t& prevTrigger, uint8_t trigger,
                                JobCycle* cycle = nullptr);

// The job that ScheduleNextJob would give the engine of `cycle` now, without moving anything.
PreviewJobFlags PeekNextJob(const TimingPeriods& periods, uint8_t prevTrigger, uint8_t trigger,
                            const JobCycle& cycle);

// Sets eng->jobFlags for the next frame, from the engine's periods and its place in the cycle.
void ZOLVIC_PreviewBokehTimingCtrl(stPreviewEngine* eng, uint8_t* prevTrigger,
                                   const uint8_t* trigger);

}  // namespace zolvic
