#include "algos/bokeh/core/target.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

using Target = ZolvicBokehTarget;

// A handle and the dispatcher that passed it, under whose name a refusal is reported.
struct Caller {
  // NOLINTNEXTLINE(google-explicit-constructor)
  Caller(ZolvicBokehHandle* passed, CallSite from = {}) : handle(passed), site(from) {}

  ZolvicBokehHandle* handle;
  CallSite site;
};

// The handle's word and its slot, which come before any view of the operands.
template <typename Slot>
int Admit(Caller caller, Slot Target::*which) {
  ZolvicBokehHandle* handle = caller.handle;
  const CallSite site = caller.site;
  if (!handle) return FailNull(site);
  ZOLVIC_TRY(Require(handle->magic == ZOLVIC_BOKEH_MAGIC, "bad param", site));
  if (!(handle->target_row->*which).kernel) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "target process_func fail", site);
  }
  return ZOLVIC_OK;
}

template <typename Slot, typename... Args>
int Dispatch(Caller caller, Slot Target::*which, Args&&... args) {
  ZOLVIC_TRY(Admit(caller, which));
  ZolvicBokehHandle* handle = caller.handle;
  const CallSite site = caller.site;
  const Slot& slot = handle->target_row->*which;

  ZOLVIC_TRY(
      AlgoGotoStatus(handle->status.get(), ALGO_STATUS_RUNNING, site.file, site.func, site.line));
  StepTimer timer(handle->prof, slot.wrapper);
  int status = Guarded([&] { return slot.kernel(*handle, args...); });
  if (status != ZOLVIC_OK && slot.failure) {
    status = PassOn(ZOLVIC_ERR_UNKNOWN, slot.failure, CallSite(__LINE__, slot.wrapper));
  } else {
    timer.Lap(slot.label);
  }
  AlgoGotoStatus(handle->status.get(), ALGO_STATUS_READY, site.file, site.func, site.line);
  return status;
}

ZolvicMat GreyOver(const uint8_t* pixels, uint32_t width, uint32_t height) {
  return MatOver(TightPlane(pixels, Saturate<int>(width), Saturate<int>(height)));
}

}  // namespace

int ZolvicFindStereoCorrespondenceBM(ZolvicBokehHandle* handle, const void* left, const void* right,
                                     void* disparity, void* cost, const ZolvicStereoBMParam* param,
                                     void* buffer, int dy0, int dy1) {
  if (!left || !right || !disparity || !param || !buffer) return FailNull();
  StereoBMOperands o{{}, {}, {}, {}, {}, {}, {}, buffer, dy0, dy1};
  ZOLVIC_TRY(Admit(handle, &Target::BM));
  ZOLVIC_TRY(ViewOperands({{left, o.left}, {right, o.right}, {disparity, o.disparity}}));
  // Without the first side map there are none; a missing other one is the kernel's to refuse.
  if (param->aux0) {
    for (const auto& [given, view] :
         {std::pair(param->aux0, &o.aux0), {param->aux1, &o.aux1}, {param->aux2, &o.aux2}}) {
      if (given) ZOLVIC_TRY(ViewOperands({{given, *view}}));
    }
  }
  if (cost) ZOLVIC_TRY(ViewOperands({{cost, o.cost}}));
  return Dispatch(handle, &Target::BM, o, *param);
}

int ZolvicBokehGatherBlur(ZolvicBokehHandle* handle, const void* src, const void* weight,
                          const ZolvicGatherBlurTable* table, const void* radius,
                          const ZolvicGatherBlurParam* param, void* dst) {
  if (!src || !weight || !table || !radius || !param || !dst) return FailNull();
  ZolvicMat in, weights, radii, out;
  ZOLVIC_TRY(Admit(handle, &Target::GatherBlur));
  ZOLVIC_TRY(ViewOperands({{src, in}, {weight, weights}, {radius, radii}, {dst, out}}));
  return Dispatch(handle, &Target::GatherBlur, in, weights, *table, radii, *param, out);
}

int ZolvicBokehDiskBlur(ZolvicBokehHandle* handle, const void* src, const void* mask,
                        const void* radius, void* dst, const ZolvicDiskBlurParam* param) {
  if (!src || !mask || !radius || !dst || !param) return FailNull();
  ZolvicMat in, weights, radii, out;
  ZOLVIC_TRY(Admit(handle, &Target::DiskBlur));
  ZOLVIC_TRY(ViewOperands({{src, in}, {mask, weights}, {radius, radii}, {dst, out}}));
  return Dispatch(handle, &Target::DiskBlur, in, weights, radii, out, *param);
}

int ZolvicBokehGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table) {
  return table ? Dispatch(handle, &Target::GenScatterTable, *table) : FailNull();
}

int ZolvicBokehScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                           const void* src, const void* weight, const void* radius,
                           const void* kernel_map, const ZolvicScatterBlurParam* param, void* dst) {
  if (!table || !src || !weight || !radius || !kernel_map || !param || !dst) return FailNull();
  ZolvicMat in, weights, radii, kernels, out;
  ZOLVIC_TRY(Admit(handle, &Target::ScatterBlur));
  ZOLVIC_TRY(ViewOperands(
      {{src, in}, {weight, weights}, {radius, radii}, {kernel_map, kernels}, {dst, out}}));
  return Dispatch(handle, &Target::ScatterBlur, *table, in, weights, radii, kernels, *param, out);
}

int ZolvicPreviewBlurWithMask(ZolvicBokehHandle* handle, const void* mask, const void* image,
                              void* background_weight, void* background, void* blurred_weight,
                              void* blurred_background, const void* full_image, void* composite,
                              void* composite_up, const void* blend_mask, void* dst, uint32_t ksize,
                              const uint32_t* impl, float sigma) {
  for (const void* given :
       {mask, image, static_cast<const void*>(background_weight),
        static_cast<const void*>(background), static_cast<const void*>(blurred_weight),
        static_cast<const void*>(blurred_background), full_image,
        static_cast<const void*>(composite), static_cast<const void*>(composite_up), blend_mask,
        static_cast<const void*>(dst)}) {
    if (!given) return FailNull();
  }
  PreviewBlurOperands o;
  ZOLVIC_TRY(Admit(handle, &Target::PreviewBlurWithMask));
  ZOLVIC_TRY(ViewOperands({{mask, o.mask},
                           {image, o.image},
                           {background_weight, o.background_weight},
                           {background, o.background},
                           {blurred_weight, o.blurred_weight},
                           {blurred_background, o.blurred_background},
                           {full_image, o.full_image},
                           {composite, o.composite},
                           {composite_up, o.composite_up},
                           {blend_mask, o.blend_mask},
                           {dst, o.dst}}));
  return Dispatch(handle, &Target::PreviewBlurWithMask, o, ksize, impl, sigma);
}

int ZolvicDTFilter(ZolvicBokehHandle* handle, const void* src, void* dst, uint32_t iterations,
                   float sigma_s, float sigma_r) {
  if (!src || !dst) return FailNull();
  ZolvicMat in, out;
  ZOLVIC_TRY(Admit(handle, &Target::DTFilter));
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  return Dispatch(handle, &Target::DTFilter, in, out, iterations, sigma_s, sigma_r);
}

int ZolvicBokehWlsSpatialFilter(ZolvicBokehHandle* handle, const void* input, const void* guide,
                                void* output, uint8_t lambda, float sigma) {
  ZolvicMat in, edges, out;
  ZOLVIC_TRY(ViewOperands({{input, in}, {guide, edges}, {output, out}}));
  return Dispatch(handle, &Target::WlsSpatialFilter, in, edges, out, lambda, sigma);
}

int ZolvicBokehNoise(ZolvicBokehHandle* handle, void* first, const void* second,
                     const ZolvicBokehNoiseParam* param) {
  if (!first || !second || !param) return FailNull();
  ZolvicMat target, donor;
  ZOLVIC_TRY(Admit(handle, &Target::BokehNoise));
  ZOLVIC_TRY(ViewOperands({{first, target}, {second, donor}}));
  return Dispatch(handle, &Target::BokehNoise, target, donor, *param);
}

int ZolvicSharedMatting(ZolvicBokehHandle* handle, const void* image, const void* trimap,
                        const ZolvicSharedMattingParam* param, void* matte, void* confidence) {
  if (!image || !trimap || !param || !matte || !confidence) return FailNull();
  ZolvicMat colours, labels, alpha, trust;
  ZOLVIC_TRY(Admit(handle, &Target::SharedMatting));
  ZOLVIC_TRY(
      ViewOperands({{image, colours}, {trimap, labels}, {matte, alpha}, {confidence, trust}}));
  return Dispatch(handle, &Target::SharedMatting, colours, labels, *param, alpha, trust);
}

int ZolvicMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                     uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                     const ZolvicMatchPointParam* param, MatchedPoints* points1,
                     MatchedPoints* points2) {
  if (!img1 || !img2 || !param || !points1 || !points2) return FailNull();
  ZOLVIC_TRY(Require(handle != nullptr, "bad param"));
  MatchedPoints first, second;
  ZOLVIC_TRY(Dispatch(handle, &Target::MatchPoint, GreyOver(img1, width1, height1),
                      GreyOver(img2, width2, height2), *param, first, second));
  if (first.empty()) return ZOLVIC_ERR_UNKNOWN;
  return Guarded([&] {
    points2->reserve(points2->size() + second.size());  // So that both grow, or neither.
    points1->insert(points1->end(), first.begin(), first.end());
    points2->insert(points2->end(), second.begin(), second.end());
    return ZOLVIC_OK;
  });
}

int ZolvicBokehThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                               ZolvicSplatParam* param, uint32_t* pairs) {
  if (!param || !pairs) return FailNull();
  return Dispatch(handle, &Target::ThreadInitSplat, base, base_field, *param, pairs);
}

int ZolvicBokehHashOrderedCoord(ZolvicBokehHandle* handle, const void* const* src,
                                uint32_t block_shift, const uint32_t* value_shift, void* keys,
                                uint32_t* cell_count, void* cells, const uint32_t* impl) {
  if (!src || !*src || !value_shift || !keys || !cell_count || !cells) return FailNull();
  ZolvicMat in, cell_keys, pixel_cells;
  ZOLVIC_TRY(Admit(handle, &Target::HashOrderedCoord));
  ZOLVIC_TRY(ViewOperands({{*src, in}, {keys, cell_keys}, {cells, pixel_cells}}));
  return Dispatch(handle, &Target::HashOrderedCoord, in, block_shift, *value_shift, cell_keys,
                  *cell_count, pixel_cells, impl);
}

int ZolvicFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                        uint32_t height, int width, int radius, int x_min, int x_max, int count,
                        int32_t* out_count, const uint32_t* impl) {
  if (!points || !out || !out_count) return FailNull();
  const FillJudgementOperands o{points, out, height, width, radius, x_min, x_max, count, out_count};
  return Dispatch(handle, &Target::FillJudgement, o, impl);
}

int ZolvicLUT(ZolvicBokehHandle* handle, const void* src, const void* lut, void* dst,
              const uint32_t* impl) {
  if (!src || !lut || !dst) return FailNull();
  ZolvicMat in, table, out;
  ZOLVIC_TRY(Admit(handle, &Target::LUT));
  ZOLVIC_TRY(ViewOperands({{src, in}, {lut, table}, {dst, out}}));
  return Dispatch(handle, &Target::LUT, in, table, out, impl);
}

int ZolvicDynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
  const ZolvicDynSpotImages* images = param ? param->images : nullptr;
  if (!images || !images->src || !images->mask || !images->dst) return FailNull();
  ZOLVIC_TRY(Admit(handle, &Target::DynSpot));
  // The target's wrapper refuses other formats, before its kernel.
  ZOLVIC_TRY(
      Require(images->src->format == ZOLVIC_IMG_NV12 || images->src->format == ZOLVIC_IMG_NV21,
              "DynSpot only support ZOLVIC_IMG_NV21/ZOLVIC_IMG_NV12",
              CallSite(__LINE__, handle->target_row->DynSpot.wrapper)));
  return Dispatch(handle, &Target::DynSpot, *param);
}

}  // namespace zolvic
