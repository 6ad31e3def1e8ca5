#include "algos/bokeh/arm/stereo_bm.h"

#include <atomic>
#include <type_traits>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "algos/bokeh/core/block_matcher.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

template <typename Sum>
struct SumLanes;

template <>
struct SumLanes<uint16_t> : Neon<uint16_t> {
  static Vector Less(Vector a, Vector b) { return vcltq_u16(a, b); }
  static Vector Select(Vector mask, Vector a, Vector b) { return vbslq_u16(mask, a, b); }
  static void AddTo(uint16_t* sums, uint16x8_t change) { Store(sums, Add(Load(sums), change)); }
};

template <>
struct SumLanes<uint32_t> : Neon<uint32_t> {
  static Vector Less(Vector a, Vector b) { return vcltq_u32(a, b); }
  static Vector Select(Vector mask, Vector a, Vector b) { return vbslq_u32(mask, a, b); }
  static void AddTo(uint32_t* sums, uint16x8_t change) {
    const int16x8_t signed_change = vreinterpretq_s16_u16(change);
    Store(sums, Add(Load(sums), vreinterpretq_u32_s32(vmovl_s16(vget_low_s16(signed_change)))));
    Store(sums + 4, Add(Load(sums + 4), vreinterpretq_u32_s32(vmovl_high_s16(signed_change))));
  }
};

// Calls f with std::integral_constant<int, groups>, for 1 to kMaxGroups groups.
constexpr int kMaxGroups = 8;
template <typename F, int kGroups = 1>
void WithGroups(int groups, F f) {
  if constexpr (kGroups <= kMaxGroups) {
    if (groups == kGroups) return f(std::integral_constant<int, kGroups>{});
    WithGroups<F, kGroups + 1>(groups, f);
  }
}

// The sums of 8 * kGroups candidates of one column: those of candidate d in lane d % 8 of vector
// d / 8.
template <int kGroups>
struct Groups {
  uint16x8_t lanes[kGroups];

  // The smallest lane, in every lane.
  uint16x8_t Least() const {
    uint16x8_t least = lanes[0];
    for (int v = 1; v < kGroups; ++v) least = vminq_u16(least, lanes[v]);
    return vdupq_n_u16(vminvq_u16(least));
  }
};

struct NeonRules {
  static constexpr int kRivalOffset = -1;

  // Where the candidates come in whole groups of eight (up to kMaxGroups of them) and the sums
  // have 16 bits (the matcher asks only then), each column keeps the sums of all its candidates
  // side by side, which its right pixels are too: one vector step serves eight candidates, and a
  // window moves along the row by one column in and one out.
  static constexpr bool kGroupsCandidates = true;
  static constexpr bool kPlainEdges = false;
  static constexpr bool kStretches = false;
  static constexpr bool kRanksAllCandidates = false;
  static bool Grouped(int candidates) {
    return candidates % 8 == 0 && candidates <= 8 * kMaxGroups;
  }

  // Adds one row's differences to the sums of every window column and takes another's out.
  static void SlideGroups(const MatchGeometry& g, const uint8_t* left_in, const uint8_t* right_in,
                          const uint8_t* left_out, const uint8_t* right_out, uint16_t* columns) {
    WithGroups(g.candidates / 8, [&](auto groups) {
      constexpr int kCandidates = 8 * decltype(groups)::value;
      const int first = g.begin - g.half_window, last = g.end + g.half_window;
      // Window column c, left column l, and the right column of the first candidate r.
      const auto column = [&](int c, int l, int r) {
        uint16_t* sums = columns + (c - first) * kCandidates;
        const uint8x16_t in = vdupq_n_u8(left_in[l]), out = vdupq_n_u8(left_out[l]);
        const uint8_t *in_right = right_in + r, *out_right = right_out + r;
        // sums += a - b, lane by lane, with the bytes widened by interleaving them with zeros.
        const auto add = [&](int d, uint8x16_t a, uint8x16_t b, bool high) {
          const uint8x16_t zero = vdupq_n_u8(0);
          const uint16x8_t wide_a =
              vreinterpretq_u16_u8(high ? vzip2q_u8(a, zero) : vzip1q_u8(a, zero));
          const uint16x8_t wide_b =
              vreinterpretq_u16_u8(high ? vzip2q_u8(b, zero) : vzip1q_u8(b, zero));
          vst1q_u16(sums + d, vsubq_u16(vaddq_u16(vld1q_u16(sums + d), wide_a), wide_b));
        };
        int d = 0;
        for (; d + 16 <= kCandidates; d += 16) {
          const uint8x16_t a = vabdq_u8(in, vld1q_u8(in_right + d));
          const uint8x16_t b = vabdq_u8(out, vld1q_u8(out_right + d));
          add(d, a, b, false);
          add(d + 8, a, b, true);
        }
        if (d < kCandidates) {
          // The last eight candidates: the upper half of the bytes is not read.
          const uint8x16_t a =
              vcombine_u8(vabd_u8(vget_low_u8(in), vld1_u8(in_right + d)), vdup_n_u8(0));
          const uint8x16_t b =
              vcombine_u8(vabd_u8(vget_low_u8(out), vld1_u8(out_right + d)), vdup_n_u8(0));
          add(d, a, b, false);
        }
      };
      const auto edge = [&](int c) {
        column(c, std::clamp(c, 0, g.width - 1),
               std::clamp(c - g.max_disp, 0, g.width - kCandidates));
      };
      for (int c = first; c < g.plain_begin; ++c) edge(c);
      for (int c = g.plain_begin; c < g.plain_end; ++c) column(c, c, c - g.max_disp);
      for (int c = g.plain_end; c < last; ++c) edge(c);
    });
  }

  // For each of `count` pixels, from the sums of the window columns that start at its own: the
  // best sum and its candidate, the first of equals, and the best of the candidates not beside it
  // when `rivals`; and each candidate's window sum into its row of `windows` when given.
  static void RankGroups(const uint16_t* columns, int candidates, int window, int count,
                         bool rivals, uint16_t* best, uint16_t* winner, uint16_t* rival,
                         const PlaneView<uint16_t>* windows) {
    WithGroups(candidates / 8, [&](auto groups) {
      constexpr int kGroups = decltype(groups)::value, kCandidates = 8 * kGroups;
      static constexpr uint16_t kLane[8] = {0, 1, 2, 3, 4, 5, 6, 7};
      uint16x8_t index[kGroups];
      for (int v = 0; v < kGroups; ++v) index[v] = vaddq_u16(vld1q_u16(kLane), vdupq_n_u16(8 * v));
      // beside[b]: all ones in the lanes of b - 1, b and b + 1.
      Groups<kGroups> beside[kCandidates];
      for (int b = 0; b < kCandidates; ++b) {
        for (int v = 0; v < kGroups; ++v) {
          beside[b].lanes[v] = vcleq_u16(
              vsubq_u16(index[v], vdupq_n_u16(static_cast<uint16_t>(b - 1))), vdupq_n_u16(2));
        }
      }

      // The sums of the window's columns but its last, which each pixel adds and then takes out
      // its first.
      Groups<kGroups> sums;
      for (int v = 0; v < kGroups; ++v) sums.lanes[v] = vdupq_n_u16(0);
      const auto add = [&](const uint16_t* column) {
        for (int v = 0; v < kGroups; ++v) {
          sums.lanes[v] = vaddq_u16(sums.lanes[v], vld1q_u16(column + 8 * v));
        }
      };
      for (int k = 0; k + 1 < window; ++k) add(columns + k * kCandidates);
      for (int i = 0; i < count; ++i) {
        add(columns + (i + window - 1) * kCandidates);
        const Groups<kGroups> pixel = sums;
        for (int v = 0; v < kGroups; ++v) {
          sums.lanes[v] = vsubq_u16(sums.lanes[v], vld1q_u16(columns + i * kCandidates + 8 * v));
        }
        const uint16x8_t least = pixel.Least();
        // The least index among the lanes that hold the least sum.
        uint16x8_t first = vornq_u16(index[0], vceqq_u16(pixel.lanes[0], least));
        for (int v = 1; v < kGroups; ++v) {
          first = vminq_u16(first, vornq_u16(index[v], vceqq_u16(pixel.lanes[v], least)));
        }
        const uint16_t b = vminvq_u16(first);
        best[i] = vgetq_lane_u16(least, 0);
        winner[i] = b;
        if (rivals) {
          uint16x8_t others = vorrq_u16(pixel.lanes[0], beside[b].lanes[0]);
          for (int v = 1; v < kGroups; ++v) {
            others = vminq_u16(others, vorrq_u16(pixel.lanes[v], beside[b].lanes[v]));
          }
          rival[i] = vminvq_u16(others);
        }
        if (windows) {
          uint16_t all[kCandidates];
          for (int v = 0; v < kGroups; ++v) vst1q_u16(all + 8 * v, pixel.lanes[v]);
          for (int d = 0; d < kCandidates; ++d) windows->row(d)[i] = all[d];
        }
      }
    });
  }

  // The candidates of a column are always neighbours in the right image.
  static int RightColumn(const MatchGeometry& g, int c, int d) {
    return std::clamp(c - g.max_disp, 0, g.width - g.candidates) + d;
  }

  static constexpr int kLimitScale = 100;
  static int LimitFactor(int ratio) { return ratio; }

  template <typename Sum>
  static void Slide(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                    const uint8_t* right_out, int count, Sum* sums) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<Sum, uint16_t>) {
      if (count >= 16) return SlideSixteens(left_in, right_in, left_out, right_out, count, sums);
    }
#endif
    const auto vector = [&](int i) {
      const uint8x16_t in = vabdq_u8(vld1q_u8(left_in + i), vld1q_u8(right_in + i));
      const uint8x16_t out = vabdq_u8(vld1q_u8(left_out + i), vld1q_u8(right_out + i));
      SumLanes<Sum>::AddTo(sums + i, vsubl_u8(vget_low_u8(in), vget_low_u8(out)));
      SumLanes<Sum>::AddTo(sums + i + 8, vsubl_u8(vget_high_u8(in), vget_high_u8(out)));
    };
    ForEachStep<16>(count, vector, [&](int i) {
      sums[i] += std::abs(left_in[i] - right_in[i]) - std::abs(left_out[i] - right_out[i]);
    });
  }

#if defined(__AVX2__)
  // On x86, 16 columns a step in one 256-bit vector of their changes.
  static __m128i Bytes(const uint8_t* row) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  }
  static __m256i Changes(__m128i left_in, __m128i right_in, __m128i left_out, __m128i right_out) {
    const auto distance = [](__m128i a, __m128i b) {
      return _mm256_cvtepu8_epi16(_mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b)));
    };
    return _mm256_sub_epi16(distance(left_in, right_in), distance(left_out, right_out));
  }

  // The changes of 32 columns, in two vectors of 16: the distances in bytes, each of the entering
  // row beside that of the leaving one, and their differences by one multiply-add of the pair with
  // 1 and -1.
  static __m256i Bytes32(const uint8_t* row) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
  }
  static void Changes32(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                        const uint8_t* right_out, __m256i& low, __m256i& high) {
    Changes32(Bytes32(left_in), Bytes32(right_in), Bytes32(left_out), Bytes32(right_out), low,
              high);
  }
  static void Changes32(__m256i left_in, __m256i right_in, __m256i left_out, __m256i right_out,
                        __m256i& low, __m256i& high) {
    const auto distance = [](__m256i x, __m256i y) {
      return _mm256_sub_epi8(_mm256_max_epu8(x, y), _mm256_min_epu8(x, y));
    };
    const __m256i in = distance(left_in, right_in), out = distance(left_out, right_out);
    const __m256i plus_minus = _mm256_set1_epi16(static_cast<int16_t>(0xff01));
    // Columns 0 to 7 and 16 to 23, then 8 to 15 and 24 to 31.
    const __m256i first = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(in, out), plus_minus);
    const __m256i second = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(in, out), plus_minus);
    low = _mm256_permute2x128_si256(first, second, 0x20);
    high = _mm256_permute2x128_si256(first, second, 0x31);
  }

  // Slide of at least 16 columns, 32 a step and at the end 16 or 32, with the columns past the
  // last whole step in one more step of 16 that ends at the last column: no column a step by
  // itself. That step and the whole one before it load their sums before either stores, as a load
  // that overlaps a store just made waits for it; so both store the same sums in the columns they
  // share.
  static void SlideSixteens(const uint8_t* left_in, const uint8_t* right_in,
                            const uint8_t* left_out, const uint8_t* right_out, int count,
                            uint16_t* sums) {
    const auto slid = [&](int i) {
      return _mm256_add_epi16(Load16(sums + i), Changes(Bytes(left_in + i), Bytes(right_in + i),
                                                        Bytes(left_out + i), Bytes(right_out + i)));
    };
    const auto slid32 = [&](int i, __m256i& low, __m256i& high) {
      Changes32(left_in + i, right_in + i, left_out + i, right_out + i, low, high);
      low = _mm256_add_epi16(Load16(sums + i), low);
      high = _mm256_add_epi16(Load16(sums + i + 16), high);
    };
    int i = 0;
    __m256i low, high;
    for (; count - i >= 48; i += 32) {
      slid32(i, low, high);
      Store16(sums + i, low);
      Store16(sums + i + 16, high);
    }
    const int left = count - i, last = count - 16;
    if (left == 16) return Store16(sums + i, slid(i));
    if (left < 32) {
      const __m256i whole = slid(i), rest = slid(last);
      Store16(sums + i, whole);
      return Store16(sums + last, rest);
    }
    slid32(i, low, high);
    if (left == 32) {
      Store16(sums + i, low);
      return Store16(sums + i + 16, high);
    }
    const __m256i rest = slid(last);
    Store16(sums + i, low);
    Store16(sums + i + 16, high);
    Store16(sums + last, rest);
  }

  // Slide for the plain columns of every candidate's rows at once, where there are more than 32
  // and fewer than 48 of them, as in the depth stage's strip: a step of 32 and one of 16 that
  // ends at the last column, as SlideSixteens takes them, with the left rows' bytes, the same for
  // every candidate, loaded once. Candidate d's right pixels start d columns on, its sums `pitch`
  // further. False for other counts, which Slide takes.
  static constexpr bool kSlidesPlainRows = true;
  static bool SlidePlainRows(const uint8_t* left_in, const uint8_t* right_in,
                             const uint8_t* left_out, const uint8_t* right_out, int count,
                             int candidates, uint16_t* sums, ptrdiff_t pitch) {
    if (count <= 32 || count >= 48) return false;
    const int last = count - 16;
    const __m256i in_left = Bytes32(left_in), out_left = Bytes32(left_out);
    // The last step's entering row in the low half and its leaving row in the high one: both
    // distances at once, then each column's pair of them side by side for the multiply-add.
    const __m256i last_left = Halves(left_in + last, left_out + last);
    const __m256i side_by_side =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                         11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i plus_minus = _mm256_set1_epi16(static_cast<int16_t>(0xff01));
    for (int d = 0; d < candidates; ++d, sums += pitch) {
      __m256i low, high;
      Changes32(in_left, Bytes32(right_in + d), out_left, Bytes32(right_out + d), low, high);
      low = _mm256_add_epi16(Load16(sums), low);
      high = _mm256_add_epi16(Load16(sums + 16), high);
      const __m256i last_right = Halves(right_in + d + last, right_out + d + last);
      const __m256i distances = _mm256_sub_epi8(_mm256_max_epu8(last_left, last_right),
                                                _mm256_min_epu8(last_left, last_right));
      // Columns 0 to 7 of both rows in the low half, 8 to 15 in the high one.
      const __m256i paired =
          _mm256_shuffle_epi8(_mm256_permute4x64_epi64(distances, 0b11011000), side_by_side);
      const __m256i rest =
          _mm256_add_epi16(Load16(sums + last), _mm256_maddubs_epi16(paired, plus_minus));
      Store16(sums, low);
      Store16(sums + 16, high);
      Store16(sums + last, rest);
    }
    return true;
  }

  // 16 bytes of `low` and of `high`, in the halves of a register.
  static __m256i Halves(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Bytes(low)), Bytes(high), 1);
  }

  // KeepBest and KeepRival on x86, 16 sums a step, for a count of whole steps.
  static __m256i Load16(const uint16_t* sums) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
  }
  static void Store16(uint16_t* sums, __m256i lanes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), lanes);
  }
  // All ones in the lanes where a is at least b.
  static __m256i AtLeast(__m256i a, __m256i b) {
    return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a);
  }
  static void KeepBestSixteens(const uint16_t* sums, uint16_t d, int count, uint16_t* best,
                               uint16_t* winner) {
    const __m256i candidate = _mm256_set1_epi16(static_cast<int16_t>(d));
    for (int i = 0; i < count; i += 16) {
      const __m256i sum = Load16(sums + i), least = Load16(best + i);
      Store16(winner + i, _mm256_blendv_epi8(candidate, Load16(winner + i), AtLeast(sum, least)));
      Store16(best + i, _mm256_min_epu16(sum, least));
    }
  }
  static void KeepRivalSixteens(const uint16_t* sums, uint16_t d, const uint16_t* winner, int count,
                                uint16_t* rival) {
    const __m256i before = _mm256_set1_epi16(static_cast<int16_t>(d - 1));
    const __m256i three = _mm256_set1_epi16(3);
    for (int i = 0; i < count; i += 16) {
      // Not beside: winner - (d - 1) is at least 3, in 16 bits.
      const __m256i far = AtLeast(_mm256_sub_epi16(Load16(winner + i), before), three);
      const __m256i beside = _mm256_andnot_si256(far, _mm256_set1_epi16(-1));
      Store16(rival + i,
              _mm256_min_epu16(Load16(rival + i), _mm256_max_epu16(Load16(sums + i), beside)));
    }
  }

  // take(integral_constant<int, window>) for an odd window from kWindow on; 15 and above as 15.
  template <int kWindow = 1, typename Take>
  [[gnu::always_inline]] static void WithOddWindow(int window, Take&& take) {
    if constexpr (kWindow >= 15) {
      take(std::integral_constant<int, 15>{});
    } else if (window == kWindow) {
      take(std::integral_constant<int, kWindow>{});
    } else {
      WithOddWindow<kWindow + 2>(window, take);
    }
  }

  // The ranking of 16-bit sums, where the candidates are not grouped: for each block of 16
  // columns, one pass over the candidates that sums each window whole from its columns (a
  // vector of each column added from memory) and keeps the least, its candidate and the rival in
  // registers. The rival is kept as the candidates come: a new leader takes the least of those
  // before its left neighbour, which is where the least stood two candidates earlier.
  static constexpr bool kRanksSixteens = true;
  template <int kWindow>
  static __m256i WindowOf(const uint16_t* columns) {
    __m256i sum = Load16(columns);
    for (int k = 1; k < kWindow; ++k) sum = _mm256_add_epi16(sum, Load16(columns + k));
    return sum;
  }
  template <int kWindow>
  static void RankSixteens(const PlaneView<uint16_t>& columns, const PlaneView<uint16_t>& windows,
                           int candidates, int count, bool rivals, bool keep, uint16_t* best,
                           uint16_t* winner, uint16_t* rival) {
    const __m256i one = _mm256_set1_epi16(1), none = _mm256_set1_epi16(-1);
    for (int x = 0; x < count; x += 16) {
      __m256i least = none, before = none, other = none, leader = _mm256_setzero_si256();
      // The candidate before d, none before the first.
      __m256i d = _mm256_setzero_si256(), previous = none;
      // Two candidates a pass, so that what one hands to the next needs no copies of registers.
#pragma GCC unroll 2
      for (int c = 0; c < candidates; ++c) {
        const __m256i sum = WindowOf<kWindow>(columns.row(c) + x);
        if (keep) Store16(windows.row(c) + x, sum);
        const __m256i stays = AtLeast(sum, least);
        // Beside the leader: the leader, never past d - 1, is d - 1. Before the first candidate
        // the least is none, and only a sum of none stays, which keeps none either way.
        const __m256i beside = _mm256_cmpeq_epi16(leader, previous);
        const __m256i kept = _mm256_min_epu16(other, _mm256_or_si256(sum, beside));
        other = _mm256_blendv_epi8(before, kept, stays);
        leader = _mm256_blendv_epi8(d, leader, stays);
        before = least;
        least = _mm256_min_epu16(least, sum);
        previous = d;
        d = _mm256_add_epi16(d, one);
      }
      Store16(best + x, least);
      Store16(winner + x, leader);
      Store16(rival + x, rivals ? other : none);
    }
  }
  static void RankSixteens(const PlaneView<uint16_t>& columns, const PlaneView<uint16_t>& windows,
                           int candidates, int window, int count, bool rivals, bool keep,
                           uint16_t* best, uint16_t* winner, uint16_t* rival) {
    const auto rank = [&](auto summed) {
      RankSixteens<decltype(summed)::value>(columns, windows, candidates, count, rivals, keep, best,
                                            winner, rival);
    };
    // Windows of 16-bit sums have at most 15 columns, an odd number.
    WithOddWindow(window, rank);
  }

  // Where the rules slide the edge columns across the candidates, for 16 or more of them.
  static constexpr bool kEdgesAcross = true;
  static bool EdgesAcross(const MatchGeometry& g) { return g.candidates >= 16; }

  // Window column c of left column l, for every candidate at once: its right pixels lie side by
  // side, and each change goes into the sums of its candidate's row, `pitch` apart.
  template <typename Sum>
  static void SlideEdge(const MatchGeometry& g, int c, int l, const uint8_t* left_in,
                        const uint8_t* right_in, const uint8_t* left_out, const uint8_t* right_out,
                        Sum* sums, ptrdiff_t pitch) {
    const int r = RightColumn(g, c, 0), count = g.candidates;
    const __m128i in = _mm_set1_epi8(static_cast<char>(left_in[l]));
    const __m128i out = _mm_set1_epi8(static_cast<char>(left_out[l]));
    alignas(32) int16_t change[16];
    const auto add = [&](int d, int from) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(change),
                         Changes(in, Bytes(right_in + r + d), out, Bytes(right_out + r + d)));
      for (int k = from; k < 16; ++k) sums[(d + k) * pitch] += static_cast<Sum>(change[k]);
    };
    int d = 0;
    for (; d + 16 <= count; d += 16) add(d, 0);
    if (d < count) add(count - 16, d - (count - 16));
  }

  // Window columns c to c + 3, those of lanes `from` to `to` of them, for every candidate at once:
  // the changes of each column for 16 candidates, turned so that the four columns of each
  // candidate lie side by side and go into its row of sums in one step. The other lanes add
  // nothing.
  static void SlideEdgeFour(const MatchGeometry& g, int c, int from, int to, const uint8_t* left_in,
                            const uint8_t* right_in, const uint8_t* left_out,
                            const uint8_t* right_out, uint16_t* sums, ptrdiff_t pitch) {
    const int count = g.candidates;
    __m128i in[4], out[4];
    int r[4];
    for (int k = 0; k < 4; ++k) {
      const int l = std::clamp(c + k, 0, g.width - 1);
      in[k] = _mm_set1_epi8(static_cast<char>(left_in[l]));
      out[k] = _mm_set1_epi8(static_cast<char>(left_out[l]));
      r[k] = RightColumn(g, c + k, 0);
    }
    const auto changes = [&](int k, int d) {
      if (k < from || k >= to) return _mm256_setzero_si256();
      return Changes(in[k], Bytes(right_in + r[k] + d), out[k], Bytes(right_out + r[k] + d));
    };
    // Candidates d and d + 1 but those below `skip`: the four columns of each, in 64 bits.
    const auto add = [&](int d, int skip, __m128i pair) {
      if (skip >= 2) return;
      uint16_t* const first = sums + d * pitch;
      uint16_t* const second = first + pitch;
      if (skip == 1) {
        const __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second));
        return _mm_storel_epi64(reinterpret_cast<__m128i*>(second),
                                _mm_add_epi16(sum, _mm_unpackhi_epi64(pair, pair)));
      }
      // By 64-bit loads and stores of integers, which take any address.
      const __m128i both =
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
      const __m128i sum = _mm_add_epi16(both, pair);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(first), sum);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi64(sum, sum));
    };
    const auto block = [&](int d, int skip) {
      const __m256i c0 = changes(0, d), c1 = changes(1, d), c2 = changes(2, d), c3 = changes(3, d);
      const __m256i low01 = _mm256_unpacklo_epi16(c0, c1), high01 = _mm256_unpackhi_epi16(c0, c1);
      const __m256i low23 = _mm256_unpacklo_epi16(c2, c3), high23 = _mm256_unpackhi_epi16(c2, c3);
      // Candidates 0 and 1 beside 8 and 9, then 2 and 3 beside 10 and 11, and so on.
      const __m256i pairs[4] = {
          _mm256_unpacklo_epi32(low01, low23), _mm256_unpackhi_epi32(low01, low23),
          _mm256_unpacklo_epi32(high01, high23), _mm256_unpackhi_epi32(high01, high23)};
      for (int p = 0; p < 4; ++p) {
        add(d + 2 * p, skip - 2 * p, _mm256_castsi256_si128(pairs[p]));
        add(d + 8 + 2 * p, skip - 8 - 2 * p, _mm256_extracti128_si256(pairs[p], 1));
      }
    };
    int d = 0;
    for (; d + 16 <= count; d += 16) block(d, 0);
    if (d + 2 < count) return block(count - 16, d - (count - 16));
    // One or two candidates left: their columns one by one, where a block would take all 16.
    for (; d < count; ++d) {
      uint16_t* const row = sums + d * pitch;
      for (int k = from; k < to; ++k) {
        const int l = std::clamp(c + k, 0, g.width - 1), r_k = r[k] + d;
        row[k] += std::abs(left_in[l] - right_in[r_k]) - std::abs(left_out[l] - right_out[r_k]);
      }
    }
  }

  // The run of window columns `from` to `to`, whose rows of sums start at `sums` and have `room`
  // columns from there: four columns a step, and the last as one step that ends at the run's end
  // or, in a run of fewer, that reaches past it where the rows have room.
  template <typename Sum>
  static void SlideEdges(const MatchGeometry& g, int from, int to, const uint8_t* left_in,
                         const uint8_t* right_in, const uint8_t* left_out, const uint8_t* right_out,
                         Sum* sums, ptrdiff_t pitch, int room) {
    int c = from;
    if constexpr (std::is_same_v<Sum, uint16_t>) {
      const auto four = [&](int at, int lanes_from, int lanes_to) {
        SlideEdgeFour(g, at, lanes_from, lanes_to, left_in, right_in, left_out, right_out,
                      sums + (at - from), pitch);
      };
      for (; c + 4 <= to; c += 4) four(c, 0, 4);
      if (c == to) return;
      if (to - from >= 4) return four(to - 4, 4 - (to - c), 4);
      if (c - from + 4 <= room) return four(c, 0, to - c);
    }
    for (; c < to; ++c) {
      SlideEdge(g, c, std::clamp(c, 0, g.width - 1), left_in, right_in, left_out, right_out,
                sums + (c - from), pitch);
    }
  }
#endif

  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    SlideWindows(columns, window, count, sums);
  }

  template <typename Sum>
  static void KeepBest(const Sum* sums, Sum d, int count, Sum* best, Sum* winner) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<Sum, uint16_t>)
      return KeepBestSixteens(sums, d, count, best, winner);
#endif
    using V = SumLanes<Sum>;
    for (int i = 0; i < count; i += V::kLanes) {
      const auto sum = V::Load(sums + i), least = V::Load(best + i);
      V::Store(winner + i, V::Select(V::Less(sum, least), V::Dup(d), V::Load(winner + i)));
      V::Store(best + i, V::Min(sum, least));
    }
  }

  template <typename Sum>
  static void KeepRival(const Sum* sums, Sum d, const Sum* winner, int count, Sum* rival) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<Sum, uint16_t>)
      return KeepRivalSixteens(sums, d, winner, count, rival);
#endif
    using V = SumLanes<Sum>;
    for (int i = 0; i < count; i += V::kLanes) {
      const auto beside = V::Less(V::Sub(V::Load(winner + i), V::Dup(d - 1)), V::Dup(3));
      V::Store(rival + i, V::Min(V::Load(rival + i), V::Max(V::Load(sums + i), beside)));
    }
  }
};

}  // namespace

ZOLVIC_STEREO_BM_KERNEL(FindStereoCorrespondenceBMNeonU8, NeonRules, false)
ZOLVIC_STEREO_BM_KERNEL(FindStereoCorrespondenceBMNeonS16, NeonRules, true)

// One copy, for the stripes and for the calling thread. A stripe that could not be cropped has
// no images.
[[gnu::noinline]] int FindStereoCorrespondenceBMNeon(ZolvicBokehHandle* handle, ZolvicMat* left,
                                                     ZolvicMat* right, ZolvicMat* disparity,
                                                     ZolvicMat* cost,
                                                     const ZolvicStereoBMParam* param, void* buffer,
                                                     int dy0, int dy1) {
  static constexpr StereoBMKernelRow kRows[] = {
      {{ZOLVIC_MAT_U8, 0}, FindStereoCorrespondenceBMNeonU8, "block match for bokeh preview"},
      {{ZOLVIC_MAT_S16, 0}, FindStereoCorrespondenceBMNeonS16, "block match for bokeh photo"},
  };
  return RunStereoBMRow(kRows, handle, left, right, disparity, cost, param, buffer, dy0, dy1,
                        CallSite(__LINE__, __func__));
}

int BMTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull(CallSite(__LINE__, __func__));
  auto& stripe = *static_cast<BMStripeTask*>(task->arg);
  stripe.status = Guarded([&] {
    const int rows = stripe.left ? stripe.dy0 + stripe.left->height() + stripe.dy1 : 0;
    const StripeSlice slice(StereoBMBufferBytes(*stripe.param, rows));
    return FindStereoCorrespondenceBMNeon(stripe.handle, stripe.left, stripe.right,
                                          stripe.disparity, stripe.cost, stripe.param,
                                          stripe.buffer, stripe.dy0, stripe.dy1);
  });
  ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                     ZolvicMat* disparity, ZolvicMat* cost,
                                     const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                     int dy1) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !left || !right || !disparity || !param || !buffer) return FailNull(site);
  const int n = handle->thread_num;
  if (n < 1 || !handle->pool || !handle->token) {
    return FindStereoCorrespondenceBMNeon(handle, left, right, disparity, cost, param, buffer, dy0,
                                          dy1);
  }
  auto* records = static_cast<BMStripeTask*>(ZolvicAllocateHeap(sizeof(BMStripeTask) * n));
  auto* copies =
      static_cast<ZolvicStereoBMParam*>(ZolvicAllocateHeap(sizeof(ZolvicStereoBMParam) * n));
  if (!records || !copies) {
    ZolvicFree(records);
    ZolvicFree(copies);
    return FailNull(site);
  }
  const int height = left->height(), width = left->width();
  const size_t slice = StereoBMBufferBytes(*param, height);
  const auto crop = [&](const ZolvicMat* mat, int begin, int end) -> ZolvicMat* {
    return mat ? ZolvicCropMat(mat, 0, {0, begin}, {width, end - begin}) : nullptr;
  };
  int queued = ZOLVIC_OK;
  for (int i = 0; i < n; ++i) {
    const int begin = std::min(i * height / n, height);
    const int end = std::min((i + 1) * height / n, height);
    copies[i] = *param;
    copies[i].aux0 = crop(param->aux0, begin, end);
    copies[i].aux1 = crop(param->aux1, begin, end);
    copies[i].aux2 = crop(param->aux2, begin, end);
    records[i] = {ZOLVIC_OK,
                  handle,
                  crop(left, begin, end),
                  crop(right, begin, end),
                  crop(disparity, begin, end),
                  crop(cost, begin, end),
                  static_cast<uint8_t*>(buffer) + i * slice,
                  begin,
                  height - end,
                  &copies[i]};
    const ZolvicTask task = {BMTaskCallBack, &records[i], handle->token};
    if (ZolvicWorkerPoolAddTask(handle->pool.get(), &task) != ZOLVIC_OK) {
      queued = PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicWorkerPoolAddTask failed", site);
    }
  }
  ZolvicTaskTokenSyncWait(handle->token);
  int result = queued;
  for (int i = 0; i < n; ++i) {
    result |= records[i].status;
    for (ZolvicMat** mat : {&records[i].left, &records[i].right, &records[i].disparity,
                            &records[i].cost, &copies[i].aux0, &copies[i].aux1, &copies[i].aux2}) {
      ZolvicDeleteMat(mat);
    }
  }
  ZolvicFree(copies);
  ZolvicFree(records);
  return result;
}

}  // namespace zolvic
