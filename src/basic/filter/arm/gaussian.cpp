#include "basic/filter/none/gaussian.h"

#include <numeric>

#include "basic/filter/arm/slide.h"
#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"
#include "basic/utils/bands.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {
namespace {

// The low four lanes widened, and the sum of two such. Where NEON is translated, the half vectors
// between cost a register move that valgrind cannot run, so the lanes are interleaved with zeros
// there.
#if defined(__aarch64__)
uint32x4_t WidenLow(uint16x8_t lanes) { return vmovl_u16(vget_low_u16(lanes)); }
[[maybe_unused]] uint32x4_t AddWidenedLow(uint16x8_t a, uint16x8_t b) {
  return vaddl_u16(vget_low_u16(a), vget_low_u16(b));
}
#else
uint32x4_t WidenLow(uint16x8_t lanes) {
  return vreinterpretq_u32_u16(vzip1q_u16(lanes, vdupq_n_u16(0)));
}
[[maybe_unused]] uint32x4_t AddWidenedLow(uint16x8_t a, uint16x8_t b) {
  return vaddq_u32(WidenLow(a), WidenLow(b));
}
#endif

// Takes `kGroup` destination rows a pass.
template <int kSize, int kGroup>
struct GaussianNeon : Gaussian<kSize>, WidenedBytes {
  using Gaussian<kSize>::Gaussian;
  using Gaussian<kSize>::taps;
  static constexpr int kRadius = kSize / 2;
  static constexpr int kRows = kGroup;
  // On arm64 rows end with vector steps, and only rows too narrow for them in scalar code. Where
  // NEON is translated the scalar columns are left as they were.
#if defined(__aarch64__)
  static constexpr bool kVectorTail = true;
#else
  static constexpr bool kVectorTail = false;
#endif
  static constexpr bool kSeparableTail = true;

  uint32x4x2_t Down(const uint16x8_t* rows) const {
    const uint16x8_t centre = vmulq_n_u16(rows[kRadius], taps[kRadius]);
    uint16x8_t sides = vdupq_n_u16(0);
    Unrolled<kRadius>([&](int j) {
      sides = vmlaq_n_u16(sides, vaddq_u16(rows[j], rows[kSize - 1 - j]), taps[j]);
    });
    if (!fits_16_bits) {
      return {{AddWidenedLow(centre, sides), vaddl_high_u16(centre, sides)}};
    }
    const uint16x8_t sums = vaddq_u16(centre, sides);
    return {{WidenLow(sums), vmovl_high_u16(sums)}};
  }

  // The results whose windows begin at lane kFrom of `left`.
  template <int kFrom = 0>
  void Across(uint32x4x2_t left, uint32x4x2_t right, uint8_t* out) const {
    const uint32x4_t columns[] = {left.val[0], left.val[1], right.val[0], right.val[1]};
    const uint16x8_t results =
        vuzp2q_u16(FourResults<kFrom>(columns), FourResults<kFrom + 4>(columns));
    vst1_u8(out, vqmovun_s16(vreinterpretq_s16_u16(results)));
  }

  // They are the odd lanes: the high halves of the rounded sums.
  template <int kFrom>
  uint16x8_t FourResults(const uint32x4_t* columns) const {
    const auto from = [&](auto i) {
      constexpr int kLane = kFrom + decltype(i)::value;
      if constexpr (kLane % 4 == 0) {
        return columns[kLane / 4];
      } else {
        return Neon<uint32_t>::Extract<kLane % 4>(columns[kLane / 4], columns[kLane / 4 + 1]);
      }
    };
    uint32x4_t sum = vmulq_n_u32(from(Constant<kRadius>()), taps[kRadius]);
    Unrolled<kRadius>([&](auto i) {
      sum = vmlaq_n_u32(sum, vaddq_u32(from(i), from(Constant<kSize - 1 - i>())), taps[i]);
    });
    return vreinterpretq_u16_u32(vaddq_u32(sum, vdupq_n_u32(32768)));
  }

  // Whether a whole column's sum does. The centre's share and the sides' always do.
  bool fits_16_bits = std::accumulate(taps.begin(), taps.end(), 0) <= 257;
};

#if defined(__aarch64__)
// GaussianNeon for taps whose column sums fit 16 bits, on arm64: each column stays one 16-bit
// lane, and the sums across widen as they multiply, from the windows of eight columns at each
// shift, in 32-bit lanes.
template <int kSize, int kGroup>
struct GaussianNarrow : GaussianNeon<kSize, kGroup> {
  using GaussianNeon<kSize, kGroup>::GaussianNeon;
  using GaussianNeon<kSize, kGroup>::taps;
  using GaussianNeon<kSize, kGroup>::kRadius;

  uint16x8_t Down(const uint16x8_t* rows) const {
    uint16x8_t sum = vmulq_n_u16(rows[kRadius], taps[kRadius]);
    Unrolled<kRadius>(
        [&](int j) { sum = vmlaq_n_u16(sum, vaddq_u16(rows[j], rows[kSize - 1 - j]), taps[j]); });
    return sum;
  }

  // The results whose windows begin at lane kFrom of `left`.
  template <int kFrom = 0>
  void Across(uint16x8_t left, uint16x8_t right, uint8_t* out) const {
    const auto window = [&](auto i) {
      constexpr int kAt = kFrom + decltype(i)::value;
      if constexpr (kAt == 0) {
        return left;
      } else if constexpr (kAt == 8) {
        return right;
      } else {
        return vextq_u16(left, right, kAt);
      }
    };
    const uint16x8_t centre = window(Constant<kRadius>());
    uint32x4_t low = vmull_n_u16(vget_low_u16(centre), taps[kRadius]);
    uint32x4_t high = vmull_high_n_u16(centre, taps[kRadius]);
    Unrolled<kRadius>([&](auto i) {
      const uint16x8_t a = window(i), b = window(Constant<kSize - 1 - decltype(i)::value>());
      low = vmlaq_n_u32(low, vaddl_u16(vget_low_u16(a), vget_low_u16(b)), taps[i]);
      high = vmlaq_n_u32(high, vaddl_high_u16(a, b), taps[i]);
    });
    // (S + 32768) >> 16, then at most 255.
    const uint32x4_t zero = vdupq_n_u32(0);
    vst1_u8(out, vqmovn_u16(vraddhn_high_u32(vraddhn_u32(low, zero), high, zero)));
  }
};
#endif

#if defined(__AVX2__)
// GaussianNeon's arithmetic where NEON is translated: 32-byte registers on x86, 16 pixels a step
// where SIMDe's NEON takes 8, the same sums in the same lanes' widths.
// The columns from kShift on of a followed by b, in lanes of kBytes bytes; `middle` holds the
// upper half of a and the lower half of b.
template <int kBytes, int kShift>
__m256i Window(__m256i a, __m256i b, __m256i middle) {
  constexpr int kHalf = 16 / kBytes;
  if constexpr (kShift == 0) return a;
  if constexpr (kShift == kHalf) return middle;
  if constexpr (kShift == 2 * kHalf) return b;
  if constexpr (kShift < kHalf) return _mm256_alignr_epi8(middle, a, kBytes * kShift);
  if constexpr (kShift > kHalf && kShift < 2 * kHalf) {
    return _mm256_alignr_epi8(b, middle, kBytes * (kShift - kHalf));
  }
}

// What the x86 walks of the Gaussians' rows share: 16 pixels a step, their columns summed down in
// 16-bit lanes.
template <int kSize, int kGroup>
struct GaussianX86 : Gaussian<kSize> {
  using Gaussian<kSize>::Gaussian;
  using Gaussian<kSize>::taps;
  static constexpr int kRadius = kSize / 2;
  static constexpr int kRows = kGroup;
  static constexpr int kLanes = 16;
  static constexpr int kChannels = 1;
  static constexpr bool kSeparableTail = true;
  // Rows end with vector steps, as on arm64.
  static constexpr bool kVectorTail = true;

  static __m256i Load(const uint8_t* from) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }

  // Whether a whole column's sum fits 16 bits. The centre's share and the sides' always do.
  bool fits_16_bits = std::accumulate(taps.begin(), taps.end(), 0) <= 257;
};

template <int kSize, int kGroup>
struct GaussianWide : GaussianX86<kSize, kGroup> {
  using GaussianX86<kSize, kGroup>::GaussianX86;
  using GaussianX86<kSize, kGroup>::taps;
  using GaussianX86<kSize, kGroup>::fits_16_bits;
  static constexpr int kRadius = kSize / 2;

  // Columns of 32-bit sums: 0 to 7, then 8 to 15.
  struct Columns {
    __m256i low, high;
  };

  static Columns Widened(__m256i words) {
    return {_mm256_cvtepu16_epi32(_mm256_castsi256_si128(words)),
            _mm256_cvtepu16_epi32(_mm256_extracti128_si256(words, 1))};
  }

  Columns Down(const __m256i* rows) const {
    const __m256i centre = _mm256_mullo_epi16(rows[kRadius], _mm256_set1_epi16(taps[kRadius]));
    __m256i sides = _mm256_setzero_si256();
    Unrolled<kRadius>([&](int j) {
      const __m256i pair = _mm256_add_epi16(rows[j], rows[kSize - 1 - j]);
      sides = _mm256_add_epi16(sides, _mm256_mullo_epi16(pair, _mm256_set1_epi16(taps[j])));
    });
    if (!fits_16_bits) {
      const Columns a = Widened(centre), b = Widened(sides);
      return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)};
    }
    return Widened(_mm256_add_epi16(centre, sides));
  }

  // The eight results whose windows begin at column kFrom of the columns; (S + 32768) >> 16 in
  // each lane.
  template <int kFrom>
  __m256i Eight(const __m256i* columns) const {
    const auto from = [&](auto i) {
      constexpr int kAt = kFrom + decltype(i)::value, kVector = kAt / 8, kShift = kAt % 8;
      if constexpr (kShift == 0) {
        return columns[kVector];
      } else {
        const __m256i a = columns[kVector], b = columns[kVector + 1];
        return Window<4, kShift>(a, b, _mm256_permute2x128_si256(a, b, 0x21));
      }
    };
    __m256i sum = _mm256_mullo_epi32(from(Constant<kRadius>()), _mm256_set1_epi32(taps[kRadius]));
    Unrolled<kRadius>([&](auto i) {
      const __m256i pair = _mm256_add_epi32(from(i), from(Constant<kSize - 1 - i>()));
      sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(pair, _mm256_set1_epi32(taps[i])));
    });
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
  }

  // The results whose windows begin at column kFrom of `left`.
  template <int kFrom = 0>
  void Across(Columns left, Columns right, uint8_t* out) const {
    const __m256i columns[] = {left.low, left.high, right.low, right.high};
    // Results at most 512, so the saturating narrowings give min(255, result).
    const __m256i words = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(Eight<kFrom>(columns), Eight<kFrom + 8>(columns)), 0xD8);
    const __m128i bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
};

// GaussianWide for taps whose column sums fit 16 bits: each column is kept as one 16-bit lane,
// less 32768 so that it reads as signed, and the sums across take the taps two at a time in
// multiply-adds of adjacent columns. Each 32-bit sum is S - 32768 * (sum of taps), exact.
//
// A multiply-add of a window that begins at an even column 2k sums columns 2i + 2k and
// 2i + 2k + 1 in its lane i. With the taps paired from the first, (t0, t1), (t2, t3), ..., these
// windows give the even results in their 32-bit lanes; with the taps paired one later, (0, t0),
// (t1, t2), ..., the same windows give the odd ones. So only the windows at even shifts are made,
// and the columns are never unpacked.
template <int kSize, int kGroup>
struct GaussianPairs : GaussianX86<kSize, kGroup> {
  using GaussianX86<kSize, kGroup>::GaussianX86;
  using GaussianX86<kSize, kGroup>::taps;
  static constexpr int kRadius = kSize / 2;
  static constexpr int kPairs = (kSize + 1) / 2;

  __m256i Down(const __m256i* rows) const {
    __m256i sum = _mm256_mullo_epi16(rows[kRadius], _mm256_set1_epi16(taps[kRadius]));
    Unrolled<kRadius>([&](int j) {
      const __m256i pair = _mm256_add_epi16(rows[j], rows[kSize - 1 - j]);
      sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(pair, _mm256_set1_epi16(taps[j])));
    });
    return _mm256_xor_si256(sum, _mm256_set1_epi16(-32768));
  }

  // The results whose windows begin at column kFrom of `left`, an even column: the windows at
  // kFrom + 2p reach column kFrom + kSize at most, within `right`.
  template <int kFrom = 0>
  void Across(__m256i left, __m256i right, uint8_t* out) const {
    static_assert(kFrom % 2 == 0 && kFrom + kSize - 1 <= 16, "even windows within the columns");
    const __m256i middle = _mm256_permute2x128_si256(left, right, 0x21);
    // The even results, then the odd ones.
    __m256i even = _mm256_set1_epi32(rounding), odd = even;
    Unrolled<kPairs>([&](auto p) {
      const __m256i window = Window<2, kFrom + 2 * decltype(p)::value>(left, right, middle);
      even = _mm256_add_epi32(even, _mm256_madd_epi16(window, _mm256_set1_epi32(even_taps[p])));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(window, _mm256_set1_epi32(odd_taps[p])));
    });
    // Each result's high 16 bits in its own 16-bit lane. Results at most 512, so the saturating
    // narrowing gives min(255, result).
    const __m256i words = _mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xAA);
    const __m128i bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }

  // Tap i, or 0 outside the kernel.
  int Tap(int i) const { return i >= 0 && i < kSize ? taps[i] : 0; }
  // Taps `first` and `first` + 1 in one lane, the second in the high half.
  int32_t PairOf(int first) const {
    return static_cast<int32_t>(static_cast<uint32_t>(Tap(first + 1)) << 16 |
                                static_cast<uint16_t>(Tap(first)));
  }
  template <int kOffset>
  std::array<int32_t, kPairs> Paired() const {
    std::array<int32_t, kPairs> pairs{};
    for (int p = 0; p < kPairs; ++p) pairs[p] = PairOf(2 * p - kOffset);
    return pairs;
  }

  // For the even results (t0, t1), (t2, t3), ..., the last alone; for the odd ones (0, t0),
  // (t1, t2), ...
  std::array<int32_t, kPairs> even_taps = Paired<0>();
  std::array<int32_t, kPairs> odd_taps = Paired<1>();
  // The 32768 of the rounding, and 32768 for each tap's worth of the offset of the columns.
  int32_t rounding = 32768 * (std::accumulate(taps.begin(), taps.end(), 0) + 1);
};

// GaussianPairs' rows with their columns staged: each source column of kRows rows is summed down
// once into a row of 16-bit lanes on the stack, and the sums across load their windows at each
// even shift from that row, 32 results a step. No window then moves between registers, and the
// columns of all rows of a pass need not stay in registers. A strip of at most kStrip results at
// a time keeps the rows of columns in the nearest cache.
template <int kSize, int kGroup, int kRows>
class StagedPairs {
 public:
  using Pairs = GaussianPairs<kSize, kGroup>;
  static constexpr int kStrip = 1024;
  static constexpr int kLoads = kRows + kSize - 1;

  explicit StagedPairs(const Pairs& pairs) : pairs_(pairs) {}

  // Rows `y` to `y` + kRows of `dst`, from rows `y` on of `src`; rows at least 32 results wide.
  [[gnu::flatten]] void Rows(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, int y) {
    for (int from = 0; from < dst.width; from += kStrip) {
      const int count = std::min(kStrip, dst.width - from);
      // A narrow last strip begins early, its first results written twice alike.
      const int begin = std::max(0, std::min(from, dst.width - 32));
      SumDown(src, y, begin, count + (from - begin) + kSize - 1);
      SumAcross(dst, y, begin, count + (from - begin));
    }
  }

 private:
  // Columns `begin` to `begin` + `count` of the kLoads rows from `y`, at least 16 of them. The
  // taps are held in locals, which the stores of the columns cannot reach.
  void SumDown(PlaneView<const uint8_t> src, int y, int begin, int count) {
    constexpr int kRadius = kSize / 2;
    __m256i taps[kRadius + 1];
    Unrolled<kRadius + 1>([&](int i) { taps[i] = _mm256_set1_epi16(pairs_.taps[i]); });
    const __m256i offset = _mm256_set1_epi16(-32768);
    const auto down = [&](int x) {
      __m256i samples[kLoads];
      Unrolled<kLoads>([&](int j) { samples[j] = Pairs::Load(src.row(y + j) + begin + x); });
      Unrolled<kRows>([&](int j) {
        const __m256i* rows = samples + j;
        __m256i sum = _mm256_mullo_epi16(rows[kRadius], taps[kRadius]);
        Unrolled<kRadius>([&](int i) {
          const __m256i pair = _mm256_add_epi16(rows[i], rows[kSize - 1 - i]);
          sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(pair, taps[i]));
        });
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns_[j] + x),
                            _mm256_xor_si256(sum, offset));
      });
    };
    int x = 0;
    for (; x + 16 <= count; x += 16) down(x);
    if (x < count) down(count - 16);
  }

  // Results `begin` to `begin` + `count` of each row, at least 32 of them.
  void SumAcross(PlaneView<uint8_t> dst, int y, int begin, int count) {
    constexpr int kPairs = Pairs::kPairs;
    __m256i even_taps[kPairs], odd_taps[kPairs];
    Unrolled<kPairs>([&](int p) {
      even_taps[p] = _mm256_set1_epi32(pairs_.even_taps[p]);
      odd_taps[p] = _mm256_set1_epi32(pairs_.odd_taps[p]);
    });
    const __m256i rounding = _mm256_set1_epi32(pairs_.rounding);
    // (S + 32768) >> 16 in each lane, the even results from the multiply-adds of the windows at
    // even shifts with the taps paired from the first, the odd ones with them paired one later.
    const auto thirty_two = [&](const int16_t* columns, uint8_t* out) {
      // Each result's high 16 bits in its own 16-bit lane.
      const auto words = [&](const int16_t* from) {
        __m256i even = rounding, odd = rounding;
        Unrolled<kPairs>([&](int p) {
          const __m256i window = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 2 * p));
          even = _mm256_add_epi32(even, _mm256_madd_epi16(window, even_taps[p]));
          odd = _mm256_add_epi32(odd, _mm256_madd_epi16(window, odd_taps[p]));
        });
        return _mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xAA);
      };
      // Results at most 512, so the saturating narrowing gives min(255, result); it takes the two
      // halves' lanes in turn.
      const __m256i low = words(columns);
      const __m256i bytes =
          _mm256_permute4x64_epi64(_mm256_packus_epi16(low, words(columns + 16)), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    };
    Unrolled<kRows>([&](int j) {
      const int16_t* row = columns_[j];
      uint8_t* out = dst.row(y + j) + begin;
      int x = 0;
      for (; x + 32 <= count; x += 32) thirty_two(row + x, out + x);
      if (x < count) thirty_two(row + count - 32, out + count - 32);
    });
  }

  const Pairs& pairs_;
  // Each row's columns, and those that a strip's last windows reach.
  alignas(32) int16_t columns_[kRows][kStrip + 32];
};

// GaussianPairs over the whole plane, by StagedPairs where the rows are 32 results wide.
template <int kSize, int kGroup>
void SlideStaged(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst,
                 const GaussianPairs<kSize, kGroup>& pairs) {
  if (dst.width < 32) return Slide(src, dst, pairs);
  int y = 0;
  {
    StagedPairs<kSize, kGroup, kGroup> rows(pairs);
    for (; y + kGroup <= dst.height; y += kGroup) rows.Rows(src, dst, y);
  }
  if (y == dst.height) return;
  StagedPairs<kSize, kGroup, 1> rows(pairs);
  for (; y < dst.height; ++y) rows.Rows(src, dst, y);
}

template <int kSize, int kGroup>
using GaussianVector = GaussianWide<kSize, kGroup>;
#else
template <int kSize, int kGroup>
using GaussianVector = GaussianNeon<kSize, kGroup>;
#endif

// The default taps of the sizes 3 and 5 are binomial, and so small that 16 bits hold every sum.
template <int kSize>
struct BinomialNeon : Gaussian<kSize>, WidenedBytes {
  static constexpr int kRows = 4;
  static constexpr bool kSeparableTail = true;
  static constexpr int kShift = 2 * (kSize - 1);

  BinomialNeon() : Gaussian<kSize>(0) {}

  static uint16x8_t Down(const uint16x8_t* rows) { return SumDown<kBinomial<kSize>>(rows); }
  static void Across(uint16x8_t left, uint16x8_t right, uint8_t* out) {
    const uint16x8_t half = vdupq_n_u16(1 << (kShift - 1));
    vst1_u8(out, vshrn_n_u16(vaddq_u16(SumAcross<kBinomial<kSize>>(left, right), half), kShift));
  }
};

// Taps from the coefficient builder; its failure ends the call with -1, the destination
// untouched.
template <int kSize, int kGroup>
int BlurVector(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, float sigma) {
#if defined(__AVX2__)
  // Taps whose column sums fit 16 bits take the sums across in 16-bit multiply-adds, from the
  // staged columns of four rows a pass for the size 7 and eight for the size 5: the same sums,
  // from ten loads for the four rows of the size 7 where one row a pass takes seven each, and
  // from twelve for the eight rows of the size 5.
  constexpr int kPairRows = kSize == 7 ? 4 : kSize == 5 ? 8 : kGroup;
  const GaussianPairs<kSize, kPairRows> pairs(sigma);
  if (pairs.built != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  if (pairs.fits_16_bits) return SlideStaged(src, dst, pairs), ZOLVIC_OK;
#elif defined(__aarch64__)
  // A column takes one register, so every size has room for four rows a pass: the same sums,
  // from ten loads for the four rows of the size 7 where one row a pass takes seven each.
  const GaussianNarrow<kSize, 4> narrow(sigma);
  if (narrow.built != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  if (narrow.fits_16_bits) return Slide(src, dst, narrow), ZOLVIC_OK;
#endif
  const GaussianVector<kSize, kGroup> gaussian(sigma);
  if (gaussian.built != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  return Slide(src, dst, gaussian), ZOLVIC_OK;
}

template <int kSize>
int BlurWhole(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, float sigma_x, float sigma_y) {
  const float sigma = SnapSigma(sigma_x, sigma_y);
  if constexpr (kSize <= 5) {
    if (sigma <= 0) return Slide(src, dst, BinomialNeon<kSize>()), ZOLVIC_OK;
  }
  // Four rows a pass for the sizes 3 and 5 with fixed taps, two for 5 with computed ones, one
  // for 7.
  constexpr int kFixedGroup = kSize == 7 ? 1 : 4;
  constexpr int kComputedGroup = 4 >> (kSize / 2 - 1);
  if (sigma == 1 || sigma == 2) return BlurVector<kSize, kFixedGroup>(src, dst, sigma);
  return BlurVector<kSize, kComputedGroup>(src, dst, sigma);
}

// Band i is rows i * h / n to (i + 1) * h / n, each on the pool; the calling thread only waits.
constexpr BandRule kGaussianBands = {
    "ZolvicGaussianBlurNeon",
    {BandSplit::kProportional, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kOr},
};

// `src` is bordered by the radius on every side, or is null: no source at all.
template <int kSize>
int Blur(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y, CallSite site) {
  ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y, site));
  if (!src) return ZOLVIC_ERR_NULL_PTR;
  return BlurWhole<kSize>(PlaneOf<const uint8_t>(*src), PlaneOf<uint8_t>(*dst), sigma_x, sigma_y);
}

int Gaussian3x3NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y) {
  return Blur<3>(src, dst, sigma_x, sigma_y, {});
}

int Gaussian5x5NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y) {
  return Blur<5>(src, dst, sigma_x, sigma_y, {});
}

int Gaussian7x7NeonU8C1(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y) {
  return Blur<7>(src, dst, sigma_x, sigma_y, {});
}

constexpr FilterPointerRow<float, float> kRows[] = {
    {FilterKeys<uint8_t>(3), Gaussian3x3NeonU8C1, "Gaussian3x3 neon impl"},
    {FilterKeys<uint8_t>(5), Gaussian5x5NeonU8C1, "Gaussian5x5 neon impl"},
    {FilterKeys<uint8_t>(7), Gaussian7x7NeonU8C1, "Gaussian7x7 neon impl"},
};

// The kernel of `row` on `bands` bands of rows, each from a crop of `src` 2r rows taller than its
// band of `dst`. Returns the OR of the bands' statuses: the kernels report their own failures.
// Where the image is blurred in one call after all, a failure is the back end's, as at `site`.
int BlurBands(const FilterPointerRow<float, float>& row, int radius, const ZolvicMat* src,
              ZolvicMat* dst, float sigma_x, float sigma_y, int bands, CallSite site) {
  const auto band = [&](int start, int end) {
    ZolvicGaussianBandTask task{};
    // Without a source there is nothing to crop; the band is then not run.
    if (src) {
      task.src = ZolvicCropMat(src, 0, {0, start}, {src->width(), end - start + 2 * radius});
    }
    task.dst = ZolvicCropMat(dst, 0, {0, start}, {dst->width(), end - start});
    task.sigma_x = sigma_x;
    task.sigma_y = sigma_y;
    task.kernel = row.kernel;
    return task;
  };
  const auto whole = [&] {
    return RunKernel(&row, {"get func fail", site}, src, dst, sigma_x, sigma_y);
  };
  return RunBands<ZolvicGaussianBandTask>(kGaussianBands, dst->height(), bands,
                                          GaussianBlurTaskCallBack, band, whole, ProcessPool(),
                                          site);
}

}  // namespace

void ReleaseBand(ZolvicGaussianBandTask& band) {
  ZolvicDeleteMat(&band.src);
  ZolvicDeleteMat(&band.dst);
}

int GaussianBlurTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& band = *static_cast<ZolvicGaussianBandTask*>(task->arg);
  // Without either crop the band is not run.
  if (!band.src || !band.dst) return FinishBand(*task, band, ZOLVIC_ERR_NULL_PTR);
  return FinishBand(*task, band, band.kernel(band.src, band.dst, band.sigma_x, band.sigma_y));
}

int ZolvicGaussianBlurNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, ZolvicBorderValue value,
                           int* threads) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckFilterOperands(kNeonSmoothingRules, *src, *dst));
  // A size without a row borders nothing and reports nothing; without a border it is looked for.
  const int radius = TableRadius(ksize, 3, 7);
  if (radius == 0 && border != ZolvicBorderType{}) return ZOLVIC_ERR_UNKNOWN;
  FilterCall call{kNeonSmoothingRules, *src, *dst, radius, border, value};
  call.texts = kPlainCopyTexts;
  const auto* row = FindRow(kRows, FilterKeys(*src, ksize));
  MatPtr copy;
  const ZolvicMat* source = nullptr;
  ZOLVIC_TRY(FilterSource(call, row != nullptr, &copy, &source));
  if (source == &kNoSource) source = nullptr;
  const int bands = BandCount(threads);
  if (!row || bands < 1 || !UtilsGetWorkerPool()) {
    return RunKernel(row, {"get func fail"}, source, dst, sigma_x, sigma_y);
  }
  return BlurBands(*row, radius, source, dst, sigma_x, sigma_y, bands, {});
}

}  // namespace zolvic
