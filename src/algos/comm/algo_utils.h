// The engine's services under the algorithm libraries' own names.
#pragma once

#include "basic/mat/core/debug.h"
#include "basic/utils/version.h"

namespace zolvic {

// Year, month, day, hour, minute and second.
inline int AlgoGetBuildTime(uint32_t out[6]) {
  const BuildTime t = GetBuildTime();
  for (const int field : {t.year, t.month, t.day, t.hour, t.minute, t.second}) *out++ = field;
  return ZOLVIC_OK;
}

inline constexpr auto AlgoReadCreateMat = ZolvicReadCreateMat;

}  // namespace zolvic
