/*
 * Matches stereo blocks on the DSP, for U8 and S16 disparity maps. The public function picks a row
 * by the map's type; both rows end in one routine that checks the restrictions, lists the
 * matrices, prepares two padded images and a cost line, fills the parameter block and makes the
 * call. The temporaries come from the handle's scratch for images up to the largest preview and
 * are allocated for larger ones. The lists are built before the temporaries exist, so that a
 * failure to make them can still deregister everything.
 */
#include "algos/bokeh/core/block_matcher.h"
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kMaxDisparities = 128;

struct Temporaries {
  // The padded images have the left image's channels; the crops those of the scratch.
  int Prepare(const ZolvicBokehHandle& handle, MatRef left_image, const ZolvicStereoBMParam& param,
              CallSite site) {
    const ZolvicSize image = left_image.size();
    const int window = param.sad_win_size;
    // A window of 9 adds 8 columns and 10 rows, so a 2000 by 1500 image becomes 2008 by 1510,
    // exactly the size of the padded scratch images.
    const ZolvicSize padded = {image.w + (window & ~1), image.h + ((window + 2) & ~1)};
    // The next multiple of 128 above the padded width less the disparities: 2008 columns and 64
    // disparities give 2072, which is cut to 2048. The line then holds 3 bytes for each column and
    // image row, or 5 from a window of 16 on.
    const int64_t columns = (padded.w + 128 - param.num_disp) & ~127;
    const ZolvicSize line = {Saturate<int>(columns * image.h * (window < 16 ? 3 : 5)), 1};

    // The size of the image decides here, not that of its padded copy. Either side beyond the
    // limit is enough to allocate all three temporaries.
    if (image.w > kLargestPreview.w || image.h > kLargestPreview.h) {
      ZOLVIC_TRY(left.Create(padded, ZOLVIC_MAT_U8, 1, site, left_image.channels()));
      ZOLVIC_TRY(right.Create(padded, ZOLVIC_MAT_U8, 1, site, left_image.channels()));
      return cost_line.Create(line, ZOLVIC_MAT_U8, 1, site);
    }
    ZOLVIC_TRY(left.Crop(*handle.scratch[kBMPaddedLeft], padded, site));
    ZOLVIC_TRY(right.Crop(*handle.scratch[kBMPaddedRight], padded, site));
    return cost_line.Crop(*handle.scratch[kBMCostLine], line, site);
  }

  CdspTemporary left, right, cost_line;
};

BokehBMCdspParam BlockOf(const StereoBMOperands& o, const ZolvicStereoBMParam& p, bool photo) {
  // A uniqueness ratio of 100 becomes 4096. The U8 step is a whole division, so 64 disparities
  // give 4 and 128 give 2. For an S16 map the invalid value lies one disparity below the smallest,
  // in units of 1/256: a min_disp of 0 gives -256. The division needs num_disp to be at least 1,
  // which the caller has checked.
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
          photo ? static_cast<int16_t>((p.min_disp - 1) * 256) : 0,
          photo ? p.keep_rejected : 0,
          CdspThreads(p.dsp_threads)};
}

// The two variants differ in their restrictions, parameter words and outputs: the `photo` variant
// takes an S16 map, the other a U8 map.
int MatchBlocksCdsp(ZolvicBokehHandle& handle, const StereoBMOperands& o,
                    const ZolvicStereoBMParam& param, bool photo, CallSite site) {
  const int map_type = photo ? ZOLVIC_MAT_S16 : ZOLVIC_MAT_U8;
  // Without a disparity the block's word 44 would divide by 0.
  if (o.disparity.type() != map_type || param.num_disp > kMaxDisparities || param.num_disp < 1 ||
      (photo && param.sad_win_size != 9)) {
    return Fail(ZOLVIC_ERR_NULL_PTR,
                "the param restrictions: num_disp <= 128 && sad_win_size == 9 && preview pattern",
                site);
  }
  ZOLVIC_TRY(CheckImageKind({&o.left, &o.right, &o.disparity}, site));

  // Both variants are timed under this one name, whichever kernel was entered.
  StepTimer timer(handle.prof, "FindStereoCorrespondenceBMCdsp");
  Temporaries work;
  // Each side map goes when it is there, after the disparity, and the cost last; they are
  // registered after the cost line. The temporaries are in the list before they are made.
  const ZolvicMat* outputs[5] = {&o.disparity};
  const ZolvicMat* registered[10] = {&o.left, &o.right, work.left.get(), work.right.get(),
                                     &o.disparity};
  // The counts start at the entries already filled in above. With a cost map and all three side
  // maps they reach 5 and 10, the full length of the arrays, so another matrix needs longer ones.
  size_t count = 1, registering = 5;
  if (o.cost.data) registered[registering++] = &o.cost;
  registered[registering++] = work.cost_line.get();
  if (photo) {
    // Only the S16 variant returns side maps. One without data is left out of both lists, and
    // those after it move up.
    for (const ZolvicMat* side : {&o.aux0, &o.aux1, &o.aux2}) {
      if (!side->data) continue;
      outputs[count++] = side;
      registered[registering++] = side;
    }
  }
  // The cost map is registered before the cost line but comes last among the outputs, so the two
  // lists have to be extended at different points.
  if (o.cost.data) outputs[count++] = &o.cost;
  // Nothing has been registered yet, but the whole list is deregistered as on the other paths.
  // Temporaries that were not made have no data and are skipped.
  if (const int status = work.Prepare(handle, o.left, param, site); status != ZOLVIC_OK) {
    DeregisterBokehCdsp({registered, registering});
    return status;
  }
  timer.Lap("CreateMat");

  BokehBMCdspParam block = BlockOf(o, param, photo);
  // The temporaries go in as inputs, ahead of the two images, and the order here differs from that
  // of registration.
  return CallBokehCdsp(handle, &timer, {registered, registering},
                       {work.left.get(), work.right.get(), work.cost_line.get(), &o.left, &o.right},
                       {outputs, count}, "bokeh_bm", block, {}, site);
}

// The kernels' frame: the dispatcher has checked the pointers.
int MatchBlocksCdspOf(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                      ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                      void* buffer, int dy0, int dy1, bool photo, CallSite site) {
  // The operands gather the matrices and the row range dy0 to dy1 into one record. The references
  // taken here rely on the pointers having been checked.
  return MatchBlocksCdsp(*handle,
                         StereoBMOperandsOf(left, right, disparity, cost, *param, buffer, dy0, dy1),
                         *param, photo, site);
}

}  // namespace

// The last argument is `photo`: false for the kernel of U8 maps and true for that of S16 maps.
ZOLVIC_STEREO_BM_KERNEL_OF(FindStereoCorrespondenceBMCdspU8, MatchBlocksCdspOf, false)
ZOLVIC_STEREO_BM_KERNEL_OF(FindStereoCorrespondenceBMCdspS16, MatchBlocksCdspOf, true)

int FindStereoCorrespondenceBMCdsp(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                   ZolvicMat* disparity, ZolvicMat* cost,
                                   const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                   int dy1) {
  // The rows are keyed by the type of the disparity map, and must agree with the type that
  // MatchBlocksCdsp requires for each `photo` value.
  static constexpr StereoBMKernelRow kRows[] = {
      {{ZOLVIC_MAT_U8, 0}, FindStereoCorrespondenceBMCdspU8, "block match for bokeh preview"},
      {{ZOLVIC_MAT_S16, 0}, FindStereoCorrespondenceBMCdspS16, "block match for bokeh photo"},
  };
  return RunStereoBMRow(kRows, handle, left, right, disparity, cost, param, buffer, dy0, dy1,
                        CallSite(__LINE__, __func__));
}

}  // namespace zolvic
