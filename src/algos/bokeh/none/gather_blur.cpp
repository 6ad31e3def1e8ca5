// A disc is a stack of row spans, and a span's sum is the difference of two prefix sums. The blur
// takes eight pixels at a time and sums, for all eight at once, each disc that one of them needs.
#include "algos/bokeh/none/gather_blur.h"

#include <cstring>

#include "algos/bokeh/core/disc.h"
#include "algos/bokeh/core/plane_checks.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kLanes = 8;

// Prefix sums of weight * value and of weight along the rows around the current one, with the
// edges replicated, in a ring of 2 R + 1 rows. They may wrap: their differences over a span do not.
class PrefixRows {
 public:
  // In `storage` when given, which must hold Bytes(), else in memory of its own.
  PrefixRows(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight, int reach,
             void* storage = nullptr)
      : src_(src),
        weight_(weight),
        reach_(reach),
        length_(LengthFor(src.width, reach)),
        ring_(storage ? nullptr : AllocateArray<uint32_t>(Bytes(src.width, reach) / 4)),
        values_(storage ? static_cast<uint32_t*>(storage) : ring_.get()),
        weights_(values_ ? values_ + length_ : nullptr) {}

  static size_t Bytes(int width, int reach) {
    return sizeof(uint32_t) * 2 * LengthFor(width, reach) * (2 * reach + 1);
  }

  bool ok() const { return values_ != nullptr; }

  void MoveTo(int y) {
    for (; built_ <= std::min(y + reach_, src_.height - 1); ++built_) Build(built_);
    for (int k = -reach_; k <= reach_; ++k) {
      const int near = std::clamp(y + k, 0, src_.height - 1);
      around_[kDiscSteps + k] = Slot(values_, near);
      around_weights_[kDiscSteps + k] = Slot(weights_, near);
    }
  }

  // Of the row `k` below the current one; [x] includes column x.
  const uint32_t* values(int k) const { return around_[kDiscSteps + k]; }
  const uint32_t* weights(int k) const { return around_weights_[kDiscSteps + k]; }

 private:
  static int LengthFor(int width, int reach) { return width + 2 * reach + 1 + kLanes; }

  uint32_t* Slot(uint32_t* store, int y) const {
    return store + size_t{2} * length_ * (y % (2 * reach_ + 1)) + reach_ + 1;
  }

  // The padding, the products and both prefix sums of a row in one pass, as separate passes over
  // whole planes would cost the blur a quarter more time.
  void Build(int y) {
    const uint8_t* value = src_.row(y);
    const uint16_t* weight = weight_.row(y);
    uint32_t* values = Slot(values_, y) - reach_;
    uint32_t* weights = Slot(weights_, y) - reach_;
    values[-1] = weights[-1] = 0;  // What a span from the first column subtracts.
    uint32_t value_sum = 0, weight_sum = 0;
    const auto append = [&](int x) {
      *values++ = value_sum += value[x] * weight[x];
      *weights++ = weight_sum += weight[x];
    };
    const int width = src_.width, reach = reach_;
    for (int i = 0; i < reach; ++i) append(0);
    for (int x = 0; x < width; ++x) append(x);
    for (int i = 0; i < reach; ++i) append(width - 1);
  }

  PlaneView<const uint8_t> src_;
  PlaneView<const uint16_t> weight_;
  int reach_;
  int length_;
  Block<uint32_t[]> ring_;
  uint32_t* values_;
  uint32_t* weights_;
  int built_ = 0;
  const uint32_t* around_[2 * kDiscSteps] = {};
  const uint32_t* around_weights_[2 * kDiscSteps] = {};
};

// What one value of the radius map asks for.
struct Recipe {
  static constexpr int kNoDisc = 255;

  // A byte each: the disc's step, the smaller disc's (0 is the bare pixel), and their shares.
  static int Outer(uint32_t code) { return code & 255; }
  static int Inner(uint32_t code) { return code >> 8 & 255; }
  static int OuterShare(uint32_t code) { return code >> 16 & 255; }
  static int InnerShare(uint32_t code) { return code >> 24; }

  uint32_t code = kNoDisc | kNoDisc << 8;
  int32_t mix_limit = -1;  // The largest weight of a disc that is mixed.
  uint64_t steps = 0;      // A bit for each disc to sum.
};

Recipe MakeRecipe(int value, const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& p) {
  const uint32_t step = DivideUp(value, p.scale), fraction = value % p.scale;
  if (step < (p.first_level & 255U) || static_cast<int>(step) > p.radius) return {};
  const bool fixed = p.mode == 1;
  if (static_cast<int>(step) <= p.blend_threshold || (!fixed && fraction == 0)) {
    return {step | Recipe::kNoDisc << 8, -1, uint64_t{1} << step};
  }
  const uint32_t inner = fixed ? step / 2 : step - 1;
  const uint32_t outer_share = p.outer_weight * (fixed ? 1 : fraction) & 255;
  const uint32_t inner_share = p.inner_weight * (fixed ? 1 : p.scale - fraction) & 255;
  return {step | inner << 8 | outer_share << 16 | inner_share << 24,
          Saturate<int32_t>(int64_t{table.disc_count[step]} * p.weight_scale),
          uint64_t{1} << step | (inner > 0 ? uint64_t{1} << inner : 0)};
}

// A stretch of a row, on its way from recipes through sums to pixels.
template <typename Sum>
class Stretch {
 public:
  static constexpr int kLength = 32 * kLanes;

  Stretch(const PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipe* recipes)
      : rows_(rows), table_(table), recipes_(recipes) {}

  // Blurs `count` pixels, which begin at column x, in place.
  void Blur(int x, int count, const uint8_t* radii, uint8_t* pixels) {
    std::copy_n(pixels, count, inner_.value);
    std::fill_n(inner_.weight, count, 1);
    for (int at = 0; at < count; at += kLanes) {
      const uint64_t steps = at + kLanes <= count && SameRadius(radii + at)
                                 ? TakeOneRecipe(at, recipes_[radii[at]])
                                 : TakeRecipes(at, std::min(at + kLanes, count), radii);
      for (uint64_t left = steps; left != 0; left &= left - 1) {
        SumStep(x, at, __builtin_ctzll(left));
      }
    }
    Mix(count, pixels);
  }

 private:
  using Prefix = Lanes<uint32_t, kLanes>;
  using Vector = typename Lanes<Sum, kLanes>::Type;

  // Whether the kLanes radii are one value, as they are in most of a picture.
  static bool SameRadius(const uint8_t* radii) {
    static_assert(kLanes == sizeof(uint64_t));
    uint64_t lanes = 0;
    std::memcpy(&lanes, radii, kLanes);
    return lanes == (lanes & 255) * 0x0101010101010101;
  }

  // Each returns the steps to sum for the lanes from `at`.
  uint64_t TakeOneRecipe(int at, const Recipe& recipe) {
    std::fill_n(codes_ + at, kLanes, recipe.code);
    std::fill_n(mix_limits_ + at, kLanes, recipe.mix_limit);
    return recipe.steps;
  }

  uint64_t TakeRecipes(int at, int end, const uint8_t* radii) {
    uint64_t steps = 0;
    for (int i = at; i < end; ++i) {
      const Recipe& recipe = recipes_[radii[i]];
      codes_[i] = recipe.code;
      mix_limits_[i] = recipe.mix_limit;
      steps |= recipe.steps;
    }
    return steps;
  }

  template <int kCount>
  struct Sums {
    Sum value[kCount] = {};
    Sum weight[kCount] = {};
  };

  Sums<kLanes> SumDisc(int x, int step, const uint8_t* left, const uint8_t* right) const {
    // The sums are of integers, which any order of addition gives exactly.
    const auto span = [&](int k, const uint32_t* row) {
      return __builtin_convertvector(
          Prefix::Load(row + x + right[k]) - Prefix::Load(row + x - left[k] - 1), Vector);
    };
    Vector value = span(0, rows_.values(0)), weight = span(0, rows_.weights(0));
    for (int k = 1; k <= step; ++k) {
      value += span(k, rows_.values(k)) + span(k, rows_.values(-k));
      weight += span(k, rows_.weights(k)) + span(k, rows_.weights(-k));
    }
    Sums<kLanes> sums;
    Lanes<Sum, kLanes>::Store(sums.value, value);
    Lanes<Sum, kLanes>::Store(sums.weight, weight);
    return sums;
  }

  // Hands a disc's sums to those of the pixels from `at` whose code names its step.
  template <auto kStepOf>
  void Deliver(const Sums<kLanes>& disc, int step, size_t at, Sums<kLength>& __restrict to) const {
#pragma GCC unroll 1  // Or it is unrolled before it can be vectorised.
    for (size_t i = 0; i < kLanes; ++i) {
      const bool wanted = kStepOf(codes_[at + i]) == step;
      to.value[at + i] += (disc.value[i] - to.value[at + i]) * wanted;
      to.weight[at + i] += (disc.weight[i] - to.weight[at + i]) * wanted;
    }
  }

  void SumStep(int x, int at, int q) {
    const auto disc = SumDisc(x + at, q, table_.left_half_width[q], table_.right_half_width[q]);
    Deliver<Recipe::Outer>(disc, q, at, outer_);
    if (q > 0) Deliver<Recipe::Inner>(disc, q, at, inner_);
    if (!table_.ring_enable) return;
    Deliver<Recipe::Outer>(
        SumDisc(x + at, q, table_.inner_left_half_width[q], table_.inner_right_half_width[q]), q,
        at, hole_);
  }

  // Doubles hold these integers exactly, and their quotient truncates as the integers' would.
  // The flags are factors, not branches, so that the loop vectorises.
  void Mix(int count, uint8_t* __restrict pixels) const {
    for (int i = 0; i < count; ++i) {
      const int mix = outer_.weight[i] <= mix_limits_[i];
      const double a = 1 + mix * (Recipe::OuterShare(codes_[i]) - 1);
      const double b = mix * Recipe::InnerShare(codes_[i]);
      const double value = a * outer_.value[i] + b * inner_.value[i] - hole_.value[i];
      const double weight = a * outer_.weight[i] + b * inner_.weight[i] - hole_.weight[i];
      const int blurred = (weight >= 1) & (Recipe::Outer(codes_[i]) != Recipe::kNoDisc);
      const double mean = value / (weight * blurred + (1 - blurred));
      const int fits = std::abs(mean) < 2e9;
      pixels[i] += (static_cast<int32_t>(mean * fits) - pixels[i]) * blurred;
    }
  }

  const PrefixRows& rows_;
  const ZolvicGatherBlurTable& table_;
  const Recipe* recipes_;
  uint32_t codes_[kLength] = {};
  int32_t mix_limits_[kLength] = {};
  Sums<kLength> outer_, inner_, hole_;
};

template <typename Sum>
int BlurRows(PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipe* recipes,
             PlaneView<const uint8_t> src, PlaneView<const uint8_t> radius,
             PlaneView<uint8_t> dst) {
  Stretch<Sum> stretch(rows, table, recipes);
  for (int y = 0; y < dst.height; ++y) {
    rows.MoveTo(y);
    std::memmove(dst.row(y), src.row(y), dst.width);
    for (int x = 0; x < dst.width; x += stretch.kLength) {
      stretch.Blur(x, std::min(stretch.kLength, dst.width - x), radius.pixel(x, y),
                   dst.pixel(x, y));
    }
  }
  return ZOLVIC_OK;
}

bool SumsFit32Bits(PlaneView<const uint16_t> weight, int reach) {
  return int64_t{255} * LargestOf(weight) * (2 * reach + 1) * (2 * reach + 1) <= INT32_MAX;
}

int Blur(PrefixRows& rows, PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
         const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
         const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst) {
  Recipe recipes[256];
  for (int value = 0; value < 256; ++value) recipes[value] = MakeRecipe(value, table, param);
  const auto blur = SumsFit32Bits(weight, param.radius) ? BlurRows<int32_t> : BlurRows<double>;
  return blur(rows, table, recipes, src, radius, dst);
}

// The handle's scratch for the prefix sums when the padded image fits it, or else null.
void* ScratchFor(const ZolvicBokehHandle& handle, int width, int height, int reach) {
  const ZolvicMat* limit = handle.scratch[kGatherPadded];
  const ZolvicMat* sums = handle.scratch[kGatherValuePrefixes];
  const int margins = 2 * (reach + 1);
  const bool fits = limit && sums && width + margins <= limit->width() &&
                    height + margins <= limit->height() &&
                    PrefixRows::Bytes(width, reach) <= sums->data_bytes;
  return fits ? sums->data : nullptr;
}

}  // namespace

void FillGatherBlurTable(ZolvicGatherBlurTable& table) {
  table = {};
  for (int q = 0; q < kDiscSteps; ++q) {
    table.disc_count[q] = FillDiscExtents(q, table.left_half_width[q]);
    FillDiscExtents(q, table.right_half_width[q]);
  }
}

int CheckGatherBlur(MatRef src, MatRef weight, const ZolvicGatherBlurTable& table, MatRef radius,
                    const ZolvicGatherBlurParam& param, MatRef dst) {
  ZOLVIC_TRY(CheckPlanes({{src, ZOLVIC_MAT_U8},
                          {weight, ZOLVIC_MAT_U16},
                          {radius, ZOLVIC_MAT_U8},
                          {dst, ZOLVIC_MAT_U8}},
                         "type wrong"));
  const int reach = param.radius;
  ZOLVIC_TRY(Require(!src.empty() && param.scale >= 1, "bad param"));
  const bool ring_fits = !table.ring_enable || (WithinReach(table.inner_left_half_width, reach) &&
                                                WithinReach(table.inner_right_half_width, reach));
  return Require(ring_fits && WithinReach(table.left_half_width, reach) &&
                     WithinReach(table.right_half_width, reach),
                 "bad param");
}

int GatherBlurPlanes(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
                     const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
                     const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst) {
  ZOLVIC_TRY(
      CheckGatherBlur(MatOver(src), MatOver(weight), table, MatOver(radius), param, MatOver(dst)));
  PrefixRows rows(src, weight, param.radius);
  if (!rows.ok()) return FailNoMem();
  return Blur(rows, src, weight, table, radius, param, dst);
}

int GatherBlurNone(ZolvicBokehHandle& handle, MatRef src, MatRef weight,
                   const ZolvicGatherBlurTable& table, MatRef radius,
                   const ZolvicGatherBlurParam& param, MatRef dst) {
  ZOLVIC_TRY(CheckGatherBlur(src, weight, table, radius, param, dst));
  const PlaneView<const uint8_t> in = PlaneOf<const uint8_t>(src);
  const PlaneView<const uint16_t> weights = PlaneOf<const uint16_t>(weight);
  PrefixRows rows(in, weights, param.radius, ScratchFor(handle, in.width, in.height, param.radius));
  if (!rows.ok()) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed");
  return Blur(rows, in, weights, table, PlaneOf<const uint8_t>(radius), param,
              PlaneOf<uint8_t>(dst));
}

}  // namespace zolvic
