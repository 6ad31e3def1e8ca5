// The two operations of the live preview. The portable cores need no temporaries, but those that
// arrive must be as large as a DSP would need them.
#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "basic/utils/saturate.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

void ExpectPadded(const ZolvicMat& temporary, const ZolvicMat& image, int64_t margins) {
  Expect(temporary.width() >= image.width() + margins &&
         temporary.height() >= image.height() + margins);
}

// The images arrive prefiltered.
ZolvicStereoBMParam ParamOf(const BokehBMCdspParam& block) {
  ZolvicStereoBMParam param{};
  param.pre_filter_cap = block.pre_filter_cap;
  param.sad_win_size = block.sad_win_size;
  param.min_disp = block.min_disp;
  param.num_disp = block.num_disp;
  param.texture_threshold = block.texture_threshold;
  param.uniqueness_ratio = RoundAway<int32_t>(block.uniqueness_q12 / kPercentInQ12);
  param.keep_rejected = block.keep_rejected != 0;
  return param;
}

void MatchBlocks(const Call& call) {
  const auto block = call.Params<BokehBMCdspParam>();
  const bool photo = call.out[0].type() == ZOLVIC_MAT_S16;
  const size_t maps = photo ? 4 : 1;
  Expect(call.in.size() == 5 && (call.out.size() == maps || call.out.size() == maps + 1));
  Expect(block.dy0 <= 0 && block.dy1 <= 0);  // Rows around the images lie outside their buffers.

  StereoBMOperands o{};
  o.left = call.in[3].Mat(ZOLVIC_MAT_U8);
  o.right = call.in[4].Mat(ZOLVIC_MAT_U8);
  o.disparity = call.out[0].Mat(photo ? ZOLVIC_MAT_S16 : ZOLVIC_MAT_U8);
  if (photo) {
    o.aux0 = call.out[1].Mat(ZOLVIC_MAT_U8);
    o.aux1 = call.out[2].Mat(ZOLVIC_MAT_U8);
    o.aux2 = call.out[3].Mat(ZOLVIC_MAT_U8);
  }
  if (call.out.size() > maps) o.cost = call.out[maps].Mat(call.out[maps].type());
  for (const int i : {0, 1}) {
    ExpectPadded(call.in[i].Mat(ZOLVIC_MAT_U8), o.left, block.sad_win_size & ~1);
  }
  // The DSP's own work memory, as the host's buffer would be, kept from one call to the next.
  const ZolvicStereoBMParam param = ParamOf(block);
  const Scratch work(StereoBMBufferBytes(param, o.left.height()));
  o.buffer = work.data();
  ExpectOk(MatchBlocksNone(o, param));
}

void GatherBlur(const Call& call) {
  const auto block = call.Params<BokehGatherBlurCdspParam>(5, 1);
  for (const int i : {3, 4}) {
    ExpectPadded(call.in[i].Mat(ZOLVIC_MAT_U32), call.in[0].Mat(ZOLVIC_MAT_U8),
                 2 * (int64_t{block.radius} + 1));
  }
  ZolvicGatherBlurParam param{};
  param.radius = block.radius;
  param.first_level = block.first_level;
  param.blend_threshold = block.blend_threshold;
  param.weight_scale = block.weight_scale;
  param.scale = block.scale;
  param.outer_weight = block.outer_weight;
  param.inner_weight = block.inner_weight;
  param.mode = block.mode;
  // What the portable blur refuses, the DSP refuses without a word.
  const ZolvicGatherBlurTable table = block.table.Unpack();
  const auto src = call.in[0].Plane<const uint8_t>();
  const auto weight = call.in[1].Plane<const uint16_t>();
  const auto radius = call.in[2].Plane<const uint8_t>();
  const auto dst = call.out[0].Plane<uint8_t>();
  Expect(
      !GatherBlurFault(MatOver(src), MatOver(weight), table, MatOver(radius), param, MatOver(dst)));
  ExpectOk(GatherBlurPlanes(src, weight, table, radius, param, dst));
}

const Operations kOperations = {{"bokeh_bm", MatchBlocks}, {"bokeh_gather_blur", GatherBlur}};

}  // namespace
}  // namespace zolvic::dsp
