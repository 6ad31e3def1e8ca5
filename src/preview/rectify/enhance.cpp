/*
 * Compares the mean brightness and the Laplacian spread of two images and, when the tests on both
 * pass, adds an equalised detail layer to the auxiliary one. The layer comes from a chain in which
 * each step reads the one before: blur, negative Laplacian, median, clipped equalisation. The
 * tests run before this chain, so a pair that fails them costs only the measurements and the
 * working images.
 */
#include "preview/rectify/enhance.h"

#include <array>
#include <numeric>

#include "basic/filter/filter.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/pixels.h"

namespace zolvic::rectify {
namespace {

// Calls visit(x, y, Laplacian) for each pixel that has four neighbours.
template <typename Visit>
void ForEachLaplacian(GrayView image, Visit visit) {
  // An image under 3 pixels on a side gives no visit. The value stays within 4 * 255 = 1020 of
  // zero either way.
  for (int y = 1; y < image.height - 1; ++y) {
    const uint8_t* above = image.row(y - 1);
    const uint8_t* row = image.row(y);
    const uint8_t* below = image.row(y + 1);
    for (int x = 1; x < image.width - 1; ++x) {
      visit(x, y, above[x] + row[x - 1] + row[x + 1] + below[x] - 4 * row[x]);
    }
  }
}

}  // namespace

int QxImageEnhanceProc(const stRectify* st, const ZolvicImg* main, const ZolvicImg* aux,
                       ZolvicImg* enhanced) {
  const RectifyParams& params = st->rectParams;
  const int main_mean = sampledMean(PlaneOf(*main));
  const int aux_mean = sampledMean(PlaneOf(*aux));

  // Six working images of the main image's size, made before the tests, whose spreads need the
  // first two: the two spreads' scratch, the blurred Laplacian, one kept spare, its median and its
  // equalised form. They go with the call.
  const ZolvicSize size = SizeOf(*main);
  ImgPtr first(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!first) return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  ImgPtr second(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!second) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  ImgPtr third(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!third) return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  ImgPtr fourth(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!fourth) {
    return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  ImgPtr fifth(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!fifth) return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
  ImgPtr sixth(CreateNumericImg(size, ZOLVIC_MAT_U8));
  if (!sixth) return STAGE_FAIL(ZOLVIC_ERR_NO_MEM, kTag, "ZolvicCreateImg fail in line%d of %s.\n");

  const float main_spread = laplacianVariance(PlaneOf(*main), PlaneOf(*first));
  const float aux_spread = laplacianVariance(PlaneOf(*aux), PlaneOf(*second));
  const int gap = std::abs(main_mean - aux_mean);
  // The negated comparison also ends the call for a spread ratio of NaN, as from 0 / 0. The 64-bit
  // product keeps a large paramBD from overflowing. ZOLVIC_OK does not tell the caller whether
  // `enhanced` was written.
  if (!(int64_t{params.paramBD} * gap > aux_mean) || aux_spread >= params.paramSJ ||
      !(main_spread / aux_spread > params.paramSD)) {
    return ZOLVIC_OK;
  }

  // The filters' own failures leave their destinations as they were, and the call goes on.
  float border_value[4] = {};
  // A Laplacian magnifies noise, so the blur comes first, and the median afterwards drops isolated
  // peaks before equalisation can stretch them.
  ZolvicGaussianBlur(aux, third.get(), 3, 2, 2, ZOLVIC_BORDER_REPLICATE, border_value);
  Laplacian(PlaneOf(*third), PlaneOf(*third));
  ZolvicMedianFilter(third.get(), fifth.get(), 3);
  clipHistEqualize(PlaneOf(*fifth), PlaneOf(*sixth));
  // A main image of mean 0 makes the strength infinite, as the quotient gives it.
  const double strength = static_cast<double>(gap) / main_mean * 0.9;
  const GrayView from = PlaneOf(*aux);
  const GrayView detail = PlaneOf(*sixth);
  const PlaneView<uint8_t> to = PlaneOf(*enhanced);
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < from.width; ++x) {
      to.row(y)[x] = Saturate<uint8_t>(std::fma(strength, detail.row(y)[x], from.row(y)[x]));
    }
  }
  return ZOLVIC_OK;
}

float laplacianVariance(GrayView image, PlaneView<uint8_t> scratch) {
  // A side of exactly 2 makes the count 0 and the result NaN, which the enhancement's test treats
  // as no need to enhance.
  const auto count = static_cast<float>((image.width - 2) * (image.height - 2));
  int64_t sum = 0;
  ForEachLaplacian(image, [&](int x, int y, int laplacian) {
    // Maps the signed value into a byte: -1020 gives 0, 0 gives 127 and 1020 gives 254. The sum
    // takes the stored byte, so the mean matches what the second loop reads.
    sum += scratch.row(y)[x] = 255 * (laplacian + 1023) / 2046;
  });
  const auto mean = static_cast<float>(static_cast<double>(sum) / count);
  float squares = 0;
  for (int y = 1; y < image.height - 1; ++y) {
    for (int x = 1; x < image.width - 1; ++x) {
      const float deviation = scratch.row(y)[x] - mean;
      squares = std::fma(deviation, deviation, squares);
    }
  }
  return squares / count;
}

void Laplacian(GrayView src, PlaneView<uint8_t> dst) {
  // The result collects apart from the source, so the two may be one image.
  const ImgPtr result(CreateNumericImg({src.width, src.height}, ZOLVIC_MAT_U8));
  if (!result) {
    LOG_ERROR_HERE(kTag, "Create Image fail in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }
  const PlaneView<uint8_t> staged = PlaneOf(*result);
  // Fills the one-pixel frame, which the visits below skip.
  CopyPlane(src, staged);
  // A pixel of 100 among four of 90 has a Laplacian of -40 and stores 40; a pixel of 80 there has
  // 40 and stores 0.
  ForEachLaplacian(
      src, [&](int x, int y, int laplacian) { staged.row(y)[x] = Saturate<uint8_t>(-laplacian); });
  CopyPlane(PlaneView<const uint8_t>(staged), dst);
}

void clipHistEqualize(GrayView src, PlaneView<uint8_t> dst) {
  std::array<int64_t, 256> bins{};
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) ++bins[src.row(y)[x]];
  }
  const int64_t area = int64_t{src.width} * src.height;
  if (area == 0) return;
  const int64_t clip = *std::max_element(bins.begin(), bins.end()) / 2;
  for (int64_t& bin : bins) bin = std::min(bin, clip);
  const int64_t excess = area - std::accumulate(bins.begin(), bins.end(), int64_t{0});

  // With 1024 pixels all of value 10, the clip and the excess are both 512, which adds 2 to each
  // bin: level 10 becomes 255 * (22 + 512) / 1024 = 132. The division by 256 rounds down, so
  // `running` never passes the area and the level fits a byte.
  std::array<uint8_t, 256> levels{};
  int64_t running = 0;
  for (int value = 0; value < 256; ++value) {
    running += bins[value] + excess / 256;
    levels[value] = static_cast<uint8_t>(255 * running / area);
  }
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) dst.row(y)[x] = levels[src.row(y)[x]];
  }
}

int sampledMean(const uint8_t* plane, int width, int height, int pitch) {
  return zolvic::sampledMean(PlaneView<const uint8_t>{plane, width, height, 1, pitch});
}

// Takes its size from `a`, which the other two must cover. Weights of 0.5 and 0.5 with a gamma of
// 10 turn pixels 100 and 50 into 85.
void weightedSumU8(GrayView a, GrayView b, PlaneView<uint8_t> dst, double alpha, double beta,
                   double gamma) {
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      dst.row(y)[x] =
          Saturate<uint8_t>(std::fma(beta, b.row(y)[x], std::fma(alpha, a.row(y)[x], gamma)));
    }
  }
}

}  // namespace zolvic::rectify
