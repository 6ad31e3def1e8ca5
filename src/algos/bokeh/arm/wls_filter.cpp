#include "algos/bokeh/arm/wls_filter.h"

#include "algos/bokeh/core/plane_checks.h"
#include "algos/bokeh/none/wls_filter.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"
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

  static Value Get(const float* entries) { return vld1q_f32(entries); }
  static void Put(float* entries, Value value) { vst1q_f32(entries, value); }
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

}  // namespace

int WlsSpatialFilterVertical(const uint8_t* input, const uint8_t* guide, uint8_t* output, int rows,
                             int columns, int stride, uint8_t lambda, float sigma) {
  const CallSite site(__LINE__, __func__);
  // An entry for every row of every column, row by row.
  const size_t entries = static_cast<size_t>(rows) * std::max(columns, 0);
  const auto upper = AllocateArray<float>(entries, site),
             right = AllocateArray<float>(entries, site);
  if (!upper || !right) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const PlaneView<const uint8_t> in = {input, columns, rows, 1, stride},
                                 edges = {guide, columns, rows, 1, stride};
  const PlaneView<uint8_t> out = {output, columns, rows, 1, stride};
  const int grouped = columns / kGroup * kGroup;
  SolveWlsColumns<WlsNeon>(in, edges, out, 0, grouped, MakeLaneCouplings(lambda, sigma),
                           upper.get(), right.get());
  SolveWlsColumns<WlsScalar>(in, edges, out, grouped, columns, MakeWlsCouplings(lambda, sigma),
                             upper.get(), right.get());
  return ZOLVIC_OK;
}

int WlsSpatialFilterCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& block = *static_cast<WlsSpatialFilterTask*>(task->arg);
  return FinishBand(*task, block, Guarded([&] {
    return WlsSpatialFilterVertical(block.input + block.begin, block.guide + block.begin,
                                    block.output + block.begin, block.rows, block.end - block.begin,
                                    block.stride, block.lambda, block.sigma);
  }));
}

int WlsSpatialFilterNeon(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                         ZolvicMat* output, uint8_t lambda, float sigma) {
  const CallSite site(__LINE__, __func__);
  if (!handle) return FailNull(site);
  ZOLVIC_TRY(CheckWlsOperands(input, guide, output, site));

  // The turned input, guide and row-pass result, and the row-pass result itself.
  const ZolvicSize turned = {input->height(), input->width()};
  const MatPtr turned_input = CreateScratchMat(turned, 1, ZOLVIC_MAT_U8);
  const MatPtr turned_guide = CreateScratchMat(turned, 1, ZOLVIC_MAT_U8);
  const MatPtr turned_rows = CreateScratchMat(turned, 1, ZOLVIC_MAT_U8);
  const MatPtr rows = CreateScratchMat(input->size(), 1, ZOLVIC_MAT_U8);
  if (!turned_input || !turned_guide || !turned_rows || !rows) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
    return ZOLVIC_ERR_UNKNOWN;
  }

  // With the pool, the task records of both passes are made before the transposes, which take
  // as many bands as the passes.
  int bands = handle->stripes();
  const bool pooled = handle->pool && handle->token && bands >= 1;
  Block<uint8_t[]> records;
  if (pooled) {
    records.reset(static_cast<uint8_t*>(
        ZolvicAllocateHeap(BandBlockBytes<WlsSpatialFilterTask>(bands), site)));
    if (!records) {
      Fail(ZOLVIC_ERR_NULL_PTR, kColumnBlocks.setup.no_records, site);
      return ZOLVIC_ERR_UNKNOWN;
    }
  }

  // One pass: the columns of `in` into `out`, which are `columns` wide and as tight, in blocks on
  // the pool or alone.
  const auto pass = [&](const ZolvicMat& in, const ZolvicMat& edges, ZolvicMat& out) {
    const int lines = in.height(), columns = in.width();
    const auto block = [&](int begin, int end) {
      return WlsSpatialFilterTask{ZOLVIC_OK, in.data, edges.data, out.data, lines,
                                  columns,   begin,   end,        lambda,   sigma};
    };
    const auto alone = [&] {
      return WlsSpatialFilterVertical(in.data, edges.data, out.data, lines, columns, columns,
                                      lambda, sigma);
    };
    return RunBands<WlsSpatialFilterTask>(kColumnBlocks, columns, bands, WlsSpatialFilterCallBack,
                                          block, alone, OwnPool(handle->pool.get(), handle->token),
                                          site, records.get());
  };
  // A turn that fails would leave the pass nothing to solve.
  void* hint = pooled ? &bands : nullptr;
  ZOLVIC_TRY(ZolvicTransposeImpl(input, turned_input.get(), ZOLVIC_IMPL_NEON, hint));
  ZOLVIC_TRY(ZolvicTransposeImpl(guide, turned_guide.get(), ZOLVIC_IMPL_NEON, hint));
  ZOLVIC_TRY(pass(*turned_input, *turned_guide, *turned_rows));
  ZOLVIC_TRY(ZolvicTransposeImpl(turned_rows.get(), rows.get(), ZOLVIC_IMPL_NEON, hint));
  return pass(*rows, *guide, *output);
}

}  // namespace zolvic
