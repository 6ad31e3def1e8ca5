#include "basic/mat/core/operands.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/bilinear.h"
#include "basic/video_bokeh/arm/blend.h"
#include "basic/video_bokeh/none/pixels.h"
#include "basic/video_bokeh/video_bokeh.h"

namespace zolvic {
namespace {

using In = PlaneView<const uint8_t>;
using Out = PlaneView<uint8_t>;

// Each enlarged row is blended as soon as it is made, so that it never goes through memory.
// Steps never overlap, as the output may be the sharp plane or the mask.
template <int kFactor>
int EnlargeAndFuse(In small, In sharp, In mask, Out dst) {
  using Enlarge = EnlargeRows<ZOLVIC_IMPL_NEON, uint8_t, kFactor>;
  using Portable = EnlargeRows<ZOLVIC_IMPL_NONE, uint8_t, kFactor>;
  const auto finish = [&](Rows<uint16_t, 2> rows, int part, int y) {
    const uint8_t* sharp_row = sharp.row(y);
    const uint8_t* mask_row = mask.row(y);
    uint8_t* out = dst.row(y);
    ForEachStep<16>(
        dst.width,
        [&](int x) {
          vst1q_u8(out + x, FuseVector(Enlarge::Pixels(rows, part, x), vld1q_u8(sharp_row + x),
                                       vld1q_u8(mask_row + x)));
        },
        [&](int x) {
          uint8_t blurred;
          Portable::Down({rows[0] + x, rows[1] + x}, part, &blurred, 1);
          out[x] = FusePixel(blurred, sharp_row[x], mask_row[x]);
        });
  };
  return EnlargeBilinear<ZOLVIC_IMPL_NEON, kFactor>(small, dst.size(), finish);
}

bool IsGrayPlane(const ZolvicMat& mat) {
  return mat.kind() == ZOLVIC_MAT_KIND_IMG && mat.type() == ZOLVIC_MAT_U8 && mat.channels() == 1 &&
         !mat.planar();
}

// The factor by which `dst` is larger than `small`, or 0.
int FactorOf(const ZolvicMat& small, const ZolvicMat& dst) {
  for (const int factor : {2, 4}) {
    if (IsMultiple(dst.size(), small.size(), factor)) return factor;
  }
  return 0;
}

bool Covers(const ZolvicMat& small, const ZolvicMat& sharp, const ZolvicMat& mask,
            const ZolvicMat& dst) {
  for (const ZolvicMat* mat : {&small, &sharp, &mask, &dst}) {
    if (!IsGrayPlane(*mat)) return false;
  }
  return !small.empty() && small.layout() == dst.layout() && sharp.size() == dst.size() &&
         mask.size() == dst.size() && FactorOf(small, dst) != 0;
}

}  // namespace

bool CoversEnlargeFusion(const void* small, const void* sharp, const void* mask, const void* dst) {
  ZolvicMat views[4];
  const void* operands[] = {small, sharp, mask, dst};
  for (int i = 0; i < 4; ++i) {
    const ZolvicMat* mat = operands[i] ? ZolvicGetMat(operands[i], &views[i]) : nullptr;
    if (!mat || !mat->data) return false;
    views[i] = *mat;
  }
  return Covers(views[0], views[1], views[2], views[3]);
}

int ZolvicVideoBokehEnlargeFusion(const void* small, const void* sharp, const void* mask,
                                  void* dst) {
  ZolvicMat in, image, weights, out;
  ZOLVIC_TRY(ViewOperands({{small, in}, {sharp, image}, {mask, weights}, {dst, out}}));
  ZOLVIC_TRY(Require(Covers(in, image, weights, out)));
  const In from = PlaneOf<const uint8_t>(in), sharp_plane = PlaneOf<const uint8_t>(image),
           mask_plane = PlaneOf<const uint8_t>(weights);
  const Out to = PlaneOf<uint8_t>(out);
  return FactorOf(in, out) == 2 ? EnlargeAndFuse<2>(from, sharp_plane, mask_plane, to)
                                : EnlargeAndFuse<4>(from, sharp_plane, mask_plane, to);
}

}  // namespace zolvic
