// The scalar arithmetic of the row kernels. The order of floating-point operations is part of
// the result.
#pragma once

#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "basic/mat/core/mat.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Twice as wide as an integer T; float stays as it is.
template <typename T>
using WiderOf =
    std::tuple_element_t<kElemTypeOf<T>, std::tuple<uint16_t, int16_t, uint32_t, int32_t, uint64_t,
                                                    int64_t, void, void, float>>;

constexpr int Log2(int power_of_two) { return __builtin_ctz(power_of_two); }

// Halves go up.
template <int kBits, typename Sum>
constexpr Sum RoundingShift(Sum sum) {
  return static_cast<Sum>(sum + (1 << (kBits - 1))) >> kBits;
}

// Fused for float.
template <typename Sum>
Sum MulAdd(Sum value, Sum weight, Sum sum) {
  if constexpr (std::is_floating_point_v<Sum>) {
    return std::fma(value, weight, sum);
  } else {
    return value * weight + sum;
  }
}

template <typename T>
T FromFloat(float value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    return RoundEven<T>(value);
  }
}

// `part` of kWhole from b and the rest from a. An integer result is scaled by kWhole.
template <int kWhole, typename Sum>
Sum Mix(Sum a, Sum b, int part) {
  if constexpr (std::is_floating_point_v<Sum>) {
    const float of_b = static_cast<float>(part) / kWhole;
    return part == 1 ? std::fma(a, 1 - of_b, b * of_b) : std::fma(b, of_b, a * (1 - of_b));
  } else {
    return a * static_cast<Sum>(kWhole - part) + b * static_cast<Sum>(part);
  }
}

// Midway between two pixels the cubic taps weigh (outer, inner, inner, outer). For U8 these are
// thirty-seconds, and a horizontal sum fits 16 bits.
template <typename T>
struct Midway {
  using Sum = std::conditional_t<std::is_floating_point_v<T>, float, int16_t>;
  using Total = decltype(Sum() + Sum());
  // The rows of horizontal sums that the halving keeps for its vertical pass.
  using Row = std::conditional_t<std::is_floating_point_v<T>, float, int32_t>;

  static constexpr int kBits = 10;  // Of both passes.
  static constexpr Total kUnit = std::is_floating_point_v<T> ? 1.0 / 32 : 1;
  static constexpr Total kInner = 19 * kUnit;
  static constexpr Total kOuter = -3 * kUnit;
  static constexpr Total kEdge = kInner + kOuter;  // Both, folded onto an edge pixel.

  static Total FuseInner(Total inner, Total outer) { return MulAdd(inner, kInner, outer * kOuter); }
  static Total FuseOuter(Total inner, Total outer) { return MulAdd(outer, kOuter, inner * kInner); }
  static Total First(Total a, Total b, Total c) {
    return MulAdd(c, kOuter, MulAdd(b, kInner, a * kEdge));
  }
  static Total Last(Total a, Total b, Total c) {
    return MulAdd(c, kEdge, MulAdd(b, kInner, a * kOuter));
  }
  static T Finish(Total total) {
    if constexpr (std::is_floating_point_v<T>) {
      return total;
    } else {
      return Saturate<T>(RoundingShift<kBits>(total));
    }
  }
};

}  // namespace zolvic
