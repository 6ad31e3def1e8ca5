#include "algos/bokeh/core/target.h"

#include "algos/bokeh/core/dyn_spot.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/core/match_points.h"
#include "algos/bokeh/none/disk_blur.h"
#include "algos/bokeh/none/dt_filter.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/hash_coord.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/none/noise.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "algos/bokeh/none/shared_matting.h"
#include "algos/bokeh/none/splat.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "algos/bokeh/none/wls_filter.h"

namespace zolvic {
namespace {

// The gather blur's temporaries, so that a blur of an image that fits them allocates nothing.
int BokehTargetNoneInit(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& /*cfg*/) {
  if (BokehAllocateGatherScratch(handle) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_NULL_PTR, "allocte mat failed");
}

int BokehTargetNoneUnit(ZolvicBokehHandle& handle) {
  BokehDeleteScratch(handle);
  return ZOLVIC_OK;
}

}  // namespace

ZolvicBokehTarget BokehTargetNone() {
  ZolvicBokehTarget row;
  row.id = ZOLVIC_BOKEH_TARGET_NONE;
  row.Init = BokehTargetNoneInit;
  row.Unit = BokehTargetNoneUnit;
  row.ThreadInitSplat = {ThreadInitSplatNone, "BokehTargetNoneThreadInitSplat",
                         "ThreadInitSplatNone", "ThreadInitSplatNone fail"};
  row.FillJudgement = {FillJudgementNone, "BokehTargetNoneFillJudgement", "FillJudgementNone",
                       "FillJudgementNone fail"};
  row.LUT = {LUTNone, "BokehTargetNoneLUT", "LUTNone", "LUTNone fail"};
  row.DynSpot = {DynSpotNone, "BokehTargetNoneDynSpot", "DynSpotNone", "DynSpotNone fail"};
  row.HashOrderedCoord = {HashOrderedCoordNone, "BokehTargetNoneHashOrderedCoord",
                          "HashOrderedCoordNone", "HashOrderedCoordNone fail"};
  row.PreviewBlurWithMask = {PreviewBlurWithMaskNone, "BokehTargetNonePreviewBlurWithMask",
                             "PreviewBlurWithMaskNone", "PreviewBlurWithMaskNone fail"};
  row.DiskBlur = {DiskBlurNone, "BokehTargetNoneDiskBlur", "DiskBlurNone", "DiskBlurNone fail"};
  row.BokehNoise = {BokehNoiseProcNone, "BokehTargetNoneBokehNoise", "BokehNoiseProcNone",
                    "BokehNoiseProcNone fail"};
  row.GenScatterTable = {GenScatterTableNone, "BokehTargetNoneGenScatterTable",
                         "GenScatterTableNone", "GenScatterTableNone fail"};
  row.ScatterBlur = {ScatterBlurNone, "BokehTargetNoneScatterBlur", "ScatterBlurNone",
                     "ScatterBlurNone fail"};
  row.DTFilter = {DtFilterNone, "BokehTargetNoneDTFilter", "DTFilterNone", "DTFilterNone fail"};
  row.WlsSpatialFilter = {WlsSpatialFilterNone, "BokehTargetNoneWlsSpatialFilter",
                          "WlsSpatialFilterNone", "WlsSpatialFilterNone fail"};
  row.MatchPoint = {MatchPointsNone, "BokehTargetNoneMatchPoint", "MatchPointNone",
                    "MatchPointsNone fail"};
  row.SharedMatting = {SharedMattingNone, "BokehTargetNoneSharedMatting", "SharedMattingNone",
                       "SharedMattingNone fail"};
  row.BM = {FindStereoCorrespondenceBMNone, "BokehTargetNoneBM", "FindStereoCorrespondenceBMNone",
            "FindStereoCorrespondenceBMNone fail"};
  row.GatherBlur = {GatherBlurNone, "BokehTargetNoneGatherBlur", "GatherBlurNone",
                    "GatherBlurNone fail"};
  return row;
}

}  // namespace zolvic
