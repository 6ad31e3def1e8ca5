/*
 * Checks a flow request, picks its back end and runs the tracker over an image pyramid.
 * ZolvicOpticalFlowImpl turns the operands into matrix views and calls a back end, which comes
 * back through RunOpticalFlow for the checks and then RunFlowLevels for the work. RunFlowLevels
 * allocates all levels up front, builds and borders both pyramids, then computes derivatives and
 * tracks level by level from the coarsest down. Storage for the levels belongs to LevelMats
 * objects, so each early return frees it.
 */
#include "basic/opticalflow/opticalflow.h"

#include <vector>

#include "basic/mat/core/operands.h"
#include "basic/opticalflow/flow.h"
#include "basic/pyramids/pyramid_steps.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The largest max_level, which gives 31 matrices in each pyramid, levels 0 to 30.
constexpr int kMaxLevel = 30;

// One array of matrices, one for each level, which it deletes.
class LevelMats {
 public:
  explicit LevelMats(int count)
      : count_(count), mats_(AllocateArray<ZolvicMat*>(static_cast<size_t>(count))) {}
  // The array itself may have failed to allocate, hence the test of `mats_` in the loop.
  ~LevelMats() {
    for (int i = 0; mats_ && i < count_; ++i) {
      if (owned(i)) ZolvicDeleteMat(&mats_[i]);
    }
  }
  // A copy would delete the same matrices a second time.
  LevelMats(const LevelMats&) = delete;
  LevelMats& operator=(const LevelMats&) = delete;

  // To be tested before Borrow or Create, which write to the array without a check.
  explicit operator bool() const { return mats_ != nullptr; }
  ZolvicMat** get() { return mats_.get(); }
  ZolvicMat* operator[](int i) const { return mats_[i]; }

  // Level 0 may be the caller's image, which stays.
  void Borrow(ZolvicMat* image) {
    // Must come before Create, which then starts at level 1 and leaves this entry alone.
    mats_[0] = image;
    borrowed_ = true;
  }

  // Creates every level at the size that `size_of` gives, or is false.
  template <typename SizeOf>
  bool Create(SizeOf size_of, int channels, uint32_t elem_type, uint32_t flag) {
    for (int i = borrowed_ ? 1 : 0; i < count_; ++i) {
      // The array takes over ownership from the MatPtr. Level i - 1 is in place by now, so
      // `size_of` may read it. After a failure the levels already made stay until the destructor.
      mats_[i] = CreateMat(size_of(i), channels, elem_type, flag).release();
      if (!mats_[i]) return false;
    }
    return true;
  }

 private:
  bool owned(int i) const { return !(borrowed_ && i == 0); }

  int count_;
  Block<ZolvicMat*[]> mats_;
  bool borrowed_ = false;
};

}  // namespace

FlowLevel LevelOf(const ZolvicMat& first, const ZolvicMat& derivatives, const ZolvicMat& second,
                  ZolvicSize win, int index) {
  // The tracker accepts window corners from -win to size - 1 and also reads the neighbours to the
  // right and below, so its reads reach up to a window's width beyond the image. This margin must
  // match the one in RunFlowLevels.
  const ZolvicSize margin = {win.w + 1, win.h + 1};
  // With a window 21 wide the margin is 22, so a bordered width of 684 gives back the image's 640.
  const int width = first.width() - 2 * margin.w, height = first.height() - 2 * margin.h;
  const auto inner = [&](auto plane) { return plane.window(margin.w, margin.h, width, height); };
  return {index,
          inner(PlaneOf<const uint8_t>(first)),
          inner(PlaneOf<const int16_t>(derivatives)),
          inner(PlaneOf<const uint8_t>(second)),
          &first,
          &derivatives,
          &second};
}

WindowBuffers CreateWindowBuffers(const ZolvicMat& derivatives, ZolvicSize win) {
  WindowBuffers windows;
  windows.image = CreateMat(win, 1, derivatives.elem_type, derivatives.flag);
  // Two channels give each row 2 * win.w elements, which the tracker splits into win.w of dx
  // followed by win.w of dy.
  if (windows.image)
    windows.derivatives = CreateMat(win, 2, derivatives.elem_type, derivatives.flag);
  return windows;
}

int CalcSharrDeriv(const ZolvicMat* src, ZolvicMat* dst, ScharrRows* rows, CallSite site) {
  if (!src || !dst) return FailNull(site);
  const MatPtr bordered =
      CreateMat({src->width() + 2, src->height() + 2}, 1, src->elem_type, src->flag);
  if (!bordered) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicCreateMat fail...", site);
    return ZOLVIC_ERR_NULL_PTR;
  }
  // Reflection without repeating the edge makes columns -1 and 1 equal, so dx is 0 in the first
  // column, and in the same way dy is 0 in the first row.
  if (ZolvicMakeBorder(src, bordered.get(), 1, 1, 1, 1, ZOLVIC_BORDER_REFLECT_101, 0, 0, 0, 0) !=
      ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder fail...", site);
    return ZOLVIC_ERR_NULL_PTR;
  }
  // The size comes from `dst`, which therefore must not be larger than `src`.
  const PlaneView<const uint8_t> inner =
      PlaneOf<const uint8_t>(*bordered).window(1, 1, dst->width(), dst->height());
  rows(inner, PlaneOf<int16_t>(*dst));
  return ZOLVIC_OK;
}

int RunFlowLevels(const ZolvicMat* img0, const ZolvicMat* img1, const ZolvicKeyPointArray* prev,
                  ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                  int max_level, ZolvicTermCriteria criteria, int flags, float min_eig,
                  const FlowDriver& driver) {
  const CallSite& site = driver.site;
  if (!img0 || !img1) return FailNull(site);
  if (!prev || !next) return Fail(ZOLVIC_ERR_NULL_PTR, "null key point", site);
  const FlowParam param{*prev, *next, status, err, win, max_level, criteria, flags, min_eig};
  // max_level counts the levels above the image, so 3 makes 4 levels.
  const int count = max_level + 1;
  const ZolvicSize margin = {win.w + 1, win.h + 1};

  LevelMats first(count), first_bordered(count), second_bordered(count), second(count),
      derivatives(count), derivatives_bordered(count);
  if (!first || !first_bordered || !second_bordered || !second || !derivatives ||
      !derivatives_bordered) {
    return FailNull(site);
  }
  // The cast only fits the images into the arrays: they serve as sources for the steps down, the
  // borders and the derivatives, and are not written here.
  first.Borrow(const_cast<ZolvicMat*>(img0));
  second.Borrow(const_cast<ZolvicMat*>(img1));
  // Every level is sized from the first image: each one a step down from the first pyramid's level
  // before it, created in turn.
  const auto level_size = [&](int i) {
    return i == 0 ? img0->size() : HalfSize(first[i - 1]->size());
  };
  const auto bordered_size = [&](int i) {
    // A 640 x 480 level with a 21 x 21 window becomes 684 x 524.
    const ZolvicSize size = first[i]->size();
    return ZolvicSize{size.w + 2 * margin.w, size.h + 2 * margin.h};
  };
  const uint32_t flag = img0->flag, type = img0->elem_type;
  // `first` must be created before the others, because both size functions read its levels. The ||
  // keeps that order and stops at the first failure.
  if (!first.Create(level_size, 1, type, flag) ||
      !first_bordered.Create(bordered_size, 1, type, flag) ||
      !second_bordered.Create(bordered_size, 1, type, flag) ||
      !second.Create(level_size, 1, type, flag) ||
      !derivatives.Create(level_size, 2, ZOLVIC_MAT_S16, flag) ||
      !derivatives_bordered.Create(bordered_size, 2, ZOLVIC_MAT_S16, flag)) {
    return FailNull(site);
  }

  const float zero[4] = {};
  // Level 0 goes in as the source and is stored back into its own entry, so the borrowed image
  // stays in place.
  for (LevelMats* pyramid : {&first, &second}) {
    if (driver.build((*pyramid)[0], pyramid->get(), max_level, ZOLVIC_BORDER_REFLECT_101, zero) !=
        ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_NULL_PTR, driver.build_failure, site);
    }
  }
  const auto border = [&](const ZolvicMat* from, ZolvicMat* to, ZolvicBorderType type_of_border) {
    return ZolvicMakeBorder(from, to, margin.h, margin.h, margin.w, margin.w, type_of_border, 0, 0,
                            0, 0);
  };
  // The borders go into separate matrices, since the derivative kernel below still needs the plain
  // levels.
  for (int i = 0; i < count; ++i) {
    if (border(first[i], first_bordered[i], ZOLVIC_BORDER_REFLECT_101) != ZOLVIC_OK ||
        border(second[i], second_bordered[i], ZOLVIC_BORDER_REFLECT_101) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder error", site);
    }
  }

  // The trackers compare squared step lengths with epsilon.
  FlowParam squared = param;
  // An epsilon of 0.01 pixels becomes 0.0001.
  squared.criteria.epsilon = param.criteria.epsilon * param.criteria.epsilon;
  // The order matters: below the coarsest level the tracker doubles the position that the level
  // above left in `next`. A point at x = 100 that does not move starts at 12.5 on level 3, then
  // 25, 50 and 100.
  for (int i = max_level; i >= 0; --i) {
    if (driver.scharr(first[i], derivatives[i]) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, driver.scharr_failure, site);
    }
    // Zeros here mean that window pixels beyond the image add nothing to the gradient sums or the
    // mismatch, although the image itself is reflected there.
    if (border(derivatives[i], derivatives_bordered[i], ZOLVIC_BORDER_CONSTANT) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder error", site);
    }
    ZOLVIC_TRY(driver.track(
        LevelOf(*first_bordered[i], *derivatives_bordered[i], *second_bordered[i], win, i),
        squared));
  }
  return ZOLVIC_OK;
}

int ZolvicOpticalFlow(const void* img0, const void* img1, const ZolvicKeyPointArray* prev,
                      ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                      int max_level, ZolvicTermCriteria criteria, int flags, float min_eig) {
  return ZolvicOpticalFlowImpl(img0, img1, prev, next, status, err, win, max_level, criteria, flags,
                               min_eig, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicOpticalFlowImpl(const void* img0, const void* img1, const ZolvicKeyPointArray* prev,
                          ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                          int max_level, ZolvicTermCriteria criteria, int flags, float min_eig,
                          int impl, const int* threads) {
  if (!prev || !next) return FailNull();
  ZolvicMat first, second;
  ZOLVIC_TRY(ViewOperands({{img0, first}, {img1, second}}));
  // A null `threads` means one band.
  const int bands = threads ? *threads : 1;
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return OpticalFlowNeon(&first, &second, prev, next, status, err, win, max_level, criteria,
                             flags, bands, min_eig);
    case ZOLVIC_IMPL_NONE:
      return OpticalFlowNone(&first, &second, prev, next, status, err, win, max_level, criteria,
                             flags, bands, min_eig);
    default:
      return FailImpl();
  }
}

int RunOpticalFlow(const FlowRow (&rows)[1], const ZolvicMat* img0, const ZolvicMat* img1,
                   const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next, uint8_t* status,
                   float* err, ZolvicSize win, int max_level, ZolvicTermCriteria criteria,
                   int flags, int threads, float min_eig, CallSite site) {
  if (!img0 || !img1) return FailNull(site);
  ZOLVIC_TRY(CheckImageKind({img0, img1}, site));
  ZOLVIC_TRY(Require(img0->type() == img1->type(), "bad mat param", site));
  // The row is chosen by the first image alone, which is why the types had to match above.
  const FlowRow* row = FindRow(rows, {img0->type(), img0->layout()});
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  if (!row->kernel) return FailNull(site);
  // Left open, and refused: a second image of another shape than the first (the working matrices
  // take the first image's), a negative max_level and fewer records in `next` than points.
  // Refused as faults: a window whose bordered levels would not fit an int, and more than 30
  // levels, by which any image is down to a pixel or two, so that more would only fill the memory
  // with such levels.
  ZOLVIC_TRY(Require(SameShape(*img0, *img1), "bad mat param", site));
  // Must precede RunFlowLevels, which sizes its arrays by max_level + 1 and writes entry 0: a
  // max_level of -1 would leave no entry.
  ZOLVIC_TRY(Require(max_level >= 0 && max_level <= kMaxLevel, "bad mat param", site));
  // This is size + 2 * (window + 1) <= INT32_MAX, solved for the window so that the test itself
  // does not overflow. For a size of 640 the limit is 1073741502, whose bordered size is
  // 2147483646.
  const auto fits = [](int window, int size) { return window <= (INT32_MAX - 2 - size) / 2; };
  ZOLVIC_TRY(
      Require(fits(win.w, img0->width()) && fits(win.h, img0->height()), "bad mat param", site));
  // Null arrays pass here and are refused by RunFlowLevels with a text of their own.
  if (prev && next) {
    // Capacity counts, not `next`'s own count, as results go straight into its storage. The cap at
    // INT32_MAX is there because the trackers index points with an int.
    ZOLVIC_TRY(Require(prev->count <= std::min<uint32_t>(next->capacity, INT32_MAX),
                       "bad mat param", site));
  }
  return RunKernel(row, {"get func fail", site}, img0, img1, prev, next, status, err, win,
                   max_level, criteria, flags, threads, min_eig);
}

}  // namespace zolvic
