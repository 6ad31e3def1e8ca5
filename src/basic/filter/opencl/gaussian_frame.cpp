// The CPU's share of the 9x9 and 11x11 OpenCL blurs: one function per size and border rule.
#include "basic/filter/arm/gaussian_frame.h"

#include "basic/filter/opencl/gaussian_large.h"

namespace zolvic {
namespace {

// The 9x9 members take ION scratch, the 11x11 ones heap.
Block<void> IonScratch(size_t bytes) { return Block<void>(ZolvicAllocateIon(bytes)); }
Block<void> HeapScratch(size_t bytes) { return Block<void>(ZolvicAllocateHeap(bytes)); }

template <int kSize>
int Frame(const ZolvicMat* src, const ZolvicMat* dst, float sigma, ZolvicBorderType border,
          float value, CallSite site) {
  using Scratch = Block<void> (*)(size_t);
  // The allocator is handed on as a function, so that GaussianFrame asks for the bytes it needs;
  // the conditional works because both have the same signature.
  const Scratch scratch = kSize == 9 ? IonScratch : HeapScratch;
  const Gaussian<kSize> gaussian(sigma);
  // A failed coefficient build returns before the frame is touched, and adds no text of its own.
  if (gaussian.built != ZOLVIC_OK) return ZOLVIC_ERR_UNKNOWN;
  return GaussianFrame(PlaneOf<const uint8_t>(*src), PlaneOf<uint8_t>(*dst), gaussian, border,
                       value, scratch, site);
}

int Frame11x11(const ZolvicMat* src, const ZolvicMat* dst, float sigma, ZolvicBorderType border,
               const float* border_value, CallSite site) {
  // The 9x9 members have no such check and dereference both matrices at once, so their callers
  // must check them first, as Gaussian9x9OpenclU8C1 does.
  if (!src || !dst) return FailNull(site);
  // Only the constant border reads its value.
  const float value = border == ZOLVIC_BORDER_CONSTANT ? border_value[0] : 0;
  return Frame<11>(src, dst, sigma, border, value, site);
}

}  // namespace

int Gaussian9x9NeonU8C1DealBorConst(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                    float border_value[4]) {
  return Frame<9>(src, dst, sigma, ZOLVIC_BORDER_CONSTANT, border_value[0], {});
}

int Gaussian9x9NeonU8C1DealBorRep(const ZolvicMat* src, const ZolvicMat* dst, float sigma) {
  return Frame<9>(src, dst, sigma, ZOLVIC_BORDER_REPLICATE, 0, {});
}

int Gaussian9x9NeonU8C1DealBorRef(const ZolvicMat* src, const ZolvicMat* dst, float sigma) {
  return Frame<9>(src, dst, sigma, ZOLVIC_BORDER_REFLECT_101, 0, {});
}

// The three 11x11 functions share one signature so that they fit one table; the replicate and
// reflect ones take border_value but never read it.
int Gaussian11x11ConstantBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                float border_value[4]) {
  return Frame11x11(src, dst, sigma, ZOLVIC_BORDER_CONSTANT, border_value, {});
}

int Gaussian11x11ReplicateBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                 float border_value[4]) {
  return Frame11x11(src, dst, sigma, ZOLVIC_BORDER_REPLICATE, border_value, {});
}

int Gaussian11x11ReflectBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                               float border_value[4]) {
  return Frame11x11(src, dst, sigma, ZOLVIC_BORDER_REFLECT_101, border_value, {});
}

// Indexed by border - 1, so the order must follow the values of the border types: constant at 0,
// replicate at 1, reflect 101 at 2. Check the type with IsBorderType before indexing, since a zero
// border type would give -1.
Gaussian11x11Border* const Gaussian11x11BorderTable[3] = {
    Gaussian11x11ConstantBorder, Gaussian11x11ReplicateBorder, Gaussian11x11ReflectBorder};

}  // namespace zolvic
