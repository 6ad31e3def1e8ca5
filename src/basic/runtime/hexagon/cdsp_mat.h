// How matrices are described to, and shared with, the compute DSP.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "basic/mat/core/mat.h"

namespace zolvic {

// The input list of a call. The DSP only reads its inputs, so a back end may hold them as const.
template <typename... Mats>
std::vector<ZolvicMat*> CdspInputs(const Mats*... mats) {
  static_assert((std::is_same_v<Mats, ZolvicMat> && ...));
  return {const_cast<ZolvicMat*>(mats)...};
}

inline constexpr uint32_t kCdspNoElemType = 0xFFFFFFFF;  // The DSP has no code for F32 and F64.

enum ZolvicCdspPlaneType : int32_t {
  ZOLVIC_CDSP_PLANE_INVALID = -1,
  ZOLVIC_CDSP_NONPLANE,  // Interleaved.
  ZOLVIC_CDSP_PLANE,
};

struct ZolvicCdspMat {
  int32_t shape[3];  // Channels, height, width.
  int32_t pitch;
  int64_t c_step;
  uint32_t elem_type;
  int32_t plane_type;
  uint64_t data;  // The address.
  uint32_t dataLen;
};

int ZolvicMat2CdspMat(const ZolvicMat* mat, ZolvicCdspMat* out);

// A heap block of the memory manager; null, with a count of 0, for an empty list or a failure.
ZolvicCdspMat* ZolvicMatList2CdspMatList(const std::vector<ZolvicMat*>& list, uint32_t* count);
int ZolvicDeleteCdspMatList(ZolvicCdspMat* list, uint32_t count);

int ZolvicPrintCdspMat(const ZolvicCdspMat* desc, const char* name);

// Registers the matrix's ION buffer, so that the DSP works on it in place, or with 0 ends that.
int ZolvicRegCdspMem(ZolvicMat* mat, int on);

}  // namespace zolvic
