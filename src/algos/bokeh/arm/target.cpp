#include "algos/bokeh/core/target.h"

#include "algos/bokeh/arm/dt_filter.h"
#include "algos/bokeh/arm/noise.h"
#include "algos/bokeh/arm/scatter_blur.h"
#include "algos/bokeh/arm/splat.h"
#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/arm/wls_filter.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/core/match_points.h"
#include "algos/bokeh/none/disk_blur.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "algos/bokeh/none/shared_matting.h"

namespace zolvic {
namespace {

// No gather-blur temporaries: the gather blur that this target borrows makes its own.
int BokehTargetArmInit(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& /*cfg*/) {
  return handle.thread_num >= 1 ? StartBokehPool(handle) : ZOLVIC_OK;
}

int BokehTargetArmUnit(ZolvicBokehHandle& handle) {
  StopBokehPool(handle);
  return ZOLVIC_OK;
}

}  // namespace

ZolvicBokehTarget BokehTargetArm() {
  ZolvicBokehTarget row = BokehTargetNone();
  row.id = ZOLVIC_BOKEH_TARGET_ARM;
  row.Init = BokehTargetArmInit;
  row.Unit = BokehTargetArmUnit;
  row.GenScatterTable = {GenScatterTableNone, "BokehTargetArmGenScatterTable",
                         "GenScatterTableNone", "GenScatterTableNone fail"};
  row.ThreadInitSplat = {ThreadInitSplatNeon, "BokehTargetArmThreadInitSplat",
                         "ThreadInitSplatNeon", "ThreadInitSplatNeon fail"};
  row.FillJudgement = {FillJudgementNeon, "BokehTargetArmFillJudgement", "FillJudgementNeon", ""};
  row.DiskBlur = {DiskBlurNeon, "BokehTargetArmDiskBlur", "DiskBlurNeon", "DiskBlurarm(none) fail"};
  row.BokehNoise = {BokehNoiseProcNeon, "BokehTargetArmBokehNoise", "BokehNoiseProcNeon",
                    "BokehNoiseProcNeon fail"};
  row.ScatterBlur = {ScatterBlurWPNeon, "BokehTargetArmScatterBlur", "ScatterBlurWPNeon",
                     "ScatterBlurWPNeon fail"};
  row.DTFilter = {DtFilterWPNeon, "BokehTargetArmDTFilter", "DTFilterNeon", "DTFilterNeon fail"};
  row.WlsSpatialFilter = {WlsSpatialFilterNeon, "BokehTargetArmWlsSpatialFilter",
                          "WlsSpatialFilterNeon", "WlsSpatialFilterNeon fail"};
  row.MatchPoint = {MatchPointsNeon, "BokehTargetArmMatchPoint", "MatchPointsNeon",
                    "MatchPointsNeon fail"};
  row.SharedMatting = {SharedMattingNeon, "BokehTargetArmSharedMatting", "SharedMattingNeon",
                       "SharedMattingarm(neon) fail"};
  row.BM = {FindStereoCorrespondenceBMWPNeon, "BokehTargetArmBM",
            "FindStereoCorrespondenceBMWPNeon", "FindStereoCorrespondenceBMWPNeon fail"};
  return row;
}

}  // namespace zolvic
