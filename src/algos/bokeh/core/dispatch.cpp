// The dispatchers: check, view images as matrices, and call the handle's target around a move of
// its status to running and back.
#include "algos/bokeh/core/target.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

using Target = ZolvicBokehTarget;

// The handle's word and its slot, which come before any view of the operands.
template <typename Slot>
int Admit(ZolvicBokehHandle* handle, Slot Target::*which, CallSite site) {
  // No handle has no word either.
  ZOLVIC_TRY(Require(handle && handle->magic == ZOLVIC_BOKEH_MAGIC, "bad param", site));
  // The pointer to member picks one operation out of the target's row of functions. A target that
  // leaves the slot empty is reported here, so CallSlot can call through it without testing again.
  if (!(handle->target_row->*which)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "target process_func fail", site);
  }
  return ZOLVIC_OK;
}

// Calls the slot while the status says running. A refused move is returned as it is.
template <typename Slot, typename... Args>
int CallSlot(ZolvicBokehHandle* handle, Slot Target::*which, CallSite site, Args... args) {
  // The slot is not tested here, so Admit must have passed for the same handle and the same slot
  // first.
  AlgoStatus* status = handle->status.get();
  // A refusal returns before the slot is called and before the move back below, so the status is
  // not set to ready on behalf of a call that never ran.
  ZOLVIC_TRY(AlgoGotoStatus(status, ALGO_STATUS_RUNNING, site.file, site.func, site.line));
  // The result is kept rather than returned at once, because the status still has to go back to
  // ready, also when the slot hands back an error code.
  const int result = Guarded([&] { return (handle->target_row->*which)(handle, args...); }, site);
  // What this move returns is not looked at: the caller gets the slot's own result.
  AlgoGotoStatus(status, ALGO_STATUS_READY, site.file, site.func, site.line);
  return result;
}

// For entry points with nothing left to do between the check and the call. Those that view their
// images only after the check call Admit and CallSlot themselves.
template <typename Slot, typename... Args>
int Dispatch(ZolvicBokehHandle* handle, Slot Target::*which, CallSite site, Args... args) {
  ZOLVIC_TRY(Admit(handle, which, site));
  return CallSlot(handle, which, site, args...);
}

}  // namespace

// Gathers the arguments of the BM slot into one record of matrices held by value. The values are
// positional, so their order here has to follow that of StereoBMOperands.
StereoBMOperands StereoBMOperandsOf(ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity,
                                    ZolvicMat* cost, const ZolvicStereoBMParam& param, void* buffer,
                                    int dy0, int dy1) {
  // `cost` may be null, and so are the three side maps when the caller gave no `aux0`. Each of
  // these becomes a value-initialised matrix, so the record needs no pointers that may be null.
  const auto mat = [](const ZolvicMat* given) { return given ? *given : ZolvicMat{}; };
  return {mat(left),       mat(right),      mat(disparity), mat(cost), mat(param.aux0),
          mat(param.aux1), mat(param.aux2), buffer,         dy0,       dy1};
}

// Looks inside the record, where ZolvicDynSpot tests only that there is one.
int CheckDynSpotImages(const ZolvicDynSpotParam& param, CallSite site) {
  // Without its images the record names no operation; the kernels would read through null.
  const ZolvicDynSpotImages* images = param.images;
  // The order matters: `images` is tested before its members are read, and `src` before its format
  // is read below.
  if (!images || !images->src || !images->mask || !images->dst) return FailNull(site);
  // Only the source's format is looked at; those of the mask and the destination are not compared
  // with it here.
  return Require(images->src->format == ZOLVIC_IMG_NV12 || images->src->format == ZOLVIC_IMG_NV21,
                 "DynSpot only support ZOLVIC_IMG_NV21/ZOLVIC_IMG_NV12", site);
}

// Null arguments are reported first, then a bad handle or an empty slot, then operands that cannot
// be viewed. The status moves to running only after all of these have passed, so none of those
// failures touches it.
int ZolvicFindStereoCorrespondenceBM(ZolvicBokehHandle* handle, const void* left, const void* right,
                                     void* disparity, void* cost, const ZolvicStereoBMParam* param,
                                     void* buffer, int dy0, int dy1) {
  // Made in the entry point itself and handed down, so that a failure found in a helper carries
  // this function's name and line instead of the helper's.
  const CallSite site(__LINE__, __func__);
  // `cost` is left out of the test because it is optional.
  if (!left || !right || !disparity || !param || !buffer) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::BM, site));
  ZolvicMat l, r, d, c, aux[3];
  // Only `c_mat` starts as null, since it is the one that may never be set. The others are filled
  // before they are read, and `aux_mat` is used again for each side map.
  ZolvicMat *l_mat, *r_mat, *d_mat, *c_mat = nullptr, *aux_mat;
  ZOLVIC_TRY(GetOperandMats({{left, l, l_mat}, {right, r, r_mat}, {disparity, d, d_mat}}, site));
  // A copy of the record with views of its side maps; without the first there are none.
  ZolvicStereoBMParam copy = *param;
  // All three are cleared, so `aux0` alone decides: a caller that sets `aux1` or `aux2` without it
  // gets a call with no side maps.
  copy.aux0 = copy.aux1 = copy.aux2 = nullptr;
  if (param->aux0) {
    // Pointers to members let one loop read a field of the caller's record and write the same
    // field of the copy.
    ZolvicMat* ZolvicStereoBMParam::*const maps[] = {
        &ZolvicStereoBMParam::aux0, &ZolvicStereoBMParam::aux1, &ZolvicStereoBMParam::aux2};
    // The maps come all together or not at all. With `aux0` and `aux1` given and `aux2` null, the
    // loop passes i = 0 and 1 and fails at i = 2, before the slot is called.
    for (int i = 0; i < 3; ++i) {
      // A missing one has no view.
      if (!(param->*maps[i])) return Fail(ZOLVIC_ERR_BAD_ARG, "mat format error", site);
      // Each map has its own entry of `aux` for its view, because all three must still exist when
      // the slot runs.
      ZOLVIC_TRY(GetOperandMats({{param->*maps[i], aux[i], aux_mat}}, site));
      // Stored at once, as the next round overwrites `aux_mat`. The caller's record is const and
      // keeps its own pointers.
      copy.*maps[i] = aux_mat;
    }
  }
  // Without a cost image `c_mat` stays null, and the slot is given that null.
  if (cost) ZOLVIC_TRY(GetOperandMats({{cost, c, c_mat}}, site));
  // The copy and the views are locals of this function, so they last just until the slot returns.
  // The cast gives the slot the record as const, as the caller passed it.
  return CallSlot(handle, &Target::BM, site, l_mat, r_mat, d_mat, c_mat,
                  static_cast<const ZolvicStereoBMParam*>(&copy), buffer, dy0, dy1);
}

int ZolvicBokehGatherBlur(ZolvicBokehHandle* handle, const void* src, const void* weight,
                          const ZolvicGatherBlurTable* table, const void* radius,
                          const ZolvicGatherBlurParam* param, void* dst) {
  const CallSite site(__LINE__, __func__);
  if (!src || !weight || !table || !radius || !param || !dst) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::GatherBlur, site));
  ZolvicMat v[4];
  ZolvicMat* m[4];
  // The place in this list fixes the index used below: m[2] is the radius map and m[3] the
  // destination.
  ZOLVIC_TRY(GetOperandMats(
      {{src, v[0], m[0]}, {weight, v[1], m[1]}, {radius, v[2], m[2]}, {dst, v[3], m[3]}}, site));
  // The slot takes its arguments in the order of the public function, with the table between the
  // weights and the radius map.
  return CallSlot(handle, &Target::GatherBlur, site, m[0], m[1], table, m[2], param, m[3]);
}

int ZolvicBokehDiskBlur(ZolvicBokehHandle* handle, const void* src, const void* mask,
                        const void* radius, void* dst, const ZolvicDiskBlurParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!src || !mask || !radius || !dst || !param) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::DiskBlur, site));
  ZolvicMat v[4];
  ZolvicMat* m[4];
  ZOLVIC_TRY(GetOperandMats(
      {{src, v[0], m[0]}, {mask, v[1], m[1]}, {radius, v[2], m[2]}, {dst, v[3], m[3]}}, site));
  return CallSlot(handle, &Target::DiskBlur, site, m[0], m[1], m[2], m[3], param);
}

// The table is written here and is a const input of ZolvicBokehScatterBlur, so it has to be
// generated before that blur is called with it.
int ZolvicBokehGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table) {
  const CallSite site(__LINE__, __func__);
  if (!table) return FailNull(site);
  return Dispatch(handle, &Target::GenScatterTable, site, table);
}

int ZolvicBokehScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                           const void* src, const void* weight, const void* radius,
                           const void* kernel_map, const ZolvicScatterBlurParam* param, void* dst) {
  const CallSite site(__LINE__, __func__);
  if (!table || !src || !weight || !radius || !kernel_map || !param || !dst) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::ScatterBlur, site));
  ZolvicMat v[5];
  ZolvicMat* m[5];
  ZOLVIC_TRY(GetOperandMats({{src, v[0], m[0]},
                             {weight, v[1], m[1]},
                             {radius, v[2], m[2]},
                             {kernel_map, v[3], m[3]},
                             {dst, v[4], m[4]}},
                            site));
  return CallSlot(handle, &Target::ScatterBlur, site, table, m[0], m[1], m[2], m[3], param, m[4]);
}

int ZolvicPreviewBlurWithMask(ZolvicBokehHandle* handle, const void* mask, const void* image,
                              void* background_weight, void* background, void* blurred_weight,
                              void* blurred_background, const void* full_image, void* composite,
                              void* composite_up, const void* blend_mask, void* dst, uint32_t ksize,
                              const uint32_t* impl, float sigma) {
  const CallSite site(__LINE__, __func__);
  // `impl` is not among the tested pointers; it reaches the slot as the caller gave it, null or
  // not.
  if (AnyNull(mask, image, background_weight, background, blurred_weight, blurred_background,
              full_image, composite, composite_up, blend_mask, dst)) {
    return FailNull(site);
  }
  ZOLVIC_TRY(Admit(handle, &Target::PreviewBlurWithMask, site));
  ZolvicMat v[11];
  ZolvicMat* m[11];
  // Eleven operands share one numbering, so an image added in the middle shifts all the indices
  // after it: m[6] is the full image, m[9] the blend mask and m[10] the destination.
  ZOLVIC_TRY(GetOperandMats({{mask, v[0], m[0]},
                             {image, v[1], m[1]},
                             {background_weight, v[2], m[2]},
                             {background, v[3], m[3]},
                             {blurred_weight, v[4], m[4]},
                             {blurred_background, v[5], m[5]},
                             {full_image, v[6], m[6]},
                             {composite, v[7], m[7]},
                             {composite_up, v[8], m[8]},
                             {blend_mask, v[9], m[9]},
                             {dst, v[10], m[10]}},
                            site));
  // The images from m[2] to m[5], and m[7] and m[8], are the caller's too; nothing is allocated
  // for them here.
  return CallSlot(handle, &Target::PreviewBlurWithMask, site, m[0], m[1], m[2], m[3], m[4], m[5],
                  m[6], m[7], m[8], m[9], m[10], ksize, impl, sigma);
}

int ZolvicDTFilter(ZolvicBokehHandle* handle, const void* src, void* dst, uint32_t iterations,
                   float sigma_s, float sigma_r) {
  const CallSite site(__LINE__, __func__);
  if (!src || !dst) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::DTFilter, site));
  ZolvicMat v[2];
  ZolvicMat* m[2];
  ZOLVIC_TRY(GetOperandMats({{src, v[0], m[0]}, {dst, v[1], m[1]}}, site));
  // The iterations and both sigmas go on unchanged; that `sigma_s` is a whole multiple of
  // `sigma_r` is a precondition this function does not test.
  return CallSlot(handle, &Target::DTFilter, site, m[0], m[1], iterations, sigma_s, sigma_r);
}

// Views its images before it looks at the handle.
int ZolvicBokehWlsSpatialFilter(ZolvicBokehHandle* handle, const void* input, const void* guide,
                                void* output, uint8_t lambda, float sigma) {
  const CallSite site(__LINE__, __func__);
  ZolvicMat v[3];
  ZolvicMat* m[3];
  // An operand that cannot be viewed is therefore reported ahead of a bad handle, the reverse of
  // the other entry points that view images.
  ZOLVIC_TRY(
      GetOperandMats({{input, v[0], m[0]}, {guide, v[1], m[1]}, {output, v[2], m[2]}}, site));
  return Dispatch(handle, &Target::WlsSpatialFilter, site, m[0], m[1], m[2], lambda, sigma);
}

int ZolvicBokehNoise(ZolvicBokehHandle* handle, void* first, const void* second,
                     const ZolvicBokehNoiseParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!first || !second || !param) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::BokehNoise, site));
  ZolvicMat v[2];
  ZolvicMat* m[2];
  // `first` is both input and result, so its view must stay writable, while `second` is only read.
  ZOLVIC_TRY(GetOperandMats({{first, v[0], m[0]}, {second, v[1], m[1]}}, site));
  return CallSlot(handle, &Target::BokehNoise, site, m[0], m[1], param);
}

int ZolvicSharedMatting(ZolvicBokehHandle* handle, const void* image, const void* trimap,
                        const ZolvicSharedMattingParam* param, void* matte, void* confidence) {
  const CallSite site(__LINE__, __func__);
  // `param` is not part of this test and is passed on as given.
  if (!image || !trimap || !matte || !confidence) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::SharedMatting, site));
  ZolvicMat v[4];
  ZolvicMat* m[4];
  ZOLVIC_TRY(GetOperandMats(
      {{image, v[0], m[0]}, {trimap, v[1], m[1]}, {matte, v[2], m[2]}, {confidence, v[3], m[3]}},
      site));
  return CallSlot(handle, &Target::SharedMatting, site, m[0], m[1], param, m[2], m[3]);
}

// The caller passes a valid record and valid lists.
int ZolvicMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                     uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                     const ZolvicMatchPointParam* param, MatchedPoints* points1,
                     MatchedPoints* points2) {
  const CallSite site(__LINE__, __func__);
  if (!img1 || !img2) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::MatchPoint, site));
  // Room for twice the budget in each array: a budget of 500 gives 1000 points. The cast comes
  // before the doubling, so the product is worked out in unsigned arithmetic.
  const uint32_t capacity = 2 * static_cast<uint32_t>(param->point_budget);
  // Both arrays are owned by these locals, so each return below releases them.
  const KeyPointArrayPtr first(ZolvicAllocateKeyPointArray(capacity));
  const KeyPointArrayPtr second(ZolvicAllocateKeyPointArray(capacity));
  if (!first || !second) return FailNoMem(site);
  // The status is held back, because the counts are judged before it.
  const int status = CallSlot(handle, &Target::MatchPoint, site, img1, width1, height1, img2,
                              width2, height2, param, first.get(), second.get());
  // Points correspond by index, so the two counts must agree. With 3 points in one array and 2 in
  // the other nothing is appended, and this error replaces whatever status the slot gave.
  if (first->count == 0 || first->count != second->count) return ZOLVIC_ERR_UNKNOWN;
  // Growing the caller's vectors can throw, so the copying is guarded like the slot call.
  return Guarded(
      [&] {
        // The first element spells out std::pair to give the list its type; the second can then be
        // plain braces.
        for (auto [list, points] : {std::pair(points1, first.get()), {points2, second.get()}}) {
          // New points go after those the list already holds: 5 old and 3 new reserve 8. Reserving
          // first means that a failed allocation comes before this list has taken any new point.
          list->reserve(list->size() + points->count);
          for (uint32_t i = 0; i < points->count; ++i) {
            list->push_back({points->points[i].x, points->points[i].y});
          }
        }
        return status;
      },
      site);
}

int ZolvicBokehThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                               ZolvicSplatParam* param, uint32_t* pairs) {
  const CallSite site(__LINE__, __func__);
  if (!param || !pairs) return FailNull(site);
  return Dispatch(handle, &Target::ThreadInitSplat, site, base, base_field, param, pairs);
}

int ZolvicBokehHashOrderedCoord(ZolvicBokehHandle* handle, const void* const* src,
                                uint32_t block_shift, const uint32_t* value_shift, void* keys,
                                uint32_t* cell_count, void* cells, const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  // `src` is tested before it is read through, and only its first entry is used.
  if (!src || !*src || !keys || !cell_count || !cells) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::HashOrderedCoord, site));
  ZolvicMat v[3];
  ZolvicMat* m[3];
  ZOLVIC_TRY(GetOperandMats({{*src, v[0], m[0]}, {keys, v[1], m[1]}, {cells, v[2], m[2]}}, site));
  // The slot takes the source as an array of matrices too. Only the first entry of `m` is a
  // source, as the keys and cells follow it there. The cells found are added to `cell_count`, so
  // the caller has to set it before the call.
  return CallSlot(handle, &Target::HashOrderedCoord, site, &m[0], block_shift, value_shift, m[1],
                  cell_count, m[2], impl);
}

int ZolvicFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                        uint32_t height, int width, int radius, int x_min, int x_max, int count,
                        int32_t* out_count, const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  // Only the two point lists are tested. `out` takes points kept from the input, so room for
  // `count` of them is enough.
  if (!points || !out) return FailNull(site);
  return Dispatch(handle, &Target::FillJudgement, site, points, out, height, width, radius, x_min,
                  x_max, count, out_count, impl);
}

int ZolvicLUT(ZolvicBokehHandle* handle, const void* src, const void* lut, void* dst,
              const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  if (!src || !lut || !dst) return FailNull(site);
  ZOLVIC_TRY(Admit(handle, &Target::LUT, site));
  ZolvicMat v[3];
  ZolvicMat* m[3];
  ZOLVIC_TRY(GetOperandMats({{src, v[0], m[0]}, {lut, v[1], m[1]}, {dst, v[2], m[2]}}, site));
  return CallSlot(handle, &Target::LUT, site, m[0], m[1], m[2], impl);
}

int ZolvicDynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!param) return FailNull(site);
  // The images inside the record are not viewed as matrices here; they travel to the slot within
  // it.
  return Dispatch(handle, &Target::DynSpot, site, param);
}

}  // namespace zolvic
