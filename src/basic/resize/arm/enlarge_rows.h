// Bilinear enlargement by 2 and 4.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

namespace zolvic {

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

  static void Across(const T* row, Sum* sums, int gaps) {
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
    } else {
      return Widening<T>::template RoundingShift<2 * Log2(kWhole)>(total(x), total(x + V::kLanes));
    }
  }

  static void Down(Rows<Sum, 2> rows, int part, T* out, int length) {
    const auto step = [=](int x) { Neon<T>::Store(out + x, Pixels(rows, part, x)); };
    if (!CoverRow<Neon<T>::kLanes>(length, step)) Portable::Down(rows, part, out, length);
  }
};

}  // namespace zolvic
