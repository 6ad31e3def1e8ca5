#include "algos/bokeh/core/block_matcher.h"

#include "algos/bokeh/core/plane_checks.h"

namespace zolvic {
namespace {

// Far beyond any use, and small enough that no sum or column overflows.
constexpr int kMaxWindow = 2047;
constexpr int kMaxDisparity = 32767;

template <typename T>
void FillOutside(PlaneView<T> plane, int begin, int end, T value) {
  FillPlane(plane.window(0, 0, begin, plane.height), value);
  FillPlane(plane.window(end, 0, plane.width - end, plane.height), value);
}

}  // namespace

MatchGeometry::MatchGeometry(int image_width, const ZolvicStereoBMParam& param)
    : width(image_width),
      candidates(param.num_disp),
      max_disp(param.min_disp + param.num_disp - 1),
      half_window((param.sad_win_size - 1) / 2),
      begin(std::clamp(max_disp, 0, width)),
      end(std::clamp(width + param.min_disp, begin, width)),
      plain_begin(begin),
      plain_end(end) {
  // The portable rule clamps the first columns further in an image that is hardly wider than the
  // range of disparities.
  if (begin + half_window - 1 - param.min_disp > width - candidates) plain_end = plain_begin;
}

int CheckStereoBM(const StereoBMOperands& o, const ZolvicStereoBMParam& param, bool photo,
                  CallSite site) {
  if (photo && (!o.aux0.data || !o.aux1.data || !o.aux2.data)) return FailNull(site);
  const auto check = [&](std::initializer_list<TypedPlane> maps, const char* type_info) -> int {
    for (const TypedPlane& map : maps) {
      ZOLVIC_TRY(Require(map.mat.channels() == 1, "the channel should be 1!\n", site));
    }
    for (const TypedPlane& map : maps) {
      ZOLVIC_TRY(Require(map.mat.type() == map.elem_type, type_info, site));
    }
    // The kernels read and write every map over the left image's rows and columns.
    for (const TypedPlane& map : maps) {
      ZOLVIC_TRY(Require(map.mat.size() == o.left.size(), "height or width not same!\n", site));
    }
    return ZOLVIC_OK;
  };
  if (!photo) {
    ZOLVIC_TRY(
        check({{o.left, ZOLVIC_MAT_U8}, {o.right, ZOLVIC_MAT_U8}, {o.disparity, ZOLVIC_MAT_U8}},
              "type isn't U8"));
  } else {
    ZOLVIC_TRY(check({{o.left, ZOLVIC_MAT_U8},
                      {o.right, ZOLVIC_MAT_U8},
                      {o.disparity, ZOLVIC_MAT_S16},
                      {o.aux0, ZOLVIC_MAT_U8},
                      {o.aux1, ZOLVIC_MAT_U8},
                      {o.aux2, ZOLVIC_MAT_U8}},
                     "type isn't U8 or S16"));
    ZOLVIC_TRY(Require(
        !o.cost.data || (HasShape(o.cost, o.left.size(), 1) && ElemBytes(o.cost.elem_type) == 4),
        "bad mat param", site));
  }
  // A window of 0 is the window of 1; below it the ring of columns has no slot. A negative count
  // of candidates puts the buffer's arrays before its start, and without candidates an S16
  // kernel's sub-pixel step reads and writes the words before the sums. Larger windows and ranges
  // would overflow the sums and the buffer's offsets.
  return Require(param.sad_win_size >= 0 && param.sad_win_size <= kMaxWindow &&
                     param.num_disp >= (photo ? 1 : 0) && param.num_disp <= kMaxDisparity &&
                     param.min_disp >= -kMaxDisparity && param.min_disp <= kMaxDisparity,
                 "bad param", site);
}

size_t StereoBMBufferBytes(const ZolvicStereoBMParam& param, int height) {
  const size_t window = std::max(param.sad_win_size, 0) + size_t{2};
  const size_t rows = window + std::max(height, 0);
  const size_t disparities = std::max(param.num_disp, 0);
  return rows * disparities * window + 4 * (rows + disparities + rows * disparities) + 264;
}

void FillDisparityBorder(const ZolvicMat& disparity, const MatchGeometry& g, int min_disp) {
  if (disparity.type() == ZOLVIC_MAT_U8) {
    FillOutside(PlaneOf<uint8_t>(disparity), g.begin, g.end, uint8_t{0});
  } else {
    FillOutside(PlaneOf<int16_t>(disparity), g.begin, g.end,
                static_cast<int16_t>((min_disp - 1) * 256));
  }
}

}  // namespace zolvic
