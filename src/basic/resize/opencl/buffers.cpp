// The buffers of the resize row functions and the hand-over of shared virtual memory.
#include "basic/resize/opencl/resize_run.h"
#include "basic/runtime/opencl/svm.h"

namespace zolvic {
namespace {

// The blocks of the matrices in shared virtual memory, each once: a matrix may be a crop, and
// both may lie in one block.
template <typename Step>
int EachSharedBlock(const ZolvicMat* src, const ZolvicMat* dst, const Step& step) {
  BlockSpan done;
  for (const ZolvicMat* mat : {src, dst}) {
    if (mat->mem_info.type != ZOLVIC_MEM_CL) continue;
    const BlockSpan block = UtilsFindSharedBlock(mat->data);
    if (done.begin && block.begin == done.begin) continue;
    ZOLVIC_TRY(step(block));
    done = block;
  }
  return ZOLVIC_OK;
}

}  // namespace

int ResizeClMems::Init(const ZolvicMat* src_mat, const ZolvicMat* dst_mat, CallSite site) {
  src_mat_ = src_mat;
  dst_mat_ = dst_mat;
  uint32_t flags = CL_MEM_READ_WRITE;
  if (ZolvicInitClBuffer(engine_, src_mat, &src, &flags) != ZOLVIC_OK ||
      ZolvicInitClBuffer(engine_, dst_mat, &dst, &flags) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitClBuf fail", site);
  }
  return HandOver(src_mat, dst_mat, site);
}

int ResizeClMems::HandOver(const ZolvicMat* src_mat, const ZolvicMat* dst_mat,
                           CallSite site) const {
  return EachSharedBlock(src_mat, dst_mat, [&](const BlockSpan& block) {
    if (ZolvicClUnmapSvmMem(engine_, block.begin, ZOLVIC_CL_TRACK_DEFAULT, nullptr) == ZOLVIC_OK) {
      return static_cast<int>(ZOLVIC_OK);
    }
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicUnmapClMat fail", site);
  });
}

void ResizeClMems::ReclaimFromGpu() const {
  if (!engine_ || !src_mat_ || !dst_mat_) return;
  EachSharedBlock(src_mat_, dst_mat_, [&](const BlockSpan& block) {
    // Each block is tried, whatever became of the one before.
    if (UtilsGetClMemStatus(block.begin) == ZOLVIC_CL_MEM_UNMAP) {
      ZolvicClMapSvmMem(engine_, block.begin, block.size, ZOLVIC_CL_TRACK_ON, nullptr);
    }
    return static_cast<int>(ZOLVIC_OK);
  });
}

int GiveBackToHost(ZolvicClEngine* engine, const ZolvicMat* src, const ZolvicMat* dst,
                   const char* map_fail, CallSite site) {
  return EachSharedBlock(src, dst, [&](const BlockSpan& block) {
    if (ZolvicClMapSvmMem(engine, block.begin, block.size, ZOLVIC_CL_TRACK_ON, nullptr) ==
        ZOLVIC_OK) {
      return static_cast<int>(ZOLVIC_OK);
    }
    return PassOn(ZOLVIC_ERR_UNKNOWN, map_fail, site);
  });
}

}  // namespace zolvic
