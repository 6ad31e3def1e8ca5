/*
 * Runs one operation over a grid of back end, memory kind and row padding, and compares outputs
 * and inputs with the reference after each run. The form for a single image wraps its operation
 * and goes through the form for lists.
 */
#include "support/back_ends.h"

namespace zolvic {
namespace {

// An empty list, given where OpenCL does not run, makes the caller's loop pass over that back end
// while the others still run.
std::vector<Memory> MemoriesFor(int impl) {
  if (impl == ZOLVIC_IMPL_CDSP) return {Memory::kIon};
  if (impl != ZOLVIC_IMPL_OPENCL) return {Memory::kGuarded};
  if (!OpenClRuns()) return {};
  return {Memory::kIon, Memory::kSvm};
}

// The pointers borrow from `mats`, which must outlive them and not grow meanwhile.
std::vector<ZolvicMat*> Headers(std::vector<TestMat>& mats) {
  std::vector<ZolvicMat*> headers;
  for (TestMat& mat : mats) headers.push_back(mat.get());
  return headers;
}

}  // namespace

void ExpectBackEnds(
    const Impls& impls, const std::vector<cv::Mat>& inputs, const std::vector<cv::Mat>& expected,
    const std::function<int(ZolvicMat* const* in, ZolvicMat* const* out, int impl)>& operation,
    double tolerance) {
  for (const int impl : impls) {
    for (const Memory memory : MemoriesFor(impl)) {
      for (const int step : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "impl " << impl << ", memory "
                                        << static_cast<int>(memory) << ", padding " << step);
        int padding = 0;
        std::vector<TestMat> in, out;
        // The padding runs on from the inputs into the outputs: with two inputs and one output,
        // step 3 gives 3, 6 and 9, so no two pitches share a padding, while step 0 leaves all at
        // 0.
        for (const cv::Mat& mat : inputs) in.emplace_back(mat, padding += step, memory);
        for (const cv::Mat& mat : expected) {
          out.emplace_back(mat.size(), mat.type(), padding += step, memory);
        }

        // Both temporary header lists live until the whole call has ended, so their data() stays
        // valid inside `operation`.
        ASSERT_EQ(operation(Headers(in).data(), Headers(out).data(), impl), ZOLVIC_OK);
        for (size_t i = 0; i < out.size(); ++i) {
          ASSERT_TRUE(MatsNear(out[i].cv(), expected[i], tolerance)) << "output " << i;
        }
        // The caller's tolerance is for outputs only and is not passed on here.
        for (size_t i = 0; i < in.size(); ++i) {
          ASSERT_TRUE(MatsNear(in[i].cv(), inputs[i])) << "input " << i;
        }
      }
    }
  }
}

void ExpectBackEnds(const Impls& impls, const cv::Mat& input, const cv::Mat& expected,
                    const std::function<int(ZolvicMat* src, ZolvicMat* dst, int impl)>& operation,
                    double tolerance) {
  const auto on_first = [&](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
    return operation(in[0], out[0], impl);
  };
  ExpectBackEnds(impls, std::vector{input}, std::vector{expected}, on_first, tolerance);
}

}  // namespace zolvic
