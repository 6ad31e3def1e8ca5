#include "algos/bokeh/none/stereo_bm.h"

#include <type_traits>
#include <utility>

#include "algos/bokeh/core/block_matcher.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/constant.h"
#include "basic/utils/lanes.h"

namespace zolvic {
namespace {

template <typename T>
T Distance(T a, T b) {
  const T larger = a > b ? a : b, smaller = a > b ? b : a;
  return larger - smaller;
}

struct PortableRules {
  static constexpr int kRivalOffset = 0;
  static constexpr bool kGroupsCandidates = false;
  static constexpr bool kPlainEdges = true;
  static constexpr bool kRanksAllCandidates = true;
  static constexpr bool kStretches = true;

  // Runs the matcher of stretches where it fits the maps and the buffer of `bytes`.
  static bool MatchInStretches(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                               const MatchGeometry& geometry, size_t bytes);

  static int RightColumn(const MatchGeometry& g, int c, int d) {
    const int last = c < g.begin + g.half_window ? g.width - g.candidates : g.width - 1;
    return std::clamp(c - g.max_disp + d, 0, last);
  }

  // The percentage in 1/4096.
  static constexpr int kLimitScale = 4096;
  static int LimitFactor(int ratio) { return Saturate<int>(ratio * 40.96); }

  template <typename Sum>
  static void Slide(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                    const uint8_t* right_out, int count, Sum* __restrict sums) {
    count &= ~15;  // A multiple of 16, said so that the compiler leaves out a scalar tail.
    for (int i = 0; i < count; ++i) {
      sums[i] += Distance(left_in[i], right_in[i]) - Distance(left_out[i], right_out[i]);
    }
  }

  // Slide for four candidates side by side, whose right columns are one apart, by one pass over
  // the left rows.
  // Candidates' right rows kApart bytes apart.
  template <int kApart = 1, typename Sum>
  static void SlideFour(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                        const uint8_t* right_out, int count, Sum* __restrict first,
                        Sum* __restrict second, Sum* __restrict third, Sum* __restrict fourth) {
    count &= ~15;
    for (int i = 0; i < count; ++i) {
      const uint8_t in = left_in[i], out = left_out[i];
      first[i] += Distance(in, right_in[i]) - Distance(out, right_out[i]);
      second[i] += Distance(in, right_in[i + kApart]) - Distance(out, right_out[i + kApart]);
      third[i] += Distance(in, right_in[i + 2 * kApart]) - Distance(out, right_out[i + 2 * kApart]);
      fourth[i] +=
          Distance(in, right_in[i + 3 * kApart]) - Distance(out, right_out[i + 3 * kApart]);
    }
  }

#if defined(__AVX2__)
  // On x86 the padded rows of every candidate slide in one call, where their rows of sums lie
  // `pitch` apart and `count` is a multiple of 16: the entering and leaving bytes side by side in
  // 16-bit lanes, laid out once for all candidates, so that each column's change is one distance
  // of a left pair from a right pair and one multiply-add (the compiler's SlideFour takes three
  // times the instructions for the strip's 48 columns). Declines rows longer than its pairs.
  static constexpr bool kSlidesPlainRows = true;
  static constexpr int kPairedColumns = 512;

  static bool SlidePlainRows(const uint8_t* left_in, const uint8_t* right_in,
                             const uint8_t* left_out, const uint8_t* right_out, int count,
                             int candidates, uint16_t* sums, ptrdiff_t pitch) {
    const int reach = count + candidates - 1;  // The right columns that the candidates read.
    if (count < 16 || count % 16 != 0 || reach > kPairedColumns) return false;
    alignas(32) uint8_t left[2 * kPairedColumns];
    alignas(32) uint8_t right[2 * kPairedColumns];
    __m128i seen = _mm_setzero_si128();
    const auto pair = [&](const uint8_t* in, const uint8_t* out, int at, uint8_t* to) {
      const __m128i entering = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      const __m128i leaving = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
      seen = _mm_or_si128(seen, _mm_or_si128(entering, leaving));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * at),
                       _mm_unpacklo_epi8(entering, leaving));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * at + 16),
                       _mm_unpackhi_epi8(entering, leaving));
    };
    for (int at = 0; at < count; at += 16) pair(left_in, left_out, at, left);
    // The last 16 columns end at the reach, over some that the step before laid out.
    for (int at = 0; at < reach; at += 16)
      pair(right_in, right_out, std::min(at, reach - 16), right);
    const __m256i plus_minus = _mm256_set1_epi16(static_cast<int16_t>(0xFF01));
    const auto step = [&](auto below, __m256i l, int d, int at) __attribute__((always_inline)) {
      const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 2 * (at + d)));
      // Bytes below 128 differ by less than 128: their difference is a signed byte.
      const __m256i distances = decltype(below)::value
                                    ? _mm256_abs_epi8(_mm256_sub_epi8(l, r))
                                    : _mm256_sub_epi8(_mm256_max_epu8(l, r), _mm256_min_epu8(l, r));
      auto* const to = reinterpret_cast<__m256i*>(sums + at);
      _mm256_storeu_si256(to, _mm256_add_epi16(_mm256_loadu_si256(to),
                                               _mm256_maddubs_epi16(distances, plus_minus)));
    };
    const auto left_at = [&](int at) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(left + 2 * at));
    };
    // Rows of up to 64 columns keep their left pairs in registers over the candidates.
    const auto held = [&](auto below, auto vectors) {
      constexpr int kVectors = decltype(vectors)::value;
      __m256i lefts[kVectors];
      for (int v = 0; v < kVectors; ++v) lefts[v] = left_at(16 * v);
      for (int d = 0; d < candidates; ++d, sums += pitch) {
        for (int v = 0; v < kVectors; ++v) step(below, lefts[v], d, 16 * v);
      }
    };
    const auto slide = [&](auto below) {
      WithConstant<1, 2, 3, 4>(
          count / 16, [&](auto vectors) { held(below, vectors); },
          [&] {
            for (int d = 0; d < candidates; ++d, sums += pitch) {
              for (int at = 0; at < count; at += 16) step(below, left_at(at), d, at);
            }
          });
    };
    _mm_movemask_epi8(seen) == 0 ? slide(std::true_type{}) : slide(std::false_type{});
    return true;
  }
#endif

  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    SlideWindows(columns, window, count, sums);
  }

  // For each column, over candidates 0 to `candidates` - 1 of `columns`: the least window sum, its
  // candidate (the first of equals) and, where `rivals`, the least sum of a candidate not beside
  // that one, else the largest value. The window sums of each candidate go into its row of
  // `windows` where `keep` asks for them.
  template <typename Sum>
  static void RankAll(const PlaneView<Sum>& columns, const PlaneView<Sum>& windows, int candidates,
                      int window, int count, bool rivals, bool keep, Sum* __restrict best,
                      Sum* __restrict winner, Sum* __restrict rival) {
    constexpr int kStep = kTile * kVectorBytes / static_cast<int>(sizeof(Sum));
    const auto rank = [&](auto kept, auto summed) {
      constexpr bool kKeep = decltype(kept)::value;
      constexpr int kSummed = decltype(summed)::value;
#if defined(__aarch64__)
      // The last tile only as wide as the vectors that the row has left: the depth stage's left
      // strip, of 37 columns, ranks 40 of them in place of 64.
      constexpr int kLanes = kVectorBytes / static_cast<int>(sizeof(Sum));
      const auto narrow = [&](auto first, auto vectors, int x) {
        RankTile<kKeep, decltype(first)::value, kSummed, Sum, decltype(vectors)::value>(
            columns, windows, candidates, window, x, rivals, best, winner, rival);
      };
      const auto last = [&](auto first, int x) {
        using std::integral_constant;
        if (count - x <= kLanes) {
          narrow(first, integral_constant<int, 1>{}, x);
        } else if (count - x <= 2 * kLanes) {
          narrow(first, integral_constant<int, 2>{}, x);
        } else if (count - x <= 3 * kLanes) {
          narrow(first, integral_constant<int, 3>{}, x);
        } else {
          narrow(first, integral_constant<int, kTile>{}, x);
        }
      };
      if (count <= kStep) return last(std::true_type{}, 0);
      RankTile<kKeep, true, kSummed>(columns, windows, candidates, window, 0, rivals, best, winner,
                                     rival);
      int x = kStep;
      for (; x + kStep < count; x += kStep) {
        RankTile<kKeep, false, kSummed>(columns, windows, candidates, window, x, rivals, best,
                                        winner, rival);
      }
      last(std::false_type{}, x);
#else
      RankTile<kKeep, true, kSummed>(columns, windows, candidates, window, 0, rivals, best, winner,
                                     rival);
      for (int x = kStep; x < count; x += kStep) {
        RankTile<kKeep, false, kSummed>(columns, windows, candidates, window, x, rivals, best,
                                        winner, rival);
      }
#endif
    };
    const auto by_window = [&](auto kept) {
      // Small windows are summed whole, in fewer instructions than they slide along the row: on
      // x86 a vector of each column added from memory in one instruction, on arm64 from sums of
      // pairs of columns. Sums of 32 bits are for larger windows.
      const auto summed = [&](auto whole) { rank(kept, whole); };
      const auto slid = [&] { rank(kept, std::integral_constant<int, 0>{}); };
      if constexpr (sizeof(Sum) != 2) {
        slid();
      } else if constexpr (kVectorBytes == 32) {
        // The pairs of a vector and the next reach 10 columns on.
        WithConstant<3, 5, 7, 9, 11>(window, summed, slid);
      } else {
        WithConstant<3, 5, 7, 9>(window, summed, slid);
      }
    };
    keep ? by_window(std::true_type{}) : by_window(std::false_type{});
  }

  // Vectors of columns a pass over the candidates: 64 bytes of sums, which leaves registers for the
  // sliding of the windows on either processor.
  static constexpr int kTile = 64 / kVectorBytes;

  // RankAll for kVectors vectors of columns from `x`, in one pass over the candidates, which
  // slides each candidate's windows along the row as it comes, from the last window of the tile
  // before (stored in the row of `windows`, where the tile before it left it), or where `kSummed`
  // is the window, sums its columns. The rival is kept as
  // the candidates come: a new leader takes the least of those before its left neighbour, which is
  // where the least stood two candidates earlier.
  template <bool kKeep, bool kFirst, int kSummed, typename Sum, int kVectors = kTile>
  static void RankTile(const PlaneView<Sum>& columns, const PlaneView<Sum>& windows, int candidates,
                       int window, int x, bool rivals, Sum* __restrict best, Sum* __restrict winner,
                       Sum* __restrict rival) {
    // The windows slide in pieces of 16 bytes, whose lanes move within one half of wider vectors.
    constexpr int kLanes = kVectorBytes / static_cast<int>(sizeof(Sum));
    constexpr int kPieceLanes = 16 / static_cast<int>(sizeof(Sum));
    constexpr int kPieces = kLanes / kPieceLanes;
    using L = Lanes<Sum, kLanes>;
    using V = typename L::Type;
    using P = Lanes<Sum, kPieceLanes>;
    using Piece = typename P::Type;
    // The window sums of candidate d over the tile.
    const auto slide = [&](int d, V(&sums)[kVectors]) __attribute__((always_inline)) {
      const Sum* c = columns.row(d);
      Sum* w = windows.row(d);
      if constexpr (kSummed > 0 && kVectorBytes == 32) {
        for (int t = 0; t < kVectors; ++t) {
          const Sum* from = c + x + t * kLanes;
          V sum = L::Load(from);
          for (int k = 1; k < kSummed; ++k) sum += L::Load(from + k);
          sums[t] = sum;
          if constexpr (kKeep) L::Store(w + x + t * kLanes, sum);
        }
        return;
      } else if constexpr (kSummed > 0) {
        // From the sums of neighbouring pairs of columns, each vector's lanes joined to those of
        // the next.
        constexpr auto kAll = std::make_index_sequence<kLanes>{};
        V columns_at[kVectors + 1], pairs[kVectors + 1];
        for (int t = 0; t <= kVectors; ++t) columns_at[t] = L::Load(c + x + t * kLanes);
        for (int t = 0; t <= kVectors; ++t) {
          const V next = t < kVectors ? columns_at[t + 1] : columns_at[t];
          pairs[t] = columns_at[t] + Following<1>(columns_at[t], next, kAll);
        }
        for (int t = 0; t < kVectors; ++t) {
          V sum = Following<kSummed - 1>(columns_at[t], columns_at[t + 1], kAll);
          sum += PairsFrom(pairs[t], pairs[t + 1], std::make_index_sequence<kSummed / 2>{}, kAll);
          sums[t] = sum;
          if constexpr (kKeep) L::Store(w + x + t * kLanes, sum);
        }
        return;
      }
      Sum before = 0;  // The window before the tile's first.
      if constexpr (kFirst) {
        // That of a column of zeros before the row.
        for (int k = 0; k + 1 < window; ++k) before += c[k];
      } else {
        before = w[x - 1];
      }
      Piece last = Piece{} + before;
      for (int t = 0; t < kVectors; ++t) {
        Piece pieces[kPieces];
        for (int p = 0; p < kPieces; ++p) {
          const int at = x + t * kLanes + p * kPieceLanes;
          const Piece out = kFirst && t == 0 && p == 0
                                ? ShiftedUp<1>(P::Load(c), std::make_index_sequence<kPieceLanes>{})
                                : P::Load(c + at - 1);
          pieces[p] = RunningLanes<kPieceLanes>(P::Load(c + at + window - 1) - out) + last;
          last = LastSpread(pieces[p], std::make_index_sequence<kPieceLanes>{});
          if constexpr (kKeep) P::Store(w + at, pieces[p]);
        }
        if constexpr (kPieces == 1) {
          sums[t] = pieces[0];
        } else {
          static_assert(kPieces == 2);
          sums[t] = Joined(pieces[0], pieces[1], std::make_index_sequence<kLanes>{});
        }
      }
      if constexpr (!kKeep) w[x + kVectors * kLanes - 1] = last[0];
    };
    V lows[2][kVectors], leader[kVectors], other[kVectors], stayed[kVectors];
    const int last = RankCandidates(candidates, slide, lows, leader, other, stayed);
    for (int t = 0; t < kVectors; ++t) {
      L::Store(best + x + t * kLanes, lows[last][t]);
      L::Store(winner + x + t * kLanes, leader[t]);
      if (rivals) L::Store(rival + x + t * kLanes, other[t]);
    }
  }

  // The lanes of `a` where `mask` is all ones, else those of `b`: one instruction on either
  // processor, where the compiler's form of the choice takes three on x86.
  template <typename V>
  static V Select(V mask, V a, V b) {
#if defined(__AVX2__)
    if constexpr (sizeof(V) == 32) {
      // Written out, as the compiler's form of the intrinsic first tests each byte's sign with a
      // comparison of its own, where the masks here are whole lanes already.
      V chosen;
      asm("vpblendvb %3, %2, %1, %0" : "=x"(chosen) : "x"(b), "xm"(a), "x"(mask));
      return chosen;
    }
#elif defined(__aarch64__)
    if constexpr (sizeof(V) == 16) {
      return reinterpret_cast<V>(vbslq_u8(reinterpret_cast<uint8x16_t>(mask),
                                          reinterpret_cast<uint8x16_t>(a),
                                          reinterpret_cast<uint8x16_t>(b)));
    }
#endif
    return (a & mask) | (b & ~mask);
  }

  // `step`(d, least, earlier) for the candidates from 1 on, the least so far and the one before
  // it taking turns in the two rows of `lows`; returns the row that holds the least.
  template <typename V, int kTile, typename Step>
  [[gnu::always_inline]] static int StepInTurns(int candidates, V (&lows)[2][kTile],
                                                const Step& step) {
    int d = 1;
    for (; d + 1 < candidates; d += 2) {
      step(d, lows[0], lows[1]);
      step(d + 1, lows[1], lows[0]);
    }
    const int last = d < candidates ? 1 : 0;
    if (last) step(d, lows[0], lows[1]);
    return last;
  }

  // Ranks the candidates over kTile vectors of columns, whose window sums `windows`(d, sums)
  // gives: the least sum over the candidates so far and over those but the last, the first
  // candidate of the least, the least of the candidates not beside that one, and the lanes whose
  // least has not moved at the last candidate (elsewhere that candidate leads, and the next one is
  // beside it). The least and the one before it take turns in the two rows of `lows`, so that no
  // step copies one into the other; returns the row that holds the least.
  template <typename V, int kTile, typename Windows>
  [[gnu::always_inline]] static int RankCandidates(int candidates, const Windows& windows,
                                                   V (&lows)[2][kTile], V (&leader)[kTile],
                                                   V (&other)[kTile], V (&stayed)[kTile]) {
    using Lane = std::remove_reference_t<decltype(std::declval<V>()[0])>;
    windows(0, lows[0]);
    for (int t = 0; t < kTile; ++t) {
      lows[1][t] = other[t] = ~V{};
      leader[t] = stayed[t] = V{};
    }
    // Candidate d, whose least so far is in `least` and the one before in `earlier`, which takes
    // the new least.
    const auto step = [&](int d, V(&least)[kTile], V(&earlier)[kTile])
        __attribute__((always_inline)) {
      V sums[kTile];
      windows(d, sums);
      const V index = V{} + static_cast<Lane>(d);
      for (int t = 0; t < kTile; ++t) {
        RankStep(sums[t], index, least[t], earlier[t], leader[t], other[t], stayed[t]);
      }
    };
    return StepInTurns(candidates, lows, step);
  }

  // One candidate's step of the ranking over a vector of columns, of windows `sum` and number
  // `index`: `least` is the least so far and `earlier` the one before it, which takes the new
  // least; `leader` the first candidate of the least, `other` the least of the candidates not
  // beside it, `stayed` the lanes whose least did not move.
  template <typename V>
  [[gnu::always_inline]] static void RankStep(V sum, V index, V least, V& earlier, V& leader,
                                              V& other, V& stayed) {
    const V lower = sum < least ? sum : least;
    const V stays = reinterpret_cast<V>(lower == least);
    const V apart = Select(stayed, sum, ~V{});
    const V kept = other < apart ? other : apart;
    other = Select(stays, kept, earlier);
    leader = Select(stays, leader, index);
    stayed = stays;
    earlier = lower;
  }

  // Lanes kShift on of `low` and then `high`, side by side: one instruction.
  template <int kShift, typename V, size_t... kLane>
  static V Following(V low, V high, std::index_sequence<kLane...>) {
    if constexpr (kShift == 0) {
      return low;
    } else if constexpr (kShift == sizeof...(kLane)) {
      return high;
    } else {
      return __builtin_shufflevector(low, high, (kShift + int{kLane})...);
    }
  }

  // The sum of the vectors of Following<0>, <2> and on, one for each pair.
  template <typename V, size_t... kPair, size_t... kLane>
  static V PairsFrom(V low, V high, std::index_sequence<kPair...>,
                     std::index_sequence<kLane...> all) {
    return (Following<2 * int{kPair}>(low, high, all) + ...);
  }

  // Two pieces side by side.
  template <typename Piece, size_t... kLane>
  static auto Joined(Piece low, Piece high, std::index_sequence<kLane...>) {
    return __builtin_shufflevector(low, high, kLane...);
  }
};

#if defined(__AVX2__)
// The matcher's loops inside the function that makes it, so that its members are known to lie
// apart from the sums that its vectors store: elsewhere the compiler loads them again after every
// store. The compiler's own choice leaves them apart once the row's loop grows.
#define ZOLVIC_MATCH_INLINE __attribute__((always_inline))
#else
#define ZOLVIC_MATCH_INLINE
#endif

// Block matching into byte codes with each vector's lanes stretches of the row far apart: lane i
// holds the output columns i T to i T + T - 1, vector t the column t of each stretch. A window then
// slides from one vector to the next by one addition and one subtraction, and the rows of bytes
// are laid out the same way once as they enter. The same maps as BlockMatcher's, for 16-bit sums,
// where every window column is plain over the rows whose ends repeat.
class StretchedMatcher {
 public:
  static constexpr int kLanes = kVectorBytes / 2;
  static constexpr int kTile = 64 / kVectorBytes;  // Vectors a pass over the candidates.
  using L = Lanes<uint16_t, kLanes>;
  using V = L::Type;
  using B = Lanes<uint8_t, kLanes>;
  using Bytes = B::Type;
#if defined(__AVX2__)
  static constexpr bool kPairs = true;
#else
  static constexpr bool kPairs = false;
#endif
#if defined(__aarch64__)
  // Zeros before the column sums, which the first tile's windows take out of its first window.
  static constexpr size_t kBeforeColumns = 64;
#else
  static constexpr size_t kBeforeColumns = 0;
#endif

  StretchedMatcher(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                   const MatchGeometry& geometry)
      : operands_(operands),
        param_(param),
        g_(geometry),
        half_(geometry.half_window),
        count_(geometry.end - geometry.begin),
        // Of whole tiles, so that each laid-out row is a whole number of blocks of 16 bytes.
        stretch_(AlignUp((count_ + kLanes - 1) / kLanes, kTile)),
        span_(stretch_ + 2 * half_),
        right_span_(span_ + geometry.candidates - 1),
        slots_(2 * half_ + 2),
        first_(geometry.begin - half_),
        from_(std::min(first_, first_ - geometry.max_disp)),
        to_(std::max(first_, first_ - geometry.max_disp + geometry.candidates - 1) +
            kLanes * stretch_ + 2 * half_) {}

  // Whether this matcher takes the maps: codes of stretches of 16 columns or more, 16-bit sums,
  // every window column plain, a flat value of a byte and a factor whose products fit 32 bits.
  static bool Fits(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                   const MatchGeometry& g) {
    const int ratio = param.uniqueness_ratio;
    // Shorter stretches cost more in their windows' overlap and their laying out than the
    // sliding saves (measured on both processors).
    const bool long_enough = g.end - g.begin >= 16 * kLanes;
    return long_enough && operands.disparity.type() == ZOLVIC_MAT_U8 && param.sad_win_size <= 16 &&
           g.plain_begin < g.plain_end && param.pre_filter_cap >= 0 &&
           param.pre_filter_cap <= 255 && (ratio < 1 || PortableRules::LimitFactor(ratio) <= 65535);
  }

  size_t Need() const {
    return 64 + Columns() * 2 + size_t{2} * (g_.candidates + 1) * kLanes + Codes() + (to_ - from_) +
           16 + Slot() * (slots_ + 1) + 64 * 6 + (kPairs ? 2 * Slot() + 64 : 0) + kBeforeColumns +
           (kPairs ? size_t{2} * g_.candidates * kLanes + 64 : 0);
  }

  ZOLVIC_MATCH_INLINE void Run(void* buffer) {
    uint8_t* at =
        reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(buffer), uintptr_t{64}));
    const auto take = [&](size_t bytes) {
      uint8_t* const taken = at;
      at = reinterpret_cast<uint8_t*>(
          AlignUp(reinterpret_cast<uintptr_t>(at + bytes), uintptr_t{64}));
      return taken;
    };
    if (kBeforeColumns > 0) std::fill_n(take(kBeforeColumns), kBeforeColumns, uint8_t{0});
    columns_ = reinterpret_cast<uint16_t*>(take(Columns() * 2));
    carry_ = reinterpret_cast<uint16_t*>(take(size_t{2} * (g_.candidates + 1) * kLanes));
    codes_ = take(Codes());
    padded_ = take(to_ - from_ + 16) - from_;
    ring_ = take(Slot() * slots_);
    flat_ = take(Slot());
    if (kPairs) {
      pairs_ = take(2 * Slot());
      indices_ = reinterpret_cast<uint16_t*>(take(size_t{2} * g_.candidates * kLanes));
      // Each candidate's code, which the signed ranking's leader carries in place of its number.
      for (int d = 0; d < g_.candidates; ++d) {
        const int code = 255 - (g_.candidates - 1 - d) * (256 / g_.candidates);
        std::fill_n(indices_ + static_cast<size_t>(d) * kLanes, kLanes,
                    static_cast<uint16_t>(code));
      }
    }
    std::fill_n(columns_, Columns(), uint16_t{0});
    // The first rows take out a row of the flat value on both sides, which has neither
    // differences nor texture.
    std::fill_n(flat_, Slot(), static_cast<uint8_t>(param_.pre_filter_cap));
#if defined(__AVX2__)
    // From the rows' pairs, as the slots' bytes are laid out for them.
    for (int y = -half_ - 1; y < half_; ++y) {
      Pair(Enter(y), flat_) ? SlideFirst<true>(span_) : SlideFirst<false>(span_);
    }
#else
    for (int y = -half_ - 1; y < half_; ++y) Slide(Enter(y), flat_);
#endif
    for (int y = 0; y < operands_.left.height(); ++y) {
#if defined(__AVX2__)
      // The columns that the first windows read; the ranking slides the others as it reaches them.
      const uint8_t *in = Enter(y + half_), *out = Slot(y - half_ - 1);
      const bool below = Pair(in, out);
      below ? SlideFirst<true>(2 * half_) : SlideFirst<false>(2 * half_);
      // Windows of up to 11 columns sum to less than 2^15: 121 * 255.
      if (g_.half_window <= 5) {
        below ? Rank<true, true>() : Rank<false, true>();
      } else {
        below ? Rank<true, false>() : Rank<false, false>();
      }
#else
      Slide(Enter(y + half_), Slot(y - half_ - 1));
      Rank();
#endif
      Write(y);
    }
  }

 private:
  size_t Columns() const { return static_cast<size_t>(g_.candidates + 1) * span_ * kLanes; }
  size_t Codes() const { return static_cast<size_t>(stretch_) * kLanes; }
  // Each laid-out row in whole blocks of 16 columns.
  size_t LeftBytes() const { return static_cast<size_t>(AlignUp(span_, 16)) * kLanes; }
  size_t Slot() const {
    return LeftBytes() + static_cast<size_t>(AlignUp(right_span_, 16)) * kLanes;
  }
  uint8_t* Slot(int y) const {
    return ring_ + static_cast<size_t>((y + slots_) % slots_ + slots_) % slots_ * Slot();
  }
  uint16_t* ColumnsOf(int d) const { return columns_ + static_cast<size_t>(d) * span_ * kLanes; }

  // Lays out row y of both images in its slot: the left from the first window column, the right
  // from that less the largest disparity.
  uint8_t* Enter(int y) {
    const int margin = half_ + 1, height = operands_.left.height(), width = g_.width;
    const int row = std::clamp(y, -std::clamp(operands_.dy0, 0, margin),
                               height - 1 + std::clamp(operands_.dy1, 0, margin));
    uint8_t* const slot = Slot(y);
    const auto lay_out = [&](const ZolvicMat& image, int start, int columns, uint8_t* to) {
      const uint8_t* const pixels = PlaneOf<const uint8_t>(image).row(row);
      const int inside_from = std::clamp(from_, 0, width), inside_to = std::clamp(to_, 0, width);
      for (int c = from_; c < std::min(to_, 0); ++c) padded_[c] = pixels[0];
      std::copy(pixels + inside_from, pixels + std::max(inside_from, inside_to),
                padded_ + inside_from);
      for (int c = std::max(from_, width); c < to_; ++c) padded_[c] = pixels[width - 1];
      for (int t = 0; t < columns; t += 16) {
#if defined(__AVX2__)
        // Each 32 bytes of the slot in the order that Pair takes, as TurnedPairs leaves them.
        __m256i pairs[kLanes / 2];
        TurnedPairs<false>(padded_ + start + t, stretch_, pairs);
        for (int k = 0; k < kLanes / 2; ++k) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + t * kLanes + 32 * k), pairs[k]);
        }
#else
        Block stretches[kLanes];
        for (int i = 0; i < kLanes; ++i) {
          stretches[i] = Lanes<uint8_t, 16>::Load(padded_ + start + i * stretch_ + t);
        }
        Interleave(stretches, to + t * kLanes);
#endif
      }
    };
    lay_out(operands_.left, first_, span_, slot);
    lay_out(operands_.right, first_ - g_.max_disp, right_span_, slot + LeftBytes());
    return slot;
  }

  using Block = Lanes<uint8_t, 16>::Type;

  // The 16 bytes of each of the kLanes stretches into `to`, a byte of each stretch in turn: the
  // perfect shuffle, as many times as the stretches have bits.
  static void Interleave(Block (&stretches)[kLanes], uint8_t* to) {
    Shuffled(stretches);
    for (int j = 0; j < kLanes; ++j) Lanes<uint8_t, 16>::Store(to + 16 * j, stretches[j]);
  }

#if defined(__AVX2__)
  // The 16 by 16 bytes of rows `step` apart from `from` turned about their diagonal, as Shuffled
  // turns them, in 8 registers of two rows of the result each: rows i and i + 8 are read into the
  // halves of one register, three rounds of shuffles within the halves turn each half's 8 by 16,
  // and where kJoined, one move of 64-bit lanes joins them. 56 instructions, where Shuffled's 64
  // shuffles of single blocks and their loads and stores take 96. Unjoined, register k holds the
  // first 8 bytes of rows 2k and 2k + 1 in its low half and their last 8 in its high half.
  template <bool kJoined = true>
  static void TurnedPairs(const uint8_t* from, ptrdiff_t step, __m256i (&pairs)[8]) {
    const auto row = [&](ptrdiff_t i) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * step));
    };
    __m256i rows[8], low[4], high[4], fours[8];
    for (int i = 0; i < 8; ++i) {
      rows[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(row(i)), row(i + 8), 1);
    }
    // Columns 0 to 7 and 8 to 15 of rows 2p and 2p + 1, each column's pair of bytes together.
    for (int p = 0; p < 4; ++p) {
      low[p] = _mm256_unpacklo_epi8(rows[2 * p], rows[2 * p + 1]);
      high[p] = _mm256_unpackhi_epi8(rows[2 * p], rows[2 * p + 1]);
    }
    // Columns 4q to 4q + 3 of rows 0 to 3 (q below 4) and of rows 4 to 7 (from q = 4).
    for (int h = 0; h < 2; ++h) {
      fours[4 * h] = _mm256_unpacklo_epi16(low[2 * h], low[2 * h + 1]);
      fours[4 * h + 1] = _mm256_unpackhi_epi16(low[2 * h], low[2 * h + 1]);
      fours[4 * h + 2] = _mm256_unpacklo_epi16(high[2 * h], high[2 * h + 1]);
      fours[4 * h + 3] = _mm256_unpackhi_epi16(high[2 * h], high[2 * h + 1]);
    }
    // Columns 2k and 2k + 1 of rows 0 to 7, and in the high half of rows 8 to 15.
    for (int q = 0; q < 4; ++q) {
      pairs[2 * q] = _mm256_unpacklo_epi32(fours[q], fours[q + 4]);
      pairs[2 * q + 1] = _mm256_unpackhi_epi32(fours[q], fours[q + 4]);
    }
    if constexpr (kJoined) {
      for (int k = 0; k < 8; ++k) pairs[k] = _mm256_permute4x64_epi64(pairs[k], 0xD8);
    }
  }
#endif

  // The rounds of Interleave, in place. For 16 stretches they turn the 16 by 16 bytes about their
  // diagonal, which a second time undoes.
  static void Shuffled(Block (&stretches)[kLanes]) {
    for (int round = 1; round < kLanes; round *= 2) {
      Block shuffled[kLanes];
      for (int j = 0; j < kLanes / 2; ++j) {
        const Block a = stretches[j], b = stretches[j + kLanes / 2];
        shuffled[2 * j] =
            __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        shuffled[2 * j + 1] = __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                      13, 29, 14, 30, 15, 31);
      }
      for (int j = 0; j < kLanes; ++j) stretches[j] = shuffled[j];
    }
  }

  // Adds the differences of the row in `in` to the column sums and takes those of the row in
  // `out` away: each candidate's right row is the next one's, a vector on.
  void Slide(const uint8_t* in, const uint8_t* out) { Slide(in, out, span_); }

  // Slide, for the first `columns` vectors of the rows.
  void Slide(const uint8_t* in, const uint8_t* out, int columns) {
    const int span = columns * kLanes, candidates = g_.candidates;
    const uint8_t *left_in = in, *right_in = in + LeftBytes();
    const uint8_t *left_out = out, *right_out = out + LeftBytes();
    int d = 0;
    for (; d + 3 < candidates; d += 4) {
      const int r = d * kLanes;
#if defined(__aarch64__)
      SlideFourInRegisters(left_in, right_in + r, left_out, right_out + r, span, ColumnsOf(d),
                           ColumnsOf(d + 1), ColumnsOf(d + 2), ColumnsOf(d + 3));
#else
      PortableRules::SlideFour<kLanes>(left_in, right_in + r, left_out, right_out + r, span,
                                       ColumnsOf(d), ColumnsOf(d + 1), ColumnsOf(d + 2),
                                       ColumnsOf(d + 3));
#endif
    }
#if defined(__aarch64__)
    if (d + 1 == candidates && span % 16 == 0) {
      const int r = d * kLanes;
      return SlideOneAndTexture(left_in, right_in + r, left_out, right_out + r, span,
                                static_cast<uint8_t>(param_.pre_filter_cap), ColumnsOf(d),
                                ColumnsOf(candidates));
    }
#endif
    for (; d < candidates; ++d) {
      const int r = d * kLanes;
      PortableRules::Slide(left_in, right_in + r, left_out, right_out + r, span, ColumnsOf(d));
    }
    const auto flat = static_cast<uint8_t>(param_.pre_filter_cap);
    uint16_t* const texture = ColumnsOf(candidates);
    for (int c = 0; c < span; ++c) {
      texture[c] += Distance(left_in[c], flat) - Distance(left_out[c], flat);
    }
  }

#if defined(__aarch64__)
  // PortableRules::SlideFour for the laid-out rows, whose candidates' right rows are a vector
  // apart, 16 columns a pass: the compiler's loop copies the right rows' vectors from one pass to
  // the next and addresses each row of sums by an index of its own, 54 instructions a pass where
  // this takes 36. The entering distances are added as they are taken, the leaving ones taken
  // away as they widen, which leaves the same sums modulo 2^16.
  static void SlideFourInRegisters(const uint8_t* left_in, const uint8_t* right_in,
                                   const uint8_t* left_out, const uint8_t* right_out, int count,
                                   uint16_t* first, uint16_t* second, uint16_t* third,
                                   uint16_t* fourth) {
    static_assert(kLanes == 8);
    unsigned passes = static_cast<unsigned>(count) / 16;
    if (passes == 0) return;
    const uint8_t *right_in_on = right_in + kLanes, *right_out_on = right_out + kLanes;
    // clang-format off
#define ZOLVIC_SLIDE_CANDIDATE(R, Q, B, S0, S1, SUMS)       \
  "ldp q" S0 ", q" S1 ", [%[" SUMS "]]\n\t"                \
  "uabd v" B ".16b, v1.16b, v" Q ".16b\n\t"                \
  "uabal v" S0 ".8h, v0.8b, v" R ".8b\n\t"                 \
  "uabal2 v" S1 ".8h, v0.16b, v" R ".16b\n\t"              \
  "usubw v" S0 ".8h, v" S0 ".8h, v" B ".8b\n\t"            \
  "usubw2 v" S1 ".8h, v" S1 ".8h, v" B ".16b\n\t"          \
  "stp q" S0 ", q" S1 ", [%[" SUMS "]], #32\n\t"
    asm volatile(
        "1:\n\t"
        "ldr q0, [%[left_in]], #16\n\t"
        "ldr q1, [%[left_out]], #16\n\t"
        "ldp q2, q4, [%[right_in]], #16\n\t"
        "ldp q3, q5, [%[right_in_on]], #16\n\t"
        "ldp q6, q8, [%[right_out]], #16\n\t"
        "ldp q7, q9, [%[right_out_on]], #16\n\t"
        ZOLVIC_SLIDE_CANDIDATE("2", "6", "10", "11", "12", "first")
        ZOLVIC_SLIDE_CANDIDATE("3", "7", "14", "15", "16", "second")
        ZOLVIC_SLIDE_CANDIDATE("4", "8", "18", "19", "20", "third")
        ZOLVIC_SLIDE_CANDIDATE("5", "9", "22", "23", "24", "fourth")
        "subs %w[passes], %w[passes], #1\n\t"
        "b.ne 1b\n\t"
        : [left_in] "+r"(left_in), [left_out] "+r"(left_out), [right_in] "+r"(right_in),
          [right_in_on] "+r"(right_in_on), [right_out] "+r"(right_out),
          [right_out_on] "+r"(right_out_on), [first] "+r"(first), [second] "+r"(second),
          [third] "+r"(third), [fourth] "+r"(fourth), [passes] "+r"(passes)
        :
        : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10",
          "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22",
          "v23", "v24", "v25");
#undef ZOLVIC_SLIDE_CANDIDATE
    // clang-format on
  }

  // PortableRules::Slide for one candidate and the texture's slide from the same left rows, 16
  // columns a pass, for `count` a multiple of 16: 20 instructions a pass where the compiler's two
  // loops take 30.
  static void SlideOneAndTexture(const uint8_t* left_in, const uint8_t* right_in,
                                 const uint8_t* left_out, const uint8_t* right_out, int count,
                                 uint8_t flat, uint16_t* sums, uint16_t* texture) {
    unsigned passes = static_cast<unsigned>(count) / 16;
    if (passes == 0) return;
    asm volatile(
        "dup v31.16b, %w[flat]\n"
        "1:\n\t"
        "ldr q0, [%[left_in]], #16\n\t"
        "ldr q1, [%[left_out]], #16\n\t"
        "ldr q2, [%[right_in]], #16\n\t"
        "ldr q3, [%[right_out]], #16\n\t"
        "ldp q4, q5, [%[sums]]\n\t"
        "ldp q6, q7, [%[texture]]\n\t"
        "uabd v16.16b, v1.16b, v3.16b\n\t"
        "uabd v17.16b, v1.16b, v31.16b\n\t"
        "uabal v4.8h, v0.8b, v2.8b\n\t"
        "uabal2 v5.8h, v0.16b, v2.16b\n\t"
        "uabal v6.8h, v0.8b, v31.8b\n\t"
        "uabal2 v7.8h, v0.16b, v31.16b\n\t"
        "usubw v4.8h, v4.8h, v16.8b\n\t"
        "usubw2 v5.8h, v5.8h, v16.16b\n\t"
        "usubw v6.8h, v6.8h, v17.8b\n\t"
        "usubw2 v7.8h, v7.8h, v17.16b\n\t"
        "stp q4, q5, [%[sums]], #32\n\t"
        "stp q6, q7, [%[texture]], #32\n\t"
        "subs %w[passes], %w[passes], #1\n\t"
        "b.ne 1b\n\t"
        : [left_in] "+r"(left_in), [left_out] "+r"(left_out), [right_in] "+r"(right_in),
          [right_out] "+r"(right_out), [sums] "+r"(sums), [texture] "+r"(texture),
          [passes] "+r"(passes)
        : [flat] "r"(static_cast<unsigned>(flat))
        : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v31");
  }

  // The window before the first tile's first, of each candidate, into its carry, with the column
  // sums before the candidate's own added, which RankInRegisters takes out again.
  void FirstCarries() const {
    const int ahead = 2 * half_ * kLanes;
    for (int d = 0; d < g_.candidates; ++d) {
      const uint16_t* const c = ColumnsOf(d);
      V last = L::Load(c - kLanes);
      // Two vectors a step: the window's columns before its last are an even number.
      for (int k = 0; k < ahead; k += 2 * kLanes) last += L::Load(c + k) + L::Load(c + k + kLanes);
      L::Store(carry_ + static_cast<size_t>(d) * kLanes, last);
    }
  }

  // RankCandidates over a tile, with each value of the ranking in a register of
  // its own for the whole pass: the compiler's allocation of the same steps spills two vectors and
  // copies ten a pair of candidates. The same steps in the same order; returns the row of `lows`
  // that holds the least.
  int RankInRegisters(int t0, V (&lows)[2][kTile], V (&leader)[kTile], V (&other)[kTile]) const {
    static_assert(kLanes == 8 && kTile == 4);
    const uint16_t* const c = ColumnsOf(0) + t0 * kLanes;
    const uint16_t* in = c + 2 * half_ * kLanes;  // The entering column sums of the windows.
    const uint16_t* out = c - kLanes;             // The leaving ones.
    uint16_t* carry = carry_;
    const size_t stride = static_cast<size_t>(span_) * kLanes * sizeof(uint16_t);
    unsigned pairs = static_cast<unsigned>(g_.candidates - 1) / 2;
    const unsigned single = static_cast<unsigned>(g_.candidates - 1) & 1;
    // A candidate's window sums, from the one that the tile before left, into v20, the column sums
    // of its next row ahead.
    // clang-format off
#define ZOLVIC_RANK_LOAD               \
  "ldr q20, [%[carry]]\n\t"            \
  "ldp q23, q24, [%[in]]\n\t"          \
  "ldp q25, q26, [%[in], #32]\n\t"     \
  "ldp q27, q28, [%[out]]\n\t"         \
  "ldp q29, q30, [%[out], #32]\n\t"    \
  "add %[in], %[in], %[stride]\n\t"    \
  "add %[out], %[out], %[stride]\n\t"
    // RankStep for one vector of the tile: least L, earlier E, leader LD, other O, stayed S, the
    // entering and leaving column sums IN and OUT, the candidate's number in v21.
#define ZOLVIC_RANK_STEP(L, E, LD, O, S, IN, OUT)   \
  "add v20.8h, v20.8h, v" IN ".8h\n\t"             \
  "sub v20.8h, v20.8h, v" OUT ".8h\n\t"            \
  "orn v" OUT ".16b, v20.16b, v" S ".16b\n\t"      \
  "cmhs v" S ".8h, v20.8h, v" L ".8h\n\t"          \
  "umin v" O ".8h, v" O ".8h, v" OUT ".8h\n\t"     \
  "bif v" O ".16b, v" E ".16b, v" S ".16b\n\t"     \
  "bif v" LD ".16b, v21.16b, v" S ".16b\n\t"       \
  "umin v" E ".8h, v20.8h, v" L ".8h\n\t"
#define ZOLVIC_RANK_CANDIDATE(L0, L1, L2, L3, E0, E1, E2, E3)  \
  ZOLVIC_RANK_LOAD                                             \
  "add v21.8h, v21.8h, v22.8h\n\t"                             \
  ZOLVIC_RANK_STEP(L0, E0, "8", "12", "16", "23", "27")        \
  ZOLVIC_RANK_STEP(L1, E1, "9", "13", "17", "24", "28")        \
  ZOLVIC_RANK_STEP(L2, E2, "10", "14", "18", "25", "29")       \
  ZOLVIC_RANK_STEP(L3, E3, "11", "15", "19", "26", "30")       \
  "str q20, [%[carry]], #16\n\t"
    asm volatile(
        // Candidate 0's windows are the first least; the one before it, the rival, the leader
        // and the lanes that stayed start as RankCandidates starts them.
        ZOLVIC_RANK_LOAD
        "add v0.8h, v20.8h, v23.8h\n\t"
        "sub v0.8h, v0.8h, v27.8h\n\t"
        "add v1.8h, v0.8h, v24.8h\n\t"
        "sub v1.8h, v1.8h, v28.8h\n\t"
        "add v2.8h, v1.8h, v25.8h\n\t"
        "sub v2.8h, v2.8h, v29.8h\n\t"
        "add v3.8h, v2.8h, v26.8h\n\t"
        "sub v3.8h, v3.8h, v30.8h\n\t"
        "str q3, [%[carry]], #16\n\t"
        "movi v4.2d, #0xffffffffffffffff\n\t"
        "movi v5.2d, #0xffffffffffffffff\n\t"
        "movi v6.2d, #0xffffffffffffffff\n\t"
        "movi v7.2d, #0xffffffffffffffff\n\t"
        "movi v12.2d, #0xffffffffffffffff\n\t"
        "movi v13.2d, #0xffffffffffffffff\n\t"
        "movi v14.2d, #0xffffffffffffffff\n\t"
        "movi v15.2d, #0xffffffffffffffff\n\t"
        "movi v8.2d, #0\n\t"
        "movi v9.2d, #0\n\t"
        "movi v10.2d, #0\n\t"
        "movi v11.2d, #0\n\t"
        "movi v16.2d, #0\n\t"
        "movi v17.2d, #0\n\t"
        "movi v18.2d, #0\n\t"
        "movi v19.2d, #0\n\t"
        "movi v21.2d, #0\n\t"
        "movi v22.8h, #1\n\t"
        "cbz %w[pairs], 2f\n"
        "1:\n\t"
        // The least and the one before it take turns in v0 to v3 and v4 to v7.
        ZOLVIC_RANK_CANDIDATE("0", "1", "2", "3", "4", "5", "6", "7")
        ZOLVIC_RANK_CANDIDATE("4", "5", "6", "7", "0", "1", "2", "3")
        "subs %w[pairs], %w[pairs], #1\n\t"
        "b.ne 1b\n"
        "2:\n\t"
        "cbz %w[single], 3f\n\t"
        ZOLVIC_RANK_CANDIDATE("0", "1", "2", "3", "4", "5", "6", "7")
        "3:\n\t"
        "stp q0, q1, [%[lows]]\n\t"
        "stp q2, q3, [%[lows], #32]\n\t"
        "stp q4, q5, [%[lows], #64]\n\t"
        "stp q6, q7, [%[lows], #96]\n\t"
        "stp q8, q9, [%[leader]]\n\t"
        "stp q10, q11, [%[leader], #32]\n\t"
        "stp q12, q13, [%[other]]\n\t"
        "stp q14, q15, [%[other], #32]\n\t"
        : [in] "+r"(in), [out] "+r"(out), [carry] "+r"(carry), [pairs] "+r"(pairs)
        : [stride] "r"(stride), [single] "r"(single), [lows] "r"(&lows[0][0]),
          [leader] "r"(&leader[0]), [other] "r"(&other[0])
        : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10",
          "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22",
          "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30");
#undef ZOLVIC_RANK_CANDIDATE
#undef ZOLVIC_RANK_STEP
#undef ZOLVIC_RANK_LOAD
    // clang-format on
    return static_cast<int>(single);
  }
#endif

  // The window before the tile's first: in the first tile summed from the column sums `ahead` of
  // it, else the one that the tile before left in `carry`.
  template <bool kFirst>
  __attribute__((always_inline)) static V WindowBefore(const uint16_t* c, const uint16_t* carry,
                                                       int ahead) {
    V last = V{};
    if constexpr (kFirst) {
      for (int k = 0; k < ahead; k += kLanes) last += L::Load(c + k);
    } else {
      last = L::Load(carry);
    }
    return last;
  }

  // The windows of the tile's vectors from t0, of candidate d (or the texture's), from the last
  // window of the tile before, or in the first tile from the column sums before the first window.
  template <bool kFirst>
  __attribute__((always_inline)) void Windows(int d, int t0, V (&windows)[kTile]) const {
    const uint16_t* const c = ColumnsOf(d) + t0 * kLanes;
    uint16_t* const carry = carry_ + static_cast<size_t>(d) * kLanes;
    const int ahead = 2 * half_ * kLanes;
    V last = WindowBefore<kFirst>(c, carry, ahead);
    for (int j = 0; j < kTile; ++j) {
      last += L::Load(c + ahead + j * kLanes);
      if (!kFirst || j > 0) last -= L::Load(c + (j - 1) * kLanes);
      windows[j] = last;
    }
    L::Store(carry, last);
  }

#if defined(__AVX2__)
  // Each byte of the rows `in` and `out` beside the other, in `pairs_`: a 16-bit lane of the
  // entering byte and the leaving one, so that the distances of a left pair from a right pair are
  // one vector, and one multiply-add takes the leaving distance from the entering one. Returns
  // whether every byte of both rows is below 128, where the distance of two bytes is that of their
  // difference as a signed byte. Each 32 bytes of a slot hold the first 8 bytes of two vectors in
  // their low half and the last 8 in their high half, which the shuffles within the halves pair in
  // order.
  // Only the vectors that the slides read are paired and looked at, each row's span to a whole 32
  // bytes: the lay-out's blocks of 16 vectors reach past them into the padded row's slack, which
  // nothing fills and which may hold bytes of 128 and more from the buffer's earlier users.
  bool Pair(const uint8_t* in, const uint8_t* out) {
    __m256i seen = _mm256_setzero_si256();
    const auto pair = [&](size_t from, size_t to) {
      for (size_t at = from; at < to; at += 32) {
        const __m256i entering = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + at));
        const __m256i leaving = _mm256_load_si256(reinterpret_cast<const __m256i*>(out + at));
        seen = _mm256_or_si256(seen, _mm256_or_si256(entering, leaving));
        const __m256i low = _mm256_unpacklo_epi8(entering, leaving);
        const __m256i high = _mm256_unpackhi_epi8(entering, leaving);
        auto* pairs = reinterpret_cast<__m256i*>(pairs_ + 2 * at);
        _mm256_store_si256(pairs, low);
        _mm256_store_si256(pairs + 1, high);
      }
    };
    const auto whole = [](int vectors) {
      return static_cast<size_t>(AlignUp(vectors * kLanes, 32));
    };
    pair(0, whole(span_));
    pair(LeftBytes(), LeftBytes() + whole(right_span_));
    return _mm256_movemask_epi8(seen) == 0;
  }

  // Slide for the first `vectors` of columns, those that the first windows read (or every column,
  // for the rows before the first), from the pairs: each vector of column sums takes the change of
  // one pair of left and right vectors, the texture's of the left pair and the flat value. Their
  // sums, the window before the first tile's first, go into each one's carry as they are made.
  // Written out, as the compiler's loop here changes how it keeps the ranking's values in
  // registers, and spills them. Where kSigned, every byte of the rows is below 128.
  template <bool kSigned>
  void SlideFirst(int vectors) const {
    uint16_t* carry = carry_;
    if (vectors == 0) {
      std::fill_n(carry, static_cast<size_t>(g_.candidates + 1) * kLanes, uint16_t{0});
      return;
    }
    const uint8_t *left = pairs_, *right = pairs_ + 2 * LeftBytes();
    uint16_t* sums = columns_;
    const size_t bytes = size_t{32} * vectors, stride = size_t{2} * span_ * kLanes;
    size_t count = static_cast<size_t>(g_.candidates), at;
    const __m256i by_sign = _mm256_set1_epi16(-255);  // The bytes of each lane times 1 and -1.
    const __m256i flat = _mm256_set1_epi8(static_cast<char>(param_.pre_filter_cap));
    // clang-format off
    // One vector of column sums takes the absolute difference of the left pair and OTHER, its
    // entering byte counted once and its leaving byte once less, and the next vector is asked for.
#define ZOLVIC_SLIDE_FIRST_DISTANCES(OTHER)       \
        "vpminub " OTHER ", %%ymm0, %%ymm2\n\t"    \
        "vpmaxub " OTHER ", %%ymm0, %%ymm0\n\t"    \
        "vpsubb %%ymm2, %%ymm0, %%ymm0\n\t"
    // The same distances of bytes below 128, from their differences as signed bytes.
#define ZOLVIC_SLIDE_FIRST_SIGNED_DISTANCES(OTHER)\
        "vpsubb " OTHER ", %%ymm0, %%ymm0\n\t"     \
        "vpabsb %%ymm0, %%ymm0\n\t"
#define ZOLVIC_SLIDE_FIRST_SUMS                   \
        "vpmaddubsw %[by_sign], %%ymm0, %%ymm0\n\t"\
        "vpaddw (%[sums],%[at]), %%ymm0, %%ymm0\n\t"\
        "vmovdqa %%ymm0, (%[sums],%[at])\n\t"      \
        "vpaddw %%ymm0, %%ymm3, %%ymm3\n\t"        \
        "add $32, %[at]\n\t"                       \
        "cmp %[bytes], %[at]\n\t"
    // The sum of the row's vectors just made into its carry, and the next carry.
#define ZOLVIC_SLIDE_FIRST_CARRY                  \
        "vmovdqa %%ymm3, (%[carry])\n\t"          \
        "add $32, %[carry]\n\t"
#define ZOLVIC_SLIDE_FIRST_STEP(OTHER) ZOLVIC_SLIDE_FIRST_DISTANCES(OTHER) ZOLVIC_SLIDE_FIRST_SUMS
#define ZOLVIC_SLIDE_FIRST_CANDIDATE                                                      \
        "vmovdqa (%[left],%[at]), %%ymm0\n\t"                                            \
        "vmovdqa (%[right],%[at]), %%ymm1\n\t"
    // Windows of 7 columns: the left pairs of their 6 vectors held in registers over the
    // candidates, 6 instructions a vector where the loop below takes 10 (7 for bytes of 128 and
    // more, where it takes 11).
#define ZOLVIC_SLIDE_HELD_DISTANCES(AT, LEFT)                  \
        "vpsubb " AT "(%[right]), %%ymm" LEFT ", %%ymm0\n\t"  \
        "vpabsb %%ymm0, %%ymm0\n\t"
#define ZOLVIC_SLIDE_HELD_BYTE_DISTANCES(AT, LEFT)             \
        "vpminub " AT "(%[right]), %%ymm" LEFT ", %%ymm2\n\t" \
        "vpmaxub " AT "(%[right]), %%ymm" LEFT ", %%ymm0\n\t" \
        "vpsubb %%ymm2, %%ymm0, %%ymm0\n\t"
#define ZOLVIC_SLIDE_HELD_SUMS(AT)                             \
        "vpmaddubsw %[by_sign], %%ymm0, %%ymm0\n\t"           \
        "vpaddw " AT "(%[sums]), %%ymm0, %%ymm0\n\t"          \
        "vmovdqa %%ymm0, " AT "(%[sums])\n\t"                 \
        "vpaddw %%ymm0, %%ymm3, %%ymm3\n\t"
#define ZOLVIC_SLIDE_HELD(DISTANCES)                           \
        "vmovdqa (%[left]), %%ymm4\n\t"                        \
        "vmovdqa 32(%[left]), %%ymm5\n\t"                      \
        "vmovdqa 64(%[left]), %%ymm6\n\t"                      \
        "vmovdqa 96(%[left]), %%ymm7\n\t"                      \
        "vmovdqa 128(%[left]), %%ymm8\n\t"                     \
        "vmovdqa 160(%[left]), %%ymm9\n"                        \
        "1:\n\t"                                               \
        "vpxor %%xmm3, %%xmm3, %%xmm3\n\t"                      \
        DISTANCES("0", "4") ZOLVIC_SLIDE_HELD_SUMS("0")        \
        DISTANCES("32", "5") ZOLVIC_SLIDE_HELD_SUMS("32")      \
        DISTANCES("64", "6") ZOLVIC_SLIDE_HELD_SUMS("64")      \
        DISTANCES("96", "7") ZOLVIC_SLIDE_HELD_SUMS("96")      \
        DISTANCES("128", "8") ZOLVIC_SLIDE_HELD_SUMS("128")    \
        DISTANCES("160", "9") ZOLVIC_SLIDE_HELD_SUMS("160")    \
        ZOLVIC_SLIDE_FIRST_CARRY                               \
        "add $32, %[right]\n\t"                                \
        "add %[stride], %[sums]\n\t"                           \
        "dec %[count]\n\t"                                     \
        "jnz 1b\n\t"
    if (vectors == 6) {
      if constexpr (kSigned) {
        asm volatile(ZOLVIC_SLIDE_HELD(ZOLVIC_SLIDE_HELD_DISTANCES)
                     : [right] "+r"(right), [sums] "+r"(sums), [count] "+r"(count),
                       [carry] "+r"(carry)
                     : [left] "r"(left), [stride] "r"(stride), [by_sign] "x"(by_sign)
                     : "cc", "memory", "xmm0", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9");
      } else {
        asm volatile(ZOLVIC_SLIDE_HELD(ZOLVIC_SLIDE_HELD_BYTE_DISTANCES)
                     : [right] "+r"(right), [sums] "+r"(sums), [count] "+r"(count),
                       [carry] "+r"(carry)
                     : [left] "r"(left), [stride] "r"(stride), [by_sign] "x"(by_sign)
                     : "cc", "memory", "xmm0", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
                       "xmm8", "xmm9");
      }
      count = 0;
    } else if constexpr (kSigned) {
      asm volatile(
          "1:\n\t"
          "xor %[at], %[at]\n\t"
          "vpxor %%xmm3, %%xmm3, %%xmm3\n"
          "2:\n\t"
          "vmovdqa (%[left],%[at]), %%ymm0\n\t"
          ZOLVIC_SLIDE_FIRST_SIGNED_DISTANCES("(%[right],%[at])")
          ZOLVIC_SLIDE_FIRST_SUMS
          "jne 2b\n\t"
          ZOLVIC_SLIDE_FIRST_CARRY
          "add $32, %[right]\n\t"
          "add %[stride], %[sums]\n\t"
          "dec %[count]\n\t"
          "jnz 1b\n\t"
          : [right] "+r"(right), [sums] "+r"(sums), [count] "+r"(count), [at] "=&r"(at),
            [carry] "+r"(carry)
          : [left] "r"(left), [bytes] "r"(bytes), [stride] "r"(stride), [by_sign] "x"(by_sign)
          : "cc", "memory", "xmm0", "xmm3");
      count = 0;
    }
    asm volatile(
        "test %[count], %[count]\n\t"
        "jz 4f\n"
        "1:\n\t"
        "xor %[at], %[at]\n\t"
        "vpxor %%xmm3, %%xmm3, %%xmm3\n"
        "2:\n\t"
        ZOLVIC_SLIDE_FIRST_CANDIDATE
        ZOLVIC_SLIDE_FIRST_STEP("%%ymm1")
        "jne 2b\n\t"
        ZOLVIC_SLIDE_FIRST_CARRY
        "add $32, %[right]\n\t"
        "add %[stride], %[sums]\n\t"
        "dec %[count]\n\t"
        "jnz 1b\n"
        // The texture's row, after the candidates', of the flat value, which may be 128 or more.
        "4:\n\t"
        "xor %[at], %[at]\n\t"
        "vpxor %%xmm3, %%xmm3, %%xmm3\n"
        "3:\n\t"
        "vmovdqa (%[left],%[at]), %%ymm0\n\t"
        ZOLVIC_SLIDE_FIRST_STEP("%[flat]")
        "jne 3b\n\t"
        ZOLVIC_SLIDE_FIRST_CARRY
        : [right] "+r"(right), [sums] "+r"(sums), [count] "+r"(count), [at] "=&r"(at),
          [carry] "+r"(carry)
        : [left] "r"(left), [bytes] "r"(bytes), [stride] "r"(stride), [by_sign] "x"(by_sign),
          [flat] "x"(flat)
        : "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3");
#undef ZOLVIC_SLIDE_HELD
#undef ZOLVIC_SLIDE_HELD_SUMS
#undef ZOLVIC_SLIDE_HELD_BYTE_DISTANCES
#undef ZOLVIC_SLIDE_HELD_DISTANCES
#undef ZOLVIC_SLIDE_FIRST_STEP
#undef ZOLVIC_SLIDE_FIRST_CARRY
#undef ZOLVIC_SLIDE_FIRST_CANDIDATE
#undef ZOLVIC_SLIDE_FIRST_SUMS
#undef ZOLVIC_SLIDE_FIRST_SIGNED_DISTANCES
#undef ZOLVIC_SLIDE_FIRST_DISTANCES
    // clang-format on
  }

  // Windows, where the ranking slides the column sums as it reaches them: the tile's entering
  // columns of candidate d (or of the texture, where kTexture) take the entering row in and the
  // leaving one out, from their pairs, and the windows add them from registers. So the column
  // sums go through the caches once a row, where a pass of Slide over all of them (more than the
  // first level holds) came before. Where kSigned, every byte of the rows is below 128.
  // The right pairs of candidate d + 1 start where those of candidate d end: `right` holds the
  // last one that a call read, which the next candidate's call takes in place of loading it again.
  template <bool kFirst, bool kSigned, bool kTexture = false>
  __attribute__((always_inline)) void SlidWindows(int d, int t0, V (&windows)[kTile],
                                                  __m256i& right) const {
    static_assert(kTile == 2);
    uint16_t* const c = ColumnsOf(d) + t0 * kLanes;
    uint16_t* const carry = carry_ + static_cast<size_t>(d) * kLanes;
    const int ahead = 2 * half_ * kLanes;
    const uint8_t* const left = pairs_ + 2 * (t0 * kLanes + ahead);
    const auto load = [](const uint8_t* from) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    };
    // The entering distance less the leaving one, in each lane: the bytes of each lane times 1 and
    // -1, added.
    const auto change = [](__m256i a, __m256i b) {
      // Bytes below 128 differ by less than 128, so that their difference is a signed byte: one
      // instruction less a vector.
      const __m256i distances = kSigned && !kTexture
                                    ? _mm256_abs_epi8(_mm256_sub_epi8(b, a))
                                    : _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
      return reinterpret_cast<V>(_mm256_maddubs_epi16(distances, _mm256_set1_epi16(-255)));
    };
    V entered[kTile];
    for (int j = 0; j < kTile; ++j) {
      const __m256i pairs = load(left + 2 * kLanes * j);
      V changes;
      if constexpr (kTexture) {
        changes = change(pairs, _mm256_set1_epi8(static_cast<char>(param_.pre_filter_cap)));
      } else {
        if (j > 0 || d == 0) right = load(left + 2 * (LeftBytes() + (d + j) * kLanes));
        changes = change(pairs, right);
      }
      entered[j] = L::Load(c + ahead + j * kLanes) + changes;
    }
    V last = L::Load(carry);  // In the first tile, from SlideFirst.
    for (int j = 0; j < kTile; ++j) {
      L::Store(c + ahead + j * kLanes, entered[j]);
      last += entered[j];
      if (!kFirst || j > 0) last -= L::Load(c + (j - 1) * kLanes);
      windows[j] = last;
    }
    L::Store(carry, last);
  }
#endif

#if defined(__AVX2__)
  // PortableRules::RankCandidates for window sums below 2^15, with the same results but for the
  // leader, which holds its candidate's code from `indices_`: a candidate leads where its sums are
  // below the least as signed lanes, and the lanes whose leader has just moved are kept as a mask
  // that takes the next candidate out of the rival's by an OR, so that no step needs a vector of
  // all ones.
  template <typename Windows>
  [[gnu::always_inline]] int RankBelowSign(int candidates, const Windows& windows,
                                           V (&lows)[2][kTile], V (&leader)[kTile],
                                           V (&other)[kTile]) const {
    using Signed = Lanes<int16_t, kLanes>::Type;
    V moved[kTile];
    windows(0, lows[0]);
    for (int t = 0; t < kTile; ++t) {
      lows[1][t] = other[t] = moved[t] = ~V{};
      leader[t] = L::Load(indices_);
    }
    const auto step = [&](int d, V(&least)[kTile], V(&earlier)[kTile])
        __attribute__((always_inline)) {
      V sums[kTile];
      windows(d, sums);
      const V index = L::Load(indices_ + static_cast<size_t>(d) * kLanes);
      for (int t = 0; t < kTile; ++t) {
        const V sum = sums[t];
        const V leads =
            reinterpret_cast<V>(reinterpret_cast<Signed>(sum) < reinterpret_cast<Signed>(least[t]));
        const V apart = sum | moved[t];
        const V kept = other[t] < apart ? other[t] : apart;
        other[t] = PortableRules::Select(leads, earlier[t], kept);
        leader[t] = PortableRules::Select(leads, index, leader[t]);
        moved[t] = leads;
        earlier[t] = sum < least[t] ? sum : least[t];
      }
    };
    return PortableRules::StepInTurns(candidates, lows, step);
  }
#endif

  // The high halves of the 32-bit products of the lanes.
  static V HighProducts(V a, V b) {
#if defined(__AVX2__)
    return reinterpret_cast<V>(
        _mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#elif defined(__aarch64__)
    const uint16x8_t x = reinterpret_cast<uint16x8_t>(a), y = reinterpret_cast<uint16x8_t>(b);
    const uint32x4_t low = vmull_u16(vget_low_u16(x), vget_low_u16(y)), high = vmull_high_u16(x, y);
    return reinterpret_cast<V>(vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)));
#else
    using Wide = Lanes<uint32_t, kLanes>::Type;
    return __builtin_convertvector(
        (__builtin_convertvector(a, Wide) * __builtin_convertvector(b, Wide)) >> 16, V);
#endif
  }

  // Where kSigned (x86), every byte of the rows that the ranking slides in and out is below 128;
  // where kSignedSums, every window sum is.
  template <bool kSigned = false, bool kSignedSums = false>
  ZOLVIC_MATCH_INLINE void Rank() {
    Tile<true, kSigned, kSignedSums>(0);
    for (int t0 = kTile; t0 < stretch_; t0 += kTile) Tile<false, kSigned, kSignedSums>(t0);
  }

  // The codes of the tile's vectors from t0, in one pass over the candidates as RankTile makes it.
  template <bool kFirst, bool kSigned, bool kSignedSums>
  ZOLVIC_MATCH_INLINE void Tile(int t0) {
    const int ratio = param_.uniqueness_ratio, candidates = g_.candidates;
    const auto mask = [](auto comparison) { return reinterpret_cast<V>(comparison); };
    V lows[2][kTile], leader[kTile], other[kTile], stayed[kTile], texture[kTile];
#if defined(__aarch64__)
    if constexpr (kFirst) FirstCarries();
    const int last = RankInRegisters(t0, lows, leader, other);
    static_cast<void>(stayed);
#else
#if defined(__AVX2__)
    // Candidates come in order from 0, each from the right pair that the one before read last.
    __m256i right = _mm256_setzero_si256();
#endif
    const auto windows = [&](int d, V(&sums)[kTile]) __attribute__((always_inline)) {
#if defined(__AVX2__)
      SlidWindows<kFirst, kSigned>(d, t0, sums, right);
#else
      Windows<kFirst>(d, t0, sums);
#endif
    };
#if defined(__AVX2__)
    const int last = kSignedSums ? RankBelowSign(candidates, windows, lows, leader, other)
                                 : PortableRules::RankCandidates(candidates, windows, lows, leader,
                                                                 other, stayed);
#else
    const int last =
        PortableRules::RankCandidates(candidates, windows, lows, leader, other, stayed);
#endif
#endif
#if defined(__AVX2__)
    SlidWindows<kFirst, false, true>(candidates, t0, texture, right);
#else
    Windows<kFirst>(candidates, t0, texture);
#endif
#if defined(__AVX2__)
    if constexpr (kSignedSums) {
      if (coding_.factor < 4096) return CodesBelowSign(t0, lows[last], leader, other, texture);
    }
#endif

    // Made once a match: across the ranking's pass in registers the compiler keeps none of them.
    const V threshold = V{} + coding_.threshold;
    const V last_candidate = V{} + coding_.last_candidate;
    const V step_of_code = V{} + coding_.step;
    const uint32_t factor = coding_.factor;
    using Wide = Lanes<uint32_t, kLanes>::Type;
    for (int j = 0; j < kTile; ++j) {
      const V least = lows[last][j], rival = other[j];
      V rejected = mask(texture[j] < threshold);
      // rival <= least + least * factor / 4096, rounded down, as the rival is never below the
      // least.
      if (ratio >= 1 && factor < 4096) {
        // The quotient is the high half of the product with 16 times the factor.
        const V allowed = HighProducts(least, V{} + static_cast<uint16_t>(16 * factor));
        rejected |= mask(rival != ~V{}) & mask(rival - least <= allowed);
      } else if (ratio >= 1) {
        // Both products fit 32 bits.
        const Wide excess = __builtin_convertvector(rival - least, Wide) * 4096;
        const Wide allowed = __builtin_convertvector(least, Wide) * factor;
        const auto within =
            __builtin_convertvector(excess <= allowed, Lanes<int16_t, kLanes>::Type);
        rejected |= mask(rival != ~V{}) & mask(within);
      }
#if defined(__AVX2__)
      // RankBelowSign's leaders hold their codes.
      const V code =
          (kSignedSums ? leader[j] : 255 - (last_candidate - leader[j]) * step_of_code) & ~rejected;
#else
      const V code = (255 - (last_candidate - leader[j]) * step_of_code) & ~rejected;
#endif
      B::Store(codes_ + (t0 + j) * kLanes, __builtin_convertvector(code, Bytes));
    }
  }

#if defined(__AVX2__)
  // The tile's codes from RankBelowSign's leaders, which hold them, with those of flat or ambiguous
  // lanes 0, for a factor below 4096. A rival of none (all ones) exceeds a least below 2^15 by
  // 2^15 or more, more than the least itself and so than the excess allowed: it needs no test.
  ZOLVIC_MATCH_INLINE void CodesBelowSign(int t0, const V (&least)[kTile], const V (&leader)[kTile],
                                          const V (&rival)[kTile],
                                          const V (&texture)[kTile]) const {
    const auto at = [](V lanes) { return reinterpret_cast<__m256i>(lanes); };
    const __m256i zero = _mm256_setzero_si256();
    const __m256i threshold = _mm256_set1_epi16(static_cast<int16_t>(coding_.threshold));
    // The allowed excess, least * factor / 4096 rounded down, is the high half of the product
    // with 16 times the factor.
    const __m256i scaled = _mm256_set1_epi16(static_cast<int16_t>(16 * coding_.factor));
    const bool unique = param_.uniqueness_ratio >= 1;
    __m256i codes[kTile];
    for (int j = 0; j < kTile; ++j) {
      // Lanes whose texture reaches the threshold keep their codes.
      const __m256i textured =
          _mm256_cmpeq_epi16(_mm256_subs_epu16(threshold, at(texture[j])), zero);
      codes[j] = _mm256_and_si256(at(leader[j]), textured);
      if (unique) {
        const __m256i allowed = _mm256_mulhi_epu16(at(least[j]), scaled);
        const __m256i excess = _mm256_sub_epi16(at(rival[j]), at(least[j]));
        const __m256i within = _mm256_cmpeq_epi16(_mm256_subs_epu16(excess, allowed), zero);
        codes[j] = _mm256_andnot_si256(within, codes[j]);
      }
    }
    static_assert(kTile == 2);
    // Codes are below 256: the packing saturates none of them.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(codes[0], codes[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes_ + static_cast<size_t>(t0) * kLanes),
                        bytes);
  }
#endif

  // The codes of the stretches back into the row, 16 columns of each stretch a pass, by the
  // lay-out's shuffles undone, while the pass ends inside the row; the rest a byte at a time.
  // On x86 the last pass, where the stretch is not a whole number of them, takes the stretch's last
  // 16 columns, over some that the pass before wrote.
  void Write(int y) const {
    uint8_t* const row = PlaneOf<uint8_t>(operands_.disparity).pixel(g_.begin, y);
    const int stretch = stretch_, count = count_;
    int done[kLanes] = {};  // The columns of each stretch written.
#if defined(__AVX2__)
    for (int pass = 0; pass < stretch; pass += 16) {
      const int t0 = std::min(pass, stretch - 16);
#else
    for (int t0 = 0; t0 + 16 <= stretch; t0 += 16) {
#endif
      Block lanes[kLanes];
      const uint8_t* const codes = codes_ + static_cast<size_t>(t0) * kLanes;
#if defined(__AVX2__)
      // On x86, 16 stretches, turned back as Enter turned the rows.
      __m256i pairs[kLanes / 2];
      TurnedPairs(codes, 16, pairs);
      for (int k = 0; k < kLanes / 2; ++k) {
        lanes[2 * k] = reinterpret_cast<Block>(_mm256_castsi256_si128(pairs[k]));
        lanes[2 * k + 1] = reinterpret_cast<Block>(_mm256_extracti128_si256(pairs[k], 1));
      }
#else
      for (int j = 0; j < kLanes; ++j) lanes[j] = Lanes<uint8_t, 16>::Load(codes + 16 * j);
      // By the even and odd bytes, as many rounds as the stretches have bits.
      for (int round = 1; round < kLanes; round *= 2) {
        Block sorted[kLanes];
        for (int j = 0; j < kLanes / 2; ++j) {
          const Block a = lanes[2 * j], b = lanes[2 * j + 1];
          sorted[j] = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24,
                                              26, 28, 30);
          sorted[j + kLanes / 2] = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19,
                                                           21, 23, 25, 27, 29, 31);
        }
        for (int j = 0; j < kLanes; ++j) lanes[j] = sorted[j];
      }
#endif
      // The stretches whose 16 columns from t0 end inside the row.
      const int whole = count - t0 - 16 < 0 ? 0 : std::min((count - t0 - 16) / stretch + 1, kLanes);
      uint8_t* to = row + t0;
      for (int i = 0; i < whole; ++i, to += stretch) {
        Lanes<uint8_t, 16>::Store(to, lanes[i]);
        done[i] = t0 + 16;
      }
    }
    for (int i = 0; i < kLanes; ++i) {
      const int begin = i * stretch, end = std::min(begin + stretch, count);
      for (int o = begin + done[i]; o < end; ++o) row[o] = codes_[(o - begin) * kLanes + i];
    }
  }

  const StereoBMOperands& operands_;
  const ZolvicStereoBMParam& param_;
  const MatchGeometry g_;
  const int half_, count_, stretch_, span_, right_span_, slots_, first_, from_, to_;
  uint16_t* columns_ = nullptr;  // Of each candidate and the texture, span_ vectors each.
  uint16_t* carry_ = nullptr;    // The last window of the tile before, of each.
  uint8_t* codes_ = nullptr;     // Of each vector of the stretches.
  uint8_t* padded_ = nullptr;    // A row with its ends repeated, indexed by the image's columns.
  uint8_t* ring_ = nullptr;      // The rows of the windows and the one before, laid out.
  uint8_t* flat_ = nullptr;
  uint8_t* pairs_ = nullptr;     // On x86, the bytes of the entering and leaving rows side by side.
  uint16_t* indices_ = nullptr;  // On x86, a vector of each candidate's number.
  // What the codes of every tile take from the parameters.
  struct Coding {
    uint16_t threshold, last_candidate, step;
    uint32_t factor;
  };
  const Coding coding_ = {
      static_cast<uint16_t>(std::clamp(param_.texture_threshold, 0, 65535)),
      static_cast<uint16_t>(g_.candidates - 1), static_cast<uint16_t>(256 / g_.candidates),
      param_.uniqueness_ratio >= 1
          ? static_cast<uint32_t>(PortableRules::LimitFactor(param_.uniqueness_ratio))
          : 0};
};
bool PortableRules::MatchInStretches(const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param,
                                     const MatchGeometry& geometry, size_t bytes) {
  if (!StretchedMatcher::Fits(operands, param, geometry)) return false;
  StretchedMatcher matcher(operands, param, geometry);
  if (matcher.Need() > bytes) return false;
  matcher.Run(operands.buffer);
  return true;
}

}  // namespace

constexpr StereoBMKernelRow kStereoBMNoneRows[] = {
    {{ZOLVIC_MAT_U8, 0}, FindStereoCorrespondenceBMNoneU8, "block match for bokeh preview"},
    {{ZOLVIC_MAT_S16, 0}, FindStereoCorrespondenceBMNoneS16, "block match for bokeh photo"},
};

int MatchBlocksNone(const StereoBMOperands& operands, const ZolvicStereoBMParam& param) {
  ZOLVIC_TRY(CheckStereoBM(operands, param, operands.disparity.type() == ZOLVIC_MAT_S16));
  return MatchBlocks<PortableRules>(operands, param);
}

int FindStereoCorrespondenceBMNone(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                   ZolvicMat* disparity, ZolvicMat* cost,
                                   const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                   int dy1) {
  return RunStereoBMRow(kStereoBMNoneRows, handle, left, right, disparity, cost, param, buffer, dy0,
                        dy1, CallSite(__LINE__, __func__));
}

ZOLVIC_STEREO_BM_KERNEL(FindStereoCorrespondenceBMNoneU8, PortableRules, false)
ZOLVIC_STEREO_BM_KERNEL(FindStereoCorrespondenceBMNoneS16, PortableRules, true)

}  // namespace zolvic
