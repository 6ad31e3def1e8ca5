#include "basic/features2d/tomasi.h"

#include <cfloat>

#include "basic/mat/core/kernel_table.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// The gradient products of an image row are three rows of a plane: xx, xy and yy.
constexpr int kProducts = 3;

// `bordered` holds the source row between its two neighbours.
void MultiplyGradients(PlaneView<const uint8_t> bordered, float scale_squared,
                       PlaneView<float> products) {
  const uint8_t *above = bordered.row(0), *centre = bordered.row(1), *below = bordered.row(2);
  float *xx = products.row(0), *xy = products.row(1), *yy = products.row(2);

  const auto store = [&](int x, int16x4_t gx, int16x4_t gy) {
    const float32x4_t fx = vcvtq_f32_s32(vmovl_s16(gx)), fy = vcvtq_f32_s32(vmovl_s16(gy));
    vst1q_f32(xx + x, vmulq_n_f32(vmulq_f32(fx, fx), scale_squared));
    vst1q_f32(xy + x, vmulq_f32(vmulq_n_f32(fx, scale_squared), fy));
    vst1q_f32(yy + x, vmulq_n_f32(vmulq_f32(fy, fy), scale_squared));
  };
  const auto difference = [](const uint8_t* a, const uint8_t* b) {
    return vreinterpretq_s16_u16(vsubl_u8(vld1_u8(a), vld1_u8(b)));
  };
  ForEachStep<8>(
      products.width,
      [&](int x) {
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
        xx[x] = fx * fx * scale_squared;
        xy[x] = fx * scale_squared * fy;
        yy[x] = fy * fy * scale_squared;
      });
}

// Sums each three neighbours of a row that has room for its border on either side.
void SumAcross(float* row, int width, ZolvicBorderType border, float* sums) {
  if (border != ZOLVIC_BORDER_CONSTANT) {
    for (const int x : {-1, width}) row[x] = row[BorderIndex(x, width, border)];
  }
  ForEachStep<4>(
      width,
      [&](int x) {
        const float32x4_t two = vaddq_f32(vld1q_f32(row + x - 1), vld1q_f32(row + x));
        vst1q_f32(sums + x, vaddq_f32(two, vld1q_f32(row + x + 1)));
      },
      [&](int x) { sums[x] = row[x - 1] + row[x] + row[x + 1]; });
}

// An estimate and two refinements. The estimate is of no use at 0.
float32x4_t ApproximateSqrt(float32x4_t t) {
  const float32x4_t r0 = vrsqrteq_f32(t);
  const float32x4_t r1 = vmulq_f32(r0, vrsqrtsq_f32(vmulq_f32(t, r0), r0));
  const float32x4_t s1 = vmulq_f32(r1, t);
  const float32x4_t root = vmulq_f32(s1, vrsqrtsq_f32(s1, r1));
  return vbslq_f32(vcltq_f32(t, vdupq_n_f32(FLT_MIN)), vdupq_n_f32(0), root);
}

// `sums` holds the summed products of three image rows, the first of them in slot `top`.
void MeasureRow(PlaneView<const float> sums, int top, float* out) {
  const auto at = [&](int row, int product) {
    return sums.row((top + row) % 3 * kProducts + product);
  };
  ForEachStep<4>(
      sums.width,
      [&](int x) {
        const auto total = [&](int p) {
          return vaddq_f32(vaddq_f32(vld1q_f32(at(0, p) + x), vld1q_f32(at(1, p) + x)),
                           vld1q_f32(at(2, p) + x));
        };
        const float32x4_t a = vmulq_n_f32(total(0), 0.5F);
        const float32x4_t b = total(1);
        const float32x4_t c = vmulq_n_f32(total(2), 0.5F);
        const float32x4_t gap = vsubq_f32(a, c);
        const float32x4_t root = ApproximateSqrt(vfmaq_f32(vmulq_f32(b, b), gap, gap));
        vst1q_f32(out + x, vaddq_f32(c, vsubq_f32(a, root)));
      },
      [&](int x) {
        const auto total = [&](int p) { return at(0, p)[x] + at(1, p)[x] + at(2, p)[x]; };
        out[x] = SmallerEigenvalue(total(0), total(1), total(2));
      });
}

void Dilate(PlaneView<const float> bordered, PlaneView<float> dst) {
  for (int y = 0; y < dst.height; ++y) {
    float* out = dst.row(y);
    const auto row_max = [&](int row, int x) {
      const float* in = bordered.row(row) + x;
      return vmaxnmq_f32(vmaxnmq_f32(vld1q_f32(in), vld1q_f32(in + 1)), vld1q_f32(in + 2));
    };
    ForEachStep<4>(
        dst.width,
        [&](int x) {
          vst1q_f32(out + x,
                    vmaxnmq_f32(vmaxnmq_f32(row_max(y, x), row_max(y + 1, x)), row_max(y + 2, x)));
        },
        [&](int x) { out[x] = MaxAround(bordered, x + 1, y + 1); });
  }
}

}  // namespace

// The products never exist as whole images: a ring of three rows of their sums stays in the cache.
int CornerEigenValsVecsNeon(const ZolvicMat& src, const ZolvicMat& dst, int block_size,
                            int aperture, ZolvicBorderType border) {
  const auto [w, h] = src.size();
  // The bordered source lies where the source does, and so do the products and their ring, which
  // stand for the covariance image and its bordered copy.
  const MatPtr bordered = CreateMat({w + 2, h + 2}, 1, ZOLVIC_MAT_U8, src.flag);
  const MatPtr scratch =
      bordered ? CreateMat({w + 2, 4 * kProducts}, 1, ZOLVIC_MAT_F32, src.flag) : nullptr;
  if (!scratch) return FailCornerMap();
  if (ZolvicMakeBorder(&src, bordered.get(), 1, 1, 1, 1, border, {}) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_ARG, "ZolvicMakeBorder fail...\n");
    return ZOLVIC_ERR_UNKNOWN;
  }
  const PlaneView<float> products = PlaneOf<float>(*scratch).window(1, 0, w, kProducts);
  const PlaneView<float> ring = PlaneOf<float>(*scratch).window(0, kProducts, w, 3 * kProducts);
  const float scale = DerivativeScale(block_size, aperture);

  for (int y = -1; y <= h; ++y) {
    const int from = BorderIndex(y, h, border);
    if (from != y && border == ZOLVIC_BORDER_CONSTANT) {
      FillPlane(products, 0);
    } else {
      MultiplyGradients(PlaneOf<const uint8_t>(*bordered).rows(from, from + 3), scale * scale,
                        products);
    }
    for (int p = 0; p < kProducts; ++p) {
      SumAcross(products.row(p), w, border, ring.row((y + 1) % 3 * kProducts + p));
    }
    if (y >= 1) MeasureRow(ring, (y - 1) % 3, PlaneOf<float>(dst).row(y - 1));
  }
  return ZOLVIC_OK;
}

void KeepStrongNeon(PlaneView<float> measure, double quality) {
  float largest = measure.data[0];
  float32x4_t lanes = vdupq_n_f32(largest);
  for (int y = 0; y < measure.height; ++y) {
    const float* row = measure.row(y);
    ForEachStep<8>(
        measure.width,
        [&](int x) {
          lanes = vmaxnmq_f32(lanes, vmaxnmq_f32(vld1q_f32(row + x), vld1q_f32(row + x + 4)));
        },
        [&](int x) { largest = std::max(largest, row[x]); });
  }

  const auto threshold = static_cast<float>(std::max(largest, vmaxvq_f32(lanes)) * quality);
  for (int y = 0; y < measure.height; ++y) {
    float* row = measure.row(y);
    ForEachStep<4>(
        measure.width,
        [&](int x) {
          const float32x4_t v = vld1q_f32(row + x);
          vst1q_f32(row + x, vbslq_f32(vcgtq_f32(v, vdupq_n_f32(threshold)), v, vdupq_n_f32(0)));
        },
        [&](int x) { row[x] = row[x] > threshold ? row[x] : 0; });
  }
}

int TomasiNeon(const ZolvicMat& src, ZolvicKeyPointArray*& out, const CornerParam& param) {
  const auto measure = [&](const ZolvicMat& map) {
    return CornerEigenValsVecsNeon(src, map, param.block_size, param.aperture,
                                   ZOLVIC_BORDER_REFLECT_101);
  };
  const CallSite site = {__LINE__, "TomasiNeon"};
  const auto dilate = [&](const ZolvicMat& map, const ZolvicMat& dilated) {
    return DilateBordered(map, dilated, Dilate, site);
  };
  return DetectCorners(src, out, param,
                       {"ZolvicAllocate fail...\n", measure, KeepStrongNeon, dilate}, site);
}

int GoodFeaturesToTrackNeon(const ZolvicMat& src, ZolvicKeyPointArray*& out,
                            const CornerParam& param) {
  return RunTomasi(src, param, "tomasi neon impl", [&] { return TomasiNeon(src, out, param); },
                   {__LINE__, "GoodFeaturesToTrackNeon"});
}

}  // namespace zolvic
