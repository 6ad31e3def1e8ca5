#include "algos/bokeh/core/target.h"

#include "algos/bokeh/arm/stereo_bm.h"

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
  row.BM = {FindStereoCorrespondenceBMWPNeon, "BokehTargetArmBM",
            "FindStereoCorrespondenceBMWPNeon", "FindStereoCorrespondenceBMWPNeon fail"};
  return row;
}

}  // namespace zolvic
