#include "preview/effect/gather_blur.h"

#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "basic/mat/border.h"
#include "basic/utils/lanes.h"
#include "preview/effect/toolbox.h"

namespace zolvic {
namespace {

// One call of the step: the pixels of the step, eight neighbours at a time. The sums are those
// of 32-bit unsigned integers, which any order of addition gives exactly. Their quotient, rounded
// in a floating-point type of p bits that holds both below 2^p, truncates to the integers'
// quotient: it is off by at most 2^-p of itself, under the 1 / den by which a quotient that is
// not whole misses the next integer.
class StepPass {
 public:
  StepPass(const ZolvicImg& sumWS, const ZolvicImg& sumW, const ZolvicImg& paddedSrc,
           const QxDiscTable& table, int step, int pad, const QxGatherParam& param)
      : num_(PlaneOf<const uint32_t>(sumWS)),
        den_(PlaneOf<const uint32_t>(sumW)),
        padded_(PlaneOf<const uint8_t>(paddedSrc)),
        step_(step),
        pad_(pad) {
    const int64_t first = int64_t{step - 1} * param.radiusScale + 1;
    const int64_t last = int64_t{step} * param.radiusScale;
    empty_ = first > 255;  // No radius value rounds up to this step.
    first_ = static_cast<uint8_t>(std::min<int64_t>(first, 255));
    span_ = static_cast<uint8_t>(std::min<int64_t>(last, 255) - first_);
    whole_ = static_cast<uint32_t>(std::min<int64_t>(last, 256));
    below_ = static_cast<uint32_t>(first_ - 1);
    scale_ = static_cast<uint32_t>(param.radiusScale);
    const int64_t limit = int64_t{table.count[step]} * param.weightMax;
    mixes_ = param.minStep < step && limit >= 0;
    mix_limit_ = static_cast<uint32_t>(std::min<int64_t>(limit, UINT32_MAX));
    by_fraction_ = param.stepBlendOn != 0;
    smaller_ = by_fraction_ ? step - 1 : step >> 1;
    weight_a_ = static_cast<uint32_t>(param.weightA);
    weight_b_ = static_cast<uint32_t>(param.weightB);
    FillEnds(table.hw[step], step, outer_);
    if (smaller_ >= 1) FillEnds(table.hw[smaller_], smaller_, inner_);
  }

  bool empty() const { return empty_; }

  void BlurRow(int y, const uint8_t* radii, int width, uint8_t* __restrict pixels) const {
    const Row row{num_.row(y + pad_) + pad_, den_.row(y + pad_) + pad_,
                  padded_.row(y + pad_) + pad_, radii, pixels};
    int x = 0;
    // Most of a picture is of other steps: a vector of radii is passed over at once.
    for (; x + kVectorBytes <= width; x += kVectorBytes) {
      if (!AnyLane(InStep<kVectorBytes>(radii + x))) continue;
      for (int at = x; at < x + kVectorBytes; at += kPixels) Blur<kPixels>(row, at);
    }
    for (; x + kPixels <= width; x += kPixels) Blur<kPixels>(row, x);
    for (; x < width; ++x) Blur<1>(row, x);
  }

 private:
  // Pixels a pass: a 32-bit lane each, as many as one of the processor's vectors holds. Wider
  // vectors, split by the compiler, are lowered in part to scalar code.
  static constexpr int kPixels = kVectorBytes / 4;

  template <int kCount>
  using U32 = typename Lanes<uint32_t, kCount>::Type;
  template <int kCount>
  using Mask = typename Lanes<int32_t, kCount>::Type;
  template <int kCount>
  using Bytes = Lanes<uint8_t, kCount>;

  // The row of the radius map and those of the padded images at its pixels.
  struct Row {
    const uint32_t* num;
    const uint32_t* den;
    const uint8_t* padded;
    const uint8_t* radii;
    uint8_t* pixels;
  };

  // Of each row of a disc, where its span's two prefix sums lie from the centre column, in bytes.
  struct Ends {
    ptrdiff_t right[kQxDiscSteps];
    ptrdiff_t left[kQxDiscSteps];
  };
  static void FillEnds(const uint32_t* half, int rows, Ends& ends) {
    constexpr auto kBytes = static_cast<ptrdiff_t>(sizeof(uint32_t));
    for (int j = 0; j <= rows; ++j) {
      ends.right[j] = static_cast<ptrdiff_t>(half[j]) * kBytes;
      ends.left[j] = (-static_cast<ptrdiff_t>(half[j]) - 1) * kBytes;
    }
  }
  template <int kCount>
  struct Sums {
    U32<kCount> num;
    U32<kCount> den;
  };

  template <int kCount>
  static U32<kCount> Widened(const uint8_t* bytes) {
    if constexpr (kCount == 8) {
      return LoadWidened(bytes);
    } else if constexpr (kCount == 4) {
      using Halves = typename Lanes<uint16_t, 4>::Type;
      return __builtin_convertvector(__builtin_convertvector(Bytes<4>::Load(bytes), Halves),
                                     U32<kCount>);
    } else {
      return __builtin_convertvector(Bytes<kCount>::Load(bytes), U32<kCount>);
    }
  }

  template <int kCount>
  typename Lanes<int8_t, kCount>::Type InStep(const uint8_t* radii) const {
    return (Bytes<kCount>::Load(radii) - first_) <= span_;
  }

  // The disc of `k` steps whose rows end at `ends` around the pixels from column x.
  template <int kCount>
  Sums<kCount> SumDisc(const Row& row, const Ends& ends, int k, int x) const {
    using Prefix = Lanes<uint32_t, kCount>;
    const uint32_t* num = row.num + x;
    const uint32_t* den = row.den + x;
    const auto moved = [](const uint32_t* at, ptrdiff_t bytes) {
      return reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(at) + bytes);
    };
    const auto span = [&ends, &moved](const uint32_t* at, int j) {
      return Prefix::Load(moved(at, ends.right[j])) - Prefix::Load(moved(at, ends.left[j]));
    };
    Sums<kCount> sums{span(num, 0), span(den, 0)};
    for (int j = 1; j <= k; ++j) {
      const ptrdiff_t num_down = j * num_.pitch, den_down = j * den_.pitch;
      sums.num += span(moved(num, num_down), j) + span(moved(num, -num_down), j);
      sums.den += span(moved(den, den_down), j) + span(moved(den, -den_down), j);
    }
    return sums;
  }

  template <int kCount>
  void Blur(const Row& row, int x) const {
    const Mask<kCount> in_step =
        __builtin_convertvector(InStep<kCount>(row.radii + x), Mask<kCount>);
    if (!AnyLane(in_step)) return;
    Sums<kCount> sums = SumDisc<kCount>(row, outer_, step_, x);
    if (mixes_) {
      Mask<kCount> blends = reinterpret_cast<Mask<kCount>>(sums.den <= mix_limit_) & in_step;
      U32<kCount> a = U32<kCount>{} + weight_a_, b = U32<kCount>{} + weight_b_;
      if (by_fraction_) {
        const auto r = Widened<kCount>(row.radii + x);
        const U32<kCount> rem = (r - below_) & reinterpret_cast<U32<kCount>>(r != whole_);
        blends &= rem != 0;
        a *= rem;
        b *= scale_ - rem;
      }
      if (AnyLane(blends)) {
        const Sums<kCount> inner =
            smaller_ < 1 ? Sums<kCount>{Widened<kCount>(row.padded + x), U32<kCount>{} + 1}
                         : SumDisc<kCount>(row, inner_, smaller_, x);
        sums.num = Select(blends, a * sums.num + b * inner.num, sums.num);
        sums.den = Select(blends, a * sums.den + b * inner.den, sums.den);
      }
    }
    const auto written = LowBytes<kCount>(in_step & (sums.den != 0));
    Bytes<kCount>::Store(row.pixels + x, Select(written, Quotients<kCount>(sums.num, sums.den),
                                                Bytes<kCount>::Load(row.pixels + x)));
  }

  // num / den, as bytes, where den > 0.
  template <int kCount>
  static typename Bytes<kCount>::Type Quotients(U32<kCount> num, U32<kCount> den) {
    den -= reinterpret_cast<U32<kCount>>(den == 0);  // Lanes of no weight are not written.
    const U32<kCount> both = num | den;
    if (!AnyLane(both >> 24)) return Quotients<float, kCount>(num, den);
    if (!AnyLane(both >> 31)) return Quotients<double, kCount>(num, den);
    uint8_t quotients[kCount];  // Past a signed lane, which weights of up to 255 never reach.
    for (int i = 0; i < kCount; ++i) quotients[i] = static_cast<uint8_t>(num[i] / den[i]);
    return Bytes<kCount>::Load(quotients);
  }

  // In a floating-point type that holds both exactly.
  template <typename Real, int kCount>
  static typename Bytes<kCount>::Type Quotients(U32<kCount> num, U32<kCount> den) {
    using Reals = typename Lanes<Real, kCount>::Type;
    const Reals quotient = __builtin_convertvector(reinterpret_cast<Mask<kCount>>(num), Reals) /
                           __builtin_convertvector(reinterpret_cast<Mask<kCount>>(den), Reals);
    return LowBytes<kCount>(__builtin_convertvector(quotient, Mask<kCount>));
  }

  // The low byte of each 32-bit lane.
  template <int kCount, typename Vector>
  static typename Bytes<kCount>::Type LowBytes(Vector lanes) {
    static_assert(kCount == 1 || kCount == 4 || kCount == 8);
    if constexpr (kCount == 1) {
      return typename Bytes<1>::Type{static_cast<uint8_t>(lanes[0])};
    } else if constexpr (kCount == 4) {
      const auto bytes = reinterpret_cast<typename Bytes<16>::Type>(lanes);
      return __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12);
    } else {
      const auto bytes = reinterpret_cast<typename Bytes<32>::Type>(lanes);
      return __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28);
    }
  }

  template <typename Vector, typename Flags>
  static Vector Select(Flags flags, Vector yes, Vector no) {
    const auto chosen = reinterpret_cast<Vector>(flags);
    return (yes & chosen) | (no & ~chosen);
  }

  PlaneView<const uint32_t> num_;
  PlaneView<const uint32_t> den_;
  PlaneView<const uint8_t> padded_;
  int step_;
  int pad_;
  bool empty_ = true;
  uint8_t first_ = 0;  // The pixels of the step have radii first_ to first_ + span_.
  uint8_t span_ = 0;
  uint32_t whole_ = 0;  // The radius without a fraction; 256 when it is past the bytes.
  uint32_t below_ = 0;  // first_ - 1, from which a fraction counts.
  uint32_t scale_ = 1;
  bool mixes_ = false;  // Whether discs of weight up to mix_limit_ are mixed with smaller ones.
  uint32_t mix_limit_ = 0;
  bool by_fraction_ = false;
  int smaller_ = 0;
  uint32_t weight_a_ = 0;
  uint32_t weight_b_ = 0;
  Ends outer_ = {};
  Ends inner_ = {};
};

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
  const ZolvicSize size = SizeOf(*paddedSrc);
  const ImgPtr padded_weight(CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16}));
  if (!padded_weight) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  if (ZolvicMakeBorder(weight, padded_weight.get(), pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE,
                       {}) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicMakeBorder fail in Line%d of file%s");
  }
  const ImgPtr product(CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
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
  if (step < 1 || step >= kQxDiscSteps || param->radiusScale <= 0) return;
  const int pad = std::min(param->radius, kQxDiscSteps - 1) + 1;
  if (step >= pad) return;  // Its discs would reach past the padding.
  const StepPass pass(*sumWS, *sumW, *paddedSrc, *table, step, pad, *param);
  if (pass.empty()) return;
  const PlaneView<const uint8_t> radii = PlaneOf<const uint8_t>(*radius);
  const PlaneView<uint8_t> out = PlaneOf<uint8_t>(*dst);
  for (int y = 0; y < radii.height; ++y) pass.BlurRow(y, radii.row(y), radii.width, out.row(y));
}

int GatherBlur(const ZolvicImg* src, const ZolvicImg* weight, const QxDiscTable* table,
               const ZolvicImg* radius, const QxGatherParam* param, ZolvicImg* dst) {
  if (!src || !weight || !radius || !dst || !table || !param) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "InputPtr error in Line%d of file%s");
  }
  const int reach = std::min(param->radius, kQxDiscSteps - 1);  // Larger radii stay sharp.
  const ZolvicSize padded = {src->width + 2 * reach + 2, src->height + 2 * reach + 2};
  const ImgPtr padded_src(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}));
  const ImgPtr sum_ws(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
  const ImgPtr sum_w(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
  if (!padded_src || !sum_ws || !sum_w) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  // Checked: blurring from sums that were never made would show the last frame's luma with this
  // frame's chroma.
  ZOLVIC_TRY(PreGatherBlur(src, weight, param, padded_src.get(), sum_ws.get(), sum_w.get()));
  CopyFirstPlane(*src, *dst);
  for (int step = 1; step <= reach; ++step) {
    GatherBlurStep(sum_ws.get(), sum_w.get(), padded_src.get(), table, radius, step, param, dst);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
