#include "preview/effect/gather_blur.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "algos/bokeh/core/disc.h"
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
    same_pitch_ = num_.pitch == den_.pitch;
    if (same_pitch_) {
      FillTaps(outer_, step, num_.pitch, outer_taps_);
      if (smaller_ >= 1) FillTaps(inner_, smaller_, num_.pitch, inner_taps_);
    }
#if defined(__AVX2__)
    std::tie(whole_fn_, single_fn_) = WholeFor(table, step);
    // The widest step of a blur is most of its picture; the others are narrow bands.
    finds_uniform_ = same_pitch_ && step == pad - 1 && step >= 2 &&
                     whole_fn_ != &StepPass::WholeAt<0> && den_.width <= 8 * 64 * kUniformWords;
    if (finds_uniform_) {
      twin_fn_ = TwinFor(step);
      finds_uniform_ = twin_fn_ != nullptr;
    }
    // Where the radius without a fraction is a byte, it does not mix: the pixels that may mix
    // have radii first_ to first_ + mix_span_.
    const bool whole_apart = by_fraction_ && whole_ <= 255;
    may_mix_ = mixes_ && !(whole_apart && span_ == 0);
    mix_span_ = static_cast<uint8_t>(whole_apart && may_mix_ ? span_ - 1 : span_);
    // b * pixel, where a pixel mixes with itself alone, within 32 bits.
    skips_weightless_ =
        !mixes_ || smaller_ >= 1 || uint64_t{weight_b_} * std::max(scale_, 1u) * 255 <= UINT32_MAX;
#endif
  }

  bool empty() const { return empty_; }

  // Every row of the radius map.
  void BlurRows(PlaneView<const uint8_t> radii, PlaneView<uint8_t> out) const {
#if defined(__AVX2__)
    if (finds_uniform_) {
      UniformRows uniform;
      int y = 0;
      for (; y + 1 < radii.height; y += 2) {
        Row upper = RowAt(y, radii.row(y), out.row(y));
        Row lower = RowAt(y + 1, radii.row(y + 1), out.row(y + 1));
        uint64_t above[kUniformWords], below[kUniformWords], both[kUniformWords];
        __m256i upper_bits, lower_bits;
        uniform.AroundTwo(y + pad_, step_, *this, upper_bits, lower_bits);
        StoreBits(above, upper_bits);
        StoreBits(below, lower_bits);
        StoreBits(both, _mm256_and_si256(upper_bits, lower_bits));
        upper.uniform = above;
        lower.uniform = below;
        uint64_t runs[kUniformWords];
        PairRuns(both, runs);
        const int x = BlurTwinPairs(upper, lower, runs, radii.width);
        BlurRest(upper, x, radii.width);
        BlurRest(lower, x, radii.width);
      }
      for (; y < radii.height; ++y) {
        Row row = RowAt(y, radii.row(y), out.row(y));
        uint64_t around[kUniformWords];
        StoreBits(around, uniform.Around(y + pad_, step_, *this));
        row.uniform = around;
        BlurRest(row, BlurPairs(row, radii.width), radii.width);
      }
      return;
    }
#endif
    for (int y = 0; y < radii.height; ++y) BlurRow(y, radii.row(y), radii.width, out.row(y));
  }

  void BlurRow(int y, const uint8_t* radii, int width, uint8_t* __restrict pixels) const {
    const Row row = RowAt(y, radii, pixels);
    int x = 0;
#if defined(__AVX2__)
    if (same_pitch_) x = BlurPairs(row, width);  // Of the rest, only the last few pixels.
#endif
    BlurRest(row, x, width);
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
#if defined(__AVX2__)
    // Bit c set where the weights of columns 8 c to 8 c + 7 of the padded rows of every disc
    // around the row are all kUniformWeight; null where that is not known.
    const uint64_t* uniform = nullptr;
#endif
  };
  Row RowAt(int y, const uint8_t* radii, uint8_t* pixels) const {
    return {num_.row(y + pad_) + pad_, den_.row(y + pad_) + pad_, padded_.row(y + pad_) + pad_,
            radii, pixels};
  }

  // The pixels of the row from column x on: none where whole pairs filled the row, as a width of
  // 16 n leaves it.
  void BlurRest(const Row& row, int x, int width) const {
    if (x < width) BlurTail(row, x, width);
  }
  void BlurTail(const Row& row, int x, int width) const {
    const uint8_t* radii = row.radii;
    // Most of a picture is of other steps: a vector of radii is passed over at once.
    for (; x + kVectorBytes <= width; x += kVectorBytes) {
      const auto in_step = InStep<kVectorBytes>(radii + x);
      if (!AnyLane(in_step)) continue;
      const auto values = Bytes<kVectorBytes>::Load(radii + x);
#if defined(__aarch64__)
      if (same_pitch_ && EveryGroup(in_step)) {
        BlurQuad(row, x);
        continue;
      }
#elif defined(__AVX2__)
      // Bit g set where group g has no pixel of the step.
      const int empty = EmptyGroups(in_step);
#endif
      for (int group = 0; group < kVectorBytes / kPixels; group += 2) {
#if defined(__AVX2__)
        if ((empty >> group & 3) == 3) continue;
#endif
        const Mask<kPixels> masks[2] = {Spread(in_step, group), Spread(in_step, group + 1)};
        const U32<kPixels> wide[2] = {Widen(values, group), Widen(values, group + 1)};
        BlurPair(row, x + group * kPixels, masks, wide);
      }
    }
    for (; x + kPixels <= width; x += kPixels) Blur<kPixels>(row, x);
    for (; x < width; ++x) Blur<1>(row, x);
  }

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
  // The same ends as offsets from the centre row, of rows j below and j above, for images whose
  // rows are equally far apart: one offset a load.
  struct Taps {
    ptrdiff_t right_below;
    ptrdiff_t left_below;
    ptrdiff_t right_above;
    ptrdiff_t left_above;
  };
  static void FillTaps(const Ends& ends, int rows, ptrdiff_t pitch, Taps* taps) {
    for (int j = 0; j <= rows; ++j) {
      taps[j] = {ends.right[j] + j * pitch, ends.left[j] + j * pitch, ends.right[j] - j * pitch,
                 ends.left[j] - j * pitch};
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
#if defined(__aarch64__)
      return LoadWidened4(bytes);  // The compiler's conversion inserts the bytes a lane at a time.
#else
      using Halves = typename Lanes<uint16_t, 4>::Type;
      return __builtin_convertvector(__builtin_convertvector(Bytes<4>::Load(bytes), Halves),
                                     U32<kCount>);
#endif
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

  // The 32-bit lanes of group `group` of kPixels among a vector of bytes: of a mask, each all
  // ones or zero; of values, each widened.
  static Mask<kPixels> Spread(typename Lanes<int8_t, kVectorBytes>::Type mask, int group) {
#if defined(__aarch64__)
    const auto bytes = reinterpret_cast<int8x16_t>(mask);
    const int16x8_t halves = group < 2 ? vmovl_s8(vget_low_s8(bytes)) : vmovl_high_s8(bytes);
    return reinterpret_cast<Mask<kPixels>>(group % 2 ? vmovl_high_s16(halves)
                                                     : vmovl_s16(vget_low_s16(halves)));
#elif defined(__AVX2__)
    // From the register: copied through memory, the bytes are widened one at a time.
    const auto bytes = reinterpret_cast<__m256i>(mask);
    __m128i half = group < 2 ? _mm256_castsi256_si128(bytes) : _mm256_extracti128_si256(bytes, 1);
    if (group % 2) half = _mm_unpackhi_epi64(half, half);
    return reinterpret_cast<Mask<kPixels>>(_mm256_cvtepi8_epi32(half));
#else
    typename Lanes<int8_t, kPixels>::Type part;
    __builtin_memcpy(&part, reinterpret_cast<const int8_t*>(&mask) + group * kPixels, kPixels);
    return __builtin_convertvector(part, Mask<kPixels>);
#endif
  }
  static U32<kPixels> Widen(typename Bytes<kVectorBytes>::Type values, int group) {
#if defined(__aarch64__)
    const auto bytes = reinterpret_cast<uint8x16_t>(values);
    const uint16x8_t halves = group < 2 ? vmovl_u8(vget_low_u8(bytes)) : vmovl_high_u8(bytes);
    return reinterpret_cast<U32<kPixels>>(group % 2 ? vmovl_high_u16(halves)
                                                    : vmovl_u16(vget_low_u16(halves)));
#else
    return Widened<kPixels>(reinterpret_cast<const uint8_t*>(&values) + group * kPixels);
#endif
  }

  // The discs of `rows` rows at `taps` of kGroups groups of kCount pixels from column x.
  template <int kCount, int kGroups>
  void SumDiscs(const Row& row, int x, const Taps* taps, int rows, Sums<kCount>* sums) const {
    using Prefix = Lanes<uint32_t, kCount>;
    const char* num[kGroups];
    const char* den[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      num[g] = reinterpret_cast<const char*>(row.num + x + g * kCount);
      den[g] = reinterpret_cast<const char*>(row.den + x + g * kCount);
    }
    const auto at = [](const char* base, ptrdiff_t bytes) {
      return Prefix::Load(reinterpret_cast<const uint32_t*>(base + bytes));
    };
    const Taps centre = taps[0];
    for (int g = 0; g < kGroups; ++g) {
      sums[g] = {at(num[g], centre.right_below) - at(num[g], centre.left_below),
                 at(den[g], centre.right_below) - at(den[g], centre.left_below)};
    }
    const auto add_rows = [&](const Taps& tap) {
      for (int g = 0; g < kGroups; ++g) {
        sums[g].num += (at(num[g], tap.right_below) - at(num[g], tap.left_below)) +
                       (at(num[g], tap.right_above) - at(num[g], tap.left_above));
        sums[g].den += (at(den[g], tap.right_below) - at(den[g], tap.left_below)) +
                       (at(den[g], tap.right_above) - at(den[g], tap.left_above));
      }
    };
    int j = 1;
#if defined(__aarch64__)
    // Two pairs of rows a pass, which the processor's 32 vector registers hold: the loop's own
    // steps halve, and the sums of both go to the totals at once.
    for (; j < rows; j += 2) {
      const Taps first = taps[j], second = taps[j + 1];
      add_rows(first);
      add_rows(second);
    }
#endif
    for (; j <= rows; ++j) add_rows(taps[j]);
  }

#if defined(__aarch64__)
  using Flags16 = typename Lanes<int8_t, 16>::Type;
  using Bytes16 = typename Bytes<16>::Type;

  // Whether each group of four among a vector of 16 flags has one set.
  static bool EveryGroup(Flags16 mask) {
    return vminvq_u32(reinterpret_cast<uint32x4_t>(mask)) != 0;
  }

  // The four groups of a vector from column x, each with pixels of the step. A function of its
  // own, whose sums stay in registers: inlined among the pass's other values, some are spilled.
  // The radii are read again after the sums for the same reason.
  [[gnu::noinline]] void BlurQuad(const Row& row, int x) const {
    Sums<4> sums[4];
    SumQuad(row, x, outer_taps_, step_, sums);
    const Bytes16 values = Bytes<16>::Load(row.radii + x);
    const Flags16 in_step = InStep<16>(row.radii + x);
    if (mixes_) {
      // Most vectors of a picture have no pixel that may mix, and take only this test.
      Flags16 may_mix = in_step;
      if (by_fraction_ && whole_ <= 255) may_mix &= values != static_cast<uint8_t>(whole_);
      if (AnyLane(may_mix)) MixQuad(row, x, in_step, values, sums);
    }
    if (!StoreQuad(row, x, in_step, sums)) StoreEach(row, x, in_step, sums);
  }

  // The discs of `rows` rows at `taps` of the four groups of a vector from column x. Each end of
  // a row is one load of 16 sums, where two groups take two loads of eight.
  [[gnu::always_inline]] void SumQuad(const Row& row, int x, const Taps* taps, int rows,
                                      Sums<4>* sums) const {
    const char* num = reinterpret_cast<const char*>(row.num + x);
    const char* den = reinterpret_cast<const char*>(row.den + x);
    const auto at = [](const char* base, ptrdiff_t bytes) {
      return vld1q_u32_x4(reinterpret_cast<const uint32_t*>(base + bytes));
    };
    const auto span = [](const uint32x4x4_t& right, const uint32x4x4_t& left, int g) {
      return vsubq_u32(right.val[g], left.val[g]);
    };
    // Kept apart from `sums`, through which they would go to memory at every row.
    uint32x4_t n[4], d[4];
    {
      const Taps centre = taps[0];
      const uint32x4x4_t nr = at(num, centre.right_below), nl = at(num, centre.left_below);
      const uint32x4x4_t dr = at(den, centre.right_below), dl = at(den, centre.left_below);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) {
        n[g] = span(nr, nl, g);
        d[g] = span(dr, dl, g);
      }
    }
    for (int j = 1; j <= rows; ++j) {
      const Taps tap = taps[j];
      const uint32x4x4_t nrb = at(num, tap.right_below), nlb = at(num, tap.left_below);
      const uint32x4x4_t nra = at(num, tap.right_above), nla = at(num, tap.left_above);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) {
        n[g] = vaddq_u32(n[g], vaddq_u32(span(nrb, nlb, g), span(nra, nla, g)));
      }
      const uint32x4x4_t drb = at(den, tap.right_below), dlb = at(den, tap.left_below);
      const uint32x4x4_t dra = at(den, tap.right_above), dla = at(den, tap.left_above);
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) {
        d[g] = vaddq_u32(d[g], vaddq_u32(span(drb, dlb, g), span(dra, dla, g)));
      }
    }
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      sums[g] = {reinterpret_cast<U32<4>>(n[g]), reinterpret_cast<U32<4>>(d[g])};
    }
  }

  // Each group's own flags and widened radii, for the less usual paths.
  static void SpreadQuad(Flags16 in_step, Bytes16 values, Mask<4>* masks, U32<4>* radii) {
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      masks[g] = Spread(in_step, g);
      if (radii) radii[g] = Widen(values, g);
    }
  }

  // Mix for the four groups, apart from BlurQuad, whose registers its values would crowd.
  [[gnu::noinline]] void MixQuad(const Row& row, int x, Flags16 in_step, Bytes16 values,
                                 Sums<4>* sums) const {
    Mask<4> masks[4];
    U32<4> radii[4];
    SpreadQuad(in_step, values, masks, radii);
    Mix<4, 4>(row, x, masks, radii, sums);
  }

  // The low bytes of the 32-bit lanes of four vectors, in order.
  static uint8x16_t LowBytes16(const Mask<4>* four) {
    const auto halves = [](Mask<4> a, Mask<4> b) {
      return vuzp1q_u16(reinterpret_cast<uint16x8_t>(a), reinterpret_cast<uint16x8_t>(b));
    };
    return vuzp1q_u8(reinterpret_cast<uint8x16_t>(halves(four[0], four[1])),
                     reinterpret_cast<uint8x16_t>(halves(four[2], four[3])));
  }

  // The quotients of the four groups of a vector, as StorePair's.
  static bool StoreQuad(const Row& row, int x, Flags16 in_step, const Sums<4>* sums) {
    Mask<4> quotients[4], none[4];
    U32<4> den[4], all{};
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      none[g] = reinterpret_cast<Mask<4>>(sums[g].den == 0);
      den[g] = sums[g].den - reinterpret_cast<U32<4>>(none[g]);  // No weight: not written.
      all |= sums[g].num | den[g];
    }
    if (AnyLane(all >> 24)) return false;
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) quotients[g] = Divided<float, 4>(sums[g].num, den[g]);
    const uint8x16_t written = vbicq_u8(reinterpret_cast<uint8x16_t>(in_step), LowBytes16(none));
    uint8_t* pixels = row.pixels + x;
    vst1q_u8(pixels, vbslq_u8(written, LowBytes16(quotients), vld1q_u8(pixels)));
    return true;
  }

  // Each group's quotients, stored alone, where a sum is past single precision.
  [[gnu::noinline]] static void StoreEach(const Row& row, int x, Flags16 in_step,
                                          const Sums<4>* sums) {
    Mask<4> masks[4];
    SpreadQuad(in_step, Bytes16{}, masks, nullptr);
    for (int g = 0; g < 4; ++g) {
      uint8_t* pixels = row.pixels + x + g * 4;
      const auto written = LowBytes<4>(masks[g] & (sums[g].den != 0));
      Bytes<4>::Store(
          pixels, Select(written, Quotients<4>(sums[g].num, sums[g].den), Bytes<4>::Load(pixels)));
    }
  }
#elif defined(__AVX2__)
  using Flags16 = typename Lanes<int8_t, 16>::Type;
  using Bytes16 = typename Bytes<16>::Type;

  // Of the four groups of eight among a vector of 32 flags, a bit set for each with none set.
  static int EmptyGroups(typename Lanes<int8_t, kVectorBytes>::Type mask) {
    const auto words = reinterpret_cast<__m256i>(mask);
    const __m256i none = _mm256_cmpeq_epi64(words, _mm256_setzero_si256());
    return _mm256_movemask_pd(_mm256_castsi256_pd(none));
  }

  // The row's pixels from column 0 in pairs of groups of eight, as far as whole pairs reach; the
  // column where they end. Which groups have pixels of the step is found for up to 16 vectors of
  // radii at once, without a branch for each vector, and only those groups are visited.
  int BlurPairs(const Row& row, int width) const {
    int x = 0;
    while (x + 16 <= width) {
      int end = x;
      BlurGroups(row, x, GroupsFrom(row.radii, x, width, end), kEveryPair);
      x = end;
    }
    return x;
  }

  // Of the groups of eight from column x, bit g set where group g has a pixel of the step, for
  // up to 16 vectors of radii, and at least one pair; `end` moves to the column after the last.
  uint64_t GroupsFrom(const uint8_t* radii, int x, int width, int& end) const {
    const auto filled = [](typename Lanes<int8_t, kVectorBytes>::Type in_step) {
      return static_cast<uint64_t>(~EmptyGroups(in_step) & 15);
    };
    uint64_t groups = 0;
    const int stop = std::min(width, x + 16 * kVectorBytes);
    // Bits of the groups from column `end` on.
    const auto shift = [x, &end] { return static_cast<unsigned>(end - x) / kPixels; };
    // Four vectors at a time, passed over with one test where none has a pixel of the step, as
    // most of a picture has none of all steps but one.
    for (; end + 4 * kVectorBytes <= stop; end += 4 * kVectorBytes) {
      const auto* four = radii + end;
      if (!AnyInStep(four)) continue;
      const auto first = InStep<kVectorBytes>(four), second = InStep<kVectorBytes>(four + 32);
      const auto third = InStep<kVectorBytes>(four + 64), fourth = InStep<kVectorBytes>(four + 96);
      groups |= (filled(first) | filled(second) << 4 | filled(third) << 8 | filled(fourth) << 12)
                << shift();
    }
    // What is left, short of four vectors, passed over with one test of the stretch's last four
    // where those have no pixel of the step, as far as its last whole pair.
    if (end < stop && stop - x >= 4 * kVectorBytes && !AnyInStep(radii + stop - 4 * kVectorBytes)) {
      end += (stop - end) / 16 * 16;
      return groups;
    }
    for (; end + kVectorBytes <= stop; end += kVectorBytes) {
      groups |= filled(InStep<kVectorBytes>(radii + end)) << shift();
    }
    if (end == x) {  // The last pair, short of a vector.
      const auto flags = reinterpret_cast<__m128i>(InStep<16>(radii + x));
      const __m128i none = _mm_cmpeq_epi64(flags, _mm_setzero_si128());
      groups = static_cast<uint64_t>(~_mm_movemask_pd(_mm_castsi128_pd(none)) & 3);
      end = x + 16;
    }
    return groups;
  }

  static constexpr uint64_t kEveryPair = 0x5555555555555555u;

  // Whether one of four vectors of radii from `four` has a pixel of the step: the least of each
  // lane's distances past first_ is within span_ where one is.
  [[gnu::always_inline]] bool AnyInStep(const uint8_t* four) const {
    const auto past = [this, four](int v) {
      return Bytes<kVectorBytes>::Load(four + 32 * v) - first_;
    };
    const auto least = reinterpret_cast<__m256i>(past(0));
    const __m256i nearest = _mm256_min_epu8(
        _mm256_min_epu8(least, reinterpret_cast<__m256i>(past(1))),
        _mm256_min_epu8(reinterpret_cast<__m256i>(past(2)), reinterpret_cast<__m256i>(past(3))));
    // Lanes within span_ become 0.
    const __m256i beyond = _mm256_subs_epu8(nearest, _mm256_set1_epi8(static_cast<char>(span_)));
    return !_mm256_testz_si256(_mm256_cmpeq_epi8(beyond, _mm256_setzero_si256()),
                               _mm256_set1_epi8(-1));
  }

  // The pairs of groups from column x among `pairs`, a bit at the first group of each, that have
  // pixels of the step among `groups`.
  void BlurGroups(const Row& row, int x, uint64_t groups, uint64_t pairs) const {
    for (pairs &= groups | groups >> 1; pairs != 0; pairs &= pairs - 1) {
      const int first = __builtin_ctzll(pairs);
      const auto both = groups >> first & 3;
      if (both == 3) {
        whole_fn_(*this, row, x + first * kPixels);
      } else {  // The one of the two with pixels of the step.
        single_fn_(*this, row, x + (first + static_cast<int>(both >> 1)) * kPixels);
      }
    }
  }

  // BlurPairs for two rows, one below the other, of the widest step: pairs whose groups all have
  // pixels of the step and discs of uniform weights in both rows are summed together. Each
  // pixel's result depends on the sums alone, so that the order does not matter.
  // `runs`: PairRuns of the AND of the two rows' bits.
  int BlurTwinPairs(const Row& upper, const Row& lower, const uint64_t* runs, int width) const {
    int x = 0;
    while (x + 16 <= width) {
      int end = x, lower_end = x;
      const uint64_t above = GroupsFrom(upper.radii, x, width, end);
      const uint64_t below = GroupsFrom(lower.radii, x, width, lower_end);
      const uint64_t twins =
          above & above >> 1 & below & below >> 1 & kEveryPair & RunsFrom(runs, x / 8);
      for (uint64_t pairs = twins; pairs != 0; pairs &= pairs - 1) {
        twin_fn_(*this, upper, lower, x + __builtin_ctzll(pairs) * kPixels);
      }
      BlurGroups(upper, x, above, kEveryPair & ~twins);
      BlurGroups(lower, x, below, kEveryPair & ~twins);
      // Where one row passed over its last columns and the other did not, the first has no
      // pixel of the step from the other's end on.
      x = std::min(end, lower_end);
    }
    return x;
  }

  // Of the bits of a padded row's chunks, bit c set where the discs of the widest step of a pair
  // from column 8 c hold only chunks whose bits are set, as Uniform would find them: their padded
  // columns are 8 c + pad_ - step_ = 8 c + 1 to 8 c + 16 + 2 step_.
  void PairRuns(const uint64_t* bits, uint64_t* runs) const {
    const int chunks = (16 + 2 * step_) / 8 + 1;  // At most 5.
    for (int w = 0; w < kUniformWords; ++w) {
      const uint64_t next = w + 1 < kUniformWords ? bits[w + 1] : 0;
      uint64_t run = bits[w];
      for (int i = 1; i < chunks; ++i) run &= bits[w] >> i | next << (64 - i);
      runs[w] = run;
    }
  }

  // The 64 bits of `runs` from bit `first` on, past the last word 0.
  static uint64_t RunsFrom(const uint64_t* runs, int first) {
    const int word = first / 64, bit = first % 64;
    uint64_t from = runs[word] >> bit;
    if (bit != 0 && word + 1 < kUniformWords) from |= runs[word + 1] << (64 - bit);
    return from;
  }

  // The 32-bit lanes of group `group` of eight among 16 flags or bytes, widened by sign or not.
  static Mask<8> SpreadHalf(Flags16 mask, int group) {
    auto bytes = reinterpret_cast<__m128i>(mask);
    if (group) bytes = _mm_unpackhi_epi64(bytes, bytes);
    return reinterpret_cast<Mask<8>>(_mm256_cvtepi8_epi32(bytes));
  }
  static U32<8> WidenHalf(Bytes16 values, int group) {
    auto bytes = reinterpret_cast<__m128i>(values);
    if (group) bytes = _mm_unpackhi_epi64(bytes, bytes);
    return reinterpret_cast<U32<8>>(_mm256_cvtepu8_epi32(bytes));
  }

  // The two groups of eight from column x, each with pixels of the step. A function of its own,
  // whose sums stay in registers; the radii are read again after the sums for the same reason.
  // kFixed: the step, where its discs' rows are known when compiled, else 0. Pairs whose discs
  // weigh nothing are left to WholeAt.
  template <int kFixed>
  [[gnu::noinline]] void BlurWhole(const Row& row, int x) const {
    Sums<8> sums[2];
    if constexpr (kFixed > 0) {
      if (row.uniform && Uniform(row.uniform, x + pad_ - kFixed, x + pad_ + 15 + kFixed)) {
        SumUniform<kFixed>(row, x, sums);
      } else {
        SumFixed<kFixed>(row, x, sums);
      }
    } else {
      SumDiscs<8, 2>(row, x, outer_taps_, step_, sums);
    }
    FinishWhole<kFixed>(row, x, sums, MayMix(row, x));
  }

  // The two groups of eight from column x of two rows, one below the other, each group with
  // pixels of the step and every weight of their discs kUniformWeight: the rows' discs are
  // summed together, and the rows that both take alike read once.
  template <int kFixed>
  [[gnu::noinline]] void BlurTwinUniform(const Row& upper, const Row& lower, int x) const {
    const bool upper_mixes = MayMix(upper, x), lower_mixes = MayMix(lower, x);
    if constexpr (kFixed >= 2) {
      // Where both rows mix with the discs one step smaller, those are summed with the larger
      // ones, from the same loads where their rows' spans meet.
      // The discs' sums of weights are kUniformWeight times their pixels: every lane of the step
      // that takes a share is within the limit, or none is.
      if (upper_mixes && lower_mixes && smaller_ == kFixed - 1 &&
          kUniformWeight * PixelsOfDisc<kFixed>() <= mix_limit_) {
        U32<8> products[4][2];
        SumDiscProducts<kFixed, kFixed - 1, 4>(upper.num + x, num_.pitch, products,
                                               std::make_integer_sequence<int, 2 * kFixed + 2>{});
        FinishMixed<kFixed>(upper, x, products[0], products[2]);
        FinishMixed<kFixed>(lower, x, products[1], products[3]);
        return;
      }
    }
    U32<8> products[2][2];
    SumDiscProducts<kFixed, -1, 2>(upper.num + x, num_.pitch, products,
                                   std::make_integer_sequence<int, 2 * kFixed + 2>{});
    FinishUniform<kFixed>(upper, x, products[0], upper_mixes);
    FinishUniform<kFixed>(lower, x, products[1], lower_mixes);
  }

  // FinishWhole of discs whose weights are all kUniformWeight, from their sums of products: their
  // sums of weights are kUniformWeight times their pixels. Unmixed, those are one number above 0,
  // and the sums of products at most 255 times it, below 2^24: the quotients need no test of
  // either. The sums are put together only for the mix, so that they stay in registers here.
  template <int kFixed>
  [[gnu::always_inline]] void FinishUniform(const Row& row, int x, const U32<8>* products,
                                            bool may_mix) const {
    constexpr uint32_t kWeights = kUniformWeight * PixelsOfDisc<kFixed>();
    constexpr bool kSingle = uint64_t{255} * kWeights < (1u << 24);
    if (!kSingle || may_mix) {
      Sums<8> sums[2] = {{products[0], U32<8>{} + kWeights}, {products[1], U32<8>{} + kWeights}};
      return FinishWhole<kFixed>(row, x, sums, may_mix);
    }
    const Flags16 in_step = InStep<16>(row.radii + x);
    const Mask<8> written[2] = {SpreadHalf(in_step, 0), SpreadHalf(in_step, 1)};
    const Mask<8> quotients[2] = {Divided<float, 8>(products[0], U32<8>{} + kWeights),
                                  Divided<float, 8>(products[1], U32<8>{} + kWeights)};
    StoreLowBytes(row.pixels + x, quotients, written);
  }

  // Whether every weight of the discs of the two groups of eight from column x is 0, as those of
  // a sharp subject are: each row's sums of weights, which only grow along it, end where their
  // span over all the discs' columns starts. Such discs' sums are all 0.
  template <int kFixed>
  [[gnu::always_inline]] bool Weightless(const Row& row, int x) const {
    const auto* centre = reinterpret_cast<const char*>(row.den + x);
    const auto empty = [this, centre](int j) {
      const int extent = kFixedDiscExtents.of[kFixed][j < 0 ? -j : j];
      const auto* sums = reinterpret_cast<const uint32_t*>(centre + j * den_.pitch);
      return sums[15 + extent] == sums[-extent - 1];
    };
    if (!empty(0)) return false;  // As most pairs that have weight show at once.
    bool none = true;
#pragma GCC unroll 16
    for (int j = 1; j <= kFixed; ++j) {
      none &= empty(j);  // Every row tested, without a branch a row.
      none &= empty(-j);
    }
    return none;
  }

  // The two groups of eight from column x, whose discs' sums are all 0: where a pixel mixes with
  // itself alone, num / den is b * pixel / b, the pixel; elsewhere den is 0 and nothing is
  // written.
  [[gnu::always_inline]] void KeepWeightless(const Row& row, int x) const {
    if (!may_mix_ || smaller_ >= 1 || weight_b_ == 0) return;
    const Flags16 written = MayMixFlags(row.radii + x);
    const auto pixels = reinterpret_cast<__m128i*>(row.pixels + x);
    _mm_storeu_si128(
        pixels, _mm_blendv_epi8(_mm_loadu_si128(pixels),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.padded + x)),
                                reinterpret_cast<__m128i>(written)));
  }

  // Whether some pixel of the two groups of eight from column x may mix. Most pairs of a picture
  // have none, and take only this test.
  [[gnu::always_inline]] bool MayMix(const Row& row, int x) const {
    return may_mix_ && AnyLane(MayMixFlags(row.radii + x));
  }
  // Of 16 radii, those of the step that may mix, where may_mix_ is set.
  [[gnu::always_inline]] Flags16 MayMixFlags(const uint8_t* radii) const {
    return (Bytes<16>::Load(radii) - first_) <= mix_span_;
  }

  // FinishWhole's pixels from the sums of products of their discs of kFixed steps, `outer`, and
  // of those one step smaller, `inner`, every weight of both kUniformWeight, where each lane's
  // weight of products is within the mixing limit. Each sum, mixed or not, is kUniformWeight times
  // a * S + b * s over a * P + b * p, S and s the discs' sums of pixels and P and p their numbers
  // of pixels (a = 1, b = 0 where a lane takes no share), modulo 2^32 as the sums wrap: those
  // reduced sums are divided where both lie below 2^24, and give the same quotient.
  template <int kFixed>
  [[gnu::always_inline]] void FinishMixed(const Row& row, int x, const U32<8>* outer,
                                          const U32<8>* inner) const {
    constexpr uint32_t kInverse = 0xFEFEFEFFu;  // Of kUniformWeight, modulo 2^32.
    static_assert(kUniformWeight * kInverse == 1u);
    constexpr uint32_t kOuter = PixelsOfDisc<kFixed>(), kInner = PixelsOfDisc<kFixed - 1>();
    const Bytes16 values = Bytes<16>::Load(row.radii + x);
    const Flags16 in_step = InStep<16>(row.radii + x);
    const Mask<8> masks[2] = {SpreadHalf(in_step, 0), SpreadHalf(in_step, 1)};
    Sums<8> reduced[2];
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      U32<8> a = U32<8>{} + weight_a_, b = U32<8>{} + weight_b_;
      Mask<8> blend = masks[g];
      if (by_fraction_) {
        const U32<8> radii = WidenHalf(values, g);
        const U32<8> rem = radii - below_;
        blend &= ~reinterpret_cast<Mask<8>>(radii == whole_);
        a *= rem;
        b *= scale_ - rem;
      }
      a = Select(blend, a, U32<8>{} + 1);
      b &= reinterpret_cast<U32<8>>(blend);
      reduced[g] = {(a * outer[g] + b * inner[g]) * kInverse, a * kOuter + b * kInner};
    }
    if (StorePair<8>(row, x, masks, reduced)) return;
    // Past single precision: the sums themselves.
    const Sums<8> sums[2] = {{reduced[0].num * kUniformWeight, reduced[0].den * kUniformWeight},
                             {reduced[1].num * kUniformWeight, reduced[1].den * kUniformWeight}};
    Store<8, 2>(row, x, masks, sums);
  }

  // The sums of products of two groups of eight from `centre` and of those one row below, whose
  // weights are all kUniformWeight: products 0 and 1 over the discs of kStep steps about the upper
  // and the lower row, 2 and 3 over those of kSmaller steps (none where kSmaller < 0). Each span
  // of a row is loaded once for all the discs that take it.
  template <int kStep, int kSmaller, int kDiscs, int... kRow>
  [[gnu::always_inline]] static void SumDiscProducts(const uint32_t* centre, ptrdiff_t pitch,
                                                     U32<8> (&products)[kDiscs][2],
                                                     std::integer_sequence<int, kRow...>) {
    using Layout = PairRow<kStep, kSmaller, 0>;
    static_assert(Layout::kDiscs == kDiscs);
    for (int d = 0; d < kDiscs; ++d) products[d][0] = products[d][1] = U32<8>{};
    const auto* row = reinterpret_cast<const char*>(centre) - kStep * pitch;
    const auto add = [&](auto offset) {
      AddDiscRow<PairRow<kStep, kSmaller, decltype(offset)::value>>(row, products);
      row += pitch;
      // The next row's address once this one is summed: made all at once, they are spilled.
      for (int d = 0; d < kDiscs; ++d) {
        for (int g = 0; g < 2; ++g) asm("" : "+r"(row) : "x"(products[d][g]));
      }
    };
    (add(std::integral_constant<int, kRow - kStep>{}), ...);
  }

  // The sums over `extent` columns either side of each pixel of group g, from a row of prefix sums.
  [[gnu::always_inline]] static U32<8> SpanSums(const char* row, int extent, int g) {
    const auto* group = reinterpret_cast<const uint32_t*>(row) + g * 8;
    return Lanes<uint32_t, 8>::Load(group + extent) - Lanes<uint32_t, 8>::Load(group - extent - 1);
  }

  // One row of SumDiscProducts, `row`, to the discs that span it, as the row layout Q gives them.
  template <typename Q, int kDiscs>
  [[gnu::always_inline]] static void AddDiscRow(const char* row, U32<8> (&products)[kDiscs][2]) {
    const auto span = [row](int extent, int g) { return SpanSums(row, extent, g); };
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      U32<8> spans[4];
      AddDisc<Q, 0>(span, g, spans, products);
      AddDisc<Q, 1>(span, g, spans, products);
      AddDisc<Q, 2>(span, g, spans, products);
      AddDisc<Q, 3>(span, g, spans, products);
    }
  }

  template <typename Q, int kDisc, typename Span, int kDiscs>
  [[gnu::always_inline]] static void AddDisc(const Span& span, int g, U32<8>* spans,
                                             U32<8> (&products)[kDiscs][2]) {
    if constexpr (Q::Spans(kDisc)) {
      if constexpr (Q::First(kDisc) == kDisc) spans[kDisc] = span(Q::Extent(kDisc), g);
      products[kDisc][g] += spans[Q::First(kDisc)];
    }
  }

  // BlurWhole's pixels from the sums of their discs; `may_mix` as MayMix gives it.
  template <int kFixed>
  [[gnu::always_inline]] void FinishWhole(const Row& row, int x, Sums<8>* sums,
                                          bool may_mix) const {
    const Flags16 in_step = InStep<16>(row.radii + x);
    const Mask<8> masks[2] = {SpreadHalf(in_step, 0), SpreadHalf(in_step, 1)};
    if (may_mix) {
      const Bytes16 values = Bytes<16>::Load(row.radii + x);
      if constexpr (kFixed == 1) {
        // The smaller disc of one step is the pixel alone: few values, kept in registers.
        const U32<8> radii[2] = {WidenHalf(values, 0), WidenHalf(values, 1)};
        MixAlone(row, x, masks, radii, sums);
      } else {
        MixWhole<kFixed>(row, x, in_step, values, sums);
      }
    }
    Store<8, 2>(row, x, masks, sums);
  }

  // Mix's blend of two groups with the pixels alone, each of weight 1, for every pixel that takes
  // it; the others keep their sums.
  [[gnu::always_inline]] void MixAlone(const Row& row, int x, const Mask<8>* in_step,
                                       const U32<8>* radii, Sums<8>* sums) const {
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) {
      MixGroup(in_step[g], radii[g], {Widened<8>(row.padded + x + g * 8), U32<8>{} + 1}, sums[g]);
    }
  }

  // Blends a group's sums, in the lanes of the step that mix, with `inner`: the smaller disc's
  // sums, or the pixels alone, each of weight 1.
  [[gnu::always_inline]] void MixGroup(Mask<8> in_step, U32<8> radii, const Sums<8>& inner,
                                       Sums<8>& sums) const {
    Mask<8> blend = reinterpret_cast<Mask<8>>(sums.den <= mix_limit_) & in_step;
    U32<8> a = U32<8>{} + weight_a_, b = U32<8>{} + weight_b_;
    if (by_fraction_) {
      const U32<8> rem = radii - below_;
      blend &= ~reinterpret_cast<Mask<8>>(radii == whole_);
      a *= rem;
      b *= scale_ - rem;
    }
    sums.num = Select(blend, a * sums.num + b * inner.num, sums.num);
    sums.den = Select(blend, a * sums.den + b * inner.den, sums.den);
  }

  // Mix for the two groups, apart from BlurWhole, whose registers its values would crowd.
  template <int kFixed>
  [[gnu::noinline]] void MixWhole(const Row& row, int x, Flags16 in_step, Bytes16 values,
                                  Sums<8>* sums) const {
    const Mask<8> masks[2] = {SpreadHalf(in_step, 0), SpreadHalf(in_step, 1)};
    const U32<8> radii[2] = {WidenHalf(values, 0), WidenHalf(values, 1)};
    if constexpr (kFixed > 1) {
      if (smaller_ == kFixed - 1) return Mix<8, 2, kFixed - 1>(row, x, masks, radii, sums);
    }
    Mix<8, 2>(row, x, masks, radii, sums);
  }

  // The discs of kStep steps of kGroups groups of eight from column x. Each row's ends are
  // offsets that the loads carry, where the taps take a load of their own for each.
  template <int kStep, int kGroups = 2>
  [[gnu::always_inline]] void SumFixed(const Row& row, int x, Sums<8>* sums) const {
    // The sums of weights lie as far from those of products at every pixel: in numbers, as the
    // two images are apart.
    const uintptr_t to_den =
        reinterpret_cast<uintptr_t>(row.den) - reinterpret_cast<uintptr_t>(row.num);
    U32<8> n[kGroups], d[kGroups];
    SumFixedDisc<kStep, kGroups>(row.num + x, num_.pitch, to_den, n, d);
#pragma GCC unroll 2
    for (int g = 0; g < kGroups; ++g) sums[g] = {n[g], d[g]};
  }

  // One group of eight from column x with pixels of the step, as BlurWhole takes two.
  template <int kFixed>
  [[gnu::noinline]] void BlurSingle(const Row& row, int x) const {
    Sums<8> sums;
    if constexpr (kFixed > 0) {
      SumFixed<kFixed, 1>(row, x, &sums);
    } else {
      SumDiscs<8, 1>(row, x, outer_taps_, step_, &sums);
    }
    const Mask<8> in_step = __builtin_convertvector(InStep<8>(row.radii + x), Mask<8>);
    if (mixes_) {
      const U32<8> radii = by_fraction_ ? Widened<8>(row.radii + x) : U32<8>{};
      if constexpr (kFixed > 1) {
        if (smaller_ == kFixed - 1) {
          Mix<8, 1, kFixed - 1>(row, x, &in_step, &radii, &sums);
        } else {
          Mix<8, 1>(row, x, &in_step, &radii, &sums);
        }
      } else {
        Mix<8, 1>(row, x, &in_step, &radii, &sums);
      }
    }
    Store<8, 1>(row, x, &in_step, &sums);
  }

  // Plain functions, which a call reaches without the adjustments of a pointer to a member.
  using WholeFn = void (*)(const StepPass&, const Row&, int);

  // BlurWhole, where the pair's discs are not weightless: that test, which most pairs of a sharp
  // subject's narrow steps take alone, is made without BlurWhole's frame and registers.
  template <int kFixed>
  static void WholeAt(const StepPass& pass, const Row& row, int x) {
    if constexpr (kFixed > 0) {
      if (pass.skips_weightless_ && pass.Weightless<kFixed>(row, x)) {
        return pass.KeepWeightless(row, x);
      }
    }
    pass.BlurWhole<kFixed>(row, x);
  }
  template <int kFixed>
  static void SingleAt(const StepPass& pass, const Row& row, int x) {
    pass.BlurSingle<kFixed>(row, x);
  }
  template <int kFixed>
  static void TwinAt(const StepPass& pass, const Row& upper, const Row& lower, int x) {
    pass.BlurTwinUniform<kFixed>(upper, lower, x);
  }

  // BlurWhole and BlurSingle for this step: with its discs' rows fixed where the table holds
  // the fixed discs up to the step, as FillDiscTable's do, and the sums share their pitch.
  std::pair<WholeFn, WholeFn> WholeFor(const QxDiscTable& table, int step) const {
    using Fns = std::pair<WholeFn, WholeFn>;
    const auto looked_up = [] { return Fns{&StepPass::WholeAt<0>, &StepPass::SingleAt<0>}; };
    if (!same_pitch_ || !HoldsFixedDiscs(table.hw, step)) return looked_up();
    return WithFixedDisc(
        step,
        [](auto fixed) {
          constexpr int kStep = decltype(fixed)::value;
          return Fns{&StepPass::WholeAt<kStep>, &StepPass::SingleAt<kStep>};
        },
        looked_up);
  }

  using TwinFn = void (*)(const StepPass&, const Row&, const Row&, int);
  // BlurTwinUniform for this step, whose discs' rows are fixed; null where it has none.
  static TwinFn TwinFor(int step) {
    return WithFixedDisc<2>(
        step,
        [](auto fixed) {
          constexpr int kStep = decltype(fixed)::value;
          return TwinFn{&StepPass::TwinAt<kStep>};
        },
        [] { return TwinFn{}; });
  }

  // Where the weights are all alike, the discs' sums of weights are known: this weight times
  // their pixels. The blend's weights of the wide blur are mostly the largest.
  static constexpr uint32_t kUniformWeight = 255;
  static constexpr int kUniformWords = 4;  // Of bits for the chunks of a padded row.

  // The chunks of the padded rows of weights that hold kUniformWeight alone, for the rows
  // around one as the pass goes down: a ring of rows and their bits.
  struct UniformRows {
    static constexpr int kRing = 2 * kFixedDiscSteps + 1;
    uint64_t bits[kRing][kUniformWords] = {};
    int row_of[kRing];

    UniformRows() { std::fill_n(row_of, kRing, -1); }

    // The AND of the bits of the padded rows `centre` - reach to `centre` + reach.
    // Every word is taken, in one register: past a row's chunks, the bits are all 0 and never
    // asked for.
    __m256i Around(int centre, int reach, const StepPass& pass) {
      return Between(centre - reach, centre + reach, pass);
    }

    // Around `centre` and around the row below it, in `upper` and `lower`: the rows that both
    // take are ANDed once.
    void AroundTwo(int centre, int reach, const StepPass& pass, __m256i& upper, __m256i& lower) {
      const __m256i shared = Between(centre - reach + 1, centre + reach, pass);
      upper = _mm256_and_si256(shared, Of(centre - reach, pass));
      lower = _mm256_and_si256(shared, Of(centre + 1 + reach, pass));
    }

   private:
    // The AND of the bits of the padded rows `from` to `to`.
    __m256i Between(int from, int to, const StepPass& pass) {
      static_assert(kUniformWords * 64 == 256);
      __m256i all = _mm256_set1_epi64x(-1);
      for (int r = from, slot = from % kRing; r <= to;
           ++r, slot = slot + 1 == kRing ? 0 : slot + 1) {
        all = _mm256_and_si256(all, Of(r, slot, pass));
      }
      return all;
    }

    // The bits of padded row r, found when first asked for; `slot`: r % kRing.
    __m256i Of(int r, const StepPass& pass) { return Of(r, r % kRing, pass); }
    __m256i Of(int r, int slot, const StepPass& pass) {
      if (row_of[slot] != r) {
        pass.FindUniform(r, bits[slot]);
        row_of[slot] = r;
      }
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits[slot]));
    }
  };

  // Bit c of `bits` set where each of columns 8 c to 8 c + 7 of the padded row adds
  // kUniformWeight to the row's prefix sums of weights: that is then the weight of each, and the
  // sums of a disc there are those of its pixels times it, whatever image the sums are of.
  // Column 0, with no sum before it, is not looked at.
  void FindUniform(int padded_row, uint64_t* bits) const {
    using Words = Lanes<uint32_t, 8>;
    std::fill_n(bits, kUniformWords, 0);
    const uint32_t* sums = den_.row(padded_row);
    const int chunks = std::min(den_.width / 8, 64 * kUniformWords);
    const auto alike = [sums](int c) {
      return reinterpret_cast<__m256i>(Words::Load(sums + 8 * c) - Words::Load(sums + 8 * c - 1) ==
                                       kUniformWeight);
    };
    int c = 1;
    for (; c % 8 != 0 && c < chunks; ++c) {
      bits[c / 64] |= uint64_t{_mm256_movemask_ps(_mm256_castsi256_ps(alike(c))) == 0xFF} << c % 64;
    }
    // Eight chunks at a time: their flags narrowed to bytes, the halves of each register holding
    // halves of four chunks, so that the AND of the halves leaves chunk i in the four bytes
    // from 4 i, its 32-bit lane, which is all ones where the chunk's flags are.
    for (; c + 8 <= chunks; c += 8) {
      const auto four = [&alike](int from) {
        return _mm256_packs_epi16(_mm256_packs_epi32(alike(from), alike(from + 1)),
                                  _mm256_packs_epi32(alike(from + 2), alike(from + 3)));
      };
      const __m256i first = four(c), second = four(c + 4);
      const __m256i both = _mm256_and_si256(_mm256_permute2x128_si256(first, second, 0x20),
                                            _mm256_permute2x128_si256(first, second, 0x31));
      const __m256i whole = _mm256_cmpeq_epi32(both, _mm256_set1_epi32(-1));
      const auto mask = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(whole)));
      bits[c / 64] |= uint64_t{mask} << c % 64;
    }
    for (; c < chunks; ++c) {
      bits[c / 64] |= uint64_t{_mm256_movemask_ps(_mm256_castsi256_ps(alike(c))) == 0xFF} << c % 64;
    }
  }

  static void StoreBits(uint64_t* words, __m256i bits) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), bits);
  }

  // Whether the bits of the chunks that hold columns `from` to `to`, fewer than 64 chunks, are
  // all set.
  static bool Uniform(const uint64_t* bits, int from, int to) {
    // Columns of the padded rows, never below 0.
    const unsigned first = static_cast<unsigned>(from) / 8;
    const unsigned count = static_cast<unsigned>(to) / 8 - first + 1, word = first / 64,
                   bit = first % 64;
    uint64_t run = bits[word] >> bit;
    if (bit + count > 64) run |= bits[word + 1] << (64 - bit);
    const uint64_t all = (uint64_t{1} << count) - 1;
    return (run & all) == all;
  }

  // SumFixed where every weight of the discs is kUniformWeight: the sums of products alone.
  template <int kStep>
  [[gnu::always_inline]] void SumUniform(const Row& row, int x, Sums<8>* sums) const {
    U32<8> n[2];
    SumFixedDisc<kStep, 2, DiscImages::kOne>(row.num + x, num_.pitch, 0, n, nullptr);
#pragma GCC unroll 2
    for (int g = 0; g < 2; ++g) sums[g] = {n[g], U32<8>{} + kUniformWeight * PixelsOfDisc<kStep>()};
  }

  template <int kStep>
  static constexpr uint32_t PixelsOfDisc() {
    int count = 2 * kFixedDiscExtents.of[kStep][0] + 1;
    for (int k = 1; k <= kStep; ++k) count += 2 * (2 * kFixedDiscExtents.of[kStep][k] + 1);
    return static_cast<uint32_t>(count);
  }

#endif

  // The disc of the outer (or inner) rows of kCount pixels from column x.
  template <int kCount>
  Sums<kCount> SumOne(const Row& row, int x, bool inner) const {
    Sums<kCount> sums;
    if (same_pitch_) {
      SumDiscs<kCount, 1>(row, x, inner ? inner_taps_ : outer_taps_, inner ? smaller_ : step_,
                          &sums);
    } else {
      sums = SumDisc<kCount>(row, inner ? inner_ : outer_, inner ? smaller_ : step_, x);
    }
    return sums;
  }

  // Two groups of kPixels pixels from column x, whose discs are summed together when both have
  // pixels of the step.
  void BlurPair(const Row& row, int x, const Mask<kPixels>* in_step,
                const U32<kPixels>* radii) const {
    const bool any[2] = {AnyLane(in_step[0]), AnyLane(in_step[1])};
    if (!same_pitch_ || !any[0] || !any[1]) {
      for (int g = 0; g < 2; ++g) {
        if (any[g]) {
          Sums<kPixels> sums = SumOne<kPixels>(row, x + g * kPixels, false);
          Finish<kPixels, 1>(row, x + g * kPixels, &in_step[g], &radii[g], &sums);
        }
      }
      return;
    }
    Sums<kPixels> sums[2];
    SumDiscs<kPixels, 2>(row, x, outer_taps_, step_, sums);
    Finish<kPixels, 2>(row, x, in_step, radii, sums);
  }

  template <int kCount>
  void Blur(const Row& row, int x) const {
    const Mask<kCount> in_step =
        __builtin_convertvector(InStep<kCount>(row.radii + x), Mask<kCount>);
    if (!AnyLane(in_step)) return;
    Sums<kCount> sums = SumOne<kCount>(row, x, false);
    const U32<kCount> radii =
        mixes_ && by_fraction_ ? Widened<kCount>(row.radii + x) : U32<kCount>{};
    Finish<kCount, 1>(row, x, &in_step, &radii, &sums);
  }

  // The pixels in the step among kGroups groups of kCount from column x, from the sums of their
  // outer discs and their radii.
  template <int kCount, int kGroups>
  void Finish(const Row& row, int x, const Mask<kCount>* in_step, const U32<kCount>* radii,
              Sums<kCount>* sums) const {
    if (mixes_) Mix<kCount, kGroups>(row, x, in_step, radii, sums);
    Store<kCount, kGroups>(row, x, in_step, sums);
  }

  // The quotients of the pixels in the step among kGroups groups of kCount from column x.
  template <int kCount, int kGroups>
  static void Store(const Row& row, int x, const Mask<kCount>* in_step, const Sums<kCount>* sums) {
#if defined(__aarch64__) || defined(__AVX2__)
    // Groups of a vector's lanes, 4 on arm64 and 8 on x86.
    if constexpr (kGroups == 2 && kCount * 4 == kVectorBytes) {
      if (StorePair<kCount>(row, x, in_step, sums)) return;
#if defined(__AVX2__)
      if (StoreReduced(row, x, in_step, sums)) return;
#endif
    }
#endif
    for (int g = 0; g < kGroups; ++g) {
      uint8_t* pixels = row.pixels + x + g * kCount;
      const auto written = LowBytes<kCount>(in_step[g] & (sums[g].den != 0));
      Bytes<kCount>::Store(pixels, Select(written, Quotients<kCount>(sums[g].num, sums[g].den),
                                          Bytes<kCount>::Load(pixels)));
    }
  }

  // Mixes the discs of the pixels that take a smaller disc's share with that disc. Which pixels
  // do is found first: the factors and the smaller discs are made only for groups that have one.
  // The loops over the groups are unrolled, so that their flags and sums stay in registers.
  // kInner: the smaller disc's step where its rows are known when compiled, else 0.
  template <int kCount, int kGroups, int kInner = 0>
  void Mix(const Row& row, int x, const Mask<kCount>* in_step, const U32<kCount>* radii,
           Sums<kCount>* sums) const {
    Mask<kCount> blends[kGroups];
    U32<kCount> rem[kGroups]{};
    bool any[kGroups];
    bool some = false;
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      blends[g] = reinterpret_cast<Mask<kCount>>(sums[g].den <= mix_limit_) & in_step[g];
      if (by_fraction_) {
        // A radius of the step is past below_, so its fraction is 0 just at whole_; the other
        // lanes' fractions are not used.
        const U32<kCount> r = radii[g];
        rem[g] = r - below_;
        blends[g] &= ~reinterpret_cast<Mask<kCount>>(r == whole_);
      }
      any[g] = AnyLane(blends[g]);
      some |= any[g];
    }
    if (!some) return;
    const auto mix = [&](int g, const Sums<kCount>& inner) {
      U32<kCount> a = U32<kCount>{} + weight_a_, b = U32<kCount>{} + weight_b_;
      if (by_fraction_) {
        a *= rem[g];
        b *= scale_ - rem[g];
      }
      sums[g].num = Select(blends[g], a * sums[g].num + b * inner.num, sums[g].num);
      sums[g].den = Select(blends[g], a * sums[g].den + b * inner.den, sums[g].den);
    };
    if (smaller_ < 1) {
      // The smaller disc is the pixel alone, of weight 1: cheap enough for every group.
#pragma GCC unroll 4
      for (int g = 0; g < kGroups; ++g) {
        mix(g, {Widened<kCount>(row.padded + x + g * kCount), U32<kCount>{} + 1});
      }
      return;
    }
    if (kGroups == 2 && any[0] && any[1] && same_pitch_) {
      Sums<kCount> inner[kGroups];
#if defined(__AVX2__)
      if constexpr (kInner > 0) {
        // The smaller disc lies within the larger one, of whose rows row.uniform holds the bits.
        if (row.uniform && Uniform(row.uniform, x + pad_ - kInner, x + pad_ + 15 + kInner)) {
          SumUniform<kInner>(row, x, inner);
        } else {
          SumFixed<kInner>(row, x, inner);
        }
      } else {
        SumDiscs<kCount, kGroups>(row, x, inner_taps_, smaller_, inner);
      }
#else
      SumDiscs<kCount, kGroups>(row, x, inner_taps_, smaller_, inner);
#endif
#pragma GCC unroll 4
      for (int g = 0; g < kGroups; ++g) mix(g, inner[g]);
      return;
    }
#if defined(__aarch64__)
    if constexpr (kGroups == 4) {
      // Four groups come only from sums of one pitch.
      if (any[0] && any[1] && any[2] && any[3]) {
        Sums<kCount> inner[kGroups];
        SumQuad(row, x, inner_taps_, smaller_, inner);
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) mix(g, inner[g]);
        return;
      }
      const auto pair = [&](int first) {
        if (any[first] && any[first + 1]) {
          Sums<kCount> inner[2];
          SumDiscs<kCount, 2>(row, x + first * kCount, inner_taps_, smaller_, inner);
          mix(first, inner[0]);
          mix(first + 1, inner[1]);
          return;
        }
        if (any[first]) mix(first, SumOne<kCount>(row, x + first * kCount, true));
        if (any[first + 1]) mix(first + 1, SumOne<kCount>(row, x + (first + 1) * kCount, true));
      };
      pair(0);
      pair(2);
      return;
    }
#endif
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      if (!any[g]) continue;
#if defined(__AVX2__)
      if constexpr (kInner > 0) {
        Sums<kCount> inner;
        SumFixed<kInner, 1>(row, x + g * kCount, &inner);
        mix(g, inner);
        continue;
      }
#endif
      mix(g, SumOne<kCount>(row, x + g * kCount, true));
    }
  }

  // The quotients of two groups in single precision, narrowed and stored as one vector of 2 *
  // kCount bytes, when every sum is below 2^24; false, and nothing stored, when one is not.
  template <int kCount>
  static bool StorePair(const Row& row, int x, const Mask<kCount>* in_step,
                        const Sums<kCount>* sums) {
    Mask<kCount> quotients[2], written[2];
    U32<kCount> den[2], all{};
    for (int g = 0; g < 2; ++g) {
      const auto none = reinterpret_cast<Mask<kCount>>(sums[g].den == 0);
      den[g] = sums[g].den - reinterpret_cast<U32<kCount>>(none);  // No weight: not written.
      written[g] = in_step[g] & ~none;
      all |= sums[g].num | den[g];
    }
    if (AnyLane(all >> 24)) return false;
    for (int g = 0; g < 2; ++g) quotients[g] = Divided<float, kCount>(sums[g].num, den[g]);
    StoreLowBytes(row.pixels + x, quotients, written);
    return true;
  }

#if defined(__AVX2__)
  // StorePair of sums that are kUniformWeight times sums below 2^24, as those of discs whose
  // weights are all kUniformWeight, mixed: the product by the weight's inverse modulo 2^32 gives
  // them. Where it is below 2^24, kUniformWeight times it is below 2^32, and so is the sum
  // itself, which proves it; false, and nothing stored, where one is not.
  [[gnu::always_inline]] static bool StoreReduced(const Row& row, int x, const Mask<8>* in_step,
                                                  const Sums<8>* sums) {
    constexpr uint32_t kInverse = 0xFEFEFEFFu;
    static_assert(kUniformWeight * kInverse == 1u);
    const Sums<8> reduced[2] = {{sums[0].num * kInverse, sums[0].den * kInverse},
                                {sums[1].num * kInverse, sums[1].den * kInverse}};
    return StorePair<8>(row, x, in_step, reduced);
  }
#endif

#if defined(__aarch64__)
  // The low bytes of two groups of four lanes, stored as eight bytes where `written` is set.
  static void StoreLowBytes(uint8_t* pixels, const Mask<4>* lanes, const Mask<4>* written) {
    const auto low_bytes = [](const Mask<4>* two) {
      return vmovn_u16(vmovn_high_u32(vmovn_u32(reinterpret_cast<uint32x4_t>(two[0])),
                                      reinterpret_cast<uint32x4_t>(two[1])));
    };
    vst1_u8(pixels, vbsl_u8(low_bytes(written), low_bytes(lanes), vld1_u8(pixels)));
  }
#elif defined(__AVX2__)
  // Of two groups of eight, as 16 bytes: narrowed by the processor's packs, which keep values of
  // 0 to 255 as they are. Each half of a register packs four lanes of each group; the halves' low
  // eight bytes, in order, are the 16 pixels.
  static void StoreLowBytes(uint8_t* pixels, const Mask<8>* lanes, const Mask<8>* written) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    const auto bytes = [&order](const Mask<8>* two, bool is_signed) {
      const auto first = reinterpret_cast<__m256i>(two[0]);
      const auto second = reinterpret_cast<__m256i>(two[1]);
      const __m256i words =
          is_signed ? _mm256_packs_epi32(first, second) : _mm256_packus_epi32(first, second);
      const __m256i packed =
          is_signed ? _mm256_packs_epi16(words, words) : _mm256_packus_epi16(words, words);
      return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, order));
    };
    const __m128i values = bytes(lanes, false), chosen = bytes(written, true);
    auto* const out = reinterpret_cast<__m128i*>(pixels);
    // Where all 16 are written, as over most of a wide blur, the pixels there are not read.
    if (_mm_movemask_epi8(chosen) == 0xFFFF) return _mm_storeu_si128(out, values);
    _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), values, chosen));
  }
#endif

  // num / den, as bytes, where den > 0.
  template <int kCount>
  static typename Bytes<kCount>::Type Quotients(U32<kCount> num, U32<kCount> den) {
    den -= reinterpret_cast<U32<kCount>>(den == 0);  // Lanes of no weight are not written.
    const U32<kCount> both = num | den;
    if (!AnyLane(both >> 24)) return Quotients<float, kCount>(num, den);
#if defined(__aarch64__)
    if constexpr (kCount == 4) {
      if (!AnyLane(both >> 31)) return DoubleQuotients(num, den);
    }
#endif
    if (!AnyLane(both >> 31)) return Quotients<double, kCount>(num, den);
    uint8_t quotients[kCount];  // Past a signed lane, which weights of up to 255 never reach.
    for (int i = 0; i < kCount; ++i) quotients[i] = static_cast<uint8_t>(num[i] / den[i]);
    return Bytes<kCount>::Load(quotients);
  }

#if defined(__aarch64__)
  // In double precision, two lanes a vector.
  static typename Bytes<4>::Type DoubleQuotients(U32<4> num, U32<4> den) {
    const auto n = reinterpret_cast<uint32x4_t>(num), d = reinterpret_cast<uint32x4_t>(den);
    const float64x2_t low = vdivq_f64(vcvtq_f64_u64(vmovl_u32(vget_low_u32(n))),
                                      vcvtq_f64_u64(vmovl_u32(vget_low_u32(d))));
    const float64x2_t high =
        vdivq_f64(vcvtq_f64_u64(vmovl_high_u32(n)), vcvtq_f64_u64(vmovl_high_u32(d)));
    return LowBytes<4>(vcombine_u32(vmovn_u64(vcvtq_u64_f64(low)), vmovn_u64(vcvtq_u64_f64(high))));
  }
#endif

  // In a floating-point type that holds both exactly, truncated.
  template <typename Real, int kCount>
  static Mask<kCount> Divided(U32<kCount> num, U32<kCount> den) {
    using Reals = typename Lanes<Real, kCount>::Type;
    const Reals quotient = __builtin_convertvector(reinterpret_cast<Mask<kCount>>(num), Reals) /
                           __builtin_convertvector(reinterpret_cast<Mask<kCount>>(den), Reals);
    return __builtin_convertvector(quotient, Mask<kCount>);
  }

  template <typename Real, int kCount>
  static typename Bytes<kCount>::Type Quotients(U32<kCount> num, U32<kCount> den) {
    return LowBytes<kCount>(Divided<Real, kCount>(num, den));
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
  bool same_pitch_ = false;
  Taps outer_taps_[kQxDiscSteps] = {};
  Taps inner_taps_[kQxDiscSteps] = {};
#if defined(__AVX2__)
  WholeFn whole_fn_ = nullptr;
  WholeFn single_fn_ = nullptr;
  TwinFn twin_fn_ = nullptr;       // BlurTwinUniform of the step.
  bool finds_uniform_ = false;     // Whether the pass looks for discs of uniform weights.
  bool skips_weightless_ = false;  // Whether pairs of weightless discs take KeepWeightless.
  bool may_mix_ = false;           // Whether some radius of the step may mix.
  uint8_t mix_span_ = 0;
#endif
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
  const int pad = param->radius + 1;
  if (ZolvicMakeBorder(src, paddedSrc, pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE, 0, 0, 0, 0) !=
      ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicMakeBorder fail in Line%d of file%s");
  }
  const ZolvicSize size = SizeOf(*paddedSrc);
  const ImgPtr padded_weight(CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U16}));
  if (!padded_weight) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  if (ZolvicMakeBorder(weight, padded_weight.get(), pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE, 0,
                       0, 0, 0) != ZOLVIC_OK) {
    return ZOLVIC_ERR_UNKNOWN;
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
  // No table row below step 1, and no radius step without a scale.
  if (step < 1 || param->radiusScale <= 0) return;
  const int pad = param->radius + 1;
  // Its discs would reach past the padding, or past the table's last row.
  if (step >= pad || step >= kQxDiscSteps) return;
  const StepPass pass(*sumWS, *sumW, *paddedSrc, *table, step, pad, *param);
  if (pass.empty()) return;
  const PlaneView<const uint8_t> radii = PlaneOf<const uint8_t>(*radius);
  pass.BlurRows(radii, PlaneOf<uint8_t>(*dst));
}

int GatherBlur(ZolvicImg* src, ZolvicImg* weight, const QxDiscTable* table, ZolvicImg* radius,
               const QxGatherParam* param, ZolvicImg* dst) {
  if (!src || !weight || !radius || !dst) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "InputPtr error in Line%d of file%s");
  }
  // The parameter reader refuses a radius of more steps than the disc table holds.
  const int reach = param->radius;
  const ZolvicSize padded = {src->width + 2 * reach + 2, src->height + 2 * reach + 2};
  const ImgPtr padded_src(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}));
  const ImgPtr sum_ws(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
  const ImgPtr sum_w(CreateAlignedImg(padded, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
  if (!padded_src || !sum_ws || !sum_w) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s");
  }
  // Checked: blurring from sums that were never made would show the last frame's luma with this
  // frame's chroma. Its failure, which it has logged, is one of those without an image or memory.
  if (PreGatherBlur(src, weight, param, padded_src.get(), sum_ws.get(), sum_w.get()) != ZOLVIC_OK) {
    return ZOLVIC_ERR_NULL_PTR;
  }
  CopyFirstPlane(*src, *dst);
  for (int step = 1; step <= reach; ++step) {
    GatherBlurStep(sum_ws.get(), sum_w.get(), padded_src.get(), table, radius, step, param, dst);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
