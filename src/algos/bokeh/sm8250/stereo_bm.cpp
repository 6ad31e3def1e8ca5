#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kMaxDisparities = 128;

bool IsPhoto(const StereoBMOperands& o) { return o.disparity.type() == ZOLVIC_MAT_S16; }

struct Temporaries {
  int Prepare(const ZolvicBokehHandle& handle, ZolvicSize image, const ZolvicStereoBMParam& param) {
    const int window = param.sad_win_size;
    const ZolvicSize padded = {image.w + (window & ~1), image.h + ((window + 2) & ~1)};
    // At least one vector, also for an image narrower than the range of disparities.
    const int64_t columns = std::max((padded.w + 128 - param.num_disp) & ~127, 128);
    const ZolvicSize line = {Saturate<int>(columns * image.h * (window < 16 ? 3 : 5)), 1};

    if (image.w > kLargestPreview.w || image.h > kLargestPreview.h) {
      ZOLVIC_TRY(left.Create(padded, ZOLVIC_MAT_U8));
      ZOLVIC_TRY(right.Create(padded, ZOLVIC_MAT_U8));
      return cost_line.Create(line, ZOLVIC_MAT_U8);
    }
    ZOLVIC_TRY(left.Crop(*handle.scratch[kBMPaddedLeft], padded));
    ZOLVIC_TRY(right.Crop(*handle.scratch[kBMPaddedRight], padded));
    return cost_line.Crop(*handle.scratch[kBMCostLine], line);
  }

  CdspTemporary left, right, cost_line;
};

BokehBMCdspParam BlockOf(const StereoBMOperands& o, const ZolvicStereoBMParam& p) {
  return {p.pre_filter_type,
          p.pre_filter_size,
          p.pre_filter_cap,
          p.sad_win_size,
          p.min_disp,
          p.num_disp,
          p.texture_threshold,
          Saturate<int32_t>(p.uniqueness_ratio * kPercentInQ12),
          p.dsp0,
          p.dsp1,
          p.dsp2,
          256 / p.num_disp,
          o.dy0,
          o.dy1,
          IsPhoto(o) ? static_cast<int16_t>((p.min_disp - 1) * 256) : 0,
          IsPhoto(o) ? p.keep_rejected : 0,
          CdspThreads(p.dsp_threads)};
}

int MatchBlocksCdsp(ZolvicBokehHandle& handle, const StereoBMOperands& o,
                    const ZolvicStereoBMParam& param) {
  if (param.num_disp > kMaxDisparities || (IsPhoto(o) && param.sad_win_size != 9)) {
    return Fail(ZOLVIC_ERR_NULL_PTR,
                "the param restrictions: num_disp <= 128 && sad_win_size == 9 && preview pattern");
  }
  ZOLVIC_TRY(CheckImageKind({&o.left, &o.right, &o.disparity}));

  const std::lock_guard lock(handle.cdsp->match_mutex);
  StepTimer timer(handle.prof, __func__);
  Temporaries work;
  ZOLVIC_TRY(work.Prepare(handle, o.left.size(), param));
  timer.Lap("CreateMat");

  const ZolvicMat* outputs[5] = {&o.disparity, &o.aux0, &o.aux1, &o.aux2};
  size_t count = IsPhoto(o) ? 4 : 1;
  if (o.cost.data) outputs[count++] = &o.cost;
  return RunOnBokehCdsp(
      handle, {work.left.get(), work.right.get(), work.cost_line.get(), &o.left, &o.right},
      {outputs, count}, "bokeh_bm", BlockOf(o, param));
}

}  // namespace

int FindStereoCorrespondenceBMCdsp(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                   const ZolvicStereoBMParam& param) {
  ZOLVIC_TRY(CheckStereoBM(operands, param));
  if (MatchBlocksCdsp(handle, operands, param) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_BAD_ARG, "impl return error");
}

}  // namespace zolvic
