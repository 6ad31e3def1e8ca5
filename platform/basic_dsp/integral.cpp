#include "basic/pyramids/cdsp/params.h"
#include "basic/pyramids/integral_back_ends.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

void Integral(const Call& call) {
  const auto p = call.Params<ZolvicIntegralCdspParam>(1, 1);
  ExpectOk(IntegralSumU8C(call.in[0].Plane<const uint8_t>(p.size.w, p.size.h, p.src_pitch),
                          call.out[0].Plane<uint32_t>(p.size.w, p.size.h, p.dst_pitch)));
}

const Operations kGroup = {{"integral:IntegralU8U32", Integral}};

}  // namespace
}  // namespace zolvic::dsp
