#include "preview/pipeline/timing.h"

#include <mutex>

#include "preview/pipeline/pipeline_common.h"

namespace zolvic {
namespace {

std::mutex g_index_mutex;
uint32_t g_frame_index = 0;  // Frames since the last calibration frame, up to INT32_MAX.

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

}  // namespace

TimingPeriods PreviewReadParamsFromJSON_TimingCtrl(const ParamSection& structTC, uint32_t aspect) {
  constexpr const char* kSections[] = {"Struct_4_3", "Struct_16_9", "Struct_full"};
  if (aspect >= std::size(kSections)) {
    LOG_ERROR_HERE(kLaunchTag, "bokeh frame error!\n");
    return {};
  }
  const ParamSection keys = structTC.Section(kSections[aspect]);
  return {keys.IntOr("paramH", 29), keys.IntOr("paramWS", 2), keys.IntOr("paramD", 2),
          keys.IntOr("paramL", 10)};
}

PreviewJobFlags ZOLVIC_PreviewBokehTimingCtrl(const TimingPeriods& periods, uint8_t& prevTrigger,
                                              uint8_t trigger) {
  const bool rising = prevTrigger == 0 && trigger != 0;
  prevTrigger = trigger;

  const std::lock_guard lock(g_index_mutex);
  const bool triggered = rising && g_frame_index > static_cast<uint32_t>(periods.triggerGuard);
  const PreviewJobFlags job = triggered ? PREVIEW_JOB_CALIB : PeriodicJob(periods, g_frame_index);
  if (job == PREVIEW_JOB_CALIB) g_frame_index = 0;
  LOG_DEBUG(kProcTag, "[%s] int frm idx = %d, period = [%d %d %d], porcess enabler = %d \n",
            __func__, g_frame_index, periods.calibPeriod, periods.stereoPeriod,
            periods.refinePeriod, job);
  g_frame_index = (g_frame_index + 1) & INT32_MAX;
  return job;
}

}  // namespace zolvic
