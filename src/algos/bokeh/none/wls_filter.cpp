/*
 * Smooths a one-channel byte image, with less smoothing across edges of a guide image. The
 * operands are checked first, then a table of couplings is built once for all guide differences.
 * The row pass reads the input and writes the output, and the column pass reworks that output in
 * place. Both passes use the same two work arrays, so they cannot overlap.
 */
#include "algos/bokeh/none/wls_filter.h"

#include "algos/bokeh/core/plane_checks.h"

namespace zolvic {

float WlsWeight(int index) {
  return static_cast<float>(std::exp((std::clamp(index, 0, 999) - 999) / 100.0));
}

WlsCouplings MakeWlsCouplings(uint8_t lambda, float sigma) {
  WlsCouplings couplings;
  for (int difference = 0; difference < 256; ++difference) {
    // Saturating and capping at 0 keep the added 1000 from overflowing. With sigma 8, a difference
    // of 16 gives -200, hence entry 800 and weight e^-1.99, about 0.137; lambda 10 makes that
    // 1.37. Difference 0 gives entry 1000, clamped to 999, whose weight is 1.
    const int hundredths = Saturate<int>(1 / sigma * static_cast<float>(-difference) * 100);
    couplings[difference] = static_cast<float>(lambda) * WlsWeight(std::min(hundredths, 0) + 1000);
  }
  return couplings;
}

// Each property is tested on all three images before the next, so the first broken property
// decides the message.
int CheckWlsOperands(const ZolvicMat* input, const ZolvicMat* guide, const ZolvicMat* output,
                     CallSite site) {
  if (!input || !guide || !output) return FailNull(site);
  const ZolvicMat* const mats[] = {input, guide, output};
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->channels() == 1, "the channel should be 1!\n", site));
  }
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->type() == ZOLVIC_MAT_U8, "bad element type \n", site));
  }
  // A single sample has no neighbour pair, and SolveWlsLine would read outside its line.
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->width() >= 2 && mat->height() >= 2, "bad img size \n", site));
  }
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->size() == input->size(), "height or width not same!\n", site));
  }
  for (const ZolvicMat* mat : mats) {
    ZOLVIC_TRY(Require(mat->pitch == mat->width(), "bad img size \n", site));
  }
  return ZOLVIC_OK;
}

int WlsSpatialFilterNone(ZolvicMat* input, ZolvicMat* guide, ZolvicMat* output, uint8_t lambda,
                         float sigma) {
  const CallSite site(__LINE__, __func__);
  ZOLVIC_TRY(CheckWlsOperands(input, guide, output, site));
  const auto [width, height] = input->size();
  // The modified upper diagonal and right-hand side of every line, by pixel.
  const size_t entries = static_cast<size_t>(width) * height;
  const auto upper = AllocateArray<float>(entries, site),
             right = AllocateArray<float>(entries, site);
  // The failure is reported as a null pointer, but the caller receives ZOLVIC_ERR_UNKNOWN.
  if (!upper || !right) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const WlsCouplings couplings = MakeWlsCouplings(lambda, sigma);
  const PlaneView<const uint8_t> in = BytesOf(*input), edges = BytesOf(*guide);
  const PlaneView<uint8_t> out = BytesOf(*output);

  // Every row of the input into the output, weighed by the guide's horizontal neighbours.
  for (int y = 0; y < height; ++y) {
    const uint8_t* samples = in.row(y);
    const uint8_t* guides = edges.row(y);
    uint8_t* results = out.row(y);
    const ptrdiff_t first = static_cast<ptrdiff_t>(y) * width;
    // With lambda 1 and an even guide, samples 0 and 100 become 33 and 66: the last solves to
    // 66.67, is stored as 66, and half of that stored value gives the first.
    SolveWlsLine<WlsScalar>(
        width, [&](int x) { return WlsScalar::Load(samples + x); },
        [&](int x) { return WlsScalar::Coupling(couplings, guides + x, guides + x + 1); },
        [&](int x, float value) { return WlsScalar::Store(results + x, value); }, upper.get(),
        right.get(), [&](int x) { return first + x; });
  }
  // Then every column of the output, as the rows left it, by the guide's vertical neighbours.
  SolveWlsColumns<WlsScalar>(out, edges, out, 0, width, couplings, upper.get(), right.get());
  return ZOLVIC_OK;
}

}  // namespace zolvic
