// A disc is a stack of row spans, and a span's sum is the difference of two prefix sums. The blur
// takes a register's worth of pixels at a time and sums, for all of them at once, each disc that
// one of them needs.
#include "algos/bokeh/none/gather_blur.h"

#include <cstring>
#include <type_traits>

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
    AddRunningSums(weight, value, width, value_sum, weight_sum, values, weights);
    values += width;
    weights += width;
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
  static constexpr int kNoDisc = -1;

  int32_t outer = kNoDisc;  // The disc's step,
  int32_t inner = kNoDisc;  // and that of the smaller disc it may be mixed with (0: the pixel),
  int32_t outer_share = 0;  // in these shares,
  int32_t inner_share = 0;
  int32_t mix_limit = -1;  // if its weight is at most this.
  uint64_t steps = 0;      // A bit for each disc to sum.

  // How many times a disc's sums its mix may come to, at most.
  int32_t terms() const { return mix_limit < 0 ? 1 : std::max(1, outer_share + inner_share); }
};

Recipe MakeRecipe(int value, const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& p) {
  const uint32_t step = DivideUp(value, p.scale), fraction = value % p.scale;
  if (step < (p.first_level & 255U) || static_cast<int>(step) > p.radius) return {};
  const auto outer = static_cast<int32_t>(step);
  const bool fixed = p.mode == 1;
  if (outer <= p.blend_threshold || (!fixed && fraction == 0)) {
    return {outer, Recipe::kNoDisc, 0, 0, -1, uint64_t{1} << step};
  }
  const uint32_t inner = fixed ? step / 2 : step - 1;
  const uint32_t outer_share = p.outer_weight * (fixed ? 1 : fraction) & 255;
  const uint32_t inner_share = p.inner_weight * (fixed ? 1 : p.scale - fraction) & 255;
  return {outer,
          static_cast<int32_t>(inner),
          static_cast<int32_t>(outer_share),
          static_cast<int32_t>(inner_share),
          Saturate<int32_t>(int64_t{table.disc_count[step]} * p.weight_scale),
          uint64_t{1} << step | (inner > 0 ? uint64_t{1} << inner : 0)};
}

// The pixels of a row, a register's worth at a time: the discs that one of them needs are summed
// for all, and each takes its own. Sums are of integers that `Sum` holds, mixes too, so that any
// order of addition gives them exactly.
template <typename Sum>
class Stretch {
 public:
  static_assert(std::is_same_v<Sum, int32_t> || std::is_same_v<Sum, double>);
  // Wider vectors of doubles the compiler takes apart, a lane at a time.
  static constexpr int kWidth = std::is_same_v<Sum, double> ? 4 : 8;

  Stretch(const PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipe* recipes)
      : rows_(rows), table_(table), recipes_(recipes) {}

  // Blurs the `width` pixels of a row in place.
  void Blur(int width, const uint8_t* radii, uint8_t* pixels) const {
    int x = 0;
    int alike_radius = -1;  // The recipe of a run of one radius is chosen once.
    Group alike{};
    for (; x + kWidth <= width; x += kWidth) {
      if (!SameRadius(radii + x)) {
        const Group lanes = EachOwn(recipes_, radii + x, kWidth);
        if (lanes.steps != 0) Blur(x, lanes, pixels + x);
        continue;
      }
      if (radii[x] != alike_radius) {
        alike_radius = radii[x];
        alike = Alike(recipes_[alike_radius]);
      }
      if (alike.steps != 0) Blur(x, alike, pixels + x);
    }
    if (x == width) return;
    const Group lanes = EachOwn(recipes_, radii + x, width - x);
    if (lanes.steps == 0) return;
    uint8_t tail[kWidth] = {};
    std::copy(pixels + x, pixels + width, tail);
    Blur(x, lanes, tail);
    std::copy_n(tail, width - x, pixels + x);
  }

 private:
  using Ints = typename Lanes<int32_t, kWidth>::Type;
  using Vector = typename Lanes<Sum, kWidth>::Type;
  using Mask = decltype(Vector{} < Vector{});

  // The recipes of kWidth pixels, a lane each.
  struct Group {
    Ints outer, inner, outer_share, inner_share, mix_limit;
    uint64_t steps;
  };

  static Group Alike(const Recipe& recipe) {
    return {Ints{} + recipe.outer,       Ints{} + recipe.inner,     Ints{} + recipe.outer_share,
            Ints{} + recipe.inner_share, Ints{} + recipe.mix_limit, recipe.steps};
  }

  // Those from `count` on have no disc.
  static Group EachOwn(const Recipe* recipes, const uint8_t* radii, int count) {
    static constexpr Recipe kNone{};
    const Recipe* own[kWidth];
    uint64_t steps = 0;
    for (int i = 0; i < kWidth; ++i) {
      own[i] = i < count ? &recipes[radii[i]] : &kNone;
      steps |= own[i]->steps;
    }
    const auto lanes = [&own](int32_t Recipe::*field) {
      Ints values;
      for (int i = 0; i < kWidth; ++i) values[i] = own[i]->*field;
      return values;
    };
    return {lanes(&Recipe::outer),       lanes(&Recipe::inner),     lanes(&Recipe::outer_share),
            lanes(&Recipe::inner_share), lanes(&Recipe::mix_limit), steps};
  }

  struct Sums {
    Vector value;
    Vector weight;
  };

  // Whether the kWidth radii are one value, as they are in most of a picture.
  static bool SameRadius(const uint8_t* radii) {
    using Word = std::conditional_t<kWidth == 8, uint64_t, uint32_t>;
    static_assert(kWidth == sizeof(Word));
    Word lanes = 0;
    std::memcpy(&lanes, radii, kWidth);
    return lanes == (lanes & 255) * (~Word{0} / 255);
  }

  static Ints LoadPixels(const uint8_t* pixels) {
    if constexpr (kWidth == 8) {
      return reinterpret_cast<Ints>(LoadWidened(pixels));
    } else {
      Ints lanes;
      for (int i = 0; i < kWidth; ++i) lanes[i] = pixels[i];
      return lanes;
    }
  }

  // The low byte of each lane.
  static void StorePixels(Ints lanes, uint8_t* pixels) {
    const auto bytes = reinterpret_cast<typename Lanes<uint8_t, 4 * kWidth>::Type>(lanes);
    if constexpr (kWidth == 8) {
      Lanes<uint8_t, 8>::Store(pixels,
                               __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28));
    } else {
      Lanes<uint8_t, 4>::Store(pixels, __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12));
    }
  }

  template <typename From>
  static Vector As(From lanes) {
    return __builtin_convertvector(lanes, Vector);
  }

  Sums SumDisc(int x, int step, const uint8_t* left, const uint8_t* right) const {
    using Prefix = Lanes<uint32_t, kWidth>;
    const auto span = [&](int k, const uint32_t* row) {
      // The span of one row is below 2^31, and so is a lane's signed reading of it.
      return As(reinterpret_cast<Ints>(Prefix::Load(row + x + right[k]) -
                                       Prefix::Load(row + x - left[k] - 1)));
    };
    Sums sums{span(0, rows_.values(0)), span(0, rows_.weights(0))};
    for (int k = 1; k <= step; ++k) {
      sums.value += span(k, rows_.values(k)) + span(k, rows_.values(-k));
      sums.weight += span(k, rows_.weights(k)) + span(k, rows_.weights(-k));
    }
    return sums;
  }

  // Takes `disc` into the lanes of `to` that ask for it.
  static void Take(Ints wanted, const Sums& disc, Sums& to) {
    const auto where = __builtin_convertvector(wanted, Mask);
    to.value = Select(where, disc.value, to.value);
    to.weight = Select(where, disc.weight, to.weight);
  }

  // By bits, which the compiler keeps in registers, where it takes wide vectors of doubles apart.
  template <typename Value>
  static Value Select(Mask where, Value yes, Value no) {
    const auto bits = [](Value value) { return reinterpret_cast<Mask>(value); };
    return reinterpret_cast<Value>((bits(yes) & where) | (bits(no) & ~where));
  }

  [[gnu::always_inline]] void Blur(int x, const Group& lanes, uint8_t* pixels) const {
    const Ints bare = LoadPixels(pixels);
    Sums outer{}, inner{As(bare), Vector{} + 1}, hole{};
    for (uint64_t left = lanes.steps; left != 0; left &= left - 1) {
      const int q = __builtin_ctzll(left);
      const Sums disc = SumDisc(x, q, table_.left_half_width[q], table_.right_half_width[q]);
      Take(lanes.outer == q, disc, outer);
      if (q > 0) Take(lanes.inner == q, disc, inner);
      if (table_.ring_enable) {
        Take(lanes.outer == q,
             SumDisc(x, q, table_.inner_left_half_width[q], table_.inner_right_half_width[q]),
             hole);
      }
    }
    const auto mix = outer.weight <= As(lanes.mix_limit);
    const Vector a = mix ? As(lanes.outer_share) : Vector{} + 1;
    const Vector b = mix ? As(lanes.inner_share) : Vector{};
    const Vector value = a * outer.value + b * inner.value - hole.value;
    const Vector weight = a * outer.weight + b * inner.weight - hole.weight;
    const auto blurred = (weight >= 1) & (As(lanes.outer) >= 0);
    const Ints written = __builtin_convertvector(blurred, Ints)
                             ? Quotients(value, blurred ? weight : Vector{} + 1)
                             : bare;
    StorePixels(written, pixels);
  }

  // value / weight, truncated, where weight >= 1, and 0 where that passes 2e9. Doubles hold these
  // integers exactly, and their quotient truncates as the integers' would. In fours, the width
  // of a register.
  static Ints Quotients(Vector value, Vector weight) {
    using Quarter = Lanes<double, 4>::Type;
    const auto mean = [](auto value4, auto weight4) {
      const Quarter q =
          __builtin_convertvector(value4, Quarter) / __builtin_convertvector(weight4, Quarter);
      return __builtin_convertvector(((q < 2e9) & (q > -2e9)) ? q : Quarter{},
                                     Lanes<int32_t, 4>::Type);
    };
    if constexpr (kWidth == 4) {
      return mean(value, weight);
    } else {
      // The same holds for floats where the integers are below 2^24, as they are in small discs:
      // here values from -2^23 to 2^23 and weights below 2^24, in one test.
      using Words = typename Lanes<uint32_t, kWidth>::Type;
      const Words outside =
          (reinterpret_cast<Words>(value) + (1U << 23)) | reinterpret_cast<Words>(weight);
      if (!AnyLane(outside >> 24)) {
        using Floats = typename Lanes<float, kWidth>::Type;
        return __builtin_convertvector(
            __builtin_convertvector(value, Floats) / __builtin_convertvector(weight, Floats), Ints);
      }
      return __builtin_shufflevector(mean(__builtin_shufflevector(value, value, 0, 1, 2, 3),
                                          __builtin_shufflevector(weight, weight, 0, 1, 2, 3)),
                                     mean(__builtin_shufflevector(value, value, 4, 5, 6, 7),
                                          __builtin_shufflevector(weight, weight, 4, 5, 6, 7)),
                                     0, 1, 2, 3, 4, 5, 6, 7);
    }
  }

  const PrefixRows& rows_;
  const ZolvicGatherBlurTable& table_;
  const Recipe* recipes_;
};

template <typename Sum>
int BlurRows(PrefixRows& rows, const ZolvicGatherBlurTable& table, const Recipe* recipes,
             PlaneView<const uint8_t> src, PlaneView<const uint8_t> radius,
             PlaneView<uint8_t> dst) {
  const Stretch<Sum> stretch(rows, table, recipes);
  for (int y = 0; y < dst.height; ++y) {
    rows.MoveTo(y);
    std::memmove(dst.row(y), src.row(y), dst.width);
    stretch.Blur(dst.width, radius.row(y), dst.row(y));
  }
  return ZOLVIC_OK;
}

// Whether 32-bit lanes hold every sum, mixed ones too, of `terms` sums of discs of up to
// (2 reach + 1)^2 pixels.
bool SumsFit32Bits(PlaneView<const uint16_t> weight, int reach, int terms) {
  return int64_t{255} * LargestOf(weight) * (2 * reach + 1) * (2 * reach + 1) * terms <= INT32_MAX;
}

int Blur(PrefixRows& rows, PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
         const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
         const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst) {
  Recipe recipes[256];
  int32_t terms = 1;
  for (int value = 0; value < 256; ++value) {
    recipes[value] = MakeRecipe(value, table, param);
    terms = std::max(terms, recipes[value].terms());
  }
  const auto blur =
      SumsFit32Bits(weight, param.radius, terms) ? BlurRows<int32_t> : BlurRows<double>;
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
