#include "preview/depth/stereo_bm.h"

#include <algorithm>
#include <memory>

#include "algos/bokeh/core/bokeh.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

template <typename Integer>
uint8_t ClipResponse(Integer response, Integer cap) {
  return static_cast<uint8_t>(std::min<Integer>(std::max<Integer>(response, -cap), cap) + cap);
}

void BMPrefilterPair(const ZolvicImg* left, const ZolvicImg* right,
                     const stDepthStereoBlock& stereo, uint8_t* buffer) {
  for (const auto& [src, dst] : {std::pair(left, stereo.bmWorkA), {right, stereo.bmWorkB}}) {
    if (stereo.preFilterType != 0) {
      BMPrefilterXSobel(src, dst, stereo.paramB);
    } else {
      BMPrefilterNormResponse(src, dst, stereo.paramA, stereo.paramB, buffer);
    }
  }
}

bool RangeFitsWidth(const stDepthStereoBlock& stereo, int width) {
  const int largest = stereo.paramE + stereo.paramF - 1;
  return largest < width && width - std::max(-largest, 0) >= std::max(stereo.paramF, 1);
}

// The largest need of the matcher's back ends and of the prefilter.
size_t WorkBufferBytes(const stDepthStereoBlock& stereo, size_t width, size_t height) {
  const size_t disparities = stereo.paramF;
  const size_t rows = height + stereo.paramC + 2;
  const size_t sums = rows * disparities;
  return std::max({sums * (stereo.paramC + 2) + 4 * (rows + disparities + sums) + 264,
                   (width + stereo.paramA) * 8 + 528, 13 * width * height});
}

ZolvicStereoBMParam MatcherParam(const stDepthStereoBlock& stereo, bool accel) {
  ZolvicStereoBMParam param{};
  param.pre_filter_type = stereo.preFilterType;
  param.pre_filter_size = stereo.paramA;
  param.pre_filter_cap = stereo.paramB;
  param.sad_win_size = stereo.paramC;
  param.min_disp = stereo.paramE;
  param.num_disp = stereo.paramF;
  param.texture_threshold = stereo.textureThreshold;
  param.uniqueness_ratio = stereo.paramH;
  param.impl = accel ? ZOLVIC_IMPL_CDSP : ZOLVIC_IMPL_NEON;
  return param;
}

int PreviewStereoBMCalc(const stDepthStereoBlock& stereo, const ZolvicImg* left,
                        const ZolvicImg* right, bool accel) {
  if (!RangeFitsWidth(stereo, left->width)) {
    return STAGE_FAIL(ZOLVIC_ERR_BAD_ARG, kDepthTag,
                      "StereoBMCalc DataType Error in line%d of %s.\n");
  }

  // Not the memory manager's: that would clear megabytes of which little is used.
  const std::unique_ptr<uint8_t[]> buffer(
      new (std::nothrow) uint8_t[WorkBufferBytes(stereo, left->width, left->height)]);
  int status = ZOLVIC_ERR_NO_MEM;
  if (buffer) {
    BMPrefilterPair(left, right, stereo, buffer.get());
    const ZolvicStereoBMParam param = MatcherParam(stereo, accel);
    status = ZolvicFindStereoCorrespondenceBM(stereo.handle, stereo.bmWorkA, stereo.bmWorkB,
                                              stereo.dispRot, nullptr, &param, buffer.get(), 0, 0);
  }
  if (status == ZOLVIC_OK) return status;
  return STAGE_FAIL(status, kDepthTag, "ZolvicFindStereoCorrespondenceBM fail in line%d of %s.\n");
}

}  // namespace

int PreviewStereoBMRun(const stDepthStereoBlock& stereo, const ZolvicImg* left,
                       const ZolvicImg* right, bool accel) {
  PreviewStereoBMCalc(stereo, left, right, accel);
  return ZOLVIC_OK;
}

void BMPrefilterXSobel(const ZolvicImg* src, ZolvicImg* dst, int cap) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  const PlaneView<uint8_t> out = PlaneOf(*dst).window(0, 0, in.width, in.height);
  const auto flat = static_cast<uint8_t>(cap);
  const int paired_rows = in.height & ~1;

  for (int y = 0; y < paired_rows; ++y) {
    const uint8_t* above = in.row(y > 0 ? y - 1 : 1);
    const uint8_t* middle = in.row(y);
    const uint8_t* below = in.row(y + 1 < in.height ? y + 1 : y - 1);
    const auto column = [=](int x) { return above[x] + 2 * middle[x] + below[x]; };
    uint8_t* row = out.row(y);
    for (int x = 1; x < in.width - 1; ++x) {
      row[x] = ClipResponse(static_cast<int16_t>(column(x + 1) - column(x - 1)), int16_t{flat});
    }
    row[0] = row[in.width - 1] = flat;
  }
  FillPlane(out.rows(paired_rows, in.height), flat);
}

void BMPrefilterNormResponse(const ZolvicImg* src, ZolvicImg* dst, int winSize, int cap,
                             uint8_t* buf) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  const auto row_at = [&](int y) { return in.row(std::clamp(y, 0, in.height - 1)); };
  const auto inside = [&](int x) { return std::clamp(x, 0, in.width - 1); };
  const int half = winSize / 2;
  const int eighth = winSize * winSize / 8;
  const int window_weight = eighth != 0 ? (1024 + eighth) / (2 * eighth) : 0;
  const int centre_weight = eighth * window_weight;

  auto* columns = reinterpret_cast<int32_t*>(buf);
  std::fill_n(columns, in.width, 0);
  for (int y = -half - 1; y < half; ++y) {
    for (int x = 0; x < in.width; ++x) columns[x] += row_at(y)[x];
  }

  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) columns[x] += row_at(y + half)[x] - row_at(y - half - 1)[x];
    int window = 0;
    for (int x = -half - 1; x < half; ++x) window += columns[inside(x)];

    const uint8_t* row = in.row(y);
    uint8_t* out = PlaneOf(*dst).row(y);
    for (int x = 0; x < in.width; ++x) {
      window += columns[inside(x + half)] - columns[inside(x - half - 1)];
      const int centre = 4 * row[x] + row[inside(x - 1)] + row[inside(x + 1)] + row_at(y - 1)[x] +
                         row_at(y + 1)[x];
      out[x] = ClipResponse((centre * centre_weight - window * window_weight) >> 10, cap);
    }
  }
}

}  // namespace zolvic
