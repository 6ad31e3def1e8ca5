/*
 * Holds the public entries of the four operators and the operand checks that their back ends
 * share. An entry without `impl` forwards to its Impl twin with the default. The twin turns the
 * handles into ZolvicMat views, picks a back end by `impl` and calls it with pointers to those
 * views. The back end then calls the matching check from the end of this file before it touches a
 * pixel, so the checks also hold for code that calls a back end directly.
 */
#include "basic/video_bokeh/video_bokeh.h"

#include <algorithm>

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

using Mats = std::initializer_list<const ZolvicMat*>;

constexpr char kOtherChannels[] = "the channel should be same!\n";
constexpr char kNotOneChannel[] = "the channel should be 1!\n";
// Shared by three of the checks; the check of the division passes a text of its own, which ends
// differently.
constexpr char kNotU8[] = "type isn't U8";

bool HaveChannels(Mats mats, int channels) {
  return std::all_of(mats.begin(), mats.end(),
                     [=](const ZolvicMat* mat) { return mat->channels() == channels; });
}

int CheckSizesAndTypes(Mats mats, const char* type_info, CallSite site) {
  // Sizes are compared with the first matrix of the list, and all of them before any type. If the
  // first matrix has the wrong type and the third the wrong size, the size is what gets reported.
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(
        Require(mat->size() == (*mats.begin())->size(), "height or width not same!\n", site));
  }
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->type() == ZOLVIC_MAT_U8, type_info, site));
  }
  return ZOLVIC_OK;
}

// Null for an `impl` that the operator lacks.
template <typename BackEnd>
BackEnd* Choose(int impl, BackEnd* portable, BackEnd* neon, BackEnd* cdsp = nullptr) {
  // The default means NEON, so its limits apply to the entries without `impl`:
  // ZolvicVideoBokehImgFusion refuses three-channel images, which need an explicit
  // ZOLVIC_IMPL_NONE or ZOLVIC_IMPL_CDSP.
  if (impl == ZOLVIC_IMPL_DEFAULT || impl == ZOLVIC_IMPL_NEON) return neon;
  if (impl == ZOLVIC_IMPL_NONE) return portable;
  return impl == ZOLVIC_IMPL_CDSP ? cdsp : nullptr;
}

}  // namespace

int ZolvicVideoBokehImgFusion(const void* a, const void* b, const void* mask, void* dst) {
  return ZolvicVideoBokehImgFusionImpl(a, b, mask, dst, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicVideoBokehImgFusionImpl(const void* a, const void* b, const void* mask, void* dst,
                                  int impl) {
  ZolvicMat first, second, weights, out;
  // The operands are viewed before `impl` is looked at, so a bad operand is reported ahead of an
  // unknown back end.
  ZOLVIC_TRY(ViewOperands({{a, first}, {b, second}, {mask, weights}, {dst, out}}));
  const auto back_end = Choose(impl, BokehImgFusionC, BokehImgFusionNeon, BokehImgFusionCdsp);
  if (!back_end) return FailImpl();
  // These pointers are to locals and never null. The null tests in the checks matter to callers
  // that reach a back end without this entry.
  return back_end(&first, &second, &weights, &out);
}

int ZolvicVideoBokehMaskBinar(const void* mask, const void* src, void* inv, void* out) {
  return ZolvicVideoBokehMaskBinarImpl(mask, src, inv, out, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicVideoBokehMaskBinarImpl(const void* mask, const void* src, void* inv, void* out,
                                  int impl) {
  ZolvicMat weights, in, inverse, weighted;
  ZOLVIC_TRY(ViewOperands({{mask, weights}, {src, in}, {inv, inverse}, {out, weighted}}));
  const auto back_end = Choose(impl, BokehMaskBinarC, BokehMaskBinarNeon, BokehMaskBinarCdsp);
  if (!back_end) return FailImpl();
  return back_end(&weights, &in, &inverse, &weighted);
}

int ZolvicVideoBokehDivideAndImgFusion(const void* num, const void* den, const void* img,
                                       const void* mask, void* dst) {
  return ZolvicVideoBokehDivideAndImgFusionImpl(num, den, img, mask, dst, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicVideoBokehDivideAndImgFusionImpl(const void* num, const void* den, const void* img,
                                           const void* mask, void* dst, int impl) {
  ZolvicMat dividend, divisor, sharp, weights, out;
  ZOLVIC_TRY(
      ViewOperands({{num, dividend}, {den, divisor}, {img, sharp}, {mask, weights}, {dst, out}}));
  const auto back_end = Choose(impl, BokehDivideAndImgFusionC, BokehDivideAndImgFusionNeon,
                               BokehDivideAndImgFusionCdsp);
  if (!back_end) return FailImpl();
  return back_end(&dividend, &divisor, &sharp, &weights, &out);
}

int ZolvicVideoBokehGammaTrans(const void* src, void* dst, float gamma) {
  return ZolvicVideoBokehGammaTransImpl(src, dst, gamma, ZOLVIC_IMPL_DEFAULT);
}

int ZolvicVideoBokehGammaTransImpl(const void* src, void* dst, float gamma, int impl) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  // No DSP candidate is given, so ZOLVIC_IMPL_CDSP yields null here and ends in FailImpl.
  const auto back_end = Choose(impl, GammaTransformU8ToU8C, GammaTransformU8ToU8Neon);
  if (!back_end) return FailImpl();
  return back_end(&in, &out, gamma);
}

int CheckBokehImgFusion(const ZolvicMat* a_mat, const ZolvicMat* b_mat, const ZolvicMat* mask_mat,
                        const ZolvicMat* dst_mat, bool neon, CallSite site) {
  if (!a_mat || !b_mat || !mask_mat || !dst_mat) return FailNull(site);
  const ZolvicMat &a = *a_mat, &b = *b_mat, &mask = *mask_mat, &dst = *dst_mat;
  const int channels = a.channels();
  // The mask is left out, as it keeps one channel even when the images have three.
  ZOLVIC_TRY(Require(HaveChannels({&a, &b, &dst}, channels), kOtherChannels, site));
  if (neon) {
    // Testing `a` is enough for the images, since b and dst were just found to have as many
    // channels. Three-channel images with a one-channel mask therefore fail here but pass the
    // other branch.
    ZOLVIC_TRY(Require(HaveChannels({&a, &mask}, 1), kNotOneChannel, site));
  } else {
    ZOLVIC_TRY(Require((channels == 1 || channels == 3) && mask.channels() == 1,
                       "the channel should be 1 or 3!\n", site));
  }
  return CheckSizesAndTypes({&a, &b, &mask, &dst}, kNotU8, site);
}

int CheckBokehMaskBinar(const ZolvicMat* mask, const ZolvicMat* src, const ZolvicMat* inv,
                        const ZolvicMat* out, CallSite site) {
  if (!mask || !src || !inv || !out) return FailNull(site);
  // A named list keeps its array of pointers alive for both checks below.
  const Mats all = {mask, src, inv, out};
  ZOLVIC_TRY(Require(HaveChannels(all, 1), kNotOneChannel, site));
  return CheckSizesAndTypes(all, kNotU8, site);
}

int CheckBokehDivideAndImgFusion(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                                 const ZolvicMat* mask, const ZolvicMat* dst, CallSite site) {
  if (!num || !den || !img || !mask || !dst) return FailNull(site);
  const Mats all = {img, num, den, mask, dst};
  // Two steps with two messages: operands that disagree with img get the first, and operands that
  // agree on, say, three channels get the second. After both, every operand has one channel. As
  // img leads the list, it is also the one the sizes are compared with.
  ZOLVIC_TRY(Require(HaveChannels(all, img->channels()), kOtherChannels, site));
  ZOLVIC_TRY(Require(img->channels() == 1, kNotOneChannel, site));
  return CheckSizesAndTypes(all, "type isn't U8!\n", site);
}

int CheckGammaTransform(const ZolvicMat* src, const ZolvicMat* dst, CallSite site) {
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(Require(HaveChannels({src, dst}, 1), "the channel not be 1!\n", site));
  // Equal sizes matter because the plane functions loop over the size of dst and read src at the
  // same positions.
  return CheckSizesAndTypes({src, dst}, kNotU8, site);
}

}  // namespace zolvic
