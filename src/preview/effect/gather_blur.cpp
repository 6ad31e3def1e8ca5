#include "preview/effect/gather_blur.h"

#include <array>
#include <cmath>

#include "basic/mat/border.h"

namespace zolvic {
namespace {

// A temporary of the blur, with rows of 128 bytes, on the heap: a frame's worth of ION blocks
// would cost more than the blur.
class Temporary {
 public:
  Temporary(ZolvicSize size, int32_t elem_type, CallSite site = {}) {
    const int pitch = DivideUp(size.w * ElemBytes(elem_type), 128) * 128;
    bytes_ = AllocateArray<uint8_t>(static_cast<size_t>(pitch) * size.h, site);
    if (bytes_ && ZolvicInitImg(&img_, size, 1, {ZOLVIC_IMG_NUMERIC, elem_type}, 0, bytes_.get(),
                                pitch) != ZOLVIC_OK) {
      bytes_.reset();
    }
  }

  explicit operator bool() const { return bytes_ != nullptr; }
  ZolvicImg* get() { return &img_; }

 private:
  Block<uint8_t[]> bytes_;
  ZolvicImg img_{};
};

template <typename From>
int PrefixRows(const ZolvicImg* src, ZolvicImg* dst) {
  if (!src || !dst || !src->data[0] || !dst->data[0] || SizeOf(*src) != SizeOf(*dst)) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  const PlaneView<const From> from = PlaneOf<From>(*src);
  const PlaneView<uint32_t> to = PlaneOf<uint32_t>(*dst);
  for (int y = 0; y < from.height; ++y) {
    uint32_t sum = 0;
    for (int x = 0; x < from.width; ++x) to.row(y)[x] = sum += from.row(y)[x];
  }
  return ZOLVIC_OK;
}

// Of `step`'s disc around (x, y) of the padded images: the sums of weight * value and of weight.
struct DiscSums {
  uint32_t num = 0;
  uint32_t den = 0;
};

DiscSums SumDisc(PlaneView<const uint32_t> sumWS, PlaneView<const uint32_t> sumW,
                 const QxDiscTable& table, int step, int x, int y) {
  DiscSums sums;
  const auto add_row = [&](int row, int half) {
    sums.num += sumWS.row(row)[x + half] - sumWS.row(row)[x - half - 1];
    sums.den += sumW.row(row)[x + half] - sumW.row(row)[x - half - 1];
  };
  for (int j = 0; j <= step; ++j) {
    const int half = static_cast<int>(table.hw[step][j]);
    add_row(y + j, half);
    if (j > 0) add_row(y - j, half);
  }
  return sums;
}

}  // namespace

void FillDiscTable(QxDiscTable& table) {
  table = {};
  for (int r = 0; r < kQxDiscSteps; ++r) {
    uint32_t area = 0;
    for (int i = 0; i <= r; ++i) {
      const double edge = std::sqrt(double((r + 1) * (r + 1) - (i + 1) * (i + 1)));
      const auto half = static_cast<uint32_t>(std::clamp(std::lround(edge) - 1, 0L, 255L));
      table.hw[r][i] = table.hwCopy[r][i] = half;
      area += 2 * half + 1;
    }
    table.count[r] = 2 * area - (2 * r + 1);
  }
}

int IntergralRowU16(const ZolvicImg* src, ZolvicImg* dst) { return PrefixRows<uint16_t>(src, dst); }

int IntergralRowU32(const ZolvicImg* src, ZolvicImg* dst) { return PrefixRows<uint32_t>(src, dst); }

int ZolvicImgMulImg(const ZolvicImg* weight, const ZolvicImg* src, ZolvicImg* dst) {
  if (!weight || !src || !dst || !src->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "InputPtr error in Line%d of file%s");
  }
  ForEachPixel([](uint16_t w, uint8_t s, uint32_t& product) { product = uint32_t{w} * s; },
               PlaneOf<const uint16_t>(*weight), PlaneOf<const uint8_t>(*src),
               PlaneOf<uint32_t>(*dst));
  return ZOLVIC_OK;
}

int SpotProcess(const ZolvicImg* weight, ZolvicImg* weight16) {
  if (!weight || !weight16) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "Input NULL pointer in line%d of file%s.\n");
  }
  ForEachPixel([](uint8_t narrow, uint16_t& wide) { wide = narrow; },
               PlaneOf<const uint8_t>(*weight), PlaneOf<uint16_t>(*weight16));
  return ZOLVIC_OK;
}

int PreGatherBlur(const ZolvicImg* src, const ZolvicImg* weight, const QxGatherParam* param,
                  ZolvicImg* paddedSrc, ZolvicImg* sumWS, ZolvicImg* sumW) {
  const int pad = std::min(param->radius, kQxDiscSteps - 1) + 1;
  if (ZolvicMakeBorder(src, paddedSrc, pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE, {}) !=
      ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicMakeBorder fail in Line%d of file%s");
  }
  Temporary padded_weight(SizeOf(*paddedSrc), ZOLVIC_MAT_U16);
  if (!padded_weight) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  if (ZolvicMakeBorder(weight, padded_weight.get(), pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE,
                       {}) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  Temporary product(SizeOf(*paddedSrc), ZOLVIC_MAT_U32);
  if (!product) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  if (ZolvicImgMulImg(padded_weight.get(), paddedSrc, product.get()) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, " ZolvicImgMulImg fail in Line%d of file%s");
  }
  if (IntergralRowU32(product.get(), sumWS) != ZOLVIC_OK ||
      IntergralRowU16(padded_weight.get(), sumW) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "Intergral_col fail in Line%d of file%s");
  }
  return ZOLVIC_OK;
}

void GatherBlurStep(const ZolvicImg* sumWS, const ZolvicImg* sumW, const ZolvicImg* paddedSrc,
                    const QxDiscTable* table, const ZolvicImg* radius, int step,
                    const QxGatherParam* param, ZolvicImg* dst) {
  const PlaneView<const uint32_t> num_rows = PlaneOf<const uint32_t>(*sumWS);
  const PlaneView<const uint32_t> den_rows = PlaneOf<const uint32_t>(*sumW);
  const PlaneView<const uint8_t> padded = PlaneOf<const uint8_t>(*paddedSrc);
  const PlaneView<const uint8_t> radii = PlaneOf<const uint8_t>(*radius);
  const PlaneView<uint8_t> out = PlaneOf<uint8_t>(*dst);
  if (step < 1 || step >= kQxDiscSteps || param->radiusScale <= 0) return;
  const int scale = param->radiusScale;
  const int pad = std::min(param->radius, kQxDiscSteps - 1) + 1;
  // Each pass looks at every pixel, so the step of each radius value is found once.
  std::array<bool, 256> of_step{};
  for (int r = 0; r < 256; ++r) of_step[r] = (r + scale - 1) / scale == step;
  for (int y = 0; y < radii.height; ++y) {
    const uint8_t* row = radii.row(y);
    for (int x = 0; x < radii.width; ++x) {
      if (!of_step[row[x]]) continue;
      const int r = row[x];
      const int rem = r - (r / scale) * scale;

      const int px = x + pad, py = y + pad;
      DiscSums sums = SumDisc(num_rows, den_rows, *table, step, px, py);
      const bool mixes = param->minStep < step &&
                         int64_t{sums.den} <= int64_t{table->count[step]} * param->weightMax;
      if (mixes && (!param->stepBlendOn || rem != 0)) {
        const uint32_t a = param->stepBlendOn ? param->weightA * rem : param->weightA;
        const uint32_t b = param->stepBlendOn ? param->weightB * (scale - rem) : param->weightB;
        const int smaller = param->stepBlendOn ? step - 1 : step >> 1;
        if (smaller < 1) {
          sums = {a * sums.num + b * padded.row(py)[px], a * sums.den + b};
        } else {
          const DiscSums inner = SumDisc(num_rows, den_rows, *table, smaller, px, py);
          sums = {a * sums.num + b * inner.num, a * sums.den + b * inner.den};
        }
      }
      if (sums.den > 0) out.row(y)[x] = static_cast<uint8_t>(sums.num / sums.den);
    }
  }
}

int GatherBlur(const ZolvicImg* src, const ZolvicImg* weight, const QxDiscTable* table,
               const ZolvicImg* radius, const QxGatherParam* param, ZolvicImg* dst) {
  if (!src || !weight || !radius || !dst || !table || !param) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "InputPtr error in Line%d of file%s");
  }
  const int reach = std::min(param->radius, kQxDiscSteps - 1);  // Larger radii stay sharp.
  const ZolvicSize padded = {src->width + 2 * reach + 2, src->height + 2 * reach + 2};
  Temporary padded_src(padded, ZOLVIC_MAT_U8);
  Temporary sum_ws(padded, ZOLVIC_MAT_U32);
  Temporary sum_w(padded, ZOLVIC_MAT_U32);
  if (!padded_src || !sum_ws || !sum_w) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  PreGatherBlur(src, weight, param, padded_src.get(), sum_ws.get(), sum_w.get());
  CopyFirstPlane(*src, *dst);
  for (int step = 1; step <= reach; ++step) {
    GatherBlurStep(sum_ws.get(), sum_w.get(), padded_src.get(), table, radius, step, param, dst);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
