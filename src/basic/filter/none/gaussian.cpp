#include "basic/filter/none/gaussian.h"

#include "basic/filter/back_ends.h"
#include "basic/filter/front.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// The weights of sigma 0, 1 and 2 for each size from 3 to 15, centre first and then the taps at
// distance 1, 2 ... on both sides; each equals what ZolvicGetGaussianKernel gives for that sigma.
// Size 11 has no weights of its own for sigma 2 and takes those of sigma 0.
constexpr int kFixedHalves[7][3][8] = {
    {{128, 64}, {116, 70}, {93, 82}},
    {{96, 64, 16}, {103, 63, 14}, {64, 57, 39}},
    {{72, 56, 28, 8}, {102, 62, 14, 1}, {55, 49, 34, 18}},
    {{61, 51, 30, 13, 4}, {102, 62, 14, 1, 0}, {52, 46, 32, 17, 7}},
    {{51, 45, 31, 17, 7, 2}, {102, 62, 14, 1, 0, 0}, {51, 45, 31, 17, 7, 2}},
    {{45, 41, 31, 19, 10, 4, 1}, {102, 62, 14, 1, 0, 0, 0}, {51, 45, 31, 17, 7, 2, 1}},
    {{39, 37, 29, 20, 12, 6, 3, 1}, {102, 62, 14, 1, 0, 0, 0, 0}, {51, 45, 31, 17, 7, 2, 1, 0}},
};

enum Variant { kSigma0, kSigma1, kSigma2, kSigmaX };

// The names of the variants, under which their scratch is kept and their failures reported.
#define GAUSSIAN_VARIANTS(n)                                                         \
  {                                                                                  \
    "Gaussian" #n "x" #n "Sigma0NoneU8C1", "Gaussian" #n "x" #n "Sigma1NoneU8C1",    \
        "Gaussian" #n "x" #n "Sigma2NoneU8C1", "Gaussian" #n "x" #n "SigmaXNoneU8C1" \
  }
constexpr const char* kVariantNames[7][4] = {
    GAUSSIAN_VARIANTS(3),  GAUSSIAN_VARIANTS(5),  GAUSSIAN_VARIANTS(7),  GAUSSIAN_VARIANTS(9),
    GAUSSIAN_VARIANTS(11), GAUSSIAN_VARIANTS(13), GAUSSIAN_VARIANTS(15),
};
#undef GAUSSIAN_VARIANTS

// Both sigmas close to 0, 1 or 2, else the general weights. Size 11 serves sigma 2 by its Sigma0.
Variant ChooseVariant(int size, float sigma_x, float sigma_y) {
  const auto both = [=](float value) {
    return SigmaIsClose(sigma_x, value) && SigmaIsClose(sigma_y, value);
  };
  if (both(0) || (size == 11 && both(2))) return kSigma0;
  if (both(1)) return kSigma1;
  if (both(2)) return kSigma2;
  return kSigmaX;
}

template <int kSize>
Taps<kSize> VariantTaps(Variant variant, float sigma) {
  if (variant == kSigmaX) return Gaussian<kSize>(sigma).taps;
  const int* half = kFixedHalves[kSize / 2 - 1][variant];
  Taps<kSize> taps;
  for (int i = 0; i < kSize; ++i) taps[i] = half[std::abs(i - kSize / 2)];
  return taps;
}

// Every sum of the source's rows first, for the w destination columns, then down.
template <typename Sum, size_t kSize>
int BlurByRows(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, const Taps<kSize>& taps,
               CallSite variant) {
  const int rows = dst.height + static_cast<int>(kSize) - 1, width = dst.width;
  const size_t stride = std::max<size_t>(dst.pitch, width);
  const Block<Sum[]> sums = AllocateArray<Sum>(stride * rows, variant);
  if (!sums) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocateHeap fail...", variant);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = src.row(y);
    Sum* out = &sums[stride * y];
    for (int x = 0; x < width; ++x) {
      uint32_t sum = 0;
      for (size_t i = 0; i < kSize; ++i) sum += static_cast<uint32_t>(taps[i]) * in[x + i];
      out[x] = static_cast<Sum>(sum);
    }
  }
  for (int y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.row(y);
    const Sum* in = &sums[stride * y];
    for (int x = 0; x < width; ++x) {
      uint32_t sum = 32768;
      for (size_t j = 0; j < kSize; ++j) sum += static_cast<uint32_t>(taps[j]) * in[stride * j + x];
      out[x] = static_cast<uint8_t>(std::min<uint32_t>(sum >> 16, 255));
    }
  }
  return ZOLVIC_OK;
}

// The sizes 3 and 5 in one pass over the window, weighted by the products of the taps.
template <int kSide>
struct GaussianWindow {
  using Src = uint8_t;
  using Dst = uint8_t;
  static constexpr int kSize = kSide;

  explicit GaussianWindow(const Taps<kSize>& taps) {
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) weights[j][i] = taps[j] * taps[i];
    }
  }
  uint8_t At(PlaneView<const uint8_t> src, int x, int y) const {
    uint32_t sum = 32768;
    for (int j = 0; j < kSize; ++j) {
      const uint8_t* row = src.row(y + j) + x;
      for (int i = 0; i < kSize; ++i) sum += weights[j][i] * row[i];
    }
    return static_cast<uint8_t>(std::min<uint32_t>(sum >> 16, 255));
  }

  uint32_t weights[kSize][kSize];
};

template <int kSize>
int GaussianPlane(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst, float sigma_x,
                  float sigma_y, CallSite site = {}) {
  ZOLVIC_TRY(CheckSigmas(sigma_x, sigma_y, site));
  const Variant variant = ChooseVariant(kSize, sigma_x, sigma_y);
  const Gaussian<kSize> stencil(VariantTaps<kSize>(variant, sigma_x));
  if constexpr (kSize <= 5) {
    ApplyStencil(src, dst, GaussianWindow<kSize>(stencil.taps));
    return ZOLVIC_OK;
  } else {
    const CallSite named(site.line, kVariantNames[kSize / 2 - 1][variant], site.file);
    // A row of 7 fixed weights sums to at most 257, so its sums of bytes fit 16 bits.
    if (kSize == 7 && variant != kSigmaX) {
      return BlurByRows<uint16_t>(src, dst, stencil.taps, named);
    }
    return BlurByRows<uint32_t>(src, dst, stencil.taps, named);
  }
}

// The kernels of the table, one for each size.
#define GAUSSIAN_NONE(name, size)                                                             \
  int name(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y) {              \
    if (!src->data) return ZOLVIC_ERR_NULL_PTR;                                               \
    return GaussianPlane<size>(PlaneOf<const uint8_t>(*src), PlaneOf<uint8_t>(*dst), sigma_x, \
                               sigma_y);                                                      \
  }
GAUSSIAN_NONE(Gaussian3x3NoneU8C1, 3)
GAUSSIAN_NONE(Gaussian5x5NoneU8C1, 5)
GAUSSIAN_NONE(Gaussian7x7NoneU8C1, 7)
GAUSSIAN_NONE(Gaussian9x9NoneU8C1, 9)
GAUSSIAN_NONE(Gaussian11x11NoneU8C1, 11)
GAUSSIAN_NONE(Gaussian13x13NoneU8C1, 13)
GAUSSIAN_NONE(Gaussian15x15NoneU8C1, 15)
#undef GAUSSIAN_NONE

constexpr FilterPointerRow<float, float> kRows[] = {
    {FilterKeys<uint8_t>(3), Gaussian3x3NoneU8C1, "Gaussian3x3 impl"},
    {FilterKeys<uint8_t>(5), Gaussian5x5NoneU8C1, "Gaussian5x5 impl"},
    {FilterKeys<uint8_t>(7), Gaussian7x7NoneU8C1, "Gaussian7x7 impl"},
    {FilterKeys<uint8_t>(9), Gaussian9x9NoneU8C1, "Gaussian9x9 impl"},
    {FilterKeys<uint8_t>(11), Gaussian11x11NoneU8C1, "Gaussian11x11 impl"},
    {FilterKeys<uint8_t>(13), Gaussian13x13NoneU8C1, "Gaussian13x13 impl"},
    {FilterKeys<uint8_t>(15), Gaussian15x15NoneU8C1, "Gaussian15x15 impl"},
};

}  // namespace

int ZolvicGaussianBlurNone(const ZolvicMat* src, ZolvicMat* dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, float value[4]) {
  if (!src || !dst) return FailNull();
  return RunFilter(
      {kSmoothingRules, *src, *dst, TableRadius(ksize, 3, 15), border, BorderValueOf(value)},
      FindRow(kRows, FilterKeys(*src, ksize)), sigma_x, sigma_y);
}

}  // namespace zolvic
