/*
 * Pairs each pixel's index with the key of its lattice cell and sorts the pairs in runs, one for
 * each stripe of rows. ThreadInitSplatNeon builds the layout, cuts the rows and has the stripes
 * run on the pool or on the calling thread; both ways end in RunSplatStripe, which fills its rows
 * before it sorts them. The stripes share the layout and one pair array, but write disjoint rows
 * and a count each.
 */
#include "algos/bokeh/arm/splat.h"

#include "algos/bokeh/core/splat_keys.h"
#include "basic/utils/bands.h"
#include "basic/utils/memory.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// A negative count shifts right and fills with zeros, so callers pass -shift to drop low bits: 40
// by -3 gives 5.
uint32x4_t ShiftLeft(uint32x4_t v, int bits) { return vshlq_u32(v, vdupq_n_s32(bits)); }

// Of the four pixels from column `x` on, whose guides give `guide_keys`.
void StorePairs(const SplatLayout& layout, int x, int y, uint32x4_t guide_keys, SplatPair* out) {
  constexpr uint32_t kLanes[] = {0, 1, 2, 3};
  const uint32x4_t columns = vaddq_u32(vdupq_n_u32(x), vld1q_u32(kLanes));
  // Neighbouring columns share a cell: with a coord_shift of 3, columns 16 to 19 all give 2.
  const uint32x4_t coarse = vandq_u32(ShiftLeft(columns, -layout.coord_shift), vdupq_n_u32(0xffff));
  const uint32x4_t keys = vaddq_u32(vaddq_u32(guide_keys, vdupq_n_u32(layout.RowKey(y))),
                                    ShiftLeft(coarse, layout.x_offset));
  const uint32x4_t pixels =
      vaddq_u32(columns, vdupq_n_u32(static_cast<uint32_t>(y) * layout.size.w));
  // Interleaving puts each key before its pixel index, two pairs a store, so a SplatPair must be
  // two 32-bit words in that order.
  vst1q_u32(reinterpret_cast<uint32_t*>(out + x), vzip1q_u32(keys, pixels));
  vst1q_u32(reinterpret_cast<uint32_t*>(out + x + 2), vzip2q_u32(keys, pixels));
}

void CalAndHashCoordNeon(const SplatLayout& layout, int y, SplatPair* out) {
  const auto eight = [&](int x) {
    uint32x4_t low = vdupq_n_u32(0);
    uint32x4_t high = low;
    for (int i = 0; i < layout.guide_count; ++i) {
      const SplatLayout::Guide& guide = layout.guides[i];
      const uint16x8_t values = vmovl_u8(vld1_u8(guide.plane.row(y) + x));
      const auto place = [&](uint16x4_t half) {
        // The low bits are dropped first, then the rest moves up to the guide's offset: 200 with
        // shift 4 and offset 8 gives 12, then 3072.
        return ShiftLeft(ShiftLeft(vmovl_u16(half), -guide.shift), guide.offset);
      };
      low = vaddq_u32(low, place(vget_low_u16(values)));
      high = vaddq_u32(high, place(vget_high_u16(values)));
    }
    StorePairs(layout, x, y, low, out);
    StorePairs(layout, x + 4, y, high, out);
  };
  ForEachStep<8>(layout.size.w, eight, [&](int x) { out[x] = layout.PairAt(x, y); });
}

// Stripes of whole lattice rows, the last also the rest, empty ones queued too. The statuses are
// ORed, and a refused stripe makes the result -1. Rows of 2^30 or more never occur, so that
// granule stands for the larger ones.
BandRule SplatStripes(int coord_shift) {
  return {
      nullptr,
      {BandSplit::kLastTakesRest, 1 << std::min(coord_shift, 30), /*min_count=*/1,
       /*submit_empty=*/true},
      {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
      {BandCombine::kOr},
  };
}

int RunSplatStripe(const ThreadInitSplatTask& stripe) {
  // The view spans the whole image, so row y starts at pair y * width and a stripe needs no offset
  // of its own.
  const auto out = TightPlane(reinterpret_cast<SplatPair*>(stripe.pairs), stripe.layout->size.w,
                              stripe.layout->size.h);
  for (int y = stripe.first; y < stripe.end; ++y) {
    CalAndHashCoordNeon(*stripe.layout, y, out.row(y));
  }
  *stripe.count = SortSplatRows(*stripe.layout, stripe.first, stripe.end, stripe.pairs);
  return ZOLVIC_OK;
}

}  // namespace

int ThreadInitSplatCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& stripe = *static_cast<ThreadInitSplatTask*>(task->arg);
  return FinishBand(*task, stripe, Guarded([&] { return RunSplatStripe(stripe); }));
}

int ThreadInitSplatNeon(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam* param, uint32_t* pairs) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !param || !pairs) return FailNull(site);
  SplatLayout layout{};
  ZOLVIC_TRY(MakeSplatLayout(base, base_field, *param, layout, site));
  // No more runs than counts has room for.
  const int stripes = std::min<int>(handle->stripes(), std::size(param->counts));
  // The stripe records; without them the keys fail with -4 and no report of their own.
  Block<uint8_t[]> records;
  if (handle->pool) {
    records = AllocateArray<uint8_t>(BandBlockBytes<ThreadInitSplatTask>(stripes), site);
    if (!records) return ZOLVIC_ERR_NULL_PTR;
  }
  const BandRule rule = SplatStripes(layout.coord_shift);
  // Each call of the lambda takes the next count, so the records must be made once each and in
  // stripe order for count i to belong to run i.
  int next = 0;
  const auto stripe = [&](int first, int end) {
    return ThreadInitSplatTask{ZOLVIC_OK, &layout, first, end, pairs, &param->counts[next++]};
  };
  const auto alone = [&] {
    // Cuts by the same rule into the same number of stripes, and runs empty ones too, so that each
    // count in use is written.
    for (int i = 0; i < stripes; ++i) {
      const BandRows rows = CutBand(rule, layout.size.h, stripes, i);
      RunSplatStripe(stripe(rows.start, rows.end));
    }
    return ZOLVIC_OK;
  };
  return RunBands<ThreadInitSplatTask>(rule, layout.size.h, stripes, ThreadInitSplatCallBack,
                                       stripe, alone, OwnPool(handle->pool.get(), handle->token),
                                       site, records.get());
}

}  // namespace zolvic
