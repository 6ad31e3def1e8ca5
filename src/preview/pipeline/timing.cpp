#include "preview/pipeline/timing.h"

#include <mutex>

#include "preview/helpers/param_section.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

std::mutex g_index_mutex;    // Guards the three below and every JobCycle.
uint32_t g_frame_index = 0;  // Frames since the last calibration frame, up to INT32_MAX.
uint64_t g_last_cycle = 0;   // Of the engine that moved the index last; 0 for none.
uint64_t g_cycles = 0;

// A lone engine, or one that the index was last moved for, or by no engine, follows the index.
uint32_t& PlaceOf(JobCycle* cycle) {
  if (!cycle) {
    g_last_cycle = 0;
    return g_frame_index;
  }
  if (cycle->id == 0) {  // A new engine goes on from the process's index.
    cycle->id = ++g_cycles;
    cycle->place = g_frame_index;
  }
  if (g_last_cycle == 0 || g_last_cycle == cycle->id) cycle->place = g_frame_index;
  g_last_cycle = cycle->id;
  return cycle->place;
}

uint32_t Remainder(uint32_t index, uint32_t period) { return period != 0 ? index % period : index; }

PreviewJobFlags PeriodicJob(const TimingPeriods& periods, uint32_t index) {
  if (periods.calibPeriod != 0 && Remainder(index, periods.calibPeriod) == 0) {
    return PREVIEW_JOB_CALIB;
  }
  if (Remainder(index, periods.stereoPeriod) == 1) return PREVIEW_JOB_STEREO;
  const uint32_t refine_period = periods.refinePeriod;
  const uint32_t refine_phase = refine_period > 2 ? 2 : 0;
  return Remainder(index, refine_period) == refine_phase ? PREVIEW_JOB_REFINE : PREVIEW_JOB_NONE;
}

PreviewJobFlags JobAt(const TimingPeriods& periods, uint32_t index, bool rising) {
  uint32_t job = PeriodicJob(periods, index);
  if (rising && index > static_cast<uint32_t>(periods.triggerGuard)) job |= PREVIEW_JOB_TRIGGER;
  // A taken trigger leaves as a calibration frame alone.
  return (job & PREVIEW_JOB_TRIGGER) != 0 ? PREVIEW_JOB_CALIB : static_cast<PreviewJobFlags>(job);
}

}  // namespace

void PreviewReadParamsFromJSON_TimingCtrl(cJSON* structTC, stPreviewEngine* eng, int32_t aspect) {
  constexpr const char* kSections[] = {"Struct_4_3", "Struct_16_9", "Struct_full"};
  if (static_cast<uint32_t>(aspect) >= std::size(kSections)) {
    LOG_ERROR_HERE(kLaunchTag, "bokeh frame error!\n");
    return;
  }
  // Every key is optional, so a bad one is logged and read as 0 without stopping the launch.
  bool valid = true;
  const ParamSection keys = ParamSection(structTC, kLaunchTag, valid).Section(kSections[aspect]);
  const TimingPeriods periods = {keys.IntOr("paramH", 29), keys.IntOr("paramWS", 2),
                                 keys.IntOr("paramD", 2), keys.IntOr("paramL", 10)};
  eng->periods = periods;
}

PreviewJobFlags ScheduleNextJob(const TimingPeriods& periods, uint8_t& prevTrigger, uint8_t trigger,
                                JobCycle* cycle) {
  const bool rising = prevTrigger == 0 && trigger != 0;
  prevTrigger = trigger;

  const std::lock_guard lock(g_index_mutex);
  uint32_t& index = PlaceOf(cycle);
  const PreviewJobFlags job = JobAt(periods, index, rising);
  if (job == PREVIEW_JOB_CALIB) index = 0;
  LOG_DEBUG(kProcTag, "[%s] int frm idx = %d, period = [%d %d %d], porcess enabler = %d \n",
            "ZOLVIC_PreviewBokehTimingCtrl", index, periods.calibPeriod, periods.stereoPeriod,
            periods.refinePeriod, job);
  index = (index + 1) & INT32_MAX;
  g_frame_index = index;
  return job;
}

PreviewJobFlags PeekNextJob(const TimingPeriods& periods, uint8_t prevTrigger, uint8_t trigger,
                            const JobCycle& cycle) {
  const std::lock_guard lock(g_index_mutex);
  const bool follows = cycle.id == 0 || g_last_cycle == 0 || g_last_cycle == cycle.id;
  return JobAt(periods, follows ? g_frame_index : cycle.place, prevTrigger == 0 && trigger != 0);
}

void ZOLVIC_PreviewBokehTimingCtrl(stPreviewEngine* eng, uint8_t* prevTrigger,
                                   const uint8_t* trigger) {
  eng->jobFlags = ScheduleNextJob(eng->periods, *prevTrigger, *trigger, &eng->jobCycle);
}

}  // namespace zolvic
