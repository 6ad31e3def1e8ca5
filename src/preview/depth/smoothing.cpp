#include "preview/depth/smoothing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "basic/filter/filter.h"
#include "basic/filter/stencil.h"
#include "basic/mat/transpose.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

constexpr auto kReciprocalsQ15 = [] {
  std::array<uint32_t, 101> table = {32768};
  for (uint32_t n = 1; n < table.size(); ++n) table[n] = 32768 / n;
  return table;
}();

uint8_t WindowMean(uint32_t sum, uint32_t count) {
  return count < kReciprocalsQ15.size() ? (kReciprocalsQ15[count] * sum) >> 15
                                        : (sum + count / 2) / count;
}

// A row laid out along its transformed axis, where a window's ends are found by table and not by
// a search whose branches no processor could predict.
class TransformedRow {
 public:
  // Without a table of at most INT_MAX places, the row is not made.
  TransformedRow(int width, int64_t ratio, int radius)
      : radius_(radius), ratio_(static_cast<uint32_t>(std::min<int64_t>(ratio, radius))) {
    // No window crosses a step above the radius, so a longer one would change nothing: a
    // difference from `capped_` on steps over it.
    capped_ = ratio_ == 0 ? 256 : (radius_ + ratio_ - 1) / ratio_;
#if defined(__AVX2__)
    packed_ = width < kPackedPixels;
#endif
    const int64_t table = (int64_t{width} + 2) * (int64_t{radius} + 1) + kRun;
    if (table > INT_MAX) return;
    window_starts_ = AllocateArray<uint32_t>(width + 1);
    sums_ = AllocateArray<uint32_t>(width + 1);
    pixels_before_ = AllocateArray<uint32_t>(table);
    if (pixels_before_) window_ends_ = pixels_before_.get() + 2 * radius_;
  }

  explicit operator bool() const { return window_starts_ && sums_ && pixels_before_; }

#if defined(__AVX2__)
  // Whether each place holds its pixel's number and the sum of the values before that pixel
  // together, the sum in the high bits: a window's difference then holds both its count and its
  // sum, and its mean takes two loads fewer.
  bool packed() const { return packed_; }
#endif

  // The first pixel, and the end past the last, lie a step above the radius from the others.
  void LayOut(const uint8_t* values, const uint8_t* guide, int width) {
    if (width < 1) return;
#if defined(__AVX2__)
    if (packed_) {
      LayOutPacked(values, guide, width);
      return;
    }
#endif
    // As many pixels a pass as one vector holds.
    constexpr int kLanes = kVectorBytes / sizeof(uint32_t);
    using Words = Lanes<uint32_t, kLanes>;
    uint32_t place = radius_;
    window_starts_[0] = 0;
    uint32_t sum = sums_[0] = 0;
    Own(0, place, Run::Type{});
    Run::Type run = Run::Type{} + 1;  // The number of the next pixel, in every lane.
    int x = 1;
#if defined(__aarch64__)
    LayOutVectors(values, guide, width, x, place, sum, run);
#endif
    for (; x + kLanes <= width; x += kLanes) {
      const Words::Type here = LoadWidenedLanes<kLanes>(guide + x),
                        before = LoadWidenedLanes<kLanes>(guide - 1 + x);
      const Words::Type difference = here > before ? here - before : before - here;
      const Words::Type steps =
          1 + (difference >= capped_ ? Words::Type{} + radius_ : ratio_ * difference);
      const Words::Type places = RunningSums(steps) + place;
      Words::Store(&window_starts_[x], places - radius_);
      const Words::Type sums = RunningSums(LoadWidenedLanes<kLanes>(values - 1 + x)) + sum;
      Words::Store(&sums_[x], sums);
      sum = sums[kLanes - 1];
      if (AnyLane(steps > kRun)) [[unlikely]] {
        for (int k = 0; k < kLanes; ++k, run += 1) {
          Own(place + 1, places[k], run);
          place = places[k];
        }
      } else {
        // One store covers each pixel's places.
        for (int k = 0; k < kLanes; ++k, run += 1) {
          Run::Store(&pixels_before_[place + 1], run);
          place = places[k];
        }
      }
    }
    for (; x < width; ++x, run += 1) {
      const auto difference = static_cast<uint32_t>(std::abs(guide[x] - guide[x - 1]));
      const uint32_t next = place + 1 + (difference >= capped_ ? radius_ : ratio_ * difference);
      Own(place + 1, next, run);
      place = next;
      window_starts_[x] = place - radius_;
      sums_[x] = sum += values[x - 1];
    }
    window_starts_[width] = place + 1;  // Its place lies a step above the radius on.
    sums_[width] = sum + values[width - 1];
    Own(place + 1, place + 1 + radius_, run);
  }

  // With kSmall, for windows of at most 100 pixels; with kPacked, of a packed row.
  template <bool kSmall, bool kPacked = false>
  uint8_t MeanAround(int x) const {
    // Unsigned, so that no index needs widening.
    const uint32_t begin = pixels_before_[window_starts_[x]];
    const uint32_t end = window_ends_[window_starts_[x]];
    uint32_t sum, count;
    if constexpr (kPacked) {
      // Neither field of the end is below the begin's, so neither difference borrows.
      sum = (end - begin) >> kPixelBits;
      count = (end - begin) & (kPackedPixels - 1);
    } else {
      sum = sums_[end] - sums_[begin];
      count = end - begin;
    }
    return kSmall ? (kReciprocalsQ15[count] * sum) >> 15 : WindowMean(sum, count);
  }

 private:
  static constexpr int kRun = 8;  // Entries written at once; the next pixel overwrites the excess.
  using Run = Lanes<uint32_t, kRun>;
#if defined(__aarch64__)
  static constexpr uint32_t kShortRun = 4;  // The same in one vector of the processor's.
#endif
  // A packed place: the pixel's number in the low bits, below kPackedPixels, and the sum of the
  // values before it above them, below 255 kPackedPixels < 2^21.
  static constexpr int kPixelBits = 11;
  static constexpr int kPackedPixels = 1 << kPixelBits;

#if defined(__aarch64__)
  // The vector steps of LayOut in the processor's own operations, eight pixels a pass and then
  // four: differences taken of bytes, and the pixel's number, the same in every lane, kept in one
  // register and stored once, where no step of four pixels is longer than four. Leaves the last
  // pixels, fewer than four, to LayOut.
  void LayOutVectors(const uint8_t* values, const uint8_t* guide, int width, int& x,
                     uint32_t& place, uint32_t& sum, Run::Type& run) {
    const uint32x4_t zero = vdupq_n_u32(0);
    const uint32x4_t radius = vdupq_n_u32(radius_);
    const uint32x4_t capped = vdupq_n_u32(capped_);
    const auto running = [&zero](uint32x4_t lanes) {
      lanes = vaddq_u32(lanes, vextq_u32(zero, lanes, 3));
      return vaddq_u32(lanes, vextq_u32(zero, lanes, 2));
    };
    const auto bytes = [](const uint8_t* at) {
      uint32_t word;
      __builtin_memcpy(&word, at, sizeof(word));
      return vreinterpret_u8_u32(vcreate_u32(word));
    };
    const auto widen = [](uint8x8_t lanes) { return vmovl_u16(vget_low_u16(vmovl_u8(lanes))); };
    // In locals, which the stores below cannot reach.
    uint32_t* const owners = pixels_before_.get() + 1;
    uint32_t* const window_starts = window_starts_.get();
    uint32_t* const sums_before = sums_.get();
    const uint32_t ratio = ratio_;
    uint32x4_t number = vdupq_n_u32(run[0]);
    uint32x4_t so_far = vdupq_n_u32(sum);
    // Four pixels from their guide's differences and their values before them.
    const auto pass = [&](int at, uint32x4_t difference, uint32x4_t before) {
      const uint32x4_t steps = vaddq_u32(
          vbslq_u32(vcgeq_u32(difference, capped), radius, vmulq_n_u32(difference, ratio)),
          vdupq_n_u32(1));
      const uint32x4_t places = vaddq_u32(running(steps), vdupq_n_u32(place));
      vst1q_u32(window_starts + at, vsubq_u32(places, radius));
      const uint32x4_t sums = vaddq_u32(running(before), so_far);
      vst1q_u32(sums_before + at, sums);
      so_far = vdupq_laneq_u32(sums, 3);
      // Most steps are short, and one store of four entries covers each of their pixels' places.
      if (vmaxvq_u32(steps) > kShortRun) [[unlikely]] {
        uint32_t ends[4];
        vst1q_u32(ends, places);
        for (const uint32_t end : ends) {
          for (uint32_t i = place; i < end; i += kShortRun) vst1q_u32(owners + i, number);
          number = vaddq_u32(number, vdupq_n_u32(1));
          place = end;
        }
        return;
      }
      const auto own = [&](uint32_t first) {
        vst1q_u32(owners + first, number);
        number = vaddq_u32(number, vdupq_n_u32(1));
      };
      own(place);
      own(vgetq_lane_u32(places, 0));
      own(vgetq_lane_u32(places, 1));
      own(vgetq_lane_u32(places, 2));
      place = vgetq_lane_u32(places, 3);
    };
    // Eight pixels' bytes loaded and widened together.
    for (; x + 8 <= width; x += 8) {
      const uint16x8_t difference = vmovl_u8(vabd_u8(vld1_u8(guide + x), vld1_u8(guide - 1 + x)));
      const uint16x8_t before = vmovl_u8(vld1_u8(values - 1 + x));
      pass(x, vmovl_u16(vget_low_u16(difference)), vmovl_u16(vget_low_u16(before)));
      pass(x + 4, vmovl_high_u16(difference), vmovl_high_u16(before));
    }
    for (; x + 4 <= width; x += 4) {
      pass(x, widen(vabd_u8(bytes(guide + x), bytes(guide - 1 + x))), widen(bytes(values - 1 + x)));
    }
    sum = vgetq_lane_u32(so_far, 0);
    run = Run::Type{} + vgetq_lane_u32(number, 0);
  }
#elif defined(__AVX2__)
  // LayOut of a packed row, eight pixels a pass in 32-byte registers, each pixel's place read back
  // from memory rather than taken out of its lane; then the last pixels, fewer than eight, one by
  // one.
  void LayOutPacked(const uint8_t* values, const uint8_t* guide, int width) {
    const __m256i radius = _mm256_set1_epi32(static_cast<int>(radius_));
    const __m256i capped = _mm256_set1_epi32(static_cast<int>(capped_));
    const __m256i ratio = _mm256_set1_epi32(static_cast<int>(ratio_));
    const __m256i most = _mm256_set1_epi32(kRun);
    const __m256i short_run = _mm256_set1_epi32(kRun / 2);
    const __m256i one = _mm256_set1_epi32(1);
    const auto bytes = [](const uint8_t* at) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    };
    const auto running = [](__m256i lanes) {
      return reinterpret_cast<__m256i>(RunningSums(reinterpret_cast<Run::Type>(lanes)));
    };
    uint32_t* const owners = pixels_before_.get() + 1;
    uint32_t* const window_starts = window_starts_.get();
    uint32_t place = radius_;
    window_starts[0] = 0;
    Own(0, place, Run::Type{});  // The first pixel's number and sum are 0.
    __m256i numbers = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    __m256i so_far = _mm256_setzero_si256();
    alignas(32) uint32_t ends[8];
    // No step is longer than the radius and its pixel.
    const uint32_t longest_stores = (radius_ + kRun) / kRun;
    int x = 1;
    for (; x + 8 <= width; x += 8) {
      const __m128i here = bytes(guide + x), before = bytes(guide - 1 + x);
      const __m256i difference = _mm256_cvtepu8_epi32(
          _mm_or_si128(_mm_subs_epu8(here, before), _mm_subs_epu8(before, here)));
      const __m256i below = _mm256_xor_si256(
          _mm256_cmpeq_epi32(_mm256_min_epu32(difference, capped), capped), _mm256_set1_epi32(-1));
      const __m256i steps = _mm256_add_epi32(
          _mm256_blendv_epi8(radius, _mm256_mullo_epi32(difference, ratio), below), one);
      const __m256i places =
          _mm256_add_epi32(running(steps), _mm256_set1_epi32(static_cast<int>(place)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(window_starts + x),
                          _mm256_sub_epi32(places, radius));
      // The sums before each pixel.
      const __m256i sums =
          _mm256_add_epi32(running(_mm256_cvtepu8_epi32(bytes(values - 1 + x))), so_far);
      so_far = _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7));
      const __m256i owned = _mm256_add_epi32(numbers, _mm256_slli_epi32(sums, kPixelBits));
      numbers = _mm256_add_epi32(numbers, most);
      _mm256_store_si256(reinterpret_cast<__m256i*>(ends), places);
      // Each pixel's packed number in every lane, from its own lane by a shuffle.
      const __m128i low = _mm256_castsi256_si128(owned), high = _mm256_extracti128_si256(owned, 1);
      const auto number4 = [low, high](auto k) {
        constexpr int kLane = decltype(k)::value;
        return _mm_shuffle_epi32(kLane < 4 ? low : high, 0x55 * (kLane % 4));
      };
      const auto number = [&number4](auto k) { return _mm256_broadcastd_epi32(number4(k)); };
      const __m256i over = _mm256_xor_si256(_mm256_max_epu32(steps, most), most);
      if (_mm256_testz_si256(over, over) == 0) [[unlikely]] {
        if (longest_stores <= 4) {
          // The stores that the longest step needs, for each pixel: the same count every time,
          // which the processor predicts. Each pixel's excess is overwritten by the pixels after
          // it, and none reaches past what a pixel of the longest step stores.
          Unrolled<8>([&](auto k) {
            const __m256i own = number(k);
            for (uint32_t i = 0; i < longest_stores; ++i) {
              _mm256_storeu_si256(reinterpret_cast<__m256i*>(owners + place + i * kRun), own);
            }
            place = ends[k];
          });
          continue;
        }
        // Own's stores for each pixel, through the local pointer, which the stores cannot change.
        Unrolled<8>([&](auto k) {
          const __m256i own = number(k);
          for (uint32_t i = place; i < ends[k]; i += kRun) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(owners + i), own);
          }
          place = ends[k];
        });
        continue;
      }
      const __m256i over_short = _mm256_xor_si256(_mm256_max_epu32(steps, short_run), short_run);
      if (_mm256_testz_si256(over_short, over_short) != 0) {
        // Where no step is longer than four, one store of four entries covers each pixel's places.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(owners + place), number4(Constant<0>()));
        Unrolled<7>([&](auto k) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(owners + ends[k]),
                           number4(Constant<decltype(k)::value + 1>()));
        });
        place = ends[7];
        continue;
      }
      // One store of eight entries covers each pixel's places.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(owners + place), number(Constant<0>()));
      Unrolled<7>([&](auto k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(owners + ends[k]),
                            number(Constant<decltype(k)::value + 1>()));
      });
      place = ends[7];
    }
    auto sum = static_cast<uint32_t>(_mm256_cvtsi256_si32(so_far));
    for (; x < width; ++x) {
      const auto difference = static_cast<uint32_t>(std::abs(guide[x] - guide[x - 1]));
      const uint32_t next = place + 1 + (difference >= capped_ ? radius_ : ratio_ * difference);
      sum += values[x - 1];
      Own(place + 1, next, Run::Type{} + (static_cast<uint32_t>(x) + (sum << kPixelBits)));
      place = next;
      window_starts[x] = place - radius_;
    }
    window_starts[width] = place + 1;  // Its place lies a step above the radius on.
    sum += values[width - 1];
    Own(place + 1, place + 1 + radius_,
        Run::Type{} + (static_cast<uint32_t>(width) + (sum << kPixelBits)));
  }
#endif

  // Gives the places from `first` up to `last` to the pixel whose number `run` holds.
  void Own(uint32_t first, uint32_t last, Run::Type run) {
    Run::Store(&pixels_before_[first], run);
    for (uint32_t i = first + kRun; i <= last; i += kRun) Run::Store(&pixels_before_[i], run);
  }

  uint32_t radius_;
  uint32_t ratio_;  // At most the radius.
  uint32_t capped_;
#if defined(__AVX2__)
  bool packed_;
#endif
  Block<uint32_t[]> window_starts_;        // Each pixel's place less the radius.
  Block<uint32_t[]> sums_;                 // Of the values before each pixel.
  Block<uint32_t[]> pixels_before_;        // Each place.
  const uint32_t* window_ends_ = nullptr;  // The same, two radii on.
};

#if defined(__AVX2__)
// Box means of rows whose windows are found by counting: a pixel's window holds just those pixels
// within the radius of it whose coordinates lie within the radius of its own, as a step is at
// least 1. Each neighbour is then one comparison in 16-bit lanes, 16 pixels a pass, with no table
// of places and no search; where the steps on one side of 16 pixels are all 1, that side's sum is a
// difference of running sums. The means of 16 rows are turned into `out` 16 x 16 bytes at a time.
// Where there are 16 rows of 16 pixels, 16 rows are taken at once instead, a row a lane, and each
// pixel's 16 means are one store into their column of `out`.
class CountedRows {
 public:
  // Whether the rows' coordinates, with the pads' and the windows' margins, keep within 16 bits,
  // and every window within the table of reciprocals.
  static bool Fits(int width, int radius) {
    return radius >= 1 && 2 * radius < static_cast<int>(kReciprocalsQ15.size()) && width >= 1 &&
           int64_t{width} * (radius + 1) + 2 * radius + 2 < INT16_MAX;
  }

  // Whether 16 rows can be taken at once, a row a lane, by blocks of 16 x 16 pixels.
  static bool FitsLanes(int width, int height) { return width >= 16 && height >= 16; }

  // Without its block, the object is not made. With `lanes`, 16 rows are taken at once, a row a
  // lane, as FitsLanes allows.
  CountedRows(int width, int64_t ratio, int radius, bool lanes)
      : width_(width),
        stride_((width + 15) & ~15),
        radius_(radius),
        ratio_(static_cast<int>(std::min<int64_t>(ratio, radius))),
        lanes_(lanes) {
    capped_ = ratio_ == 0 ? 256 : (radius_ + ratio_ - 1) / ratio_;
    if (lanes_) {
      // Each place a vector of the 16 rows' words, with pads of radius + 1 places on either side;
      // then two bounds a place.
      const int pad = 16 * (radius_ + 1);
      const int row = pad + 16 * (width_ + 1) + pad;
      block_ = AllocateArray<int16_t>(3 * row + 2 * width_);
      if (!block_) return;
      coordinates_ = block_.get() + pad;
      values_ = coordinates_ + row;
      sums_ = values_ + row;  // sums_[16 x] of the values before x.
      bounds_ = sums_ + row - pad;
      std::fill_n(coordinates_ - pad, pad, INT16_MIN);
      std::fill_n(coordinates_ + 16 * width_, row - pad - 16 * width_, INT16_MAX);
      std::fill_n(values_ - pad, 2 * row, 0);
      return;
    }
    const int row = kPad + stride_ + kPad;
    // Then 16 rows of means, and two bounds for each 16 pixels.
    block_ = AllocateArray<int16_t>(3 * row + 8 * stride_ + stride_ / 8);
    if (!block_) return;
    coordinates_ = block_.get() + kPad;
    values_ = coordinates_ + row;
    sums_ = values_ + row;  // sums_[x] of the values before x.
    means_ = reinterpret_cast<uint8_t*>(sums_ + stride_ + kPad);
    bounds_ = sums_ + stride_ + kPad + 8 * stride_;
    // Pads that no pixel's window takes: the rows' writes never reach them.
    std::fill_n(coordinates_ - kPad, kPad, INT16_MIN);
    std::fill_n(coordinates_ + width_, row - kPad - width_, INT16_MAX);
    std::fill_n(values_ - kPad, row, 0);
    std::fill_n(sums_ - kPad, row, 0);
  }

  explicit operator bool() const { return block_ != nullptr; }

  // With `across`, which takes 16 rows at once, the guide's columns are the rows of `values`:
  // each of its rows holds one place of 16 rows, and needs no turning.
  void Pass(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide, PlaneView<uint8_t> out,
            bool across = false) {
    across_ = lanes_ && across;
    // A window holds at most 2 r pixels: its reciprocal lies in the first 2 r + 1 entries.
    switch (2 * radius_ / 16 + 1) {
      case 1:
        return Pass<1>(values, guide, out);
      case 2:
        return Pass<2>(values, guide, out);
      case 3:
        return Pass<3>(values, guide, out);
      case 4:
        return Pass<4>(values, guide, out);
      default:
        return Pass<0>(values, guide, out);
    }
  }

 private:
  static constexpr int kPad = 80;  // More than the radius and a vector of 16 pixels.
  // The table's entries below kLookedUp, their low bytes and their high bytes, 16 entries twice
  // for the two halves of a register's byte shuffle.
  static constexpr int kLookedUp = 64;
  struct alignas(32) ReciprocalBytes {
    uint8_t low[kLookedUp / 16][32];
    uint8_t high[kLookedUp / 16][32];
  };
  static constexpr ReciprocalBytes kReciprocalBytes = [] {
    ReciprocalBytes bytes{};
    for (int n = 0; n < kLookedUp; ++n) {
      for (int half = 0; half < 2; ++half) {
        bytes.low[n / 16][16 * half + n % 16] = static_cast<uint8_t>(kReciprocalsQ15[n] & 0xFF);
        bytes.high[n / 16][16 * half + n % 16] = static_cast<uint8_t>(kReciprocalsQ15[n] >> 8);
      }
    }
    return bytes;
  }();

  // With kSegments from 1, the windows' reciprocals looked up 16 entries a shuffle; with 0, found
  // by division.
  template <int kSegments>
  void Pass(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide,
            PlaneView<uint8_t> out) {
    if (lanes_) {
      // Where the rows are not a whole number of 16, the last 16 go first and give only the rows
      // that no other block gives: `out` may be the guide read across, whose columns each block
      // reads before it writes them.
      const int rest = values.height % 16;
      if (rest != 0) {
        const int first = values.height - 16;
        const __m128i kept =
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(16 - rest)),
                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        LayOutLanes(values, guide, first);
        Means<16, kSegments>(width_, [out, first, kept](int x, __m128i means) {
          auto* const at = reinterpret_cast<__m128i*>(out.row(x) + first);
          _mm_storeu_si128(at, _mm_blendv_epi8(means, _mm_loadu_si128(at), kept));
        });
      }
      for (int first = 0; first + 16 <= values.height; first += 16) {
        LayOutLanes(values, guide, first);
        Means<16, kSegments>(width_, [out, first](int x, __m128i means) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x) + first), means);
        });
      }
      return;
    }
    for (int y = 0; y < values.height; ++y) {
      LayOut(values.row(y), guide.row(y));
      uint8_t* const means = means_ + (y % 16) * stride_;
      Means<1, kSegments>(stride_ / 16, [means](int group, __m128i bytes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(means + 16 * group), bytes);
      });
      if (y % 16 == 15) {
        Turn(y - 15, out);
      } else if (y == values.height - 1 && y >= 15) {
        // The last 16 rows, those of the block before that this one has not overwritten among
        // them: their columns take the same bytes again.
        Turn(y - 15, out);
      } else if (y == values.height - 1) {
        for (int i = 0; i <= y % 16; ++i) {
          for (int x = 0; x < width_; ++x) out.row(x)[y - y % 16 + i] = means_[i * stride_ + x];
        }
      }
    }
  }

  // 16 rows of 16 bytes turned in place, row i then holding column i.
  static void Transpose(__m128i rows[16]) {
    // Four rounds of interleaving: bytes, pairs, quads, halves.
    __m128i next[16];
    for (int i = 0; i < 8; ++i) {
      next[2 * i] = _mm_unpacklo_epi8(rows[2 * i], rows[2 * i + 1]);
      next[2 * i + 1] = _mm_unpackhi_epi8(rows[2 * i], rows[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 2; ++j) {
        rows[4 * i + 2 * j] = _mm_unpacklo_epi16(next[4 * i + j], next[4 * i + j + 2]);
        rows[4 * i + 2 * j + 1] = _mm_unpackhi_epi16(next[4 * i + j], next[4 * i + j + 2]);
      }
    }
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 4; ++j) {
        next[8 * i + 2 * j] = _mm_unpacklo_epi32(rows[8 * i + j], rows[8 * i + j + 4]);
        next[8 * i + 2 * j + 1] = _mm_unpackhi_epi32(rows[8 * i + j], rows[8 * i + j + 4]);
      }
    }
    for (int j = 0; j < 8; ++j) {
      rows[2 * j] = _mm_unpacklo_epi64(next[j], next[j + 8]);
      rows[2 * j + 1] = _mm_unpackhi_epi64(next[j], next[j + 8]);
    }
  }

  // The coordinates, values and running sums of rows `first` to `first` + 15, a row a lane: each
  // place's running sums are those of the place before plus its own, with no sums across lanes.
  void LayOutLanes(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide, int first) {
    const __m256i radius = _mm256_set1_epi16(static_cast<int16_t>(radius_));
    const __m256i ratio = _mm256_set1_epi16(static_cast<int16_t>(ratio_));
    const __m256i one = _mm256_set1_epi16(1);
    // In locals, which the stores below cannot reach.
    int16_t* const coordinates = coordinates_;
    int16_t* const words = values_;
    int16_t* const sums = sums_;
    const bool own_guide = !across_ && values.data == guide.data && values.pitch == guide.pitch;
    const auto columns = [first](PlaneView<const uint8_t> plane, int x, __m128i rows[16]) {
      for (int i = 0; i < 16; ++i) {
        rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane.row(first + i) + x));
      }
      Transpose(rows);
    };
    __m256i place = _mm256_setzero_si256();
    __m256i sum = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), sum);
    __m128i before = _mm_setzero_si128();  // The first step may be any.
    for (int x = 0; x < width_; x += 16) {
      // The last 16 columns may overlap those before, which are not laid out again.
      const int from = std::min(x, width_ - 16);
      __m128i steered[16], own[16];
      if (across_) {
        for (int k = 0; k < 16; ++k) {
          steered[k] =
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(guide.row(from + k) + first));
        }
      } else {
        columns(guide, from, steered);
      }
      if (!own_guide) columns(values, from, own);
      const __m128i* const words_in = own_guide ? steered : own;
      if (x == 0) before = steered[0];
      for (int k = x - from; k < 16; ++k) {
        const __m128i here = steered[k];
        const __m256i difference = _mm256_cvtepu8_epi16(
            _mm_or_si128(_mm_subs_epu8(here, before), _mm_subs_epu8(before, here)));
        before = here;
        // From a difference of `capped_` on, the product is at least the radius, which the step
        // then takes.
        const __m256i steps =
            _mm256_add_epi16(_mm256_min_epu16(_mm256_mullo_epi16(difference, ratio), radius), one);
        place = _mm256_add_epi16(place, steps);
        const int at = 16 * (from + k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coordinates + at), place);
        const __m256i value = _mm256_cvtepu8_epi16(words_in[k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + at), value);
        sum = _mm256_add_epi16(sum, value);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + at + 16), sum);
      }
    }
  }

  // A vector's running sums across its 16 lanes, plus `carry` in every lane.
  static __m256i RunningSums(__m256i lanes, __m256i carry) {
    lanes = _mm256_add_epi16(lanes, _mm256_slli_si256(lanes, 2));
    lanes = _mm256_add_epi16(lanes, _mm256_slli_si256(lanes, 4));
    lanes = _mm256_add_epi16(lanes, _mm256_slli_si256(lanes, 8));
    const __m256i low_last = _mm256_shuffle_epi8(lanes, _mm256_set1_epi16(0x0F0E));
    lanes = _mm256_add_epi16(lanes, _mm256_permute2x128_si256(low_last, low_last, 0x08));
    return _mm256_add_epi16(lanes, carry);
  }
  static __m256i LastLane(__m256i lanes) {
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(lanes, _mm256_set1_epi16(0x0F0E)), 0xFF);
  }

  // The coordinates, values and running sums of a row; the first step may be any, as only the
  // differences of coordinates count.
  void LayOut(const uint8_t* values, const uint8_t* guide) {
    const __m256i radius = _mm256_set1_epi16(static_cast<int16_t>(radius_));
    const __m256i capped = _mm256_set1_epi16(static_cast<int16_t>(capped_));
    const __m256i ratio = _mm256_set1_epi16(static_cast<int16_t>(ratio_));
    const __m256i one = _mm256_set1_epi16(1);
    __m256i place = _mm256_setzero_si256();
    __m256i sum = _mm256_setzero_si256();
    // The 16 pixels from `x`, after the coordinate and the sum that `place` and `sum` carry.
    const auto lay_out = [&](int x, __m128i before) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(guide + x));
      const __m256i difference = _mm256_cvtepu8_epi16(
          _mm_or_si128(_mm_subs_epu8(here, before), _mm_subs_epu8(before, here)));
      const __m256i steps =
          _mm256_add_epi16(_mm256_blendv_epi8(radius, _mm256_mullo_epi16(difference, ratio),
                                              _mm256_cmpgt_epi16(capped, difference)),
                           one);
      const __m256i places = RunningSums(steps, place);
      place = LastLane(places);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(coordinates_ + x), places);
      const __m256i own =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values_ + x), own);
      const __m256i sums = RunningSums(own, sum);
      sum = LastLane(sums);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums_ + x + 1), sums);
    };
    const auto before = [guide](int x) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(guide + x - 1));
    };
    int x = 0;
    if (width_ >= 16) {
      lay_out(0, _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(guide)), 1));
      for (x = 16; x + 16 <= width_; x += 16) lay_out(x, before(x));
      if (x < width_) {
        // The last 16 pixels, from the coordinate and the sum before them: those laid out
        // already take the same values again.
        const int from = width_ - 16;
        place = _mm256_set1_epi16(coordinates_[from - 1]);
        sum = _mm256_set1_epi16(sums_[from]);
        lay_out(from, before(from));
      }
      return;
    }
    int16_t last = 0, total = 0;
    for (; x < width_; ++x) {
      const int difference = x == 0 ? 0 : std::abs(guide[x] - guide[x - 1]);
      last =
          static_cast<int16_t>(last + 1 + (difference >= capped_ ? radius_ : ratio_ * difference));
      coordinates_[x] = last;
      values_[x] = values[x];
      sums_[x + 1] = total = static_cast<int16_t>(total + values[x]);
    }
  }

  // The table's entries for counts below 16 kSegments, a count a 16-bit lane. A segment's shuffle
  // takes a byte whose index, less the segment's first, lies from 0 to 15, and gives 0 for any
  // other: the index is moved to 0x70 to 0x7F, and any other saturates to 0x80 or more. The
  // counts' high bytes, 0, are first made 0x80, so that they give 0 in every segment.
  template <int kSegments>
  static __m256i LookedUp(__m256i counts) {
    const auto table = [](const uint8_t* bytes) {
      return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    };
    const __m256i index = _mm256_or_si256(counts, _mm256_set1_epi16(INT16_MIN));
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int segment = 0; segment < kSegments; ++segment) {
      const __m256i at = _mm256_adds_epu8(
          _mm256_sub_epi8(index, _mm256_set1_epi8(static_cast<char>(16 * segment))),
          _mm256_set1_epi8(0x70));
      low = _mm256_or_si256(low, _mm256_shuffle_epi8(table(kReciprocalBytes.low[segment]), at));
      high = _mm256_or_si256(high, _mm256_shuffle_epi8(table(kReciprocalBytes.high[segment]), at));
    }
    return _mm256_or_si256(low, _mm256_slli_epi16(high, 8));
  }

  // The largest lane, unsigned, of each of 16 vectors, in the lanes of one in their order; the
  // vectors are overwritten.
  static __m256i Most(__m256i lanes[16]) {
    for (int j = 0; j < 8; ++j) {
      lanes[j] = _mm256_max_epu16(_mm256_unpacklo_epi16(lanes[2 * j], lanes[2 * j + 1]),
                                  _mm256_unpackhi_epi16(lanes[2 * j], lanes[2 * j + 1]));
    }
    for (int j = 0; j < 4; ++j) {
      lanes[j] = _mm256_max_epu16(_mm256_unpacklo_epi32(lanes[2 * j], lanes[2 * j + 1]),
                                  _mm256_unpackhi_epi32(lanes[2 * j], lanes[2 * j + 1]));
    }
    for (int j = 0; j < 2; ++j) {
      lanes[j] = _mm256_max_epu16(_mm256_unpacklo_epi64(lanes[2 * j], lanes[2 * j + 1]),
                                  _mm256_unpackhi_epi64(lanes[2 * j], lanes[2 * j + 1]));
    }
    return _mm256_max_epu16(_mm256_permute2x128_si256(lanes[0], lanes[1], 0x20),
                            _mm256_permute2x128_si256(lanes[0], lanes[1], 0x31));
  }

  // Each group of 16 pixels' means, from `groups` groups 16 words apart, whose neighbours lie
  // kStep words apart, handed to `store` with the group's number.
  template <int kStep, int kSegments, class Store>
  void Means(int groups, Store store) const {
    const int r = radius_;
    // In locals, which the stores cannot reach.
    const int16_t* const coordinates = coordinates_;
    const int16_t* const words = values_;
    const int16_t* const sums = sums_;
    int16_t* const bounds = bounds_;
    const __m256i all_reciprocal = _mm256_set1_epi16(static_cast<int16_t>(kReciprocalsQ15[2 * r]));
    const auto load = [](const int16_t* at) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    };
    // The largest lane, unsigned.
    const auto most = [](__m256i lanes) {
      const __m128i half =
          _mm_max_epu16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
      return 0xFFFF -
             _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(half, _mm_set1_epi32(-1))), 0);
    };
    // The bounds of every 16 pixels first, so that the branches on them below are settled soon
    // after they are met, where a bound made in their place would hold each one back.
    int group = 0;
    if constexpr (kStep == 16) {
      // Those of 16 places at once, each place's largest distance found among 16 by rounds of
      // interleaving. D is at least r (r - 1 on the right), so 2 r - D, clamped, is r less the
      // excess of D over r, clamped.
      const __m256i left_most = _mm256_set1_epi16(static_cast<int16_t>(r));
      const __m256i right_most = _mm256_set1_epi16(static_cast<int16_t>(r - 1));
      for (; group + 16 <= groups; group += 16) {
        __m256i left[16], right[16];
        for (int i = 0; i < 16; ++i) {
          const int x = 16 * (group + i);
          const __m256i t = load(coordinates + x);
          left[i] = _mm256_sub_epi16(t, load(coordinates + x - r * kStep));
          right[i] = _mm256_sub_epi16(load(coordinates + x + (r - 1) * kStep), t);
        }
        const auto bound = [](__m256i largest, __m256i limit) {
          return _mm256_sub_epi16(limit,
                                  _mm256_min_epu16(_mm256_subs_epu16(largest, limit), limit));
        };
        const __m256i lefts = bound(Most(left), left_most);
        const __m256i rights = bound(Most(right), right_most);
        const __m256i low = _mm256_unpacklo_epi16(lefts, rights);
        const __m256i high = _mm256_unpackhi_epi16(lefts, rights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bounds + 2 * group),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bounds + 2 * group + 16),
                            _mm256_permute2x128_si256(low, high, 0x31));
      }
    }
    for (; group < groups; ++group) {
      const int x = 16 * group;
      const __m256i t = load(coordinates + x);
      // As each step is at least 1, a neighbour k pixels to the left lies at least r - k below the
      // one r pixels away, whose distance D bounds all: those up to k = 2 r - D lie within the
      // radius in every lane, and their sum is a difference of running sums. On the right the
      // same with r - 1. Pads, and their wrapped differences, only lower the bounds.
      bounds[2 * group] = static_cast<int16_t>(
          std::clamp(2 * r - most(_mm256_sub_epi16(t, load(coordinates + x - r * kStep))), 0, r));
      bounds[2 * group + 1] = static_cast<int16_t>(std::clamp(
          2 * (r - 1) - most(_mm256_sub_epi16(load(coordinates + x + (r - 1) * kStep), t)), 0,
          r - 1));
    }
    for (group = 0; group < groups; ++group) {
      const int x = 16 * group;
      const __m256i t = load(coordinates + x);
      const int left_from = bounds[2 * group], right_from = bounds[2 * group + 1];
      __m256i sum;
      __m256i reciprocal = all_reciprocal;
      if (left_from == r && right_from == r - 1) {
        sum = _mm256_sub_epi16(load(sums + x + r * kStep), load(sums + x - r * kStep));
      } else {
        __m256i count = _mm256_set1_epi16(static_cast<int16_t>(left_from + right_from + 1));
        sum = _mm256_add_epi16(
            load(words + x),
            _mm256_add_epi16(_mm256_sub_epi16(load(sums + x), load(sums + x - left_from * kStep)),
                             _mm256_sub_epi16(load(sums + x + (right_from + 1) * kStep),
                                              load(sums + x + kStep))));
        // Those on the left at or above t - r, that is above t - r - 1.
        const __m256i low = _mm256_sub_epi16(t, _mm256_set1_epi16(static_cast<int16_t>(r + 1)));
        for (int k = left_from + 1; k <= r; ++k) {
          const __m256i in = _mm256_cmpgt_epi16(load(coordinates + x - k * kStep), low);
          sum = _mm256_add_epi16(sum, _mm256_and_si256(in, load(words + x - k * kStep)));
          count = _mm256_sub_epi16(count, in);
        }
        // Those on the right below t + r.
        const __m256i high = _mm256_add_epi16(t, _mm256_set1_epi16(static_cast<int16_t>(r)));
        for (int k = right_from + 1; k < r; ++k) {
          const __m256i in = _mm256_cmpgt_epi16(high, load(coordinates + x + k * kStep));
          sum = _mm256_add_epi16(sum, _mm256_and_si256(in, load(words + x + k * kStep)));
          count = _mm256_sub_epi16(count, in);
        }
        // The table's entries, 32768 / n rounded down, which the floats' quotient gives exactly
        // for n up to 100: it lies at least 1 / n from the next whole number.
        const auto quotients = [](__m256i counts) {
          return _mm256_cvttps_epi32(
              _mm256_div_ps(_mm256_set1_ps(32768), _mm256_cvtepi32_ps(counts)));
        };
        if constexpr (kSegments == 0) {
          const __m256i zero = _mm256_setzero_si256();
          reciprocal = _mm256_packus_epi32(quotients(_mm256_unpacklo_epi16(count, zero)),
                                           quotients(_mm256_unpackhi_epi16(count, zero)));
        } else {
          static_cast<void>(quotients);
          reciprocal = LookedUp<kSegments>(count);
        }
      }
      // (table[n] * sum) >> 15 as the high half of table[n] * 2 sum, which 16 bits hold.
      const __m256i mean = _mm256_mulhi_epu16(reciprocal, _mm256_add_epi16(sum, sum));
      const __m256i bytes = _mm256_packus_epi16(mean, mean);
      store(group, _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
    }
  }

  // The means of 16 rows from `y` into their columns of `out`; row y + i is kept in row
  // (y + i) % 16 of the means.
  void Turn(int y, PlaneView<uint8_t> out) const {
    const uint8_t* means[16];
    for (int i = 0; i < 16; ++i) means[i] = means_ + ((y + i) % 16) * stride_;
    for (int x = 0; x < width_; x += 16) {
      __m128i rows[16];
      for (int i = 0; i < 16; ++i) {
        rows[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means[i] + x));
      }
      Transpose(rows);
      const int columns = std::min(16, width_ - x);
      for (int i = 0; i < columns; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x + i) + y), rows[i]);
      }
    }
  }

  int width_;
  int stride_;  // The width in whole vectors of 16 pixels.
  int radius_;
  int ratio_;  // At most the radius.
  int capped_;
  bool lanes_;
  bool across_ = false;
  Block<int16_t[]> block_;
  int16_t* coordinates_ = nullptr;
  int16_t* values_ = nullptr;
  int16_t* sums_ = nullptr;
  uint8_t* means_ = nullptr;   // 16 rows.
  int16_t* bounds_ = nullptr;  // Each 16 pixels' neighbours counted by running sums, left, right.
};
#endif

// Writes each row's box means as a column of `out`, so that both directions read along rows.
template <bool kSmall, bool kPacked = false>
void BoxMeansTransposed(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide,
                        TransformedRow& row, PlaneView<uint8_t> out) {
  for (int y = 0; y < values.height; ++y) {
    row.LayOut(values.row(y), guide.row(y), values.width);
    // One pixel at a time: on x86 gathering the table entries of eight into their lanes took
    // longer than these loads, though in fewer instructions.
    for (int x = 0; x < values.width; ++x) out.row(x)[y] = row.MeanAround<kSmall, kPacked>(x);
  }
}

int BoxPassTransposed(PlaneView<const uint8_t> values, PlaneView<const uint8_t> guide, int ratio,
                      int radius, PlaneView<uint8_t> out, CallSite site = {}) {
#if defined(__AVX2__)
  if (CountedRows::Fits(values.width, radius)) {
    CountedRows rows(values.width, ratio, radius,
                     CountedRows::FitsLanes(values.width, values.height));
    if (!rows) return FailNoMem(site);
    rows.Pass(values, guide, out);
    return ZOLVIC_OK;
  }
#endif
  TransformedRow row(values.width, ratio, radius);
  if (!row) return FailNoMem(site);
    // The places in a window are distinct, and at most twice the radius.
#if defined(__AVX2__)
  if (row.packed()) {
    if (radius <= 50) {
      BoxMeansTransposed<true, true>(values, guide, row, out);
    } else {
      BoxMeansTransposed<false, true>(values, guide, row, out);
    }
    return ZOLVIC_OK;
  }
#endif
  if (radius <= 50) {
    BoxMeansTransposed<true>(values, guide, row, out);
  } else {
    BoxMeansTransposed<false>(values, guide, row, out);
  }
  return ZOLVIC_OK;
}

#if defined(__AVX2__)
// The pass of BoxPassTransposed with its guide across, whose columns are the rows of `values`, as
// GuideReadAcross allows.
int BoxPassAcross(PlaneView<const uint8_t> values, PlaneView<const uint8_t> across, int ratio,
                  int radius, PlaneView<uint8_t> out, CallSite site) {
  CountedRows rows(values.width, ratio, radius, true);
  if (!rows) return FailNoMem(site);
  rows.Pass(values, across, out, true);
  return ZOLVIC_OK;
}
#endif

// `iteration` counts from 1.
int BoxRadius(float sigma, int iteration, int iterations) {
  constexpr float kRoot3 = 1.7320508F;
  const float share = sigma * kRoot3 * std::ldexp(1.0F, iterations - iteration) /
                      std::sqrt(std::ldexp(1.0F, 2 * iterations) - 1);
  return Saturate<int>(share * kRoot3 + 0.5F);
}

#if defined(__AVX2__)
// Whether every vertical pass of an image takes 16 of its columns at once, reading the guide as it
// is, so that no turned copy of it is needed.
bool GuideReadAcross(int width, int height, float sigma, int iterations) {
  if (!CountedRows::FitsLanes(height, width)) return false;
  for (int i = 1; i <= iterations; ++i) {
    const int radius = BoxRadius(sigma, i, iterations);
    if (radius < 1) break;
    if (!CountedRows::Fits(height, radius)) return false;
  }
  return true;
}

// FilterDTCore where GuideReadAcross holds, reporting with its site.
int FilterDTAcross(ZolvicImg* img, int iterations, float sigma, int ratio, CallSite site) {
  EngineImg<> halfway({img->height, img->width});
  if (!halfway) return FailNoMem(site);
  std::optional<EngineImg<>> copy;
  if (iterations > 1) {
    copy.emplace(SizeOf(*img));
    if (!*copy) return FailNoMem(site);
    CopyPlane(PlaneOf(*img), copy->plane());
  }
  ZolvicImg* const original = copy ? copy->get() : img;
  for (int i = 1; i <= iterations; ++i) {
    const int radius = BoxRadius(sigma, i, iterations);
    if (radius < 1) break;
    ZOLVIC_TRY(
        BoxPassTransposed(PlaneOf(*img), PlaneOf(*original), ratio, radius, halfway.plane(), site));
    ZOLVIC_TRY(
        BoxPassAcross(halfway.plane(), PlaneOf(*original), ratio, radius, PlaneOf(*img), site));
  }
  return ZOLVIC_OK;
}
#endif

// Running sums along each row, in place, wrapping in 16 bits.
void RunningSumsAlongRows(PlaneView<int16_t> steps) {
  for (int y = 0; y < steps.height; ++y) {
    int16_t* row = steps.row(y);
    for (int x = 1; x < steps.width; ++x) row[x] = static_cast<int16_t>(row[x - 1] + row[x]);
  }
}

// FilterDTCore on 16-bit images of values, steps and coordinates, for a negative ratio or a radius
// below 1, which the counted and laid-out rows do not take.
int FilterDTSteps(ZolvicImg* img, int iterations, float sigma, float ratio, CallSite site) {
  const ZolvicSize size = SizeOf(*img);
  const ZolvicSize turned = {size.h, size.w};
  EngineImg<int16_t> values(size), across(size), down(size);
  if (!values || !across || !down) return FailNoMem(site);
  const PlaneView<const uint8_t> pixels = PlaneOf(*img);
  ForEachPixel([](uint8_t pixel, int16_t& value) { value = pixel; }, pixels, values.plane());
  const auto step = [ratio](int a, int b) {
    // Truncated, and then its low 16 bits.
    return static_cast<int16_t>(Saturate<int32_t>(1 + ratio * static_cast<float>(std::abs(a - b))));
  };
  for (int y = 0; y < size.h; ++y) {
    const uint8_t* row = pixels.row(y);
    int16_t* right = across.plane().row(y);
    int16_t* below = down.plane().row(y);
    for (int x = 0; x < size.w; ++x) {
      right[x] = x == 0 ? 1 : step(row[x], row[x - 1]);
      below[x] = y == 0 ? 1 : step(row[x], pixels.row(y - 1)[x]);
    }
  }
  RunningSumsAlongRows(across.plane());
  EngineImg<int16_t> down_turned(turned), halfway(turned);
  if (!down_turned || !halfway) return FailNoMem(site);
  ZOLVIC_TRY(ZolvicTranspose(down.get(), down_turned.get()));
  RunningSumsAlongRows(down_turned.plane());

  for (int i = 1; i <= iterations; ++i) {
    // A negative radius would end each window before it begins, and read the reciprocals before
    // their first: the image keeps the last iteration's values.
    const int radius = BoxRadius(sigma, i, iterations);
    if (radius < 0) break;
    DomainTransformPass(values.plane(), halfway.plane(), across.plane(), radius);
    DomainTransformPass(halfway.plane(), values.plane(), down_turned.plane(), radius);
  }
  ForEachPixel([](uint8_t& pixel, int16_t value) { pixel = static_cast<uint8_t>(value); },
               PlaneOf(*img), values.plane());
  return ZOLVIC_OK;
}

void StoreInRing(stPreviewDepth& ctx) {
  constexpr int kRingSize = std::extent_v<decltype(ctx.ring)>;
  if (ctx.ringCount == kRingSize) {
    std::rotate(ctx.ring, ctx.ring + 1, ctx.ring + kRingSize);
  } else {
    ++ctx.ringCount;
  }
  // The whole plane, its padding too; the images are of one size.
  ZolvicImg& kept = *ctx.ring[ctx.ringCount - 1];
  std::memcpy(kept.data[0], ctx.refined->data[0], std::min(ctx.refined->plane[0], kept.plane[0]));
  ctx.ringFull = ctx.ringCount == kRingSize;
}

// Blends each code where the three ring values agree and show no person: 32 codes a step on x86,
// 16 on arm64, the rest one at a time.
void BlendRow(int width, float w1, float w2, float w3, const uint8_t* __restrict oldest,
              const uint8_t* __restrict middle, const uint8_t* __restrict newest,
              const uint8_t* __restrict person, uint8_t* __restrict codes) {
  constexpr int kAgreement = 20;
  constexpr int kSurelyPerson = 230;
  int x = 0;
#if defined(__AVX2__)
  // The spread and the person's test in bytes; the blend eight lanes of floats at a time,
  // truncated as below. A step may overlap the one before: a code it has blended blends again
  // to the same value, and one it kept is kept.
  const auto blend_row = [&](int at) {
    const auto load = [&](const uint8_t* row) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + at));
    };
    const __m256i a = load(oldest), b = load(middle), c = load(newest);
    const auto distance = [](__m256i p, __m256i q) {
      return _mm256_or_si256(_mm256_subs_epu8(p, q), _mm256_subs_epu8(q, p));
    };
    const __m256i spread = _mm256_max_epu8(distance(a, b), distance(a, c));
    const __m256i kept = _mm256_or_si256(
        _mm256_subs_epu8(spread, _mm256_set1_epi8(kAgreement)),
        _mm256_subs_epu8(load(person), _mm256_set1_epi8(static_cast<char>(kSurelyPerson))));
    const __m256i blends = _mm256_cmpeq_epi8(kept, _mm256_setzero_si256());
    if (_mm256_movemask_epi8(blends) == 0) return;
    __m256i eighths[4];
    for (int i = 0; i < 4; ++i) {
      const auto lanes = [&](const uint8_t* row) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at + 8 * i));
        return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
      };
      const __m256 blend =
          _mm256_fmadd_ps(_mm256_set1_ps(w3), lanes(newest),
                          _mm256_fmadd_ps(_mm256_set1_ps(w2), lanes(middle),
                                          _mm256_mul_ps(_mm256_set1_ps(w1), lanes(oldest))));
      // Truncated as the scalar steps take it: the conversion gives the least integer for NaN and
      // for what lies outside the range, whose low byte is 0, as it is of Arm's answer but for
      // 2^31 and more, which takes the largest integer.
      const __m256i whole = _mm256_blendv_epi8(
          _mm256_cvttps_epi32(blend), _mm256_set1_epi32(INT32_MAX),
          _mm256_castps_si256(_mm256_cmp_ps(blend, _mm256_set1_ps(2147483648.0F), _CMP_GE_OQ)));
      eighths[i] = _mm256_and_si256(whole, _mm256_set1_epi32(0xFF));
    }
    // The low bytes, which the packs keep as they are; they leave the groups of four codes in the
    // order 0 2 4 6 1 3 5 7.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(eighths[0], eighths[1]),
                                               _mm256_packus_epi32(eighths[2], eighths[3]));
    const __m256i blended =
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + at),
                        _mm256_blendv_epi8(own, blended, blends));
  };
  if (width >= 32) {
    for (; x + 32 <= width; x += 32) blend_row(x);
    if (x < width) blend_row(width - 32);
    return;
  }
#elif defined(__aarch64__)
  // 16 codes a step. Arm's conversion of a float to an integer is the one that Saturate gives,
  // and the narrowings keep the low bytes.
  for (; x + 16 <= width; x += 16) {
    const uint8x16_t a = vld1q_u8(oldest + x), b = vld1q_u8(middle + x), c = vld1q_u8(newest + x);
    const uint8x16_t spread = vmaxq_u8(vabdq_u8(a, b), vabdq_u8(a, c));
    const uint8x16_t blends = vandq_u8(vcleq_u8(spread, vdupq_n_u8(kAgreement)),
                                       vcleq_u8(vld1q_u8(person + x), vdupq_n_u8(kSurelyPerson)));
    const auto quarter = [](uint8x16_t bytes, int i) {
      const uint16x8_t half = vmovl_u8(i < 2 ? vget_low_u8(bytes) : vget_high_u8(bytes));
      return vcvtq_f32_u32(vmovl_u16(i % 2 == 0 ? vget_low_u16(half) : vget_high_u16(half)));
    };
    int16x4_t words[4];
    for (int i = 0; i < 4; ++i) {
      const float32x4_t blend = vfmaq_n_f32(
          vfmaq_n_f32(vmulq_n_f32(quarter(a, i), w1), quarter(b, i), w2), quarter(c, i), w3);
      words[i] = vmovn_s32(vcvtq_s32_f32(blend));
    }
    const uint8x16_t blended =
        vcombine_u8(vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(words[0], words[1]))),
                    vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(words[2], words[3]))));
    vst1q_u8(codes + x, vbslq_u8(blends, blended, vld1q_u8(codes + x)));
  }
#endif
  for (; x < width; ++x) {
    const int spread = std::max(std::abs(oldest[x] - middle[x]), std::abs(oldest[x] - newest[x]));
    const float blend = std::fmaf(w3, newest[x], std::fmaf(w2, middle[x], w1 * oldest[x]));
    // The low byte of the truncated blend.
    const auto blended = static_cast<uint8_t>(Saturate<int32_t>(blend));
    const bool keep = (spread > kAgreement) | (person[x] > kSurelyPerson);
    codes[x] = keep ? codes[x] : blended;
  }
}

}  // namespace

int FilterDTCore(ZolvicImg* /*guide*/, ZolvicImg* img, uint32_t iterations_asked, float sigmaS,
                 float sigmaR) {
  const CallSite site;
  const float whole_ratio = sigmaS / sigmaR;
  const int ratio = Saturate<int>(whole_ratio);
  const int iterations = Saturate<int16_t>(iterations_asked);
  int least_radius = 1;
  for (int i = 1; i <= iterations && least_radius >= 1; ++i) {
    least_radius = std::min(least_radius, BoxRadius(sigmaS, i, iterations));
  }
  if (ratio < 0 || least_radius < 1) {
    return FilterDTSteps(img, iterations, sigmaS, whole_ratio, site);
  }
#if defined(__AVX2__)
  if (GuideReadAcross(img->width, img->height, sigmaS, iterations)) {
    return FilterDTAcross(img, iterations, sigmaS, ratio, site);
  }
#endif
  const ZolvicSize turned = {img->height, img->width};
  EngineImg<> guide_turned(turned);
  EngineImg<> halfway(turned);
  if (!guide_turned || !halfway) return FailNoMem();
  // The image guides itself, and needs a copy only where a second iteration reads it changed.
  std::optional<EngineImg<>> copy;
  if (iterations > 1) {
    copy.emplace(SizeOf(*img));
    if (!*copy) return FailNoMem();
    CopyPlane(PlaneOf(*img), copy->plane());
  }
  ZolvicImg* const original = copy ? copy->get() : img;
  ZOLVIC_TRY(ZolvicTranspose(original, guide_turned.get()));

  for (int i = 1; i <= iterations; ++i) {
    const int radius = BoxRadius(sigmaS, i, iterations);
    if (radius < 1) break;  // The window would not even hold its own pixel.
    ZOLVIC_TRY(
        BoxPassTransposed(PlaneOf(*img), PlaneOf(*original), ratio, radius, halfway.plane(), site));
    ZOLVIC_TRY(BoxPassTransposed(halfway.plane(), guide_turned.plane(), ratio, radius,
                                 PlaneOf(*img), site));
  }
  return ZOLVIC_OK;
}

void DomainTransformPass(PlaneView<const int16_t> values, PlaneView<int16_t> out,
                         PlaneView<const int16_t> coords, int radius) {
  const int width = values.width;
  for (int y = 0; y < values.height; ++y) {
    const int16_t* value = values.row(y);
    const int16_t* coord = coords.row(y);
    int first = 0;
    int end = 0;
    int sum = 0;
    for (int x = 0; x < width; ++x) {
      const int here = coord[x];
      while (first < width - 1 && coord[first] < here - radius) sum -= value[first++];
      while (end < width && coord[end] < here + radius) sum += value[end++];
      const int count = end - first;
      const int mean = count <= 100 ? static_cast<int>((kReciprocalsQ15[count] * sum) >> 15)
                                    : (sum + count / 2) / count;
      out.row(x)[y] = static_cast<int16_t>(mean);
    }
  }
}

int FilterDT(ZolvicImg* guide, ZolvicImg* img, uint32_t iterations, float sigmaS, float sigmaR) {
  const float ratio = sigmaS / sigmaR;
  if (ratio != std::trunc(ratio)) {
    return LOG_FAIL(kRatioNotWhole, kDepthTag, "FilterDT: change into int failed!!\n");
  }
  return FilterDTCore(guide, img, iterations, sigmaS, sigmaR);
}

int PreviewDepthSmooth(stPreviewDepth* /*ctx*/, ZolvicImg* disp, uint32_t sigmaS, uint32_t sigmaR,
                       uint32_t ksize) {
  // A clone that cannot be made has reported itself; disp then keeps its values.
  const ImgPtr filtered(ZolvicCloneImg(disp));
  if (!filtered) return ZOLVIC_OK;
  // Neither status is examined: a filter that refuses its sigmas leaves the median its clone.
  FilterDT(nullptr, filtered.get(), 1, static_cast<float>(sigmaS), static_cast<float>(sigmaR));
  ZolvicMedianFilter(filtered.get(), disp, static_cast<int>(ksize));
  return ZOLVIC_OK;
}

int PreviewDepthTemporalBlend(stPreviewDepth* ctx) {
  StoreInRing(*ctx);
  if (!ctx->ringFull) return ZOLVIC_OK;

  // Every byte of each row up to the pitch, which the images share.
  const PlaneView<uint8_t> refined = PlaneOf(*ctx->refined);
  int row_bytes = refined.pitch;
  for (const ZolvicImg* img : {ctx->ring[0], ctx->ring[1], ctx->ring[2], ctx->mask}) {
    row_bytes = std::min(row_bytes, img->pitch[0]);
  }
  for (int y = 0; y < refined.height; ++y) {
    BlendRow(row_bytes, ctx->paramSigma1, ctx->paramSigma2, ctx->paramSigma3,
             PlaneOf(*ctx->ring[0]).row(y), PlaneOf(*ctx->ring[1]).row(y),
             PlaneOf(*ctx->ring[2]).row(y), PlaneOf(*ctx->mask).row(y), refined.row(y));
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
