// Printing, dumping and reading back. Headers go to the log at debug level, elements to standard
// output.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// `count` elements from the first on, padding included, but none beyond the last.
int ZolvicPrintMat(const ZolvicMat* mat, const char* name, uint32_t count);
int ZolvicPrintImg(const ZolvicImg* img, const char* name, uint32_t count);

// The shape as "CxHxW".
int ZolvicMatString(const ZolvicMat* mat, char* dst, int size);

// The rows and nothing else, raw or as lines of text; with their padding when `whole_pitch` is 1.
int ZolvicDumpMat(const ZolvicMat* mat, const char* path, int binary, int whole_pitch);

// From a raw dump without padding.
ZolvicMat* ZolvicReadCreateMat(const char* path, const int shape[3], uint32_t elem_type,
                               uint32_t flag);

}  // namespace zolvic
