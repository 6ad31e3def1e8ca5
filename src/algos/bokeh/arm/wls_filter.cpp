#include "algos/bokeh/arm/wls_filter.h"

#include "algos/bokeh/none/wls_filter.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// Whole groups of this many columns take the vector lanes and their weights.
constexpr int kGroup = 16;

struct WlsNeon {
  using Value = float32x4_t;
  static constexpr int kColumns = 4;

  static Value Load(const uint8_t* pixels) {
    uint32_t four = 0;
    std::memcpy(&four, pixels, sizeof four);
    return vcvtq_f32_u32(vmovl_u16(vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(four))))));
  }

  static Value Coupling(const WlsCouplings& table, const uint8_t* a, const uint8_t* b) {
    float lanes[kColumns];
    for (int i = 0; i < kColumns; ++i) lanes[i] = WlsScalar::Coupling(table, a + i, b + i);
    return vld1q_f32(lanes);
  }

  static Value Store(uint8_t* pixels, Value value) {
    const int32x4_t whole =
        vminq_s32(vmaxq_s32(vcvtq_s32_f32(value), vdupq_n_s32(0)), vdupq_n_s32(255));
    const int16x4_t narrow = vmovn_s32(whole);
    const uint32_t four =
        vget_lane_u32(vreinterpret_u32_u8(vqmovun_s16(vcombine_s16(narrow, narrow))), 0);
    std::memcpy(pixels, &four, sizeof four);
    return vcvtq_f32_s32(whole);
  }
};

// The lanes truncate the table's index, not the exponent: mostly one entry lower.
WlsCouplings MakeLaneCouplings(uint8_t lambda, float sigma) {
  WlsCouplings couplings;
  for (int difference = 0; difference < 256; ++difference) {
    const float index = std::fma(-1 / sigma * 100, static_cast<float>(difference), 1000.0F);
    couplings[difference] = static_cast<float>(lambda) * WlsWeight(Saturate<int>(index));
  }
  return couplings;
}

}  // namespace

int WlsSpatialFilterNeon(ZolvicBokehHandle& handle, MatRef input, MatRef guide, MatRef output,
                         uint8_t lambda, float sigma) {
  const WlsCouplings for_lanes = MakeLaneCouplings(lambda, sigma);
  const WlsCouplings for_rest = MakeWlsCouplings(lambda, sigma);
  return WlsSpatialFilter(input, guide, output, sigma, [&](auto image, auto edges) {
    const auto block = [&](int begin, int end) {
      const int rest = end / kGroup * kGroup;
      ZOLVIC_TRY(WlsSpatialFilterVertical<WlsNeon>(image, edges, begin, rest, for_lanes));
      return WlsSpatialFilterVertical<WlsScalar>(image, edges, rest, end, for_rest);
    };
    return RunBands(BokehStripes(kGroup), image.width, handle.stripes(), block,
                    OwnPool(handle.pool.get()));
  });
}

}  // namespace zolvic
