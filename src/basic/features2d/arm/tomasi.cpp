/*
 * Finds corners in one-channel bytes with NEON by the smaller eigenvalue of the gradient products
 * summed over 3x3 pixels. GoodFeaturesToTrackNeon goes through a one-row table to TomasiNeon,
 * which hands DetectCorners the measure, the threshold and the dilation as callbacks. The measure
 * pads the source, multiplies its gradients, pads the products and only then sums them. Padding
 * adds one pixel on every side, so the neighbourhood of output (x, y) starts at padded (x, y) and
 * is centred on (x + 1, y + 1).
 */
#include "basic/features2d/tomasi.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// `bordered` holds the source row between its two neighbours; `products` gets (xx, xy, yy) of each
// pixel of the row.
void MultiplyGradients(PlaneView<const uint8_t> bordered, float scale_squared, float* products) {
  const uint8_t *above = bordered.row(0), *centre = bordered.row(1), *below = bordered.row(2);

  // Widens to float before multiplying, as 1020 * 1020 does not fit 16 bits. The interleaved store
  // puts xx, xy and yy of pixel `x` at `3 * x`, the layout that SumAcross reads.
  const auto store = [&](int x, int16x4_t gx, int16x4_t gy) {
    const float32x4_t fx = vcvtq_f32_s32(vmovl_s16(gx)), fy = vcvtq_f32_s32(vmovl_s16(gy));
    float32x4x3_t out;
    out.val[0] = vmulq_n_f32(vmulq_f32(fx, fx), scale_squared);
    out.val[1] = vmulq_f32(vmulq_n_f32(fx, scale_squared), fy);
    out.val[2] = vmulq_n_f32(vmulq_f32(fy, fy), scale_squared);
    vst3q_f32(products + 3 * x, out);
  };
  const auto difference = [](const uint8_t* a, const uint8_t* b) {
    // The unsigned subtraction wraps, and reading the result as signed undoes it: 10 - 20 gives
    // 65526, which is -10.
    return vreinterpretq_s16_u16(vsubl_u8(vld1_u8(a), vld1_u8(b)));
  };
  ForEachStep<8>(
      bordered.width - 2,
      [&](int x) {
        // The two diagonals serve both gradients: their sum is the outer rows' part of gx, their
        // difference the outer columns' part of gy. With the doubled middle term either stays
        // within 4 * 255 = 1020, so 16 bits are enough. The loads reach column x + 9, still inside
        // a row that is two wider than the output.
        const int16x8_t falling = difference(below + x + 2, above + x);
        const int16x8_t rising = difference(above + x + 2, below + x);
        const int16x8_t across = difference(centre + x + 2, centre + x);
        const int16x8_t down = difference(below + x + 1, above + x + 1);
        const int16x8_t gx = vaddq_s16(vaddq_s16(falling, rising), vshlq_n_s16(across, 1));
        const int16x8_t gy = vaddq_s16(vsubq_s16(falling, rising), vshlq_n_s16(down, 1));
        store(x, vget_low_s16(gx), vget_low_s16(gy));
        store(x + 4, vget_high_s16(gx), vget_high_s16(gy));
      },
      [&](int x) {
        const int falling = below[x + 2] - above[x], rising = above[x + 2] - below[x];
        const auto fx = static_cast<float>(falling + rising + 2 * (centre[x + 2] - centre[x]));
        const auto fy = static_cast<float>(falling - rising + 2 * (below[x + 1] - above[x + 1]));
        float* out = products + 3 * x;
        // Multiplied in the same order as in `store`, so that a pixel rounds alike in a vector
        // step and in the tail.
        out[0] = fx * fx * scale_squared;
        out[1] = fx * scale_squared * fy;
        out[2] = fy * fy * scale_squared;
      });
}

// An estimate and two refinements. The estimate is of no use at 0.
float32x4_t ApproximateSqrt(float32x4_t t) {
  // The refinements are Newton steps, in which vrsqrtsq_f32(p, q) gives (3 - p * q) / 2. The first
  // improves the reciprocal root; s1 = r1 * t is then already a root, which the second corrects.
  const float32x4_t r0 = vrsqrteq_f32(t);
  const float32x4_t r1 = vmulq_f32(r0, vrsqrtsq_f32(vmulq_f32(t, r0), r0));
  const float32x4_t s1 = vmulq_f32(r1, t);
  const float32x4_t root = vmulq_f32(s1, vrsqrtsq_f32(s1, r1));
  // At 0 the estimate is infinite, and 0 times infinity is not a number, so those lanes are set to
  // 0. Flat patches depend on this.
  return vbslq_f32(vceqq_f32(t, vdupq_n_f32(0)), vdupq_n_f32(0), root);
}

// The sums of each product over three neighbours of a bordered row, for four pixels from `x`, as
// they lie in the row: three vectors of (xx, xy, yy) in turn.
struct Across {
  float32x4_t val[3];
};

Across SumAcross(PlaneView<const float> bordered, int row, int x) {
  // Bordered column `x` is the left neighbour of output pixel `x`. The same product of the next
  // pixel lies three floats on, so three overlapping loads add up without unpacking. The last ends
  // at in[17], the yy of column x + 5, which is the last neighbour needed.
  const float* in = bordered.row(row) + 3 * x;
  Across sums;
  for (int k = 0; k < 3; ++k) {
    const float* at = in + 3 + 4 * k;
    sums.val[k] = vaddq_f32(vaddq_f32(vld1q_f32(at - 3), vld1q_f32(at)), vld1q_f32(at + 3));
  }
  return sums;
}

// Of the products summed across three rows, the first on top.
float32x4_t Measure(const Across& top, const Across& middle, const Across& bottom) {
  float32x4_t totals[3];
  for (int k = 0; k < 3; ++k) {
    totals[k] = vaddq_f32(vaddq_f32(top.val[k], middle.val[k]), bottom.val[k]);
  }
  // Each pixel's three to the front of a vector of its own, and then turned: pixels 0 and 1, and 2
  // and 3, give their xx and yy in the first vector of each pair and their xy in the second.
  const float32x4x2_t first = vtrnq_f32(totals[0], vextq_f32(totals[0], totals[1], 3));
  const float32x4x2_t second =
      vtrnq_f32(vextq_f32(totals[1], totals[2], 2), vextq_f32(totals[2], totals[2], 1));
  const float32x4_t a =
      vmulq_n_f32(vcombine_f32(vget_low_f32(first.val[0]), vget_low_f32(second.val[0])), 0.5F);
  const float32x4_t b = vcombine_f32(vget_low_f32(first.val[1]), vget_low_f32(second.val[1]));
  const float32x4_t c =
      vmulq_n_f32(vcombine_f32(vget_high_f32(first.val[0]), vget_high_f32(second.val[0])), 0.5F);
  // The smaller eigenvalue is a + c - sqrt(b * b + gap * gap), with the diagonal halved above.
  // Sums of 10, 4 and 4 for xx, xy and yy give a = 5, c = 2, gap = 3 and a root of about 5, hence
  // 2.
  const float32x4_t gap = vsubq_f32(a, c);
  const float32x4_t root = ApproximateSqrt(vfmaq_f32(vmulq_f32(b, b), gap, gap));
  return vaddq_f32(c, vsubq_f32(a, root));
}

// With the sums in the order of the vector steps, and a correctly rounded root.
float MeasureOne(PlaneView<const float> bordered, int x, int y) {
  float totals[3];
  for (int p = 0; p < 3; ++p) {
    const auto across = [&](int row) {
      const float* in = bordered.row(row) + 3 * x + p;
      return in[0] + in[3] + in[6];
    };
    totals[p] = across(y) + across(y + 1) + across(y + 2);
  }
  return SmallerEigenvalue(totals[0], totals[1], totals[2]);
}

// Two output rows at a time, each bordered row of products loaded once for both.
void MeasureCorners(PlaneView<const float> bordered, PlaneView<float> dst) {
  for (int y = 0; y < dst.height; y += 2) {
    // An odd height leaves one row for the last turn. At height 5, y = 4 uses bordered rows 4 to
    // 6, the last ones; a second output would need row 7.
    const bool pair = y + 1 < dst.height;
    float* const upper = dst.row(y);
    float* const lower = pair ? dst.row(y + 1) : nullptr;
    ForEachStep<4>(
        dst.width,
        [&](int x) {
          const Across first = SumAcross(bordered, y, x);
          const Across second = SumAcross(bordered, y + 1, x);
          const Across third = SumAcross(bordered, y + 2, x);
          vst1q_f32(upper + x, Measure(first, second, third));
          if (pair) vst1q_f32(lower + x, Measure(second, third, SumAcross(bordered, y + 3, x)));
        },
        [&](int x) {
          upper[x] = MeasureOne(bordered, x, y);
          if (pair) lower[x] = MeasureOne(bordered, x, y + 1);
        });
  }
}

// Twelve outputs a step, four to a vector.
void Dilate(PlaneView<const float> bordered, PlaneView<float> dst) {
  for (int y = 0; y < dst.height; ++y) {
    float* out = dst.row(y);
    const auto row_max = [&](int row, int x) {
      const float* in = bordered.row(row) + x;
      return vmaxnmq_f32(vmaxnmq_f32(vld1q_f32(in), vld1q_f32(in + 1)), vld1q_f32(in + 2));
    };
    const auto four = [&](int x) {
      return vmaxnmq_f32(vmaxnmq_f32(row_max(y, x), row_max(y + 1, x)), row_max(y + 2, x));
    };
    ForEachStep<12>(
        dst.width,
        [&](int x) {
          const float32x4_t first = four(x), second = four(x + 4), third = four(x + 8);
          vst1q_f32(out + x, first);
          vst1q_f32(out + x + 4, second);
          vst1q_f32(out + x + 8, third);
        },
        [&](int x) { out[x] = MaxAround(bordered, x + 1, y + 1); });
  }
}

}  // namespace

// `block_size` and `aperture` enter only the scale. `dst` is filled over its own size, which must
// therefore be that of `src`, with one float a pixel.
int CornerEigenValsVecsNeon(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                            ZolvicBorderType border) {
  if (!src || !dst) return FailNull();
  const auto [w, h] = src->size();
  // The covariance image, its bordered copy and the bordered source, where the source lies, up to
  // the first that cannot be made.
  MatPtr products, bordered_products, bordered;
  if (!(products = CreateMat(src->size(), 3, ZOLVIC_MAT_F32, src->flag)) ||
      !(bordered_products = CreateMat({w + 2, h + 2}, 3, ZOLVIC_MAT_F32, src->flag)) ||
      !(bordered = CreateMat({w + 2, h + 2}, 1, ZOLVIC_MAT_U8, src->flag))) {
    return FailCornerMap();
  }
  if (ZolvicMakeBorder(src, bordered.get(), 1, 1, 1, 1, border, 0, 0, 0, 0) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_ARG, "ZolvicMakeBorder fail...\n");
    return ZOLVIC_ERR_UNKNOWN;
  }
  const float scale = DerivativeScale(block_size, aperture, src->type());
  for (int y = 0; y < h; ++y) {
    // Bordered rows y to y + 2 are source rows y - 1 to y + 1. The scale is squared because each
    // product holds two gradients.
    MultiplyGradients(PlaneOf<const uint8_t>(*bordered).rows(y, y + 3), scale * scale,
                      PlaneOf<float>(*products).row(y));
  }
  // The sums need neighbours as well, so the products get their own border, which can be made only
  // once all their rows are written.
  if (ZolvicMakeBorder(products.get(), bordered_products.get(), 1, 1, 1, 1, border, 0, 0, 0, 0) !=
      ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_ARG, "ZolvicMakeBorder fail...");
    return ZOLVIC_ERR_UNKNOWN;
  }
  MeasureCorners(PlaneOf<const float>(*bordered_products), PlaneOf<float>(*dst));
  return ZOLVIC_OK;
}

// A not-a-number is passed over by the maximum, even as the first element.
void KeepStrongNeon(PlaneView<float> measure, double quality) {
  // Seeds the scalar and the vector maximum alike, so `measure` must have at least one element.
  // The two are merged after the loop, as the tails feed only `largest`.
  float largest = measure.data[0];
  float32x4_t lanes = vdupq_n_f32(largest);
  for (int y = 0; y < measure.height; ++y) {
    const float* row = measure.row(y);
    ForEachStep<8>(
        measure.width,
        [&](int x) {
          lanes = vmaxnmq_f32(lanes, vmaxnmq_f32(vld1q_f32(row + x), vld1q_f32(row + x + 4)));
        },
        [&](int x) { largest = std::fmax(largest, row[x]); });
  }
  largest =
      std::fmax(std::fmax(largest, std::fmax(vgetq_lane_f32(lanes, 0), vgetq_lane_f32(lanes, 1))),
                std::fmax(vgetq_lane_f32(lanes, 2), vgetq_lane_f32(lanes, 3)));

  // With a largest of 8 and a quality of 0.25 the threshold is 2: 2.5 stays, while 2 itself
  // becomes 0, as the test is strict. A not-a-number fails the test and becomes 0 too.
  // RankLocalMaxima passes over zeros, so this takes weak pixels out of the selection.
  const auto threshold = static_cast<float>(largest * quality);
  const float32x4_t bound = vdupq_n_f32(threshold), zero = vdupq_n_f32(0);
  const auto keep = [&](float32x4_t v) { return vbslq_f32(vcgtq_f32(v, bound), v, zero); };
  for (int y = 0; y < measure.height; ++y) {
    float* row = measure.row(y);
    ForEachStep<8>(
        measure.width,
        [&](int x) {
          const float32x4_t low = vld1q_f32(row + x), high = vld1q_f32(row + x + 4);
          vst1q_f32(row + x, keep(low));
          vst1q_f32(row + x + 4, keep(high));
        },
        [&](int x) { row[x] = row[x] > threshold ? row[x] : 0; });
  }
}

int TomasiNeon(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners, int block_size,
               int aperture, int /*harris*/, double quality, float min_distance) {
  const auto measure = [&](const ZolvicMat& map) {
    // The callback receives the map as const although this step fills it, hence the cast.
    return CornerEigenValsVecsNeon(src, const_cast<ZolvicMat*>(&map), block_size, aperture,
                                   ZOLVIC_BORDER_REFLECT_101);
  };
  const CallSite site = {__LINE__, "TomasiNeon"};
  const auto dilate = [&](const ZolvicMat& map, const ZolvicMat& dilated) {
    return DilateBordered(map, dilated, Dilate, site);
  };
  // A constant 0 stands in place of `harris`, which is not read here.
  const CornerParam param{max_corners, block_size, aperture, 0, quality, min_distance};
  return DetectCorners(src, *out, param,
                       {"ZolvicAllocate fail...\n", measure, KeepStrongNeon, dilate}, site);
}

namespace {

using TomasiRow = ZolvicKernelRow<2, decltype(TomasiNeon)>;

// The row type follows TomasiNeon's signature, so changing its parameters changes the table with
// it. Only bytes with channels last have a row.
constexpr TomasiRow kTomasiRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TomasiNeon, "tomasi neon impl"},
};

}  // namespace

int GoodFeaturesToTrackNeon(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                            int block_size, int aperture, int harris, double quality,
                            float min_distance) {
  return RunCpuTomasiRow(kTomasiRows, src, out, max_corners, block_size, aperture, harris, quality,
                         min_distance, {__LINE__, "GoodFeaturesToTrackNeon"});
}

}  // namespace zolvic
