#include "basic/opticalflow/opticalflow.h"

#include <array>

#include "basic/mat/core/operands.h"
#include "basic/opticalflow/flow.h"
#include "basic/pyramids/pyramid_steps.h"

namespace zolvic {
namespace {

constexpr int kMaxLevel = 30;     // By then any image is one pixel.
constexpr int kMaxWindow = 4096;  // Keeps the bordered sizes far from overflow.

// The levels of an image, from a copy of its header up.
class FlowPyramid {
 public:
  explicit FlowPyramid(const ZolvicMat& image) : image_(image) {}

  int Build(int max_level, const FlowDriver& driver) {
    std::array<ZolvicMat*, kMaxLevel + 1> levels{};
    for (int i = 0; i < max_level; ++i) {
      halves_[i] = CreateScratchMat(HalfSize(level(i).size()), 1, ZOLVIC_MAT_U8);
      if (!halves_[i]) return FailNull(driver.site);
      levels[i + 1] = halves_[i].get();
    }
    const float zero[4] = {};
    if (driver.build(&image_, levels.data(), max_level, ZOLVIC_BORDER_REFLECT_101, zero) !=
        ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_NULL_PTR, driver.build_failure, driver.site);
    }
    return ZOLVIC_OK;
  }

  const ZolvicMat& level(int index) const { return index == 0 ? image_ : *halves_[index - 1]; }

 private:
  ZolvicMat image_;
  std::array<MatPtr, kMaxLevel> halves_;
};

int TrackLevel(int index, const ZolvicMat& first, const ZolvicMat& second, ZolvicSize win,
               const FlowDriver& driver) {
  const ZolvicSize size = first.size(), margin = {win.w + 1, win.h + 1};
  const ZolvicSize outer = {size.w + 2 * margin.w, size.h + 2 * margin.h};
  const MatPtr bordered[] = {CreateScratchMat(outer, 1, ZOLVIC_MAT_U8),
                             CreateScratchMat(outer, 1, ZOLVIC_MAT_U8)};
  const MatPtr derivatives = CreateScratchMat(outer, 2, ZOLVIC_MAT_S16);
  if (!bordered[0] || !bordered[1] || !derivatives) return FailNull(driver.site);
  for (int i = 0; i < 2; ++i) {
    if (ZolvicMakeBorder(i == 0 ? &first : &second, bordered[i].get(), margin.h, margin.h, margin.w,
                         margin.w, ZOLVIC_BORDER_REFLECT_101, {}) != ZOLVIC_OK) {
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder error", driver.site);
    }
  }

  const auto inner = [&](auto plane) { return plane.window(margin.w, margin.h, size.w, size.h); };
  const PlaneView<int16_t> slopes = inner(PlaneOf<int16_t>(*derivatives));
  const FlowLevel level{index, inner(PlaneOf<uint8_t>(*bordered[0])), slopes,
                        inner(PlaneOf<uint8_t>(*bordered[1]))};
  driver.scharr(level.first, slopes);
  return driver.track(level);
}

}  // namespace

int RunFlowLevels(const ZolvicMat& img0, const ZolvicMat& img1, const FlowParam& param,
                  const FlowDriver& driver) {
  FlowPyramid first(img0), second(img1);
  ZOLVIC_TRY(first.Build(param.max_level, driver));
  ZOLVIC_TRY(second.Build(param.max_level, driver));
  for (int i = param.max_level; i >= 0; --i) {
    ZOLVIC_TRY(TrackLevel(i, first.level(i), second.level(i), param.win, driver));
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
  const FlowParam param{*prev, *next, status, err, win, max_level, criteria, flags, min_eig};
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return OpticalFlowNeon(first, second, param, threads ? *threads : 1);
    case ZOLVIC_IMPL_NONE:
      return OpticalFlowNone(first, second, param);
    default:
      return FailImpl();
  }
}

int RunOpticalFlow(const ZolvicMat& img0, const ZolvicMat& img1, const FlowParam& param,
                   FunctionRef<int()> driver, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&img0, &img1}, site));
  ZOLVIC_TRY(Require(img0.type() == img1.type(), "bad mat param", site));
  if (img0.type() != ZOLVIC_MAT_U8 || img0.layout() != ZOLVIC_LAYOUT_CH_LAST) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  }
  ZOLVIC_TRY(Require(!img0.empty() && img0.channels() == 1 && SameShape(img0, img1),
                     "bad mat param", site));
  ZOLVIC_TRY(Require(param.max_level >= 0 && param.max_level <= kMaxLevel, "bad mat param", site));
  const auto [shorter, longer] = std::minmax(param.win.w, param.win.h);
  ZOLVIC_TRY(Require(shorter >= 1 && longer <= kMaxWindow, "bad mat param", site));
  ZOLVIC_TRY(Require(param.prev.count <= std::min<uint32_t>(param.next.capacity, INT32_MAX),
                     "bad mat param", site));
  if (driver() == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, "OpticalFlow impl", site);
}

}  // namespace zolvic
