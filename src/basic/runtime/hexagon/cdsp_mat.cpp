/*
 * Turns matrices into the flat records that a DSP call takes, and registers their buffers with
 * FastRPC. A record holds the address of the pixels and not a copy, so a matrix must keep its
 * block while its record is in use. Lists of records live on the memory manager's heap and go back
 * through the matching delete function.
 */
#include "basic/runtime/hexagon/cdsp_mat.h"

#include <fastrpc/fastrpc.h>

#include <iterator>

#include "basic/mat/core/operands.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// A layout that is neither planar nor channel-last does not stop the conversion; the record
// carries the invalid code instead.
int32_t PlaneType(const ZolvicMat& mat) {
  if (mat.planar()) return ZOLVIC_CDSP_PLANE;
  return mat.layout() == ZOLVIC_LAYOUT_CH_LAST ? ZOLVIC_CDSP_NONPLANE : ZOLVIC_CDSP_PLANE_INVALID;
}

const char* PlaneTypeName(int32_t type) {
  if (type == ZOLVIC_CDSP_PLANE) return "plane";
  return type == ZOLVIC_CDSP_NONPLANE ? "nonplane" : "invalid";
}

// The order of the names must follow the element type codes. kCdspNoElemType lies past the table's
// end and so prints as invalid.
const char* ElemTypeName(uint32_t type) {
  static constexpr const char* kNames[] = {"u8", "s8", "u16", "s16", "u32", "s32", "u64", "s64"};
  return type < std::size(kNames) ? kNames[type] : "invalid";
}

}  // namespace

int ZolvicMat2CdspMat(const ZolvicMat* mat, ZolvicCdspMat* out) {
  if (!mat || !out) return FailNull();
  *out = {{mat->channels(), mat->height(), mat->width()},
          mat->pitch,
          mat->c_step,
          mat->elem_type <= ZOLVIC_MAT_S64 ? mat->elem_type : kCdspNoElemType,
          PlaneType(*mat),
          reinterpret_cast<uintptr_t>(mat->data),
          static_cast<uint32_t>(BytesInBlock(*mat))};
  return ZOLVIC_OK;
}

ZolvicCdspMat* ZolvicMatList2CdspMatList(const std::vector<ZolvicMat*>& list, uint32_t* count) {
  if (!count) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  *count = 0;
  // The block owns the records until the release at the end, so a matrix that fails to convert
  // frees them all, and the count is still 0.
  Block<ZolvicCdspMat[]> descs = AllocateArray<ZolvicCdspMat>(list.size());
  if (!descs) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  if (list.size() == 0) return nullptr;

  ZolvicCdspMat* desc = descs.get();
  for (const ZolvicMat* mat : list) {
    if (ZolvicMat2CdspMat(mat, desc++) != ZOLVIC_OK) {
      return PassOnWithNull(ZOLVIC_ERR_NULL_PTR, "ZolvicMat2HvxMat fail");
    }
  }
  *count = static_cast<uint32_t>(list.size());
  return descs.release();
}

int ZolvicDeleteCdspMatList(ZolvicCdspMat* list, uint32_t /*count*/) {
  ZolvicFree(list);
  return ZOLVIC_OK;
}

int ZolvicPrintCdspMat(const ZolvicCdspMat* desc, const char* name) {
  if (!desc || !name) return FailNull();
  LOG_DEBUG(kBasicTag, "mat %s info : \n", name);
  LOG_DEBUG(kBasicTag, "  shape : %dx%dx%d\n", desc->shape[0], desc->shape[1], desc->shape[2]);
  LOG_DEBUG(kBasicTag, "  pitch : %d\n", desc->pitch);
  LOG_DEBUG(kBasicTag, "  c_step : %d\n", static_cast<int>(desc->c_step));
  LOG_DEBUG(kBasicTag, "  elem_type : %s\n", ElemTypeName(desc->elem_type));
  LOG_DEBUG(kBasicTag, "  plane_type : %s\n", PlaneTypeName(desc->plane_type));
  LOG_DEBUG(kBasicTag, "  data : %p\n", reinterpret_cast<void*>(desc->data));
  LOG_DEBUG(kBasicTag, "  dataLen : %d\n\n", static_cast<int>(desc->dataLen));
  return ZOLVIC_OK;
}

int ZolvicRegCdspMem(ZolvicMat* mat, int on) {
  if (!mat) return FailNull();
  // Holds for ending a registration too: a matrix outside ION memory is refused whatever the value
  // of `on`.
  if (mat->mem_info.type != ZOLVIC_MEM_ION) return Fail(ZOLVIC_ERR_BAD_ARG, "mem is not ion");
  // A file descriptor of -1 tells FastRPC to drop the registration of this address and size, so
  // both must be the same as when it was made.
  remote_register_buf_attr(mat->data, static_cast<int>(BytesInBlock(*mat)),
                           on ? mat->mem_info.fd : -1, 0);
  return ZOLVIC_OK;
}

}  // namespace zolvic
