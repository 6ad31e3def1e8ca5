// The engine's services under the algorithm libraries' own names.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/version.h"

namespace zolvic {

// Year, month, day, hour, minute and second.
inline int AlgoGetBuildTime(uint32_t out[6]) {
  const BuildTime t = GetBuildTime();
  for (const int field : {t.year, t.month, t.day, t.hour, t.minute, t.second}) *out++ = field;
  return ZOLVIC_OK;
}

// A matrix of tight rows that holds the file's first bytes; a shorter file leaves the rest as it
// was made. Null on failure.
ZolvicMat* AlgoReadCreateMat(const char* path, const int shape[3], uint32_t elem_type,
                             uint32_t flag);

}  // namespace zolvic
