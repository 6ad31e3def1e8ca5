// Conversions that are defined for every input and give the same on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zolvic {

// Clamps to the range of To. A floating-point value is truncated toward zero and NaN gives 0, as
// Arm's conversions do. A floating-point To takes the value as it is.
template <typename To, typename From>
constexpr To Saturate(From value) {
  using Limits = std::numeric_limits<To>;
  if constexpr (std::is_floating_point_v<To>) {
    return static_cast<To>(value);
  } else if constexpr (std::is_floating_point_v<From>) {
    if (value >= static_cast<From>(Limits::max())) return Limits::max();
    if (value > static_cast<From>(Limits::min())) return static_cast<To>(value);
    return value < 0 ? Limits::min() : To{0};
  } else {
    if constexpr (std::is_signed_v<From> && (std::is_unsigned_v<To> || sizeof(To) < sizeof(From))) {
      constexpr auto kMin = static_cast<From>(Limits::min());
      value = value < kMin ? kMin : value;
    }
    if constexpr (Limits::digits < std::numeric_limits<From>::digits) {
      constexpr auto kMax = static_cast<From>(Limits::max());
      value = value > kMax ? kMax : value;
    }
    return static_cast<To>(value);
  }
}

// Rounds to the nearest integer, ties to even, then saturates.
template <typename To, typename From>
To RoundEven(From value) {
  return Saturate<To>(std::nearbyint(value));
}

// Rounds to the nearest integer, ties away from zero, then saturates.
template <typename To, typename From>
To RoundAway(From value) {
  return Saturate<To>(std::round(value));
}

// For a value of 0 or more and a positive divisor.
template <typename T>
constexpr T DivideUp(T value, T divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

template <typename T>
constexpr T AlignUp(T value, T multiple) {
  return DivideUp(value, multiple) * multiple;
}

}  // namespace zolvic
