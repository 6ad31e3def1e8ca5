// A disc is a stack of row spans, and a span's sum is the difference of two prefix sums. The blur
// takes a register's worth of pixels at a time and sums, for all of them at once, each disc that
// one of them needs; a run of one radius several registers wide reads each span's ends once.
#include "algos/bokeh/none/gather_blur.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "algos/bokeh/core/disc.h"
#include "algos/bokeh/core/plane_checks.h"
#include "algos/bokeh/none/integral_rows.h"
#include "basic/mat/border.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr int kLanes = 8;

// Prefix sums of weight * value and of weight along the rows around the current one, with the
// edges replicated. They may wrap: their differences over a span do not. The ring of 2 R + 1 rows
// holds each row twice, so that the rows around any row lie one stride apart and a disc's spans
// lie at the same offsets from every pixel.
class PrefixRows {
 public:
  // Of a span of a disc, from a pixel's sum of weight * value: that of the span's last column and
  // that of the column before its first. Its sum of weights lies weights() further on.
  struct Span {
    ptrdiff_t right;
    ptrdiff_t left;
  };

  // In `storage` when given, which must hold Bytes(), else in memory of its own.
  PrefixRows(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
             const ZolvicGatherBlurTable& table, int reach, void* storage = nullptr)
      : src_(src),
        weight_(weight),
        reach_(reach),
        kept_(2 * reach + 1),
        length_(LengthFor(src.width, reach)),
        built_(-reach),
        ring_(storage ? nullptr : AllocateArray<uint32_t>(Bytes(src.width, reach) / 4)),
        values_(storage ? static_cast<uint32_t*>(storage) : ring_.get()),
        spans_(values_ ? reinterpret_cast<Span*>(values_ + RingLength(src.width, reach)) : nullptr),
        stride_(2 * ptrdiff_t{length_}) {
    if (!spans_) return;
    FillSpans(table.left_half_width, table.right_half_width, spans_);
    FillSpans(table.inner_left_half_width, table.inner_right_half_width, ring_spans());
#if defined(__AVX2__)
    fixed_ = HoldsFixed(table, reach);
#endif
  }

  // Over the whole planes of the row prefix sums of weight * value and of weight, of the padded
  // image, which share their pitch.
  PrefixRows(const ZolvicMat& value_sums, const ZolvicMat& weight_sums,
             const ZolvicGatherBlurTable& table, int reach)
      : reach_(reach),
        kept_(2 * reach + 1),
        length_(value_sums.pitch / 4),
        built_(0),
        values_(nullptr),
        value_plane_(PlaneOf<const uint32_t>(value_sums)),
        weight_plane_(PlaneOf<const uint32_t>(weight_sums)),
        spans_(reach < kDiscSteps ? span_storage_.data() : nullptr),
        stride_(length_) {
    if (!spans_) return;
    FillSpans(table.left_half_width, table.right_half_width, spans_);
    FillSpans(table.inner_left_half_width, table.inner_right_half_width, ring_spans());
#if defined(__AVX2__)
    fixed_ = HoldsFixed(table, reach);
#endif
  }

  static size_t Bytes(int width, int reach) {
    return sizeof(uint32_t) * RingLength(width, reach) + sizeof(Span) * 2 * SpanCount(reach);
  }

  bool ok() const { return spans_ != nullptr; }

  void MoveTo(int y) {
    if (value_plane_.data) {
      centre_ = value_plane_.row(y + reach_ + 1) + reach_ + 1;
      centre_weights_ = weight_plane_.row(y + reach_ + 1) + reach_ + 1;
      return;
    }
    for (; built_ <= y + reach_; ++built_) Build(built_);
    centre_ = Slot(y % kept_ + reach_);
#if defined(__AVX2__)
    row_ = y;
#endif
    centre_weights_ = centre_ + length_;
  }

#if defined(__AVX2__)
  // To the row y, with the row below it one stride further: where the rows are packed, the ring
  // holds the 2 reach + 2 rows around both.
  void MoveToPair(int y) {
    for (; built_ <= y + reach_ + 1; ++built_) Build(built_);
    MoveTo(y);
  }
#endif

  // Of the current row; [x] includes column x.
  const uint32_t* values() const { return centre_; }
  const uint32_t* weights() const { return centre_weights_; }

  // The 2 q + 1 spans of the disc of step q, and those of its ring's hole.
  const Span* spans(int q) const { return spans_ + q * q; }
  const Span* ring_spans(int q) const { return ring_spans() + q * q; }

#if defined(__AVX2__)
  // Whether the discs, not their holes, are those of kFixedDiscExtents on both sides, so that
  // their spans lie at offsets known when compiled from rows one stride apart.
  bool fixed() const { return fixed_; }
  ptrdiff_t stride() const { return stride_; }

  // Over a ring of rows not yet built, of weights up to `largest`: whether it holds one prefix
  // sum a column, of weight * value << kWeightBits plus weight, in place of two. Where a span's
  // 2 reach + 1 pixels weigh less than 2^kWeightBits, its sum of weight * value is below 2^20 and
  // the two sums lie side by side in 32 bits: one difference gives both, and a span takes half
  // the loads.
  bool Pack(int largest, const ZolvicGatherBlurTable& table) {
    packed_ = !value_plane_.data && built_ == -reach_ &&
              int64_t{2 * reach_ + 1} * largest < (int64_t{1} << kWeightBits);
    if (packed_) {
      // Rows of one sum each, side by side in the first half of the ring, and one row more, which
      // the rest of the ring holds, for pairs of rows.
      stride_ = length_;
      kept_ = 2 * reach_ + 2;
      FillSpans(table.left_half_width, table.right_half_width, spans_);
      FillSpans(table.inner_left_half_width, table.inner_right_half_width, ring_spans());
    }
    return packed_;
  }
  static constexpr int kWeightBits = kPackedWeightBits;

  // The largest weight that Pack takes at `reach`.
  static int PackedWeightLimit(int reach) { return ((1 << kWeightBits) - 1) / (2 * reach + 1); }

  // Where the rows are packed: from here on, Overweight tells whether a row built since holds a
  // weight above `limit`, which the packed sums may not hold.
  void WatchWeights(int limit) { limit_ = limit; }
  bool Overweight() const { return overweight_; }

  // Back to the rows of two sums a column, none built, as before Pack.
  void Unpack(const ZolvicGatherBlurTable& table) {
    packed_ = overweight_ = false;
    limit_ = -1;
    built_ = -reach_;
    kept_ = 2 * reach_ + 1;
    stride_ = 2 * ptrdiff_t{length_};
    FillSpans(table.left_half_width, table.right_half_width, spans_);
    FillSpans(table.inner_left_half_width, table.inner_right_half_width, ring_spans());
  }

  // The current row, where the rows are built here.
  int row() const { return row_; }

  // Whether the image's weights of the rows `top` to `bottom` and the columns `left` to `right`
  // (16 or more), each clamped to the image as the padding repeats its edges, are all 0. Where
  // the rows are built here.
  bool Unweighted(int top, int bottom, int left, int right) const {
    if (top >= 0 && bottom < weight_.height && left >= 0 && right < weight_.width &&
        right - left + 1 == 34) {
      // Inside the image, as nearly all are: three loads a row, at fixed offsets.
      __m256i any = _mm256_setzero_si256();
      for (int y = top; y <= bottom; ++y) {
        const uint16_t* weights = weight_.row(y) + left;
        for (const int at : {0, 16, 18}) {
          any = _mm256_or_si256(any,
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + at)));
        }
      }
      return _mm256_testz_si256(any, any);
    }
    left = std::max(left, 0);
    right = std::min(right, weight_.width - 1);
    const int last = right - 15;  // Where the last load of 16 weights starts.
    __m256i any = _mm256_setzero_si256();
    for (int y = std::max(top, 0); y <= std::min(bottom, weight_.height - 1); ++y) {
      const uint16_t* weights = weight_.row(y);
      for (int x = left;; x = std::min(x + 16, last)) {
        any =
            _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + x)));
        if (x == last) break;
      }
    }
    return _mm256_testz_si256(any, any);
  }
#endif

 private:
  static int LengthFor(int width, int reach) { return width + 2 * reach + 1 + kLanes; }
  static size_t RingLength(int width, int reach) {
    return size_t{4} * LengthFor(width, reach) * (2 * reach + 1);
  }
  static int SpanCount(int reach) { return (reach + 1) * (reach + 1); }

  Span* ring_spans() const { return spans_ + SpanCount(reach_); }

#if defined(__AVX2__)
  static bool HoldsFixed(const ZolvicGatherBlurTable& table, int reach) {
    return HoldsFixedDiscs(table.left_half_width, reach) &&
           HoldsFixedDiscs(table.right_half_width, reach);
  }
#endif

  // Where each span of the discs up to the reach ends, the disc of step q from q * q on: the
  // centre row's, then those of the rows k and -k for k from 1 to q.
  void FillSpans(const DiscExtents& left, const DiscExtents& right, Span* spans) const {
    const ptrdiff_t stride = stride_;
    for (int q = 0; q <= reach_; ++q) {
      for (int k = 0; k <= q; ++k) {
        for (const ptrdiff_t row : {k * stride, -k * stride}) {
          // The right reach is a signed byte, the left an unsigned one.
          *spans++ = {row + static_cast<int8_t>(right[q][k]), row - left[q][k] - 1};
          if (k == 0) break;
        }
      }
    }
  }

#if defined(__AVX2__)
  // A slot a row: twice its length, or once where the rows are packed.
  uint32_t* Slot(int slot) const { return values_ + stride_ * slot + reach_ + 1; }
#else
  uint32_t* Slot(int slot) const { return values_ + size_t{2} * length_ * slot + reach_ + 1; }
#endif

  // The padding, the products and both prefix sums of the row `at` (-R to h + R - 1, its edge
  // row past the edges) in one pass, as separate passes over whole planes would cost the blur a
  // quarter more time; then its copy.
  void Build(int at) {
    const int y = std::clamp(at, 0, src_.height - 1);
    const uint8_t* value = src_.row(y);
    const uint16_t* weight = weight_.row(y);
    const int slot = (at + reach_) % kept_;
#if defined(__AVX2__)
    if (packed_) return BuildPacked(value, weight, slot);
#endif
    uint32_t* values = Slot(slot) - reach_;
    uint32_t* weights = values + length_;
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
    std::memcpy(Slot(slot + kept_) - reach_ - 1, Slot(slot) - reach_ - 1,
                sizeof(uint32_t) * 2 * length_);
  }

#if defined(__AVX2__)
  // The same, of one prefix sum a column, stored in both copies as it is made.
  void BuildPacked(const uint8_t* value, const uint16_t* weight, int slot) {
    uint32_t* sums = Slot(slot) - reach_;
    const ptrdiff_t copy = stride_ * kept_;  // From a slot to its copy.
    sums[-1] = sums[copy - 1] = 0;
    uint32_t sum = 0;
    uint32_t most = 0;  // The largest weight of the row.
    const auto append = [&](int x) {
      sum += (uint32_t{value[x]} * weight[x] << kWeightBits) + weight[x];
      most = std::max<uint32_t>(most, weight[x]);
      sums[copy] = sum;
      *sums++ = sum;
    };
    const int width = src_.width, reach = reach_;
    for (int i = 0; i < reach; ++i) append(0);
    __m256i sums8 = _mm256_set1_epi32(static_cast<int>(sum));
    __m256i most8 = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      __m256i w, v;
      LoadWeightsAndValues8(weight + x, value + x, w, v);
      most8 = _mm256_max_epu32(most8, w);
      // Where nothing weighs, as in much of a picture, the sums stand still.
      const __m256i made =
          _mm256_testz_si256(w, w)
              ? sums8
              : CarryRunningSums8(
                    _mm256_add_epi32(_mm256_slli_epi32(_mm256_mullo_epi32(v, w), kWeightBits), w),
                    sums8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x), made);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + x + copy), made);
    }
    sum = static_cast<uint32_t>(_mm256_cvtsi256_si32(sums8));
    sums += x;
    for (; x < width; ++x) append(x);
    for (int i = 0; i < reach; ++i) append(width - 1);
    if (limit_ >= 0) {
      const __m256i above = _mm256_cmpgt_epi32(most8, _mm256_set1_epi32(limit_));
      overweight_ |= static_cast<int>(most) > limit_ || !_mm256_testz_si256(above, above);
    }
  }
#endif

  PlaneView<const uint8_t> src_;
  PlaneView<const uint16_t> weight_;
  int reach_;
  int kept_;
  int length_;
  int built_;
  Block<uint32_t[]> ring_;
  uint32_t* values_;
  PlaneView<const uint32_t> value_plane_{}, weight_plane_{};    // Of the planes, else empty.
  std::array<Span, 2 * kDiscSteps * kDiscSteps> span_storage_;  // Spans of the planes.
  Span* spans_;
  ptrdiff_t stride_;  // From one row to the next.
  const uint32_t* centre_ = nullptr;
  const uint32_t* centre_weights_ = nullptr;
#if defined(__AVX2__)
  bool fixed_ = false;
  bool packed_ = false;
  int row_ = 0;
  int limit_ = -1;  // Of WatchWeights, -1 where none is watched.
  bool overweight_ = false;
#endif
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

// The greatest sum of weights that the disc of step q may have and still be mixed: its pixel count
// times the weight scale, in 32 bits as the comparison that uses it, signed.
int32_t MixLimit(const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& p, int q) {
  return static_cast<int32_t>(table.disc_count[q] * static_cast<uint32_t>(p.weight_scale));
}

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
          MixLimit(table, p, step),
          uint64_t{1} << step | (inner > 0 ? uint64_t{1} << inner : 0)};
}

// The recipes of all values, and the same a byte a field for groups of pixels of several values:
// outer, inner, outer share and inner share from the low byte up. A mixed disc's weight limit
// depends on its step alone.
struct Recipes {
  Recipe of[256];
  uint32_t packed[256];
  uint64_t steps[256];
  int32_t mix_limit[kDiscSteps];
  int32_t up_to_one_step;  // The greatest value whose disc is of at most one step.
#if defined(__AVX2__)
  // The packed fields apart, a byte a value: field f of value v at [f][v]. Sixteen bytes from
  // any value on are a table for a byte shuffle, which looks up the values v to v + 15 at once.
  static constexpr int kFields = 4;
  uint8_t fields[kFields][256 + 16];
#endif
};

constexpr uint32_t Pack(const Recipe& recipe) {
  return (recipe.outer & 255) | (recipe.inner & 255) << 8 | recipe.outer_share << 16 |
         static_cast<uint32_t>(recipe.inner_share) << 24;
}

void FillRecipes(const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& param,
                 Recipes& recipes) {
  recipes.up_to_one_step = std::min(param.scale, 255);
  for (int value = 0; value < 256; ++value) {
    recipes.of[value] = MakeRecipe(value, table, param);
    recipes.packed[value] = Pack(recipes.of[value]);
    recipes.steps[value] = recipes.of[value].steps;
#if defined(__AVX2__)
    for (int f = 0; f < Recipes::kFields; ++f) {
      recipes.fields[f][value] = static_cast<uint8_t>(recipes.packed[value] >> 8 * f);
    }
#endif
  }
#if defined(__AVX2__)
  for (auto& field : recipes.fields) std::fill(field + 256, std::end(field), field[255]);
#endif
  for (int q = 0; q < kDiscSteps; ++q) {
    recipes.mix_limit[q] = MixLimit(table, param, q);
  }
}

// The pixels of a row, a register's worth at a time: the discs that one of them needs are summed
// for all, and each takes its own. Sums are of integers that `Sum` holds, mixes too, so that any
// order of addition gives them exactly. `kRing`: whether the discs are rings; `kPacked`: whether
// the rows hold one prefix sum a column (x86 only).
template <typename Sum, bool kRing, bool kPacked = false>
class Stretch {
 public:
  static_assert(std::is_same_v<Sum, int32_t> || std::is_same_v<Sum, double>);
  static_assert(!kPacked || std::is_same_v<Sum, int32_t>);
  // Wider vectors of doubles the compiler takes apart, a lane at a time.
  static constexpr int kWidth = std::is_same_v<Sum, double> ? 4 : 8;
  // Registers' worth of pixels of one radius, most of a picture, that read the ends of each span
  // once: as many as leave the sums of all of them in registers.
  static constexpr int kRun = std::is_same_v<Sum, double> ? 1 : 4;

  Stretch(const PrefixRows& rows, const Recipes& recipes) : rows_(rows), recipes_(recipes) {}

  // Blurs the `width` pixels of a row in place.
  void Blur(int width, const uint8_t* radii, uint8_t* pixels) const {
    int x = 0;
    Chosen chosen;
    while (x + kWidth <= width) x = Step(x, width, radii, pixels, chosen);
    Tail(x, width, radii, pixels);
  }

#if defined(__AVX2__)
  // Whether BlurPair serves: where two rows' runs of one step are summed together.
  bool Pairs() const { return kPacked && !kRing && kRun * kWidth == 32 && rows_.fixed(); }

  // Blurs two rows, `upper` and the one below it, the rows at the current one and one stride
  // below it: where both rows' 32 pixels from a column have discs of one step, the discs of both
  // are summed together, as they share all but their end rows' spans; elsewhere each row is
  // blurred alone, as Blur does.
  void BlurPair(int width, const uint8_t* upper_radii, const uint8_t* lower_radii,
                uint8_t* upper_pixels, uint8_t* lower_pixels) const {
    const int below = static_cast<int>(rows_.stride());  // To the lower row's prefix sums.
    int upper = 0, lower = 0;                            // Where each row's next pixels start.
    Chosen upper_chosen, lower_chosen;
    for (int x = 0; x + kWidth <= width; x = std::min(upper, lower)) {
      if (upper == lower && x + kRun * kWidth <= width &&
          BlurTwin(x, upper_radii + x, lower_radii + x, upper_pixels + x, lower_pixels + x)) {
        upper = lower = x + kRun * kWidth;
        continue;
      }
      if (upper == x) upper = Step(x, width, upper_radii, upper_pixels, upper_chosen);
      if (lower == x) lower = Step(x, width, lower_radii, lower_pixels, lower_chosen, below);
    }
    Tail(upper, width, upper_radii, upper_pixels);
    Tail(lower, width, lower_radii, lower_pixels, below);
  }
#endif

 private:
  using Ints = typename Lanes<int32_t, kWidth>::Type;
  using Vector = typename Lanes<Sum, kWidth>::Type;
  using Mask = decltype(Vector{} < Vector{});

  // The recipes of kWidth pixels, a lane each.
  struct Group {
    Ints outer, inner, outer_share, inner_share, mix_limit;
    uint64_t steps;
  };

  // The recipe of a run of one radius, chosen once for the runs of that radius that follow.
  struct Chosen {
    int radius = -1;
    Group lanes{};
  };

  // The pixels of a row from column x, of which kWidth lie within it: a run of one radius, of one
  // step, or a register's worth. Returns where the next start. The row's prefix sums lie `shift`
  // elements from the current row's.
  [[gnu::always_inline]] int Step(int x, int width, const uint8_t* radii, uint8_t* pixels,
                                  Chosen& chosen, int shift = 0) const {
    const auto choose = [&](int radius) -> const Group& {
      if (radius != chosen.radius) {
        chosen.radius = radius;
        chosen.lanes = Alike(recipes_.of[radius]);
      }
      return chosen.lanes;
    };
    if (kRun > 1 && x + kRun * kWidth <= width && SameRadius<kRun * kWidth>(radii + x)) {
      const Group& alike = choose(radii[x]);
      if (alike.steps != 0) {
        BlurAlike<kRun>(x + shift, recipes_.of[radii[x]], alike, pixels + x);
      }
      return x + kRun * kWidth;
    }
#if defined(__AVX2__)
    if (kRun > 1 && x + kRun * kWidth <= width && BlurOneStep(x + shift, radii + x, pixels + x)) {
      return x + kRun * kWidth;
    }
#endif
    if (SameRadius<kWidth>(radii + x)) {
      const Group& alike = choose(radii[x]);
      if (alike.steps != 0) BlurAlike<1>(x + shift, recipes_.of[radii[x]], alike, pixels + x);
    } else {
      const Group lanes = EachOwn(recipes_, radii + x, kWidth);
      if (lanes.steps != 0) Blur(x + shift, lanes, pixels + x);
    }
    return x + kWidth;
  }

  // The pixels of a row from column x to its end, fewer than kWidth; its prefix sums as Step's.
  void Tail(int x, int width, const uint8_t* radii, uint8_t* pixels, int shift = 0) const {
    if (x == width) return;
    const Group lanes = EachOwn(recipes_, radii + x, width - x);
    if (lanes.steps == 0) return;
    uint8_t tail[kWidth] = {};
    std::copy(pixels + x, pixels + width, tail);
    Blur(x + shift, lanes, tail);
    std::copy_n(tail, width - x, pixels + x);
  }

  static Group Alike(const Recipe& recipe) {
    return {Ints{} + recipe.outer,       Ints{} + recipe.inner,     Ints{} + recipe.outer_share,
            Ints{} + recipe.inner_share, Ints{} + recipe.mix_limit, recipe.steps};
  }

  // Those from `count` on have no disc. Their weight limits come with their discs.
  static Group EachOwn(const Recipes& recipes, const uint8_t* radii, int count) {
    Ints packed;
    uint64_t steps = 0;
    for (int i = 0; i < kWidth; ++i) {
      packed[i] = static_cast<int32_t>(i < count ? recipes.packed[radii[i]] : Pack({}));
      steps |= i < count ? recipes.steps[radii[i]] : 0;
    }
    return {packed << 24 >> 24, packed << 16 >> 24, packed >> 16 & 255,
            packed >> 24 & 255, Ints{} - 1,         steps};
  }

#if defined(__AVX2__)
  // EachOwn's for the kRun groups of 32 pixels from `radii`, all from `least` to least + 15, less
  // their steps, which the callers know: each field of the 32 looked up by one byte shuffle.
  void EachOwnNear(const uint8_t* radii, int least, Group* lanes) const {
    static_assert(kRun * kWidth == 32);
    const __m256i at = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(radii)),
                                       _mm256_set1_epi8(static_cast<char>(least)));
    // Field f's bytes of group g, in registers: loads of a part of a stored vector would wait.
    __m128i eights[Recipes::kFields][kRun];
    for (int f = 0; f < Recipes::kFields; ++f) {
      const __m256i table = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(recipes_.fields[f] + least)));
      const __m256i bytes = _mm256_shuffle_epi8(table, at);
      const __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
      eights[f][0] = low;
      eights[f][1] = _mm_unpackhi_epi64(low, low);
      eights[f][2] = high;
      eights[f][3] = _mm_unpackhi_epi64(high, high);
    }
    for (int g = 0; g < kRun; ++g) {
      // The steps are signed, the shares not.
      lanes[g] = {reinterpret_cast<Ints>(_mm256_cvtepi8_epi32(eights[0][g])),
                  reinterpret_cast<Ints>(_mm256_cvtepi8_epi32(eights[1][g])),
                  reinterpret_cast<Ints>(_mm256_cvtepu8_epi32(eights[2][g])),
                  reinterpret_cast<Ints>(_mm256_cvtepu8_epi32(eights[3][g])),
                  Ints{} - 1,
                  0};
    }
  }
#endif

  struct Sums {
    Vector value;
    Vector weight;
  };

  // Whether the `kCount` radii are one value, as they are in most of a picture.
  template <int kCount>
  static bool SameRadius(const uint8_t* radii) {
    if constexpr (kCount <= 8) {
      using Word = std::conditional_t<kCount == 8, uint64_t, uint32_t>;
      static_assert(kCount == sizeof(Word));
      Word lanes = 0;
      std::memcpy(&lanes, radii, kCount);
      return lanes == (lanes & 255) * (~Word{0} / 255);
    } else {
      return !AnyLane(Lanes<uint8_t, kCount>::Load(radii) != radii[0]);
    }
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

  // The sums over the disc of step q whose spans are `spans`, for kGroups * kWidth pixels from
  // column x: each span's ends are read once for all of them.
  template <int kGroups>
  std::array<Sums, kGroups> SumDisc(int x, const PrefixRows::Span* spans, int q) const {
    using Prefix = Lanes<uint32_t, kWidth>;
#if defined(__AVX2__)
    if constexpr (kPacked) {
      // A span's difference of packed sums, and its sum of weight * value, which the rows add
      // apart: the packed ones wrap, and less the others' shifted they leave the weights.
      using Words = typename Prefix::Type;
      const uint32_t* sums = rows_.values() + x;
      std::array<Words, kGroups> all, values;
      for (int g = 0; g < kGroups; ++g) {
        all[g] = Prefix::Load(sums + g * kWidth + spans[0].right) -
                 Prefix::Load(sums + g * kWidth + spans[0].left);
        values[g] = all[g] >> PrefixRows::kWeightBits;
      }
#pragma GCC unroll 2
      for (int i = 1; i < 2 * q; i += 2) {
        for (int g = 0; g < kGroups; ++g) {
          const Words below = Prefix::Load(sums + g * kWidth + spans[i].right) -
                              Prefix::Load(sums + g * kWidth + spans[i].left);
          const Words above = Prefix::Load(sums + g * kWidth + spans[i + 1].right) -
                              Prefix::Load(sums + g * kWidth + spans[i + 1].left);
          all[g] += below + above;
          values[g] += (below >> PrefixRows::kWeightBits) + (above >> PrefixRows::kWeightBits);
        }
      }
      return Unpacked<kGroups>(all, values);
    }
#endif
    const uint32_t* values = rows_.values() + x;
    const uint32_t* weights = rows_.weights() + x;
    const auto span = [](const uint32_t* sums, const PrefixRows::Span& ends) {
      // The span of one row is below 2^31, and so is a lane's signed reading of it.
      return As(
          reinterpret_cast<Ints>(Prefix::Load(sums + ends.right) - Prefix::Load(sums + ends.left)));
    };
    std::array<Sums, kGroups> sums;
    for (int g = 0; g < kGroups; ++g) {
      sums[g] = {span(values + g * kWidth, spans[0]), span(weights + g * kWidth, spans[0])};
    }
    // The rows k and -k together.
#pragma GCC unroll 2
    for (int i = 1; i < 2 * q; i += 2) {
      for (int g = 0; g < kGroups; ++g) {
        sums[g].value +=
            span(values + g * kWidth, spans[i]) + span(values + g * kWidth, spans[i + 1]);
        sums[g].weight +=
            span(weights + g * kWidth, spans[i]) + span(weights + g * kWidth, spans[i + 1]);
      }
    }
    return sums;
  }

  // Whether the discs of kGroups * kWidth pixels from column x have no weight: each span's sum of
  // weights, or its packed sums, is exact and 0 only where the span weighs nothing.
  template <int kGroups>
  [[gnu::always_inline]] bool Weightless(int x, const PrefixRows::Span* spans, int q) const {
    using Prefix = Lanes<uint32_t, kWidth>;
    const uint32_t* sums = (kPacked ? rows_.values() : rows_.weights()) + x;
    typename Prefix::Type any{};
#if defined(__AVX2__)
    if (q <= 1 && rows_.fixed()) {
      // The fixed discs' spans, at offsets known when compiled, from rows one stride apart.
      const auto span = [&](ptrdiff_t row, auto extent) {
        constexpr int kExtent = decltype(extent)::value;
        for (int g = 0; g < kGroups; ++g) {
          any |= Prefix::Load(sums + row + g * kWidth + kExtent) -
                 Prefix::Load(sums + row + g * kWidth - kExtent - 1);
        }
      };
      if (q == 0) {
        span(0, std::integral_constant<int, kFixedDiscExtents.of[0][0]>{});
      } else {
        const ptrdiff_t stride = rows_.stride();
        span(0, std::integral_constant<int, kFixedDiscExtents.of[1][0]>{});
        span(stride, std::integral_constant<int, kFixedDiscExtents.of[1][1]>{});
        span(-stride, std::integral_constant<int, kFixedDiscExtents.of[1][1]>{});
      }
      return !AnyLane(any);
    }
#endif
    for (int i = 0; i < 2 * q + 1; ++i) {
      for (int g = 0; g < kGroups; ++g) {
        any |= Prefix::Load(sums + g * kWidth + spans[i].right) -
               Prefix::Load(sums + g * kWidth + spans[i].left);
      }
    }
    return !AnyLane(any);
  }

  Sums SumDisc(int x, const PrefixRows::Span* spans, int q) const {
    return SumDisc<1>(x, spans, q)[0];
  }

  // The sums over the disc of step q, not a ring's hole, as SumDisc's.
  template <int kGroups>
  [[gnu::always_inline]] std::array<Sums, kGroups> SumOuter(int x, int q) const {
#if defined(__AVX2__)
    if constexpr (kPacked) {
      if (rows_.fixed()) {
        return WithFixedDisc(
            q, [&](auto step) { return SumFixedPacked<decltype(step)::value, kGroups>(x); },
            [&] { return SumDisc<kGroups>(x, rows_.spans(q), q); });
      }
    } else if constexpr (std::is_same_v<Sum, int32_t>) {
      if (rows_.fixed()) {
        return WithFixedDisc(
            q, [&](auto step) { return SumFixed<decltype(step)::value, kGroups>(x); },
            [&] { return SumDisc<kGroups>(x, rows_.spans(q), q); });
      }
    }
#endif
    return SumDisc<kGroups>(x, rows_.spans(q), q);
  }

#if defined(__AVX2__)
  // On x86, for discs of kFixedDiscExtents: each span's ends are offsets that the loads carry,
  // where the spans take two loads of their own for each. A function of its own, so that the
  // pass's few sizes of disc are not copied into each of its paths.
  template <int kQ, int kGroups>
  [[gnu::noinline]] std::array<Sums, kGroups> SumFixed(int x) const {
    // The sums of weights lie as far from those of products at every pixel: in numbers, as they
    // may be two planes apart.
    const uintptr_t to_weights =
        reinterpret_cast<uintptr_t>(rows_.weights()) - reinterpret_cast<uintptr_t>(rows_.values());
    Lanes<uint32_t, 8>::Type values[kGroups], weights[kGroups];
    SumFixedDisc<kQ, kGroups>(rows_.values() + x,
                              rows_.stride() * static_cast<ptrdiff_t>(sizeof(uint32_t)), to_weights,
                              values, weights);
    std::array<Sums, kGroups> sums;
    for (int g = 0; g < kGroups; ++g) {
      sums[g] = {As(reinterpret_cast<Ints>(values[g])), As(reinterpret_cast<Ints>(weights[g]))};
    }
    return sums;
  }

  // The sums of a disc from the wrapping total of its spans' packed sums and the total of their
  // sums of weight * value.
  template <int kGroups>
  static std::array<Sums, kGroups> Unpacked(
      const std::array<Lanes<uint32_t, 8>::Type, kGroups>& all,
      const std::array<Lanes<uint32_t, 8>::Type, kGroups>& values) {
    std::array<Sums, kGroups> sums;
    for (int g = 0; g < kGroups; ++g) {
      sums[g] = {As(reinterpret_cast<Ints>(values[g])),
                 As(reinterpret_cast<Ints>(all[g] - (values[g] << PrefixRows::kWeightBits)))};
    }
    return sums;
  }

  // SumFixed's, from packed rows.
  template <int kQ, int kGroups>
  [[gnu::noinline]] std::array<Sums, kGroups> SumFixedPacked(int x) const {
    return SumFixedPackedHere<kQ, kGroups>(x);
  }
  template <int kQ, int kGroups>
  [[gnu::always_inline]] std::array<Sums, kGroups> SumFixedPackedHere(int x) const {
    std::array<Lanes<uint32_t, 8>::Type, kGroups> all, values;
    SumFixedDisc<kQ, kGroups, DiscImages::kPacked>(
        rows_.values() + x, rows_.stride() * static_cast<ptrdiff_t>(sizeof(uint32_t)), 0,
        all.data(), values.data());
    return Unpacked<kGroups>(all, values);
  }
#endif

  // One disc for lanes of several steps. Packed fixed discs are summed in place, their offsets
  // known; other discs' spans are looked up, as a call a disc would cost more than they save.
  [[gnu::always_inline]] Sums SumOneDisc(int x, int q) const {
#if defined(__AVX2__)
    if constexpr (kPacked) {
      if (rows_.fixed()) {
        return WithFixedDisc(
            q, [&](auto step) { return SumFixedPackedHere<decltype(step)::value, 1>(x)[0]; },
            [&] { return SumDisc(x, rows_.spans(q), q); });
      }
    }
#endif
    return SumDisc(x, rows_.spans(q), q);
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

  [[gnu::always_inline]] void Blur(int x, Group lanes, uint8_t* pixels) const {
#if defined(__AVX2__)
    if (int q, smaller; OfOneStep(lanes, q, smaller)) {
      // Radii of one step or none, as most that differ are: their shares and whether they mix
      // alone differ, and lanes without a disc keep their pixels.
      BlurAlike<1>(x, q, smaller, &lanes, false, pixels, false);
      return;
    }
#else
    if (!AnyLane((lanes.outer != lanes.outer[0]) | (lanes.inner != lanes.inner[0]))) {
      // Radii of one step, as most that differ are: their shares alone differ.
      lanes.mix_limit = Ints{} + (lanes.inner[0] >= 0 ? recipes_.mix_limit[lanes.outer[0]] : -1);
      BlurAlike<1>(x, lanes.outer[0], lanes.inner[0], &lanes, false, pixels, false);
      return;
    }
#endif
    const Ints bare = LoadPixels(pixels);
    Sums outer{}, inner{As(bare), Vector{} + 1}, hole{};
    for (uint64_t left = lanes.steps; left != 0; left &= left - 1) {
      const int q = __builtin_ctzll(left);
      const Sums disc = SumOneDisc(x, q);
      const Ints here = lanes.outer == q;
      Take(here, disc, outer);
      lanes.mix_limit = here ? recipes_.mix_limit[q] : lanes.mix_limit;
      if (q > 0) Take(lanes.inner == q, disc, inner);
      if (kRing) Take(here, SumDisc(x, rows_.ring_spans(q), q), hole);
    }
    lanes.mix_limit = lanes.inner >= 0 ? lanes.mix_limit : -1;  // Those that are never mixed.
    Write(lanes, outer, inner, hole, bare, pixels);
  }

  // kGroups * kWidth pixels of one recipe, which has a disc.
  template <int kGroups>
  [[gnu::always_inline]] void BlurAlike(int x, const Recipe& recipe, const Group& lanes,
                                        uint8_t* pixels) const {
    BlurAlike<kGroups>(x, recipe.outer, recipe.inner, &lanes, false, pixels, true);
  }

#if defined(__AVX2__)
  // Whether every lane that has a disc has one of step q, the highest of `steps`, as a recipe's
  // larger disc is; then its smaller discs are all of step `smaller` (-1: none mixes), and each
  // lane's weight limit is set, -1 where it does not mix.
  [[gnu::always_inline]] bool OfOneStep(Group& lanes, int& q, int& smaller) const {
    q = 63 - __builtin_clzll(lanes.steps);
    if (AnyLane((lanes.outer != q) & (lanes.outer >= 0))) return false;
    smaller = -1;
    for (int i = 0; i < kWidth; ++i) smaller = std::max(smaller, int{lanes.inner[i]});
    lanes.mix_limit = lanes.inner >= 0 ? Ints{} + recipes_.mix_limit[q] : Ints{} - 1;
    return true;
  }

  // A run of kRun vectors whose radii differ but whose discs are all of one step, as where the
  // radii change by less than a step: summed as a run of one radius is. False, with nothing
  // written, where their steps differ or some have no disc.
  [[gnu::always_inline]] bool BlurOneStep(int x, const uint8_t* radii, uint8_t* pixels) const {
    if constexpr (kRun * kWidth != 32) {  // Runs of 32 pixels only.
      return false;
    } else {
      // A radius's step only grows with it, so the least and the greatest radius tell.
      const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(radii));
      __m128i least = _mm_min_epu8(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
      __m128i most = _mm_max_epu8(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 8));
      most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 4));
      most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 2));
      most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 1));
      most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
      const int q = recipes_.of[_mm_extract_epi8(most, 0)].outer;
      if (q < 0 || recipes_.of[_mm_extract_epi8(least, 0)].outer != q) return false;
      const int least_radius = _mm_extract_epi8(least, 0);
      std::array<Group, kRun> lanes;
      const bool near = _mm_extract_epi8(most, 0) - least_radius < 16;
      if (near) EachOwnNear(radii, least_radius, lanes.data());
      Ints inner = Ints{} - 1;
      for (int g = 0; g < kRun; ++g) {
        if (!near) lanes[g] = EachOwn(recipes_, radii + g * kWidth, kWidth);
        lanes[g].mix_limit = lanes[g].inner >= 0 ? Ints{} + recipes_.mix_limit[q] : Ints{} - 1;
        inner = inner > lanes[g].inner ? inner : lanes[g].inner;
      }
      int smaller = -1;
      for (int i = 0; i < kWidth; ++i) smaller = std::max(smaller, int{inner[i]});
      BlurAlike<kRun>(x, q, smaller, lanes.data(), true, pixels, true);
      return true;
    }
  }
#endif

  // kGroups * kWidth pixels whose discs are of steps q and `smaller`, q at least 0, or none (not
  // where `every`); their recipes `lanes[g]` for group g where `each`, else `lanes[0]` for all.
  template <int kGroups>
  [[gnu::always_inline]] void BlurAlike(int x, int q, int smaller, const Group* lanes, bool each,
                                        uint8_t* pixels, bool every) const {
    const auto of = [lanes, each](int g) -> const Group& { return lanes[each ? g : 0]; };
    std::array<Ints, kGroups> bare;
    std::array<Sums, kGroups> inner, hole{};
    for (int g = 0; g < kGroups; ++g) {
      bare[g] = LoadPixels(pixels + g * kWidth);
      inner[g] = {As(bare[g]), Vector{} + 1};
    }
    // A disc without weight holds no value either: unmixed it keeps the pixel, and mixed with the
    // pixel alone it gives it back. The smallest discs lie on the sharp subject, which weighs
    // nothing, and a test of their spans costs less than their sums.
    if (!kRing && smaller <= 0 && q <= 1 && Weightless<kGroups>(x, rows_.spans(q), q)) return;
    const std::array<Sums, kGroups> outer = SumOuter<kGroups>(x, q);
    Mask mixes{};  // Where none mixes, the smaller disc is not needed.
    for (int g = 0; g < kGroups; ++g) mixes |= outer[g].weight <= As(of(g).mix_limit);
    if (smaller > 0 && AnyLane(mixes)) inner = SumOuter<kGroups>(x, smaller);
    if (kRing) hole = SumDisc<kGroups>(x, rows_.ring_spans(q), q);
    const bool mixable = smaller >= 0;  // Else every lane's weight limit is -1.
    WriteGroups<kGroups>(of, outer.data(), inner.data(), hole.data(), bare.data(), pixels, mixable,
                         every);
  }

  // Write's of kGroups groups from `pixels`, group g's recipes of(g).
  template <int kGroups, typename Of>
  [[gnu::always_inline]] static void WriteGroups(const Of& of, const Sums* outer, const Sums* inner,
                                                 const Sums* hole, const Ints* bare,
                                                 uint8_t* pixels, bool mixable, bool every) {
#if defined(__AVX2__)
    if constexpr (kWidth == 8 && kGroups == 4) {
      // The low bytes of the four groups in one store.
      std::array<__m256i, kGroups> written;
      const __m256i low = _mm256_set1_epi32(255);
      for (int g = 0; g < kGroups; ++g) {
        written[g] = reinterpret_cast<__m256i>(
            Written(of(g), outer[g], inner[g], hole[g], bare[g], mixable, every));
        // Without a hole each lane is a quotient or a pixel, from 0 to 255 already.
        if (kRing) written[g] = _mm256_and_si256(written[g], low);
      }
      // Bytes of the groups' low halves, then of their high halves: four apart, put in order.
      const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(written[0], written[1]),
                                                _mm256_packus_epi32(written[2], written[3]));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(pixels),
          _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
      return;
    }
#endif
    for (int g = 0; g < kGroups; ++g) {
      Write(of(g), outer[g], inner[g], hole[g], bare[g], pixels + g * kWidth, mixable, every);
    }
  }

#if defined(__AVX2__)
  // The runs of kRun groups of two rows from column x, the current row's and the one a stride
  // below, whose discs are all of step q, as most of a picture's are. Where both rows' discs mix
  // with those one step smaller, the four discs are summed together, and each span of the rows
  // is loaded once for all that take it. False, with nothing written, where their steps differ,
  // some have no disc, or their discs are not of the fixed ones.
  [[gnu::always_inline]] bool BlurTwin(int x, const uint8_t* upper_radii,
                                       const uint8_t* lower_radii, uint8_t* upper_pixels,
                                       uint8_t* lower_pixels) const {
    if constexpr (!kPacked || kRing || kRun * kWidth != 32) {
      return false;
    } else {
      // A radius's step only grows with it, so the least and the greatest radius tell.
      const __m256i upper_all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper_radii));
      const __m256i lower_all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower_radii));
      const int least = LeastByte(_mm256_min_epu8(upper_all, lower_all));
      const int most = 255 - LeastByte(_mm256_xor_si256(_mm256_max_epu8(upper_all, lower_all),
                                                        _mm256_set1_epi8(-1)));
      if (most <= recipes_.up_to_one_step) {
        // Discs of at most one step reach one pixel from their own: where the rectangle of
        // both rows' discs weighs nothing, each keeps its pixel, as in BlurAlike.
        const int y = rows_.row();
        return rows_.Unweighted(y - 1, y + 2, x - 1, x + kRun * kWidth);
      }
      const Recipe& recipe = recipes_.of[most];
      const int q = recipe.outer;
      if (q < 2 || q > kFixedDiscSteps || recipes_.of[least].outer != q) return false;
      constexpr int kGroups = 2 * kRun;  // The upper row's, then the lower row's.
      std::array<Group, kGroups> lanes;
      const bool each = least != most;
      int smaller = recipe.inner;
      if (each) {
        const bool near = most - least < 16;
        if (near) {
          EachOwnNear(upper_radii, least, lanes.data());
          EachOwnNear(lower_radii, least, lanes.data() + kRun);
        }
        Ints inner = Ints{} - 1;
        for (int g = 0; g < kGroups; ++g) {
          const uint8_t* radii =
              g < kRun ? upper_radii + g * kWidth : lower_radii + (g - kRun) * kWidth;
          if (!near) lanes[g] = EachOwn(recipes_, radii, kWidth);
          lanes[g].mix_limit = lanes[g].inner >= 0 ? Ints{} + recipes_.mix_limit[q] : Ints{} - 1;
          inner = inner > lanes[g].inner ? inner : lanes[g].inner;
        }
        smaller = -1;
        for (int i = 0; i < kWidth; ++i) smaller = std::max(smaller, int{inner[i]});
      } else {
        lanes[0] = Alike(recipe);
      }
      std::array<Ints, kGroups> bare;
      std::array<Sums, kGroups> outer, inner;
      for (int g = 0; g < kGroups; ++g) {
        bare[g] =
            LoadPixels(g < kRun ? upper_pixels + g * kWidth : lower_pixels + (g - kRun) * kWidth);
        inner[g] = {As(bare[g]), Vector{} + 1};
      }
      if (smaller == q - 1) {
        WithFixedDisc<2>(
            q,
            [&](auto step) {
              SumPair<decltype(step)::value, decltype(step)::value - 1>(x, outer, &inner);
            },
            [] {});
      } else {
        WithFixedDisc<2>(
            q, [&](auto step) { SumPair<decltype(step)::value, -1>(x, outer, nullptr); }, [] {});
        Mask mixes{};  // Where none mixes, the smaller discs are not needed.
        for (int g = 0; g < kGroups; ++g)
          mixes |= outer[g].weight <= As(lanes[each ? g : 0].mix_limit);
        if (smaller > 0 && AnyLane(mixes)) {
          WithFixedDisc<1>(
              smaller, [&](auto step) { SumPair<decltype(step)::value, -1>(x, inner, nullptr); },
              [] {});
        }
      }
      const std::array<Sums, kGroups> hole{};
      const bool mixable = smaller >= 0;  // Else every lane's weight limit is -1.
      const auto upper_of = [&](int g) -> const Group& { return lanes[each ? g : 0]; };
      const auto lower_of = [&](int g) -> const Group& { return lanes[each ? kRun + g : 0]; };
      WriteGroups<kRun>(upper_of, outer.data(), inner.data(), hole.data(), bare.data(),
                        upper_pixels, mixable, true);
      WriteGroups<kRun>(lower_of, outer.data() + kRun, inner.data() + kRun, hole.data() + kRun,
                        bare.data() + kRun, lower_pixels, mixable, true);
      return true;
    }
  }

  // The least of 32 bytes.
  static int LeastByte(__m256i bytes) {
    __m128i least = _mm_min_epu8(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    // Of 16-bit lanes, the least with its place: the bytes widened, then phminposuw.
    least = _mm_min_epu8(least, _mm_srli_epi16(least, 8));
    return _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_and_si128(least, _mm_set1_epi16(255)))) & 255;
  }

  // The sums over the discs of kQ steps of kRun groups of two rows from column x, the current
  // row's into `outer` [0, kRun) and the lower row's into [kRun, 2 kRun), and where kSmaller >= 0
  // those of kSmaller steps into `inner` likewise. A group at a time where the four discs fill
  // the registers, else two.
  template <int kQ, int kSmaller>
  [[gnu::noinline]] void SumPair(int x, std::array<Sums, 2 * kRun>& outer,
                                 std::array<Sums, 2 * kRun>* inner) const {
    constexpr int kGroups = kSmaller >= 0 ? 1 : 2;
    const ptrdiff_t pitch = rows_.stride() * static_cast<ptrdiff_t>(sizeof(uint32_t));
    for (int g = 0; g < kRun; g += kGroups) {
      Lanes<uint32_t, 8>::Type all[4][kGroups], values[4][kGroups];
      SumFixedPackedPair<kQ, kSmaller, kGroups>(rows_.values() + x + g * kWidth, pitch, all,
                                                values);
      for (int i = 0; i < kGroups; ++i) {
        outer[g + i] = Unpacked(all[0][i], values[0][i]);
        outer[kRun + g + i] = Unpacked(all[1][i], values[1][i]);
        if constexpr (kSmaller >= 0) {
          (*inner)[g + i] = Unpacked(all[2][i], values[2][i]);
          (*inner)[kRun + g + i] = Unpacked(all[3][i], values[3][i]);
        }
      }
    }
  }

  static Sums Unpacked(Lanes<uint32_t, 8>::Type all, Lanes<uint32_t, 8>::Type values) {
    return {As(reinterpret_cast<Ints>(values)),
            As(reinterpret_cast<Ints>(all - (values << PrefixRows::kWeightBits)))};
  }
#endif

  // The mix of each lane's discs, less its hole, where it has weight.
  [[gnu::always_inline]] static void Write(const Group& lanes, const Sums& outer, const Sums& inner,
                                           const Sums& hole, Ints bare, uint8_t* pixels,
                                           bool mixable = true, bool every = false) {
    StorePixels(Written(lanes, outer, inner, hole, bare, mixable, every), pixels);
  }

  // What Write stores, a pixel a lane.
  // `mixable`: whether a lane may mix; where none may, the shares need not be taken. `every`:
  // whether every lane has a disc.
  [[gnu::always_inline]] static Ints Written(const Group& lanes, const Sums& outer,
                                             const Sums& inner, const Sums& hole, Ints bare,
                                             bool mixable = true, bool every = false) {
    Vector value = outer.value - hole.value, weight = outer.weight - hole.weight;
    if (mixable) {
      // A lane that does not mix takes its disc alone, as shares of 1 and 0 would give it.
      const auto alone = outer.weight > As(lanes.mix_limit);
      const Vector a = As(lanes.outer_share), b = As(lanes.inner_share);
      value = (alone ? outer.value : a * outer.value + b * inner.value) - hole.value;
      weight = (alone ? outer.weight : a * outer.weight + b * inner.weight) - hole.weight;
    }
    const auto blurred = every ? weight >= 1 : (weight >= 1) & (As(lanes.outer) >= 0);
#if defined(__AVX2__)
    if constexpr (!kRing && kWidth == 8) {
      // The quotients' lanes without weight are left out, whatever they hold.
      return __builtin_convertvector(blurred, Ints) ? Quotients(value, weight) : bare;
    }
#endif
    return __builtin_convertvector(blurred, Ints)
               ? Quotients(value, blurred ? weight : Vector{} + 1)
               : bare;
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
#if defined(__AVX2__)
    } else if constexpr (!kRing) {
      // Without a hole every sum is of weights and shares of at least 0, and the value at most 255
      // times the weight, which the 32-bit sums hold below 2^24: the quotient lies from 0 to 255,
      // and the product of the value and the weight's approximate reciprocal, 12 bits good, within
      // 1/8 of it. With 1/2 added and truncated it is the quotient or one more, which the
      // remainder shows. Lanes of weight 0 come out as they may, and their callers leave them.
      const __m256 estimate =
          _mm256_fmadd_ps(_mm256_cvtepi32_ps(reinterpret_cast<__m256i>(value)),
                          _mm256_rcp_ps(_mm256_cvtepi32_ps(reinterpret_cast<__m256i>(weight))),
                          _mm256_set1_ps(0.5f));
      const auto guess = reinterpret_cast<Ints>(_mm256_cvttps_epi32(estimate));
      return guess + (value - guess * weight < 0);
#endif
    } else {
      // The same holds for floats where the integers are below 2^24, as they are in small discs:
      // here values from -2^23 to 2^23 and weights below 2^24, in one test.
      using Words = typename Lanes<uint32_t, kWidth>::Type;
      const Words outside =
          (reinterpret_cast<Words>(value) + (1U << 23)) | reinterpret_cast<Words>(weight);
      using Floats = typename Lanes<float, kWidth>::Type;
      const Floats estimate =
          __builtin_convertvector(value, Floats) / __builtin_convertvector(weight, Floats);
      if (!AnyLane(outside >> 24)) return __builtin_convertvector(estimate, Ints);
      // Of integers from 0 to 2^30, the three roundings put the float quotient within 3 * 2^-24
      // of itself of the exact one, under 1/2 where it is below 2^21: truncated, it is at most one
      // off, and the remainder, from -weight to 2 weight, shows which way in 32 bits.
      if (!AnyLane(reinterpret_cast<Words>(value | weight) >> 30) &&
          !AnyLane(estimate >= 0x1p21f)) {
        const Ints guess = __builtin_convertvector(estimate, Ints);
        const auto rest = reinterpret_cast<Ints>(reinterpret_cast<Words>(value) -
                                                 reinterpret_cast<Words>(guess) *
                                                     reinterpret_cast<Words>(weight));
        return guess + (rest < 0) - (rest >= weight);
      }
      return __builtin_shufflevector(mean(__builtin_shufflevector(value, value, 0, 1, 2, 3),
                                          __builtin_shufflevector(weight, weight, 0, 1, 2, 3)),
                                     mean(__builtin_shufflevector(value, value, 4, 5, 6, 7),
                                          __builtin_shufflevector(weight, weight, 4, 5, 6, 7)),
                                     0, 1, 2, 3, 4, 5, 6, 7);
    }
  }

  const PrefixRows& rows_;
  const Recipes& recipes_;
};

// `dst` holds the copy of `src` already when `src` is null.
template <typename Sum, bool kRing, bool kPacked = false>
int BlurRows(PrefixRows& rows, const Recipes& recipes, PlaneView<const uint8_t> src,
             PlaneView<const uint8_t> radius, PlaneView<uint8_t> dst) {
  const Stretch<Sum, kRing, kPacked> stretch(rows, recipes);
  int y = 0;
#if defined(__AVX2__)
  // Two rows at a time, whose discs share most of their spans.
  for (; stretch.Pairs() && y + 2 <= dst.height; y += 2) {
    rows.MoveToPair(y);
    if (rows.Overweight()) return ZOLVIC_OK;
    if (src.data) {
      std::memmove(dst.row(y), src.row(y), dst.width);
      std::memmove(dst.row(y + 1), src.row(y + 1), dst.width);
    }
    stretch.BlurPair(dst.width, radius.row(y), radius.row(y + 1), dst.row(y), dst.row(y + 1));
  }
#endif
  for (; y < dst.height; ++y) {
    rows.MoveTo(y);
#if defined(__AVX2__)
    if (rows.Overweight()) return ZOLVIC_OK;
#endif
    if (src.data) std::memmove(dst.row(y), src.row(y), dst.width);
    stretch.Blur(dst.width, radius.row(y), dst.row(y));
  }
  return ZOLVIC_OK;
}

#if defined(__AVX2__)
// Whether the bytes that the rows of two planes span overlap.
bool Overlap(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b) {
  const auto first = [](PlaneView<const uint8_t> plane) {
    return reinterpret_cast<uintptr_t>(std::min(plane.row(0), plane.row(plane.height - 1)));
  };
  const auto end = [](PlaneView<const uint8_t> plane) {
    return reinterpret_cast<uintptr_t>(std::max(plane.row(0), plane.row(plane.height - 1))) +
           plane.width;
  };
  return first(a) < end(b) && first(b) < end(a);
}
#endif

// Whether 32-bit lanes hold every sum, mixed ones too, of `terms` sums of discs of up to
// (2 reach + 1)^2 pixels of weights up to `largest`.
bool SumsFit32Bits(int largest, int reach, int terms) {
  return int64_t{255} * largest * (2 * reach + 1) * (2 * reach + 1) * terms <= INT32_MAX;
}

int Blur(PrefixRows& rows, PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
         const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
         const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst) {
  Recipes recipes;
  FillRecipes(table, param, recipes);
  int32_t terms = 1;
  for (const Recipe& recipe : recipes.of) terms = std::max(terms, recipe.terms());
#if defined(__AVX2__)
  // Packed without a pass over the weights first where packing holds every weight of a byte, as
  // a preview's are: the rows watch their weights as they are made, and where one is larger the
  // blur starts again from the source, unpacked. Not where dst is src, whose rows it overwrites.
  const int limit = PrefixRows::PackedWeightLimit(param.radius);
  if (limit >= 255 && src.data && !Overlap(src, dst) && SumsFit32Bits(limit, param.radius, terms) &&
      rows.Pack(limit, table)) {
    rows.WatchWeights(limit);
    const int status =
        (table.ring_enable ? BlurRows<int32_t, true, true>
                           : BlurRows<int32_t, false, true>)(rows, recipes, src, radius, dst);
    if (!rows.Overweight()) return status;
    rows.Unpack(table);
  }
#endif
  const int largest = LargestOf(weight);
  const bool fit = SumsFit32Bits(largest, param.radius, terms);
#if defined(__AVX2__)
  if (fit && rows.Pack(largest, table)) {
    return (table.ring_enable ? BlurRows<int32_t, true, true>
                              : BlurRows<int32_t, false, true>)(rows, recipes, src, radius, dst);
  }
#endif
  const auto blur = table.ring_enable ? (fit ? BlurRows<int32_t, true> : BlurRows<double, true>)
                                      : (fit ? BlurRows<int32_t, false> : BlurRows<double, false>);
  return blur(rows, recipes, src, radius, dst);
}

// The five temporaries of a padded image: the padded source and weights, their products and
// the row prefix sums of those and of the weights.
struct GatherPlanes {
  ZolvicMat* padded;
  ZolvicMat* padded_weight;
  ZolvicMat* products;
  ZolvicMat* value_sums;
  ZolvicMat* weight_sums;
};

// Crops of the handle's scratch, sharing its data, where the padded image fits it, else matrices
// of their own with rows of whole multiples of 128 bytes. The first that cannot be had stops the
// blur.
int ObtainPlanes(const ZolvicBokehHandle& handle, ZolvicSize padded, GatherPlanes& planes,
                 MatPtr (&own)[5], CallSite site) {
  static constexpr BokehScratch kEntries[] = {kGatherPadded, kGatherPaddedWeight, kGatherProducts,
                                              kGatherValuePrefixes, kGatherWeightPrefixes};
  static constexpr uint32_t kTypes[] = {ZOLVIC_MAT_U8, ZOLVIC_MAT_U16, ZOLVIC_MAT_U32,
                                        ZOLVIC_MAT_U32, ZOLVIC_MAT_U32};
  ZolvicMat** slots[] = {&planes.padded, &planes.padded_weight, &planes.products,
                         &planes.value_sums, &planes.weight_sums};
  const ZolvicMat* limit = handle.scratch[kGatherPadded];
  const bool fits = limit && padded.w <= limit->width() && padded.h <= limit->height();
  for (int i = 0; i < 5; ++i) {
    if (fits) {
      own[i].reset(ZolvicCropMat(handle.scratch[kEntries[i]], 0, {0, 0}, padded));
      if (!own[i]) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCropMat failed", site);
      *slots[i] = own[i].get();
      continue;
    }
    const int shape[] = {1, padded.h, padded.w};
    const int pitch[] = {0, 0, AlignUp(padded.w * static_cast<int>(ElemBytes(kTypes[i])), 128)};
    own[i].reset(ZolvicCreateMat(3, shape, kTypes[i], pitch, ZOLVIC_LAYOUT_CH_LAST));
    if (!own[i]) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed", site);
    *slots[i] = own[i].get();
  }
  return ZOLVIC_OK;
}

// What would take the blur outside its planes, its table or its temporaries: a radius map or dst
// of another size than src (the blur reads and writes them at src's), a scale below 1 (a division
// by zero), a largest radius beyond the table, or a disc that reaches past the border.
int CheckReach(const ZolvicMat& src, const ZolvicGatherBlurTable& table, const ZolvicMat& radius,
               const ZolvicGatherBlurParam& param, const ZolvicMat& dst, CallSite site) {
  if (radius.size() != src.size() || dst.size() != src.size()) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "height or width not same!\n", site);
  }
  const int reach = param.radius;
  const bool ring_fits = !table.ring_enable || (WithinReach(table.inner_left_half_width, reach) &&
                                                WithinReach(table.inner_right_half_width, reach));
  // Below 0 no disc is read.
  const bool fits = reach < 0 || (ring_fits && WithinReach(table.left_half_width, reach) &&
                                  WithinReach(table.right_half_width, reach));
  return param.scale >= 1 && fits ? ZOLVIC_OK : Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
}

}  // namespace

void FillGatherBlurTable(ZolvicGatherBlurTable& table) {
  table = {};
  for (int q = 0; q < kDiscSteps; ++q) {
    table.disc_count[q] = FillDiscExtents(q, table.left_half_width[q]);
    FillDiscExtents(q, table.right_half_width[q]);
  }
}

const char* GatherBlurFault(MatRef src, MatRef weight, const ZolvicGatherBlurTable& table,
                            MatRef radius, const ZolvicGatherBlurParam& param, MatRef dst) {
  const TypedPlane planes[] = {{src, ZOLVIC_MAT_U8},
                               {weight, ZOLVIC_MAT_U16},
                               {radius, ZOLVIC_MAT_U8},
                               {dst, ZOLVIC_MAT_U8}};
  for (const TypedPlane& plane : planes) {
    if (plane.mat.channels() != 1) return "the channel should be 1!\n";
    if (plane.mat.size() != src.size()) return "height or width not same!\n";
    if (plane.mat.type() != plane.elem_type) return "type wrong";
  }
  const int reach = param.radius;
  const bool ring_fits = !table.ring_enable || (WithinReach(table.inner_left_half_width, reach) &&
                                                WithinReach(table.inner_right_half_width, reach));
  const bool fits = !src.empty() && param.scale >= 1 && ring_fits &&
                    WithinReach(table.left_half_width, reach) &&
                    WithinReach(table.right_half_width, reach);
  return fits ? nullptr : "bad param";
}

int CheckGatherBlur(MatRef src, MatRef weight, const ZolvicGatherBlurTable& table, MatRef radius,
                    const ZolvicGatherBlurParam& param, MatRef dst, CallSite site) {
  const char* fault = GatherBlurFault(src, weight, table, radius, param, dst);
  return fault ? Fail(ZOLVIC_ERR_BAD_ARG, fault, site) : ZOLVIC_OK;
}

int GatherBlurPlanes(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
                     const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
                     const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst) {
  ZOLVIC_TRY(CheckGatherBlur(MatOver(src), MatOver(weight), table, MatOver(radius), param,
                             MatOver(dst), CallSite(__LINE__, __func__)));
  PrefixRows rows(src, weight, table, param.radius);
  if (!rows.ok()) return FailNoMem();
  return Blur(rows, src, weight, table, radius, param, dst);
}

int GatherBlurNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                   const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                   const ZolvicGatherBlurParam* param, ZolvicMat* dst) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !weight || !table || !radius || !param || !dst) return FailNull(site);
  ZOLVIC_TRY(CheckReach(*src, *table, *radius, *param, *dst, site));
  const int reach = param->radius, border = reach + 1;
  const ZolvicSize padded = {src->width() + 2 * border, src->height() + 2 * border};
  GatherPlanes t{};
  MatPtr own[5];
  ZOLVIC_TRY(ObtainPlanes(*handle, padded, t, own, site));

  // The whole block, where dst has src's rows; row by row, not past either row, where it has not,
  // so that the pixels the blur leaves keep their source values.
  if (src->pitch == dst->pitch && src->data_bytes <= dst->data_bytes) {
    std::memmove(dst->data, src->data, src->data_bytes);
  } else {
    const PlaneView<const uint8_t> from = BytesOf(*src);
    const PlaneView<uint8_t> to = BytesOf(*dst);
    const int row_bytes = static_cast<int>(std::min(from.row_bytes(), to.row_bytes()));
    CopyPlaneBytes({from.data, row_bytes, from.height, 1, from.pitch},
                   {to.data, row_bytes, to.height, 1, to.pitch});
  }
  if (ZolvicMakeBorder(src, t.padded, border, border, border, border, ZOLVIC_BORDER_REPLICATE, 0, 0,
                       0, 0) != ZOLVIC_OK ||
      ZolvicMakeBorder(weight, t.padded_weight, border, border, border, border,
                       ZOLVIC_BORDER_REPLICATE, 0, 0, 0, 0) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMakeBorder failed", site);
  }
  if (MatMulMatU8U16U32C(t.padded, t.padded_weight, t.products) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (IntergralRowU16U32C(t.padded_weight, t.weight_sums) != ZOLVIC_OK ||
      IntergralRowU32U32C(t.products, t.value_sums) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "IntergralRow failed", site);
  }

  PrefixRows rows(*t.value_sums, *t.weight_sums, *table, reach);
  return Blur(rows, {}, PlaneOf<const uint16_t>(*weight), *table, PlaneOf<const uint8_t>(*radius),
              *param, PlaneOf<uint8_t>(*dst));
}

}  // namespace zolvic
