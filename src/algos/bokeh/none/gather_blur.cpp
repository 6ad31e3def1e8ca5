// A disc is a stack of row spans, and a span's sum is the difference of two prefix sums. The blur
// takes eight pixels at a time and sums, for all eight at once, each disc that one of them needs.
#include "algos/bokeh/none/gather_blur.h"

#include <array>

#include "algos/bokeh/core/disc.h"
#include "algos/bokeh/core/plane_checks.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kLanes = 8;

// Prefix sums of weight * value and of weight along the rows around the current one, with the
// edges replicated. They may wrap: their differences over a span do not.
class PrefixRows {
 public:
  PrefixRows(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight, int reach)
      : src_(src),
        weight_(weight),
        reach_(reach),
        length_(src.width + 2 * reach + 1 + kLanes),
        ring_(AllocateArray<uint32_t>(size_t{2} * length_ * (2 * reach + 1))) {}

  bool ok() const { return ring_ != nullptr; }

  void MoveTo(int y) {
    for (; built_ <= std::min(y + reach_, src_.height - 1); ++built_) Build(built_);
    for (int k = -reach_; k <= reach_; ++k) {
      around_[kDiscSteps + k] = Slot(std::clamp(y + k, 0, src_.height - 1));
    }
  }

  // Of the row `k` below the current one; [x] includes column x.
  const uint32_t* values(int k) const { return around_[kDiscSteps + k]; }
  const uint32_t* weights(int k) const { return values(k) + length_; }

 private:
  uint32_t* Slot(int y) const {
    return ring_.get() + size_t{2} * length_ * (y % (2 * reach_ + 1)) + reach_ + 1;
  }

  void Build(int y) {
    const uint8_t* value = src_.row(y);
    const uint16_t* weight = weight_.row(y);
    uint32_t* values = Slot(y) - reach_;
    uint32_t* weights = values + length_;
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
  int built_ = 0;
  const uint32_t* around_[2 * kDiscSteps] = {};
};

template <typename Sum>
struct DiscSums {
  // Takes over the lanes of `from` whose step is `step`.
  void Take(const DiscSums& from, const int* steps, int step) {
#pragma GCC unroll 1  // Or it is unrolled before it can be vectorised.
    for (int i = 0; i < kLanes; ++i) {
      const Sum new_value = from.value[i], new_weight = from.weight[i];
      value[i] = steps[i] == step ? new_value : value[i];
      weight[i] = steps[i] == step ? new_weight : weight[i];
    }
  }

  Sum value[kLanes] = {};
  Sum weight[kLanes] = {};
};

// The compiler's own vectors, which every processor has.
template <typename T>
struct Lanes {
  using Type [[gnu::vector_size(kLanes * sizeof(T))]] = T;
};

template <typename Sum>
void AddSpan(const uint32_t* before, const uint32_t* last, typename Lanes<Sum>::Type& sums) {
  Lanes<uint32_t>::Type low, high;
  std::memcpy(&low, before, sizeof low);
  std::memcpy(&high, last, sizeof high);
  sums += __builtin_convertvector(high - low, typename Lanes<Sum>::Type);
}

template <typename Sum>
inline DiscSums<Sum> SumDisc(const PrefixRows& rows, int x, int step, const uint8_t* left,
                             const uint8_t* right) {
  typename Lanes<Sum>::Type value = {}, weight = {};
  for (int k = 0; k <= step; ++k) {
    const int before = x - left[k] - 1, last = x + right[k];
    const auto add_row = [&](int row) {
      AddSpan<Sum>(rows.values(row) + before, rows.values(row) + last, value);
      AddSpan<Sum>(rows.weights(row) + before, rows.weights(row) + last, weight);
    };
    add_row(k);
    if (k > 0) add_row(-k);
  }
  DiscSums<Sum> sums;
  std::memcpy(sums.value, &value, sizeof value);
  std::memcpy(sums.weight, &weight, sizeof weight);
  return sums;
}

// What one value of the radius map asks for.
struct Recipe {
  int outer = -1;  // The disc's step; -1 leaves the pixel alone.
  int inner = -1;  // The smaller disc's; 0 is the bare pixel, -1 none.
  double outer_share = 0, inner_share = 0;
  double mix_limit = -1;  // The largest weight of a disc that is mixed.
  uint64_t steps = 0;     // A bit for each disc to sum.
};

Recipe MakeRecipe(int value, const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& p) {
  Recipe recipe;
  const int step = DivideUp(value, p.scale);
  const uint32_t fraction = value % p.scale;
  if (step < static_cast<uint8_t>(p.first_level) || step > p.radius) return recipe;
  recipe.outer = step;
  recipe.steps = uint64_t{1} << step;
  if (step <= p.blend_threshold || (p.mode != 1 && fraction == 0)) return recipe;

  const bool fixed = p.mode == 1;
  recipe.inner = fixed ? step / 2 : step - 1;
  recipe.outer_share = static_cast<uint8_t>(p.outer_weight * (fixed ? 1 : fraction));
  recipe.inner_share = static_cast<uint8_t>(p.inner_weight * (fixed ? 1 : p.scale - fraction));
  recipe.mix_limit = static_cast<double>(table.disc_count[step]) * p.weight_scale;
  if (recipe.inner > 0) recipe.steps |= uint64_t{1} << recipe.inner;
  return recipe;
}

using Recipes = std::array<Recipe, 256>;

// Blurs `pixels`, which stand at column x, in place.
template <typename Sum>
void BlurLanes(const PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipes& recipes,
               int x, const uint8_t* radii, uint8_t* __restrict pixels) {
  uint64_t steps = 0;
  for (int i = 0; i < kLanes; ++i) steps |= recipes[radii[i]].steps;
  if (steps == 0) return;

  int outer_steps[kLanes], inner_steps[kLanes];
  DiscSums<Sum> outer, inner, hole;
  for (int i = 0; i < kLanes; ++i) {
    outer_steps[i] = recipes[radii[i]].outer;
    inner_steps[i] = recipes[radii[i]].inner;
    inner.value[i] = pixels[i];
    inner.weight[i] = 1;
  }
  for (; steps != 0; steps &= steps - 1) {
    const int q = __builtin_ctzll(steps);
    const auto disc = SumDisc<Sum>(rows, x, q, table.left_half_width[q], table.right_half_width[q]);
    outer.Take(disc, outer_steps, q);
    if (q > 0) inner.Take(disc, inner_steps, q);
    if (!table.ring_enable) continue;
    hole.Take(
        SumDisc<Sum>(rows, x, q, table.inner_left_half_width[q], table.inner_right_half_width[q]),
        outer_steps, q);
  }

  // Doubles hold these integers exactly, and their quotient truncates as the integers' would.
  double a[kLanes], b[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const Recipe& recipe = recipes[radii[i]];
    const bool mix = outer.weight[i] <= recipe.mix_limit;
    a[i] = mix ? recipe.outer_share : 1;
    b[i] = mix ? recipe.inner_share : 0;
  }
#pragma GCC unroll 1
  for (int i = 0; i < kLanes; ++i) {
    const double value = a[i] * outer.value[i] + b[i] * inner.value[i] - hole.value[i];
    const double weight = a[i] * outer.weight[i] + b[i] * inner.weight[i] - hole.weight[i];
    const double mean = (weight >= 1 ? value : pixels[i]) / std::max(weight, 1.0);
    pixels[i] = static_cast<uint8_t>(static_cast<int32_t>(std::clamp(mean, -2e9, 2e9)));
  }
}

template <typename Sum>
void BlurRow(const PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipes& recipes,
             const uint8_t* radii, uint8_t* pixels, int width) {
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) {
    BlurLanes<Sum>(rows, table, recipes, x, radii + x, pixels + x);
  }
  if (x == width) return;
  uint8_t last_radii[kLanes] = {}, last_pixels[kLanes] = {};
  std::copy(radii + x, radii + width, last_radii);
  std::copy(pixels + x, pixels + width, last_pixels);
  BlurLanes<Sum>(rows, table, recipes, x, last_radii, last_pixels);
  std::copy_n(last_pixels, width - x, pixels + x);
}

bool SumsFit32Bits(PlaneView<const uint16_t> weight, int reach) {
  return int64_t{255} * LargestOf(weight) * (2 * reach + 1) * (2 * reach + 1) <= INT32_MAX;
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
  Recipes recipes;
  for (int value = 0; value < 256; ++value) recipes[value] = MakeRecipe(value, table, param);

  const auto blur_row = SumsFit32Bits(weight, param.radius) ? BlurRow<int32_t> : BlurRow<double>;
  for (int y = 0; y < dst.height; ++y) {
    rows.MoveTo(y);
    std::memmove(dst.row(y), src.row(y), dst.width);
    blur_row(rows, table, recipes, radius.row(y), dst.row(y), dst.width);
  }
  return ZOLVIC_OK;
}

int GatherBlurNone(ZolvicBokehHandle& /*handle*/, MatRef src, MatRef weight,
                   const ZolvicGatherBlurTable& table, MatRef radius,
                   const ZolvicGatherBlurParam& param, MatRef dst) {
  ZOLVIC_TRY(CheckGatherBlur(src, weight, table, radius, param, dst));
  return GatherBlurPlanes(PlaneOf<const uint8_t>(src), PlaneOf<const uint16_t>(weight), table,
                          PlaneOf<const uint8_t>(radius), param, PlaneOf<uint8_t>(dst));
}

}  // namespace zolvic
