#include "algos/bokeh/core/target.h"

#include "algos/bokeh/arm/splat.h"
#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/core/fill_judgement.h"

namespace zolvic {
namespace {

int BokehTargetArmInit(ZolvicBokehHandle& handle) {
  return handle.thread_num >= 1 ? StartBokehPool(handle) : ZOLVIC_OK;
}

}  // namespace

ZolvicBokehTarget BokehTargetArm() {
  ZolvicBokehTarget row = BokehTargetNone();
  row.id = ZOLVIC_BOKEH_TARGET_ARM;
  row.Init = BokehTargetArmInit;
  row.ThreadInitSplat = {ThreadInitSplatNeon, "BokehTargetArmThreadInitSplat",
                         "ThreadInitSplatNeon", "ThreadInitSplatNeon fail"};
  row.FillJudgement = {FillJudgementNeon, "BokehTargetArmFillJudgement", "FillJudgementNeon", ""};
  row.BM = {FindStereoCorrespondenceBMWPNeon, "BokehTargetArmBM",
            "FindStereoCorrespondenceBMWPNeon", "FindStereoCorrespondenceBMWPNeon fail"};
  return row;
}

}  // namespace zolvic
