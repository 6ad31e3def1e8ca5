/*
 * Makes a matrix from a raw file: the file is opened first, so a bad path fails before any matrix
 * is created.
 */
#include "algos/comm/algo_utils.h"

#include <cstdio>

#include "basic/utils/file.h"

namespace zolvic {

ZolvicMat* AlgoReadCreateMat(const char* path, const int shape[3], uint32_t elem_type,
                             uint32_t flag) {
  if (!path) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const File file = OpenFile(path, "rb");
  if (!file) return FailWithNull(ZOLVIC_ERR_IO, "open file fail");
  MatPtr mat(ZolvicCreateMat(3, shape, elem_type, nullptr, flag));
  if (!mat) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "create mat fail");
  // Asks for at most the matrix's own size, so a longer file can't overrun it.
  std::fread(mat->data, 1, mat->data_bytes, file.get());
  return mat.release();
}

}  // namespace zolvic
