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

// n blocks of whole groups of columns, the last also the rest, empty ones queued too. Each failed
// block is ORed into the result, and a refused one makes it -1.
constexpr BandRule kColumnBlocks = {
    nullptr,
    {BandSplit::kLastTakesRest, kGroup, /*min_count=*/1, /*submit_empty=*/true},
    {"ZolvicWorkerPoolAddTask failed...", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kOr, "task: error...\n", ZOLVIC_ERR_NULL_PTR, /*continues=*/false, /*each=*/true},
    {"ZolvicInitTaskToken fail", "ZolvicAllocateHeap fail...\n"},
};

// The columns from `begin` to `end`: whole groups in the lanes, the rest one by one.
int SolveBlock(const WlsSpatialFilterTask& block) {
  const int rest = std::max(block.begin, block.end / kGroup * kGroup);
  ZOLVIC_TRY(WlsSpatialFilterVertical<WlsNeon>(block.image, block.guide, block.begin, rest,
                                               *block.for_lanes));
  return WlsSpatialFilterVertical<WlsScalar>(block.image, block.guide, rest, block.end,
                                             *block.for_rest);
}

}  // namespace

int WlsSpatialFilterCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& block = *static_cast<WlsSpatialFilterTask*>(task->arg);
  return FinishBand(*task, block, Guarded([&] { return SolveBlock(block); }));
}

int WlsSpatialFilterNeon(ZolvicBokehHandle& handle, MatRef input, MatRef guide, MatRef output,
                         uint8_t lambda, float sigma) {
  const WlsCouplings for_lanes = MakeLaneCouplings(lambda, sigma);
  const WlsCouplings for_rest = MakeWlsCouplings(lambda, sigma);
  const CallSite site(__LINE__, __func__);
  return WlsSpatialFilter(
      input, guide, output,
      [&](auto image, auto edges) {
        const auto block = [&](int begin, int end) {
          return WlsSpatialFilterTask{ZOLVIC_OK, image, edges, begin, end, &for_lanes, &for_rest};
        };
        const auto alone = [&] { return SolveBlock(block(0, image.width)); };
        return RunBands<WlsSpatialFilterTask>(kColumnBlocks, image.width, handle.stripes(),
                                              WlsSpatialFilterCallBack, block, alone,
                                              OwnPool(handle.pool.get(), handle.token), site);
      },
      site, "ZolvicCreateMat fail...\n");
}

}  // namespace zolvic
