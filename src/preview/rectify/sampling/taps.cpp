#include "preview/rectify/sampling/taps.h"

#include <algorithm>

#include "basic/utils/neon.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic::rectify {
namespace {

#if !defined(__AVX2__)
bool GatherGroup(const GrayView& src, const int16_t* xy, uint16_t* upper, uint16_t* lower) {
  uint16x8_t upper_taps;
  uint16x8_t lower_taps;
  if (!PickGroup(src, xy, upper_taps, lower_taps)) return false;
  vst1q_u16(upper, upper_taps);
  vst1q_u16(lower, lower_taps);
  return true;
}
#endif

#if defined(__AVX2__)
// The constants of GatherGroups, which a caller's loop makes once.
struct GroupConstants {
  // Each half's x in its low 8 bytes and y in its high ones.
  __m256i split = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5,
                                   8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  __m256i last_dx = _mm256_set1_epi16(kWindowWidth - 2);  // The last x within the window,
  __m256i last_dy = _mm256_set1_epi16(1);                 // and the last y.
  __m256i right = _mm256_set1_epi16(0x100);               // Adds 1 to each pair's second byte.

  // Hidden from the compiler, which would otherwise make them again in every pass.
  void Hold() { asm("" : "+x"(split), "+x"(last_dx), "+x"(last_dy), "+x"(right)); }
};

// A map is smooth, so eight neighbours nearly always read within one window of 16 x 3 pixels, from
// which byte shuffles pick their taps: two groups of positions at once, each in a half of the
// processor's 32-byte registers, whose shuffles keep to their halves, their x in `xs` and their y
// in `ys`, and (left, top) and (next_left, next_top) the corners of their windows. The taps of
// both go to 16 entries from `upper` and `lower`. False when either group reads outside its
// window. Taken in whole by its callers: called, it made the warp a tenth slower.
// With `kHalves` each half's taps go in halves (see GatherTapsInFours), else in pairs.
template <bool kHalves = false>
[[gnu::always_inline]] inline bool PickGroups(const GrayView& src, __m256i xs, __m256i ys, int left,
                                              int top, int next_left, int next_top, uint16_t* upper,
                                              uint16_t* lower, const GroupConstants& constants) {
  if ((left | top | next_left | next_top) < 0 || std::max(top, next_top) > src.height - 3) {
    return false;
  }
  const auto halves = [](__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  };
  // The corners in every lane of their halves, found again from the positions there: a lane of
  // each half spread over the half by a byte shuffle of its two bytes, 2 lane and 2 lane + 1.
  const auto spread = [](__m256i lanes, int lane) {
    return _mm256_shuffle_epi8(lanes,
                               _mm256_set1_epi16(static_cast<int16_t>(257 * 2 * lane + 256)));
  };
  const __m256i lefts = _mm256_min_epi16(
      spread(xs, 0), _mm256_set1_epi16(static_cast<int16_t>(src.width - kWindowWidth)));
  const __m256i tops = _mm256_min_epi16(spread(ys, 0), spread(ys, kGroup - 1));
  const __m256i dx = _mm256_subs_epi16(xs, lefts);
  const __m256i dy = _mm256_subs_epi16(ys, tops);
  const __m256i beyond = _mm256_or_si256(_mm256_subs_epu16(dx, constants.last_dx),
                                         _mm256_subs_epu16(dy, constants.last_dy));
  if (_mm256_testz_si256(beyond, beyond) == 0) return false;

  // Each position's left byte and the one after it (`last_dy` holds 1), in pairs or in halves.
  const __m256i pairs =
      kHalves ? _mm256_packus_epi16(dx, _mm256_add_epi16(dx, constants.last_dy))
              : _mm256_add_epi16(_mm256_or_si256(dx, _mm256_slli_epi16(dx, 8)), constants.right);
  // The windows' rows from their first, so that only those take a multiplication.
  const GrayView here = src.rows(top, top + 3);
  const GrayView next = src.rows(next_top, next_top + 3);
  const auto pick = [&](int row) {
    return _mm256_shuffle_epi8(
        halves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here.row(row) + left)),
               _mm_loadu_si128(reinterpret_cast<const __m128i*>(next.row(row) + next_left))),
        pairs);
  };
  // In halves, the rows' choice of each byte from its position's dy, which is 0 or 1.
  const __m256i at_top = kHalves
                             ? _mm256_cmpeq_epi8(_mm256_packs_epi16(dy, dy), _mm256_setzero_si256())
                             : _mm256_cmpeq_epi16(dy, _mm256_setzero_si256());
  const __m256i middle = pick(1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper),
                      _mm256_blendv_epi8(middle, pick(0), at_top));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower),
                      _mm256_blendv_epi8(pick(2), middle, at_top));
  return true;
}

// PickGroups for the groups of positions at `xy` and `next`, x and y in turn.
[[gnu::always_inline]] inline bool GatherGroups(const GrayView& src, const int16_t* xy,
                                                const int16_t* next, uint16_t* upper,
                                                uint16_t* lower, const GroupConstants& constants) {
  const int left = std::min<int>(xy[0], src.width - kWindowWidth);
  const int top = std::min(xy[1], xy[2 * kGroup - 1]);
  const int next_left = std::min<int>(next[0], src.width - kWindowWidth);
  const int next_top = std::min(next[1], next[2 * kGroup - 1]);
  if ((left | top | next_left | next_top) < 0) return false;
  // Each half's x and y apart, then each group's x and y together.
  const __m256i split = constants.split;
  const __m256i first = _mm256_permute4x64_epi64(
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy)), split),
      0b11011000);
  const __m256i second = _mm256_permute4x64_epi64(
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(next)), split),
      0b11011000);
  return PickGroups(src, _mm256_permute2x128_si256(first, second, 0x20),
                    _mm256_permute2x128_si256(first, second, 0x31), left, top, next_left, next_top,
                    upper, lower, constants);
}

// One group: both halves of GatherGroups take it.
bool GatherGroup(const GrayView& src, const int16_t* xy, uint16_t* upper, uint16_t* lower) {
  alignas(32) uint16_t both[2][2 * kGroup];
  if (!GatherGroups(src, xy, xy, both[0], both[1], GroupConstants{})) return false;
  std::copy_n(both[0], kGroup, upper);
  std::copy_n(both[1], kGroup, lower);
  return true;
}

// Position i of the positions in fours (see GatherTapsInFours): its x, and its y four on.
inline int InFours(int i) { return 2 * kGroup * (i / kGroup) + kGroup * (i % kGroup / 4) + i % 4; }

// PickGroups for the 16 positions in fours from `fours`.
[[gnu::always_inline]] inline bool GatherGroupsInFours(const GrayView& src, const int16_t* fours,
                                                       uint16_t* upper, uint16_t* lower,
                                                       const GroupConstants& constants) {
  const int left = std::min<int>(fours[InFours(0)], src.width - kWindowWidth);
  const int top = std::min(fours[InFours(0) + 4], fours[InFours(kGroup - 1) + 4]);
  const int next_left = std::min<int>(fours[InFours(kGroup)], src.width - kWindowWidth);
  const int next_top = std::min(fours[InFours(kGroup) + 4], fours[InFours(2 * kGroup - 1) + 4]);
  if ((left | top | next_left | next_top) < 0) return false;
  // Each group's x, then its y, then both groups' x and both groups' y.
  const auto apart = [](const int16_t* from) {
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
                                    0b11011000);
  };
  const __m256i first = apart(fours), second = apart(fours + 2 * kGroup);
  return PickGroups<true>(src, _mm256_permute2x128_si256(first, second, 0x20),
                          _mm256_permute2x128_si256(first, second, 0x31), left, top, next_left,
                          next_top, upper, lower, constants);
}

// One group of GatherGroupsInFours, in both halves.
bool GatherGroupInFours(const GrayView& src, const int16_t* fours, uint16_t* upper,
                        uint16_t* lower) {
  const int left = std::min<int>(fours[InFours(0)], src.width - kWindowWidth);
  const int top = std::min(fours[InFours(0) + 4], fours[InFours(kGroup - 1) + 4]);
  const __m256i both = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fours));
  alignas(32) uint16_t taps[2][2 * kGroup];
  if (!PickGroups<true>(src, _mm256_permute4x64_epi64(both, 0b10001000),
                        _mm256_permute4x64_epi64(both, 0b11011101), left, top, left, top, taps[0],
                        taps[1], GroupConstants{})) {
    return false;
  }
  std::copy_n(taps[0], kGroup, upper);
  std::copy_n(taps[1], kGroup, lower);
  return true;
}
#endif

// The taps of `count` positions, x of position i at(i).first and y at(i).second: `groups` picks
// those of two groups from the first's index, `one` those of one.
// With `kHalves` the taps go in halves (see GatherTapsInFours).
template <bool kHalves = false, typename At, typename Groups, typename Group>
[[gnu::always_inline]] inline void Gather(const GrayView& plane, int count, Taps& taps, At at,
                                          [[maybe_unused]] Groups groups, Group one) {
  const auto put = [](uint16_t* entries, int i, uint16_t pair) {
    if constexpr (kHalves) {
      auto* bytes = reinterpret_cast<uint8_t*>(entries) + 2 * kGroup * (i / kGroup) + i % kGroup;
      bytes[0] = static_cast<uint8_t>(pair);
      bytes[kGroup] = static_cast<uint8_t>(pair >> 8);
    } else {
      entries[i] = pair;
    }
  };
  const auto group = [&](int begin) {
    const int end = std::min(begin + kGroup, count);
    if (end - begin == kGroup && one(begin, taps.upper + begin, taps.lower + begin)) return;
    for (int i = begin; i < end; ++i) {
      const auto [x, y] = at(i);
      put(taps.upper, i, PairAt(plane, x, y));
      put(taps.lower, i, PairAt(plane, x, y + 1));
    }
  };
  int begin = 0;
#if defined(__AVX2__)
  GroupConstants constants;
  constants.Hold();
  // The pairs that miss their windows are kept for a loop of their own, so that this one makes no
  // call and keeps its counters and constants in registers.
  int missed[Taps::kCapacity / (2 * kGroup)];
  int misses = 0;
  for (; begin + 2 * kGroup <= count; begin += 2 * kGroup) {
    missed[misses] = begin;
    misses += groups(begin, taps.upper + begin, taps.lower + begin, constants) ? 0 : 1;
  }
  for (int i = 0; i < misses; ++i) {
    group(missed[i]);  // Either may still read within its own window.
    group(missed[i] + kGroup);
  }
#endif
  for (; begin < count; begin += kGroup) group(begin);
}

}  // namespace

void GatherTaps(GrayView src, const int16_t* xy, int count, Taps& taps) {
  const GrayView plane = src;  // A local, which the vector stores cannot alias.
  Gather(
      plane, count, taps, [&](int i) { return std::pair<int, int>(xy[2 * i], xy[2 * i + 1]); },
#if defined(__AVX2__)
      [&](int begin, uint16_t* upper, uint16_t* lower, const GroupConstants& constants) {
        const int16_t* const first = xy + 2 * begin;
        return GatherGroups(plane, first, first + 2 * kGroup, upper, lower, constants);
      },
#else
      nullptr,
#endif
      [&](int begin, uint16_t* upper, uint16_t* lower) {
        return GatherGroup(plane, xy + 2 * begin, upper, lower);
      });
}

#if defined(__AVX2__)
void GatherTapsInFours(GrayView src, const int16_t* fours, int count, Taps& taps) {
  const GrayView plane = src;
  Gather<true>(
      plane, count, taps,
      [&](int i) { return std::pair<int, int>(fours[InFours(i)], fours[InFours(i) + 4]); },
      [&](int begin, uint16_t* upper, uint16_t* lower, const GroupConstants& constants) {
        return GatherGroupsInFours(plane, fours + 2 * begin, upper, lower, constants);
      },
      [&](int begin, uint16_t* upper, uint16_t* lower) {
        return GatherGroupInFours(plane, fours + 2 * begin, upper, lower);
      });
}
#endif

}  // namespace zolvic::rectify
