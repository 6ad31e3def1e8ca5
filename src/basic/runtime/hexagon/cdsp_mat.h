// How matrices are described to, and shared with, the compute DSP.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "basic/mat/core/mat.h"

namespace zolvic {

// The matrices of one side of a call, as a parameter: {&src, &mask}, or an array and its count.
class MatList {
 public:
  MatList(const ZolvicMat* const* mats, size_t count) : mats_(mats), count_(count) {}
  MatList(std::initializer_list<const ZolvicMat*> mats) : MatList(std::data(mats), mats.size()) {}

  const ZolvicMat* const* begin() const { return mats_; }
  const ZolvicMat* const* end() const { return mats_ + count_; }
  size_t size() const { return count_; }

 private:
  const ZolvicMat* const* mats_;
  size_t count_;
};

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
ZolvicCdspMat* ZolvicMatList2CdspMatList(MatList list, uint32_t* count);
int ZolvicDeleteCdspMatList(ZolvicCdspMat* list, uint32_t count);

int ZolvicPrintCdspMat(const ZolvicCdspMat* desc, const char* name);

// Registers the matrix's ION buffer, so that the DSP works on it in place, or with 0 ends that.
int ZolvicRegCdspMem(const ZolvicMat* mat, int on);

}  // namespace zolvic
