/*
 * Pulls the auxiliary image's mean brightness toward the main one's with a 256-entry table. The
 * sampled means decide whether a curve is needed and in which direction; the two histograms then
 * stand in for the images, so a trial curve costs passes over 256 bins instead of over pixels. The
 * last trial is smoothed and applied to the auxiliary plane in place.
 */
#include "preview/depth/brightness.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

template <typename Curve>
int HistogramMean(const uint32_t hist[256], int first_bin, Curve curve) {
  uint64_t sum = 0;
  uint64_t count = 0;
  for (int i = std::max(first_bin, 0); i < 256; ++i) {
    // A 32-bit count times a level of up to 255 can exceed 32 bits, hence the 64-bit product and
    // sum.
    sum += uint64_t{hist[i]} * curve(i);
    count += hist[i];
  }
  return count != 0 ? static_cast<int>(sum / count) : 0;
}

// Both searches take finer steps once they are near, and keep the last curve that they tried.
void SearchBrightening(uint8_t lut[256], const uint32_t main[256], const uint32_t aux[256]) {
  for (float gamma = 1.2F, step = 0.2F;; gamma += step) {
    BuildLogLut(lut, gamma, 248);
    const int percent = LutMeanRatio(lut, main, aux, 0);
    // The cap on gamma ends the search when no curve gets there, as for an all-black auxiliary
    // image beside a bright main one.
    if (percent >= 100 || gamma > 30) return;
    if (percent > 90) step = 0.1F;
  }
}

void SearchDarkening(uint8_t lut[256], const uint32_t main[256], const uint32_t aux[256]) {
  for (float gamma = 1.1F, step = 0.1F;; gamma += step) {
    BuildPowerLut(lut, gamma);
    const int percent = LutMeanRatio(lut, main, aux, 0);
    if (percent <= 100 || gamma > 2.2F) return;
    if (percent < 110) step = 0.05F;
  }
}

// A centred moving average that narrows toward both ends.
void SmoothCurve(uint8_t lut[256]) {
  // before[i] is the sum of the first i entries, taken ahead of the writes so that smoothed values
  // do not feed later averages. At i = 1 the reach is 1 and entries 0 to 2 are averaged; from 20
  // to 234 it is 20, over 41 entries. Entries 0, 254 and 255 stay as they were.
  int before[256] = {};
  for (int i = 0; i < 255; ++i) before[i + 1] = before[i] + lut[i];
  for (int i = 1; i < 254; ++i) {
    const int reach = std::min({i, 20, 254 - i});
    lut[i] = static_cast<uint8_t>((before[i + reach + 1] - before[i - reach]) / (2 * reach + 1));
  }
}

}  // namespace

void BuildPowerLut(uint8_t lut[256], float gamma) {
  for (int i = 0; i < 256; ++i) {
    lut[i] = Saturate<uint8_t>(0.5F + 255 * std::pow(static_cast<float>(i) / 255, gamma));
  }
}

void BuildLogLut(uint8_t lut[256], double gamma, double top) {
  // At a gamma of 1 the divisor below would be log(1), which is 0.
  if (gamma <= 1) return std::iota(lut, lut + 256, 0);
  const double log_gamma = std::log(gamma);
  for (int i = 1; i < 256; ++i) {
    lut[i] = Saturate<uint8_t>(0.5 + 255 * std::log(1 + (gamma - 1) * i / top) / log_gamma);
  }
  lut[0] = lut[1];
}

int SampleMeanHist(const uint8_t* data, int width, int height, int pitch, uint32_t hist[256]) {
  const PlaneView<const uint8_t> plane = {data, width, height, 1, pitch};
  const int step = SampleStep(width);
  std::fill_n(hist, 256, 0);
  for (int y = 0; y < height; y += step) {
    const uint8_t* row = plane.row(y);
    for (int x = 0; x < width; x += step) ++hist[row[x]];
  }
  return sampledMean(plane);
}

int LutMeanRatio(const uint8_t lut[256], const uint32_t histMain[256], const uint32_t histAux[256],
                 int firstBin) {
  const int main = HistogramMean(histMain, firstBin, [](int level) { return level; });
  const int aux = HistogramMean(histAux, firstBin, [lut](int level) { return lut[level]; });
  // The 1 keeps a black main image from dividing by zero. It also makes equal means of 100 give
  // 10000 / 101 = 99.
  return aux * 100 / (main + 1);
}

int BuildGammaMatchLut(uint8_t lut[256], const uint32_t histMain[256], int meanMain,
                       const uint32_t histAux[256], int meanAux) {
  if (meanMain > meanAux) {
    SearchBrightening(lut, histMain, histAux);
  } else {
    SearchDarkening(lut, histMain, histAux);
  }
  SmoothCurve(lut);
  return ZOLVIC_OK;
}

int MatchAuxBrightness(ZolvicImg* main, ZolvicImg* aux) {
  // The means alone are far cheaper than the histograms, and usually settle it.
  const int main_mean = sampledMean(PlaneOf(*main));
  const int aux_mean = sampledMean(PlaneOf(*aux));
  // With a main mean of 100, a difference of 4 gives 80 < 100 and returns, while 5 gives 100 and
  // goes on.
  if (20 * std::abs(main_mean - aux_mean) < main_mean) return ZOLVIC_OK;

  uint32_t main_hist[256];
  uint32_t aux_hist[256];
  SampleMeanHist(main->data[0], main->width, main->height, main->pitch[0], main_hist);
  SampleMeanHist(aux->data[0], aux->width, aux->height, aux->pitch[0], aux_hist);
  uint8_t lut[256];
  BuildGammaMatchLut(lut, main_hist, main_mean, aux_hist, aux_mean);
  ForEachPixel([&lut](uint8_t& pixel) { pixel = lut[pixel]; }, PlaneOf(*aux));
  return ZOLVIC_OK;
}

}  // namespace zolvic
