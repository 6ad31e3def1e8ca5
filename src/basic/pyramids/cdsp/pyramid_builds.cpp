/*
 * Builds Gaussian and Laplacian pyramids on the DSP. Both builds check their input, fill one
 * parameter block, list the levels and run the DSP call with the matrices registered. In a
 * Gaussian build the CPU copies the source into level 0, as a pool task beside the DSP call where
 * it can, and the DSP makes the levels from 1 on; a Laplacian build hands all levels to the DSP.
 * The parameter block and the level list are locals of the calling functions, and the nested
 * lambdas refer to them.
 */
#include "basic/mat/core/img.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/cdsp/params.h"
#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/utils/bands.h"
#include "basic/utils/worker_pool.h"

#include <cstring>
#include <new>
#include <vector>

namespace zolvic {
namespace {

constexpr PyramidCdspNameRow kGaussNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, "build_pyramid_5x5_u8"},
    {{ZOLVIC_MAT_U16, ZOLVIC_LAYOUT_CH_LAST, 5}, "build_pyramid_5x5_u16"}};
constexpr PyramidCdspNameRow kLaplacianNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 5}, "build_lpyramid5x5u8"}};

// The kernel size, the view of the source, its size against level 0 (`same_size`: equal, else no
// larger), the octaves, and then the levels that the DSP could not fill.
int CheckBuild(const void* source, ZolvicMat& src, const LevelList& levels, int ksize,
               ZolvicBorderType border, bool same_size, const char* size_error, CallSite site) {
  ZOLVIC_TRY(Require(ksize == 5, "kernal size only support 5", site));
  const ZolvicMat* const view = ZolvicGetMat(source, &src);
  if (!view) return Fail(ZOLVIC_ERR_BAD_ARG, "mat format error", site);
  // Whichever matrix the view points at, its copy in `src` is what the callers register and
  // measure from here on.
  src = *view;
  const ZolvicMat& level0 = levels[0];
  ZOLVIC_TRY(
      Require(same_size ? src.size() == level0.size() : FitsInto(src, level0), size_error, site));
  ZOLVIC_TRY(Require(levels.pyramid.octaves == 1, "octaves is eq 1", site));
  // Asking for two levels or more is what lets MakeParam read levels[1], so the parameters are
  // made only after this check.
  return CheckLevels(src, levels, 2, border, site);
}

// The source and level 0 of the copy task.
struct CopyRows {
  const ZolvicMat* src;
  const ZolvicMat* level0;
};

// Copies level 0 while the DSP makes the others: with a pool as a task beside `build`, else
// before it.
int CopyBeside(const ZolvicMat& src, const ZolvicMat& level0, FunctionRef<int()> build,
               CallSite site) {
  // The task gets a pointer to this local, so the function must not return while the task can
  // still run.
  CopyRows rows = {&src, &level0};
  ZolvicWorkerPool* const pool = BigPool();
  // A worker of the same pool copies the rows itself: if it queued the task and waited, it could
  // hold up the very thread that the task needs.
  if (!pool || IsWorkerOf(pool)) {
    ZolvicTask task{PyramidCdspCopyRowsCallBack, &rows, nullptr};
    PyramidCdspCopyRowsCallBack(&task);
    return build() == ZOLVIC_OK ? ZOLVIC_OK
                                : PassOn(ZOLVIC_ERR_UNKNOWN, "BasicCdspHostCall fail", site);
  }
  const TaskTokenPtr token(ZolvicInitTaskToken());
  if (!token) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicInitTaskToken fail", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const ZolvicTask task{PyramidCdspCopyRowsCallBack, &rows, token.get()};
  // A failed add does not skip the build. The DSP call and the wait still follow, but the result
  // is an error whatever the build returns, since level 0 was not copied.
  const bool added = ZolvicWorkerPoolAddTask(pool, &task) == ZOLVIC_OK;
  if (!added) PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask failed", site);
  const int built = build();
  // The wait comes before the results are looked at, so that a failed build does not leave the
  // task running with a pointer to `rows`.
  ZolvicTaskTokenSyncWait(token.get());
  if (!added || built != ZOLVIC_OK)
    return PassOn(ZOLVIC_ERR_UNKNOWN, "BasicCdspHostCall fail", site);
  return ZOLVIC_OK;
}

// The fields that both builds send.
ZolvicBuildPyramidCdspParam MakeParam(const ZolvicMat& src, const LevelList& levels,
                                      ZolvicBorderType border, float sigma) {
  // The braces zero the fields not set here, `border_value` and `level1_size`; each build then
  // sets the one of the two that it uses.
  ZolvicBuildPyramidCdspParam param{};
  param.level1_pitch = levels[1].pitch;
  param.src_pitch = src.pitch;
  param.src_size = src.size();
  param.inv_octave_scale = levels.pyramid.inv_octave_scale;
  param.inv_layer_scale = levels.pyramid.inv_layer_scale;
  param.level_count = levels.count();
  param.border = border;
  param.ksize = 5;
  param.sigma = sigma;
  return param;
}

using Mats = std::vector<ZolvicMat*>;

// Runs `call` with the list of the levels from `first` on, in their order. A list that cannot be
// made fails as a registration does.
int WithLevels(const LevelList& levels, int first, FunctionRef<int(const Mats&)> call,
               CallSite site) {
  Mats list;
  try {
    // Room for the whole list is made inside the try block, so the push_back calls below it do not
    // have to allocate. `first` is 0 or 1 and the checked count at least 2, so the difference is
    // positive.
    list.reserve(levels.count() - first);
  } catch (const std::bad_alloc&) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicMatList2HvxMatList fail", site);
  }
  for (int i = first; i < levels.count(); ++i) list.push_back(&levels[i]);
  return call(list);
}

}  // namespace

int PyramidCdspCopyRowsCallBack(ZolvicTask* task) {
  const auto& rows = *static_cast<const CopyRows*>(task->arg);
  const PlaneView<const uint8_t> from = BytesOf(*rows.src);
  const PlaneView<uint8_t> to = BytesOf(*rows.level0);
  const size_t bytes = std::min(rows.src->pitch, rows.level0->pitch);
  // The source's height bounds the loop. In a Gaussian build level 0 may be taller, and its rows
  // below the source are left as they were.
  for (int y = 0; y < from.height; ++y) std::memcpy(to.row(y), from.row(y), bytes);
  // This comes after the last row because it tells the waiting thread that level 0 is done. The
  // direct call in CopyBeside has no token and nobody to tell.
  if (task->token) ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

int ZolvicBuildGaussPyramidCdsp(const void* source, const LevelList* level_list, int ksize,
                                ZolvicBorderType border, float sigma, float border_value) {
  const CallSite site = {__LINE__, "ZolvicBuildGaussPyramidCdsp"};
  if (!source || !level_list) return FailNull(site);
  const LevelList& levels = *level_list;
  ZOLVIC_TRY(Require(IsBorderType(border), "border type only support border type", site));
  ZolvicMat src;
  ZOLVIC_TRY(CheckBuild(source, src, levels, ksize, border, false, "width || height error", site));
  // The function is looked up once the matrices are registered.
  const auto* row = FindByElemType(kGaussNames, src.type());

  ZolvicBuildPyramidCdspParam param = MakeParam(src, levels, border, sigma);
  param.border_value = Saturate<int32_t>(border_value);
  // The list starts at level 1. Level 0 is not registered by this function, as only the CPU copy
  // writes it.
  return WithLevels(
      levels, 1,
      [&](const Mats& halves) {
        const Mats input = {&src};
        const auto build_halves = [&] {
          return BasicCdspHostCall(input, halves, "build_pyramid", row->name, &param, sizeof param);
        };
        CdspFailureTexts texts;
        texts.call = nullptr;
        // The levels are registered before the source.
        const auto copy_and_build = [&] {
          // An element type without a row stops here, before the copy starts and before
          // `build_halves` reads `row->name`.
          if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
          return CopyBeside(src, levels[0], build_halves, site);
        };
        const auto with_source = [&] {
          return WithCdspMem(input, {}, copy_and_build, texts, site);
        };
        return WithCdspMem({}, halves, with_source, texts, site);
      },
      site);
}

int ZolvicBuildLaplaPyramidCdsp(const void* source, const LevelList* level_list, int ksize,
                                ZolvicBorderType border, float sigma) {
  const CallSite site = {__LINE__, "ZolvicBuildLaplaPyramidCdsp"};
  if (!source || !level_list) return FailNull(site);
  const LevelList& levels = *level_list;
  ZOLVIC_TRY(
      Require(border == ZOLVIC_BORDER_REFLECT_101, "border type only support REFLECT_101", site));
  ZolvicMat src;
  ZOLVIC_TRY(CheckBuild(source, src, levels, ksize, border, true, "width / height error", site));

  ZolvicBuildPyramidCdspParam param = MakeParam(src, levels, border, sigma);
  param.level1_size = levels[1].size();
  // The list starts at level 0, which the DSP fills too, so no CPU copy runs beside this call.
  // CheckBuild was asked for a level 0 of exactly the source's size.
  return WithLevels(
      levels, 0,
      [&](const Mats& all) {
        return RunOnCdspRegisteredFirst({&src}, all, "build_lpyramid",
                                        FindByElemType(kLaplacianNames, src.type()), param, {},
                                        site);
      },
      site);
}

}  // namespace zolvic
