#include "algos/bokeh/core/target.h"

#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/stereo_bm.h"

namespace zolvic {

ZolvicBokehTarget BokehTargetNone() {
  ZolvicBokehTarget row;
  row.id = ZOLVIC_BOKEH_TARGET_NONE;
  row.BM = {FindStereoCorrespondenceBMNone, "BokehTargetNoneBM", "FindStereoCorrespondenceBMNone",
            "FindStereoCorrespondenceBMNone fail"};
  row.GatherBlur = {GatherBlurNone, "BokehTargetNoneGatherBlur", "GatherBlurNone",
                    "GatherBlurNone fail"};
  return row;
}

}  // namespace zolvic
