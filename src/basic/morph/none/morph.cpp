#include "basic/morph/none/kernel.h"
#include "basic/morph/passes.h"

namespace zolvic {
namespace {

constexpr MorphPass* DilateNoneU8C1 = RunMorphKernel<PortableMorph, ZOLVIC_MORPH_DILATE>;
constexpr MorphPass* ErodeNoneU8C1 = RunMorphKernel<PortableMorph, ZOLVIC_MORPH_ERODE>;

}  // namespace

int MorphNone(const ZolvicMat& src, const ZolvicMat& dst, const MorphParam& param) {
  return RunMorphPasses({DilateNoneU8C1, ErodeNoneU8C1, ZOLVIC_ERR_NULL_PTR}, src, dst, param);
}

}  // namespace zolvic
