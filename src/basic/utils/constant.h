// Run-time values turned into compile-time ones, for code specialised to a few of them.
#pragma once

#include <type_traits>

namespace zolvic {

// What `take` gives for `value` as a std::integral_constant, where it is one of kValues, else what
// `otherwise` gives.
template <int kFirst, int... kRest, typename Take, typename Otherwise>
[[gnu::always_inline]] inline auto WithConstant(int value, Take&& take, Otherwise&& otherwise) {
  if (value == kFirst) return take(std::integral_constant<int, kFirst>{});
  if constexpr (sizeof...(kRest) == 0) {
    return otherwise();
  } else {
    return WithConstant<kRest...>(value, take, otherwise);
  }
}

}  // namespace zolvic
