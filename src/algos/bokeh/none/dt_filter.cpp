#include "algos/bokeh/none/dt_filter.h"

#include "basic/mat/core/operands.h"
#include "basic/mat/transpose.h"
#include "basic/utils/saturate.h"

namespace zolvic {

int CreateDtMats(DtMats& mats, const ZolvicMat& src, int first, int end, CallSite site) {
  for (int i = first; i < end; ++i) {
    const bool turned = i == kDtCy || i == kDtT;
    const int shape[3] = {1, turned ? src.width() : src.height(),
                          turned ? src.height() : src.width()};
    mats[i].reset(ZolvicCreateMat(3, shape, ZOLVIC_MAT_S16, nullptr, src.flag));
    if (!mats[i]) {
      for (MatPtr& mat : mats) mat.reset();
      return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicCreateMat fail...\n", site);
    }
  }
  return ZOLVIC_OK;
}

int DtRatio(float sigma_s, float sigma_r, int& ratio, CallSite site) {
  const float k = sigma_s / sigma_r;
  ratio = Saturate<int>(k);
  // Comparing the int with the quotient rejects fractions: 60 / 20 gives 3 and passes, 50 / 20
  // gives 2.5 and fails. An infinite or NaN quotient, as from a sigma_r of 0, equals no int and
  // fails too.
  return static_cast<float>(ratio) == k
             ? ZOLVIC_OK
             : Fail(ZOLVIC_ERR_BAD_ARG, "FilterDT: change into int failed!!\n", site);
}

// The radius halves from pass to pass. With sigma_s 10 and 3 passes, `last` is 30 / sqrt(63),
// about 3.78, and the values before conversion are 15.62, 8.06 and 4.28, the half for rounding
// included. `passes` must be at least 1, else the root is 0.
uint32_t DtRadius(int passes, int pass, float sigma_s) {
  const float last =
      (sigma_s * 3) * (1 / std::sqrt(std::pow(4.0F, static_cast<float>(passes)) - 1));
  return Saturate<uint32_t>(std::fma(last, std::ldexp(1.0F, passes - 1 - pass), 0.5F));
}

void DtRunningSums(PlaneView<int16_t> plane) {
  for (int y = 0; y < plane.height; ++y) {
    int16_t* row = plane.row(y);
    for (int x = 1; x < plane.width; ++x) row[x] = static_cast<int16_t>(row[x] + row[x - 1]);
  }
}

void TransformedDomainBoxFilter(PlaneView<const int16_t> in, PlaneView<int16_t> out,
                                PlaneView<const int16_t> coordinates, uint32_t radius) {
  const int cols = in.width;
  // Past 2^16 every window holds the whole line; so t - radius and t + radius stay in 32 bits.
  const int32_t reach = static_cast<int32_t>(std::min<uint32_t>(radius, 1 << 16));
  // A window takes coordinates from c[x] - reach up to, but not including, c[x] + reach. With
  // coordinates 1, 2, 12, 13 and a reach of 3, pixel 0 averages the first two and pixel 2 the last
  // two, so the jump of 10 is not crossed.
  for (int r = 0; r < in.height; ++r) {
    const int16_t* c = coordinates.row(r);
    ScanDtWindows(
        in.row(r), c, cols, [&](int x, int32_t at) { return at < c[x] - reach; },
        [&](int x, int32_t at) { return at < c[x] + reach; },
        [&](int x, int32_t sum, int32_t count) { out.row(x)[r] = DtWindowMean(sum, count); });
  }
}

namespace {

// Dx[y][0] = 1 and Dx[y][x] = 1 + k |I[y][x] - I[y][x - 1]|; Dy the same down the columns.
void DtSteps(PlaneView<const int16_t> image, PlaneView<int16_t> dx, PlaneView<int16_t> dy,
             int ratio) {
  // The 1 keeps flat areas advancing a pixel at a time. With ratio 3, pixels 10 and 14 lie 13
  // apart. The product is unsigned, so a large ratio wraps instead of overflowing a signed int.
  const auto step = [ratio](int a, int b) {
    return static_cast<int16_t>(1 + static_cast<uint32_t>(ratio) * std::abs(a - b));
  };
  for (int y = 0; y < image.height; ++y) {
    const int16_t* row = image.row(y);
    const int16_t* above = y ? image.row(y - 1) : nullptr;
    for (int x = 0; x < image.width; ++x) {
      dx.row(y)[x] = x ? step(row[x], row[x - 1]) : 1;
      dy.row(y)[x] = y ? step(row[x], above[x]) : 1;
    }
  }
}

int DtFilterIntNone(const ZolvicMat& src, const ZolvicMat& dst, uint32_t iterations, float sigma_s,
                    int ratio) {
  const CallSite site(__LINE__, __func__);
  DtMats mats;
  ZOLVIC_TRY(CreateDtMats(mats, src, kDtI, kDtCy, site));
  const auto plane = [&](DtMat which) { return PlaneOf<int16_t>(*mats[which]); };
  const PlaneView<const uint8_t> pixels = PlaneOf<const uint8_t>(src);
  // The source's pixels are read only here, before anything is written to dst, so both may be the
  // same plane. With no passes the result is this copy.
  for (int y = 0; y < pixels.height; ++y) {
    std::copy(pixels.row(y), pixels.row(y) + pixels.width, plane(kDtI).row(y));
  }
  DtSteps(plane(kDtI), plane(kDtDx), plane(kDtDy), ratio);

  ZOLVIC_TRY(DtCoordinatesAndPasses(mats, src, iterations, sigma_s, site, DtRunningSums,
                                    [](PlaneView<const int16_t> in, PlaneView<int16_t> out,
                                       PlaneView<const int16_t> coordinates, uint32_t radius) {
                                      TransformedDomainBoxFilter(in, out, coordinates, radius);
                                      return ZOLVIC_OK;
                                    }));
  const PlaneView<uint8_t> out = PlaneOf<uint8_t>(dst);
  for (int y = 0; y < pixels.height; ++y) {
    const int16_t* row = plane(kDtI).row(y);
    for (int x = 0; x < pixels.width; ++x) out.row(y)[x] = static_cast<uint8_t>(row[x]);
  }
  return ZOLVIC_OK;
}

}  // namespace

int DtFilterNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                 float sigma_s, float sigma_r) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !dst) return FailNull(site);
  int ratio = 0;
  ZOLVIC_TRY(DtRatio(sigma_s, sigma_r, ratio, site));
  // The result is written over src's height and width.
  ZOLVIC_TRY(Require(dst->width() >= src->width() && dst->height() >= src->height(),
                     "height or width not same!\n", site));
  return DtFilterIntNone(*src, *dst, iterations, sigma_s, ratio);
}

}  // namespace zolvic
