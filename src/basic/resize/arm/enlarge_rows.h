// Bilinear enlargement by 2 and 4.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {

#if defined(__AVX2__)
// On x86 the byte enlargements take 32-byte registers, twice SIMDe's NEON width, with the same
// arithmetic in 16-bit lanes.
template <int kFactor>
struct WideByteEnlarge {
  static constexpr int kWhole = 2 * kFactor;
  static constexpr int kBits = 2 * Log2(kWhole);

  static __m256i Words(const uint16_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  }
  static __m256i Widen(const uint8_t* from) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
  static void Store(void* to, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(to), v); }

  // 16 sums of the two rows from x on, the second weighing `part` of kWhole.
  static __m256i Mix(Rows<uint16_t, 2> rows, int part, int x) {
    return _mm256_add_epi16(
        _mm256_mullo_epi16(Words(rows[1] + x), _mm256_set1_epi16(part)),
        _mm256_mullo_epi16(Words(rows[0] + x), _mm256_set1_epi16(kWhole - part)));
  }

  // 16 pixels from x on, rounded, in 16-bit lanes: the rounded high half of each sum times
  // 2^(15 - kBits) is (sum + 2^(kBits - 1)) >> kBits, as the sums stay below 2^15.
  static __m256i Pixels(Rows<uint16_t, 2> rows, int part, int x) {
    return _mm256_mulhrs_epi16(Mix(rows, part, x), _mm256_set1_epi16(1 << (15 - kBits)));
  }

  // 32 bytes of 16-bit lanes at or below 255, in order.
  static __m256i Narrow(__m256i low, __m256i high) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
  }

  static void Down(Rows<uint16_t, 2> rows, int part, uint8_t* out, int x) {
    Store(out + x, Narrow(Pixels(rows, part, x), Pixels(rows, part, x + 16)));
  }

  // The shuffles and weights of Across. Vector k holds the phases of kGaps gaps from kGaps k on:
  // each gap's pair of bytes kFactor times over, the left byte weighing kWhole - part and the
  // right `part`, so that one multiply-add of bytes gives each phase (at most 8 x 255, never
  // saturated). The last vector reads the load that starts one byte further on.
  static constexpr int kGaps = 16 / kFactor;
  // A row of sums starts with kMargin edge sums, so its gaps' phases start kMargin words after a
  // whole vector of the row. Block k is the 16 sums of the row's vector k: from phase kMargin of
  // gap kGaps k - 1 on, pairs of the bytes from that gap on.
  static constexpr int kMargin = kFactor / 2;
  struct Table {
    alignas(32) int8_t order[kFactor][32];
    alignas(32) int8_t weight[32];
    alignas(32) int8_t block_order[32];
    alignas(32) int8_t block_weight[32];
  };
  static constexpr Table MakeTable() {
    Table table = {};
    for (int i = 0; i < 32; ++i) {
      const int gap = i / (2 * kFactor), part = i / 2 % kFactor * 2 + 1;
      table.weight[i] = static_cast<int8_t>(i % 2 == 0 ? kWhole - part : part);
      for (int k = 0; k < kFactor; ++k) {
        const int first = k == kFactor - 1 ? kGaps * k - 1 : kGaps * k;
        table.order[k][i] = static_cast<int8_t>(first + gap + i % 2);
      }
      const int phase = i / 2 + kMargin, block_part = phase % kFactor * 2 + 1;
      table.block_order[i] = static_cast<int8_t>(phase / kFactor + i % 2);
      table.block_weight[i] = static_cast<int8_t>(i % 2 == 0 ? kWhole - block_part : block_part);
    }
    return table;
  }
  static constexpr Table kTable = MakeTable();

  static __m256i BytesAt(const uint8_t* from) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
  static __m256i TableAt(const int8_t* entries) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(entries));
  }

  // The sums of 16 gaps from x on, kFactor phases each, from two loads of 16 bytes, at x and at
  // x + 1, so that no load reads past the last gap's right pixel.
  static void Across(const uint8_t* row, uint16_t* sums, int x) {
    const __m256i at_x = BytesAt(row + x), at_next = BytesAt(row + x + 1);
    for (int k = 0; k < kFactor; ++k) {
      const __m256i bytes =
          _mm256_shuffle_epi8(k == kFactor - 1 ? at_next : at_x, TableAt(kTable.order[k]));
      Store(sums + kFactor * x + 16 * k, _mm256_maddubs_epi16(bytes, TableAt(kTable.weight)));
    }
  }

  // A row of at least 16 gaps: its first and last 16 gaps by Across, and between them whole
  // blocks, each one load, one shuffle, one multiply-add and one store that does not straddle two
  // cache lines, where Across's stores start kMargin words after one (every other store of 32
  // bytes splits). The blocks' loads of 16 bytes stay within the row.
  static bool AcrossRow(const uint8_t* row, uint16_t* sums, int gaps) {
    if (gaps < 16) return false;
    Across(row, sums, 0);
    const __m256i order = TableAt(kTable.block_order), weight = TableAt(kTable.block_weight);
    const auto block = [=](int k) {
      const __m256i bytes = _mm256_shuffle_epi8(BytesAt(row + kGaps * k - 1), order);
      Store(sums + 16 * k - kMargin, _mm256_maddubs_epi16(bytes, weight));
    };
    // Two blocks a pass.
    int k = 1;
    for (; kGaps * (k + 1) + 15 <= gaps; k += 2) {
      block(k);
      block(k + 1);
    }
    if (kGaps * k + 15 <= gaps) block(k);
    Across(row, sums, gaps - 16);
    return true;
  }
};
#endif

template <typename T, int kFactor>
struct EnlargeRows<ZOLVIC_IMPL_NEON, T, kFactor> {
  using Portable = EnlargeRows<ZOLVIC_IMPL_NONE, T, kFactor>;
  using Sum = WiderOf<T>;
  using V = Products<Sum>;
  using Sums = VectorOf<Sum>;
  static constexpr int kWhole = 2 * kFactor;
  static constexpr Sum kPart = std::is_floating_point_v<T> ? 1.0 / kWhole : 1;

  static Sums Load(const T* from) {
    if constexpr (std::is_floating_point_v<T>) {
      return V::Load(from);
    } else {
      return Widening<T>::Load(from);
    }
  }

  static Sums MixLanes(Sums a, Sums b, int part) {
    return V::MulAdd(b, V::Dup(part * kPart), V::Mul(a, V::Dup((kWhole - part) * kPart)));
  }

  static void StoreZipped(Sum* to, Sums a, Sums b) {
    V::Store(to, V::ZipLow(a, b));
    V::Store(to + V::kLanes, V::ZipHigh(a, b));
  }

  // On arm64 bytes are multiplied into words as they are, and a weight of 1 is a widening add.
#if defined(__aarch64__)
  static constexpr bool kBytePhases = std::is_same_v<T, uint8_t>;
#else
  static constexpr bool kBytePhases = false;
#endif

#if defined(__aarch64__)
  // For bytes, on arm64: the kFactor rows that one pair of rows of sums makes, of the parts 1, 3,
  // ..., kWhole - 1, 16 pixels from x on, from one load of each row of sums. store(i, pixels)
  // takes the row of part 2 i + 1. By 2 each row takes one multiply-add a vector: b + 3 a and
  // a + 3 b.
  template <typename Store>
  static void GroupOfRows(Rows<Sum, 2> rows, int x, Store store) {
    static_assert(kBytePhases);
    constexpr int kBits = 2 * Log2(kWhole);
    const uint16x8x2_t a = vld1q_u16_x2(rows[0] + x), b = vld1q_u16_x2(rows[1] + x);
    const auto narrow = [](uint16x8_t low, uint16x8_t high) {
      return vrshrn_high_n_u16(vrshrn_n_u16(low, kBits), high, kBits);
    };
    if constexpr (kFactor == 2) {
      store(0, narrow(vmlaq_n_u16(b.val[0], a.val[0], 3), vmlaq_n_u16(b.val[1], a.val[1], 3)));
      store(1, narrow(vmlaq_n_u16(a.val[0], b.val[0], 3), vmlaq_n_u16(a.val[1], b.val[1], 3)));
    } else {
      for (int i = 0; i < kFactor; ++i) {
        store(i, narrow(MixLanes(a.val[0], b.val[0], 2 * i + 1),
                        MixLanes(a.val[1], b.val[1], 2 * i + 1)));
      }
    }
  }

  // Down of the rows of parts 1, 3, ..., kWhole - 1, into out[0], out[1], ...
  static void DownGroup(Rows<Sum, 2> rows, T* const (&out)[kFactor], int length) {
    const auto step = [&](int x) {
      GroupOfRows(rows, x, [&](int i, uint8x16_t pixels) { vst1q_u8(out[i] + x, pixels); });
    };
    if (CoverRow<16>(length, step)) return;
    for (int i = 0; i < kFactor; ++i) Portable::Down(rows, 2 * i + 1, out[i], length);
  }
#endif

  // The sum at phase i of each gap from x on.
  static auto Phases(const T* row, int x) {
    if constexpr (kBytePhases) {
      const uint8x8_t left = vld1_u8(row + x), right = vld1_u8(row + x + 1);
      return [=](int i) {
        if (kFactor == 2) {
          return i == 0 ? vaddw_u8(vmull_u8(left, vdup_n_u8(3)), right)
                        : vaddw_u8(vmull_u8(right, vdup_n_u8(3)), left);
        }
        const int part = 2 * i + 1;
        return vmlal_u8(vmull_u8(left, vdup_n_u8(kWhole - part)), right, vdup_n_u8(part));
      };
    } else {
      const Sums left = Load(row + x), right = Load(row + x + 1);
      return [=](int i) { return MixLanes(left, right, 2 * i + 1); };
    }
  }

#if defined(__aarch64__)
  // Across for bytes on arm64: the phases are stored interleaved, in one instruction. A function
  // of its own, as within a larger one the compiler may pass the phases through memory to put
  // them in adjacent registers.
  [[gnu::noinline]] static void AcrossBytes(const T* row, Sum* sums, int gaps) {
    if constexpr (kFactor == 2) {
      // 16 gaps a step, from one load of each side.
      const auto step = [=](int x) {
        const uint8x16_t left = vld1q_u8(row + x), right = vld1q_u8(row + x + 1);
        const uint8x16_t three = vdupq_n_u8(3);
        uint16x8x2_t low, high;
        low.val[0] = vaddw_u8(vmull_u8(vget_low_u8(left), vget_low_u8(three)), vget_low_u8(right));
        low.val[1] = vaddw_u8(vmull_u8(vget_low_u8(right), vget_low_u8(three)), vget_low_u8(left));
        high.val[0] = vaddw_high_u8(vmull_high_u8(left, three), right);
        high.val[1] = vaddw_high_u8(vmull_high_u8(right, three), left);
        vst2q_u16(sums + 2 * x, low);
        vst2q_u16(sums + 2 * x + 16, high);
      };
      if (CoverRow<16>(gaps, step)) return;
    }
    const auto step = [=](int x) {
      const auto phase = Phases(row, x);
      Sum* to = sums + kFactor * x;
      if constexpr (kFactor == 2) {
        uint16x8x2_t phases;
        for (int i = 0; i < 2; ++i) phases.val[i] = phase(i);
        vst2q_u16(to, phases);
      } else {
        uint16x8x4_t phases;
        for (int i = 0; i < 4; ++i) phases.val[i] = phase(i);
        vst4q_u16(to, phases);
      }
    };
    if (!CoverRow<V::kLanes>(gaps, step)) Portable::Across(row, sums, gaps);
  }
#endif

  static void Across(const T* row, Sum* sums, int gaps) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (WideByteEnlarge<kFactor>::AcrossRow(row, sums, gaps)) return;
    }
#endif
#if defined(__aarch64__)
    if constexpr (kBytePhases) return AcrossBytes(row, sums, gaps);
#endif
    const auto step = [=](int x) {
      const auto phase = Phases(row, x);
      Sum* to = sums + kFactor * x;
      if constexpr (kFactor == 2) {
        StoreZipped(to, phase(0), phase(1));
      } else {
        static_assert(kFactor == 4);
        const Sums a = phase(0), b = phase(1), c = phase(2), d = phase(3);
        StoreZipped(to, V::ZipLow(a, c), V::ZipLow(b, d));
        StoreZipped(to + 2 * V::kLanes, V::ZipHigh(a, c), V::ZipHigh(b, d));
      }
    };
    if (!CoverRow<V::kLanes>(gaps, step)) Portable::Across(row, sums, gaps);
  }

  // The vector of Down's output from x on.
  static VectorOf<T> Pixels(Rows<Sum, 2> rows, int part, int x) {
    const auto total = [=](int at) {
      return MixLanes(V::Load(rows[0] + at), V::Load(rows[1] + at), part);
    };
    if constexpr (std::is_floating_point_v<T>) {
      return total(x);
#if defined(__aarch64__)
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      // Two vectors of each row in one load, on arm64.
      const uint16x8x2_t a = vld1q_u16_x2(rows[0] + x), b = vld1q_u16_x2(rows[1] + x);
      return Widening<T>::template RoundingShift<2 * Log2(kWhole)>(
          MixLanes(a.val[0], b.val[0], part), MixLanes(a.val[1], b.val[1], part));
#endif
    } else {
      return Widening<T>::template RoundingShift<2 * Log2(kWhole)>(total(x), total(x + V::kLanes));
    }
  }

  static void Down(Rows<Sum, 2> rows, int part, T* out, int length) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<T, uint8_t>) {
      // The output rows come from memory: each step asks for the part of the plane 1 KB ahead.
      const auto ahead = [=](int x) { __builtin_prefetch(out + x + 1024, 1, 3); };
      const auto wide = [=](int x) {
        ahead(x);
        WideByteEnlarge<kFactor>::Down(rows, part, out, x);
      };
      if (CoverRow<32>(length, wide)) return;
    }
#endif
    const auto step = [=](int x) { Neon<T>::Store(out + x, Pixels(rows, part, x)); };
    if (!CoverRow<Neon<T>::kLanes>(length, step)) Portable::Down(rows, part, out, length);
  }
};

}  // namespace zolvic
