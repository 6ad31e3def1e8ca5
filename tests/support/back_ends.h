// The one harness that holds every back end to a reference.
#pragma once

#include <functional>
#include <vector>

#include "basic/mat/core/operands.h"
#include "support/engine.h"
#include "support/test_mat.h"

namespace zolvic {

using Impls = std::vector<int>;
inline const Impls kCpuImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON};

// From one pixel up, on both sides of each vector length.
inline const std::vector<cv::Size> kOddSizes = {{1, 1},  {2, 3},   {7, 1},   {1, 9},   {8, 8},
                                                {15, 4}, {16, 16}, {17, 19}, {33, 10}, {67, 45}};

// Runs `operation` on each back end, with tight rows and with padded ones of unequal pitches, in
// the memory that the back end needs. It must return 0, write the expected outputs and nothing
// around them, and leave its inputs alone. OpenCL runs on ION and on SVM operands, in the builds
// that ZOLVIC_TEST_OPENCL names; in the others the test is reported as skipped.
void ExpectBackEnds(
    const Impls& impls, const std::vector<cv::Mat>& inputs, const std::vector<cv::Mat>& expected,
    const std::function<int(ZolvicMat* const* in, ZolvicMat* const* out, int impl)>& operation,
    double tolerance = 0);

// For one input and one output.
void ExpectBackEnds(const Impls& impls, const cv::Mat& input, const cv::Mat& expected,
                    const std::function<int(ZolvicMat* src, ZolvicMat* dst, int impl)>& operation,
                    double tolerance = 0);

}  // namespace zolvic
