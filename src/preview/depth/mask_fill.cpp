/*
 * Rates each pixel of the refined disparity, tags the mask's areas and outlines, and fills holes
 * inside the person. MaskTag blurs the mask, turns its steepness into a flatness map and shifts
 * the tag image by the result. PreviewSpDispMskFill then reads those tags, so they must be up to
 * date by then. It also raises the confidence of the holes it fills, so PreviewDepthConfidence has
 * to run first: run afterwards, it would rate filled pixels with a non-zero code as fully valid.
 */
#include "preview/depth/mask_fill.h"

#include <algorithm>
#include <cmath>

#include "basic/filter/filter.h"

namespace zolvic {
namespace {

// Empty when the image is too small to have one.
PlaneView<int32_t> Interior(const ZolvicImg& img) {
  if (img.width < 3 || img.height < 3) return {};
  // The one-pixel frame is left out because a 3 x 3 kernel has no full neighbourhood there.
  return PlaneOf<int32_t>(img).window(1, 1, img.width - 2, img.height - 2);
}

// out(x, y) is centred on in(x + 1, y + 1), and [low, high] widens to hold it. The squares stay
// below 2^21, where the root of a float truncates like the exact one.
void SobelMagnitude(PlaneView<const uint8_t> in, PlaneView<int32_t> out, int32_t& low,
                    int32_t& high) {
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* above = in.row(y);
    const uint8_t* middle = in.row(y + 1);
    const uint8_t* below = in.row(y + 2);
    const auto column = [=](int x) { return above[x] + 2 * middle[x] + below[x]; };
    const auto rise = [=](int x) { return above[x] - below[x]; };
    int32_t* row = out.row(y);
    // Kept in locals because writes through the int32_t row could alias the low and high
    // references, forcing a reload for each pixel.
    int32_t row_low = low;
    int32_t row_high = high;
    for (int x = 0; x < out.width; ++x) {
      const int across = column(x) - column(x + 2);
      const int down = rise(x) + 2 * rise(x + 1) + rise(x + 2);
      const auto magnitude =
          static_cast<int32_t>(std::sqrt(static_cast<float>(across * across + down * down)));
      row[x] = magnitude;
      row_low = std::min(row_low, magnitude);
      row_high = std::max(row_high, magnitude);
    }
    low = row_low;
    high = row_high;
  }
}

// The magnitudes stretched over the bytes, or their complements to 255.
template <bool kInverted>
void StretchToBytes(PlaneView<int32_t> plane, int32_t low, int32_t high) {
  // A flat plane has no range to divide by; a scale of 0 then maps each value to 0, or to 255 when
  // inverted.
  const float scale = high > low ? 1 / static_cast<float>(high - low) : 0;
  ForEachPixel(
      [=](int32_t& value) {
        // With a range of 0 to 1020, a magnitude of 510 becomes 127.5, truncated to 127, and 128
        // when inverted.
        const auto stretched = static_cast<int32_t>(scale * static_cast<float>(value - low) * 255);
        value = kInverted ? 255 - stretched : stretched;
      },
      plane);
}

template <bool kInverted>
int MagnitudeMap(const ZolvicImg* src, ZolvicImg* dst) {
  if (SizeOf(*src) != SizeOf(*dst)) return ZOLVIC_ERR_BAD_ARG;
  // The range starts inside out, so the first magnitude sets both ends. With an empty interior it
  // stays so, and StretchToBytes divides by nothing.
  int32_t low = INT16_MAX;
  int32_t high = -INT16_MAX;
  SobelMagnitude(PlaneOf(*src), Interior(*dst), low, high);
  StretchToBytes<kInverted>(Interior(*dst), low, high);
  return ZOLVIC_OK;
}

// Adds the codes under the mask, and counts those that are not 0. Loops over rows that the compiler
// vectorises, here and below.
void SumCovered(int width, const uint8_t* __restrict codes, const uint8_t* __restrict fill,
                uint32_t& sum, uint32_t& count) {
  uint32_t row_sum = 0;
  uint32_t row_count = 0;
  for (int x = 0; x < width; ++x) {
    // Multiplying by 0 or 1 instead of branching keeps the loop vectorisable; a hole adds nothing
    // to either total.
    const uint32_t covered = codes[x] * uint32_t{fill[x] != 0};
    row_sum += covered;
    row_count += covered != 0;
  }
  sum += row_sum;
  count += row_count;
}

// The holes under the mask take the mean, and the confidence of a filled pixel.
void FillRow(int width, uint8_t mean, const uint8_t* __restrict fill, uint8_t* __restrict codes,
             int16_t* __restrict weights) {
  for (int x = 0; x < width; ++x) {
    // The single & evaluates both tests without a branch.
    const bool hole = (fill[x] != 0) & (codes[x] == 0);
    codes[x] = hole ? mean : codes[x];
    weights[x] = hole ? kConfidenceFilled : weights[x];
  }
}

}  // namespace

int PreviewDepthConfidence(stPreviewDepth* ctx) {
  if (SizeOf(*ctx->refined) != SizeOf(*ctx->conf)) return ZOLVIC_ERR_BAD_ARG;
  ForEachPixel(
      [](uint8_t code, int16_t& weight) { weight = code ? kConfidenceValid : kConfidenceInvalid; },
      PlaneOf(*ctx->refined), PlaneOf<int16_t>(*ctx->conf));
  return ZOLVIC_OK;
}

int GradientMap(const ZolvicImg* src, ZolvicImg* dst) { return MagnitudeMap<false>(src, dst); }

int InvertedGradientMap(const ZolvicImg* src, ZolvicImg* dst) {
  return MagnitudeMap<true>(src, dst);
}

int GradientBorder(const ZolvicImg* mask, ZolvicImg* grad, int repeats, int ksize, int sigma) {
  const ImgPtr blurred(CreateGrayImg(SizeOf(*mask)));
  if (!blurred) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kDepthTag, "Create Image fail in line%d of %s.\n");
  }
  const auto spread = static_cast<float>(sigma);
  // Outside the image counts as 0, so a person cut off by the image's edge also fades out there.
  float border_value[4] = {};
  // The blurs' statuses are not examined.
  for (int pass = 0; pass <= std::max(repeats, 0); ++pass) {
    // The first pass reads the mask and leaves it intact; later passes blur the previous result in
    // place. A negative repeat count still gives one blur.
    const ZolvicImg* src = pass == 0 ? mask : blurred.get();
    ZolvicGaussianBlur(src, blurred.get(), ksize, spread, spread, ZOLVIC_BORDER_CONSTANT,
                       border_value);
  }
  return InvertedGradientMap(blurred.get(), grad);
}

int MaskTag(const ZolvicImg* mask, stMaskTagParams params) {
  if (mask->format == 0) return ZOLVIC_ERR_BAD_ARG;
  EngineImg<int32_t> flatness(SizeOf(*mask));
  if (!flatness) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kDepthTag, "Create Image fail in line%d of %s.\n");
  }
  const int status =
      GradientBorder(mask, flatness.get(), params.blurRepeats, params.blurKsize, params.blurSigma);

  ForEachPixel(
      [steep = params.gradThresh, sure = params.maskThresh](uint8_t& tag, int32_t flat,
                                                            uint8_t person) {
        const int outline_code = person > sure ? kTagPersonOutline : kTagBackgroundOutline;
        const int area_code = person > sure ? kTagPerson : kTagBackground;
        // Adds the code's distance from kTagBackground, wrapping in a byte: 136 + (120 - 136) =
        // 120 for a person, 136 + (196 - 136) = 196 for a background outline. A second call
        // without resetting the tags would shift them again, a person to 104.
        tag += (flat < steep ? outline_code : area_code) - kTagBackground;
      },
      PlaneOf(*params.tag), flatness.plane(), PlaneOf(*mask));
  return status;
}

void FillHolesWithMean(ZolvicImg* disp, const ZolvicImg* fillMask, ZolvicImg* conf) {
  const PlaneView<uint8_t> codes = PlaneOf(*disp);
  const PlaneView<const uint8_t> fill = PlaneOf(*fillMask);
  uint32_t sum = 0;
  uint32_t count = 0;
  for (int y = 0; y < codes.height; ++y)
    SumCovered(codes.width, codes.row(y), fill.row(y), sum, count);

  // The extra 1 avoids dividing by zero and pulls the mean down a little: codes 10, 20 and 30 give
  // 60 / 4 = 15. With no valid code under the mask the mean is 0, so holes keep the code 0 but
  // still take kConfidenceFilled.
  const auto mean = static_cast<uint8_t>(sum / (count + 1));
  const PlaneView<int16_t> weights = PlaneOf<int16_t>(*conf);
  for (int y = 0; y < codes.height; ++y) {
    FillRow(codes.width, mean, fill.row(y), codes.row(y), weights.row(y));
  }
}

int PreviewSpDispMskFill(stPreviewDepth* ctx) {
  const stMaskTagParams& tagging = ctx->stereo.tagParams;
  if (!tagging.fillOn) return ZOLVIC_OK;
  const ImgPtr fill_mask(CreateGrayImg(SizeOf(*ctx->refined)));
  if (!fill_mask) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kDepthTag, "Create Image fail in line%d of %s.\n");
  }
  // Just the exact interior code passes, so holes on a person's outline stay unfilled and their
  // neighbours' codes stay out of the mean.
  ForEachPixel([](uint8_t& fill, uint8_t tag) { fill = tag == kTagPerson ? 255 : 0; },
               PlaneOf(*fill_mask), PlaneOf(*tagging.tag));
  FillHolesWithMean(ctx->refined, fill_mask.get(), ctx->conf);
  return ZOLVIC_OK;
}

}  // namespace zolvic
