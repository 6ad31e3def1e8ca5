// dst = saturate(round(src * alpha + beta)) between any two of U8, S8, U16, S16, S32, U32 and F32,
// interleaved, as image or matrix. The multiply-add is fused and in F32; ties round to even.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

int ZolvicConvertTo(const void* src, void* dst, float alpha, float beta);

// `thread_num` may be null. For NEON it points to the number of bands.
int ZolvicConvertToImpl(const void* src, void* dst, float alpha, float beta, int impl,
                        const int* thread_num);

// The back ends, each of which checks its own operands before it writes.
int ConvertToNone(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta);
int ConvertToNeon(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta, int thread_num);

// One band of the NEON back end: crops of the band's rows, which share the matrices' data.
struct ZolvicConvertBandTask {
  ZolvicMat* src;  // Crops of the band's rows that share the data, or null where one could not
                   // be made; the submitter deletes them.
  ZolvicMat* dst;
  float alpha;
  float beta;
  int status;  // The kernel's, once the band has run.
  int (*kernel)(const ZolvicMat* src, ZolvicMat* dst, float alpha, float beta);
};

// Deletes the band's crops.
void ReleaseBand(ZolvicConvertBandTask& band);

// The pool task of one band; its argument is a ZolvicConvertBandTask.
int ConvertToNeonTaskCallBack(ZolvicTask* task);

}  // namespace zolvic
