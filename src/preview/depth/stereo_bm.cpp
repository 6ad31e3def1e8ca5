#include "preview/depth/stereo_bm.h"

#include <algorithm>
#include <memory>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "algos/bokeh/core/bokeh.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// Clipped by comparisons, which give every entry of a clipping table, kept in 8 bits: a frame
// makes no table, and the normalised response of a window near 90 reaches past both ends of the
// 2816 entries, centred at 1280, that one would hold.
template <typename Integer>
uint8_t ClipResponse(Integer response, Integer cap) {
  return static_cast<uint8_t>(std::min<Integer>(std::max<Integer>(response, -cap), cap) + cap);
}

// Both prefilters of the matching; the pointer after the buffer is not read.
void BMPrefilterPair(const ZolvicImg* left, const ZolvicImg* right, ZolvicImg* dstLeft,
                     ZolvicImg* dstRight, uint8_t* buffer, const void* /*unread*/,
                     const stDepthStereoBlock& stereo) {
  for (const auto& [src, dst] : {std::pair(left, dstLeft), {right, dstRight}}) {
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

// The matcher leaves the columns left of its largest disparity unmatched, and the solver then
// gives them the depth of whatever lies beside them. Yet the other image shows most of them, and
// its own left edge is matched with the whole range: the strip takes the disparities of a match
// of the other image against this one, each at the column its match points to; where two meet,
// the nearer hides the farther. What the other camera does not see stays unmatched. Returns the
// status of that match, which the caller reports; 0 where there is no strip to match.
int MatchLeftStrip(const stDepthStereoBlock& stereo, ZolvicImg* disparity_img,
                   ZolvicStereoBMParam param, uint8_t* buffer, int64_t buffer_bytes) {
  const int width = stereo.bmWorkA->width;
  const int height = stereo.bmWorkA->height;
  const int strip = std::max(param.min_disp + param.num_disp - 1, 0);
  if (strip == 0) return ZOLVIC_OK;
  // The other image's disparities run the opposite way.
  const int largest = param.min_disp + param.num_disp - 1;
  param.min_disp = -largest;
  const int first = std::max(param.num_disp - 1 + param.min_disp, 0);
  const int half_window = (param.sad_win_size - 1) / 2;
  // Wide enough that neither image is clamped within the windows that reach the strip, which at
  // the view's first columns the matcher does by the width less the range.
  const int view_width =
      std::min(width, param.num_disp + first + half_window + std::max(largest, 0) + 1);
  if (view_width < param.num_disp + first) return ZOLVIC_OK;
  ZolvicImg left = *stereo.bmWorkB;
  ZolvicImg right = *stereo.bmWorkA;
  left.width = right.width = view_width;
  // The narrow match needs far less of the work buffer than the whole one: its codes take the
  // buffer's far end, so that the strip costs no allocation of its own.
  const int64_t work = (StereoBMWorkBytes(stereo, view_width, height) + 63) & ~int64_t{63};
  const int64_t code_bytes = int64_t{view_width} * height;
  if (work + code_bytes > buffer_bytes) return ZOLVIC_OK;
  std::fill_n(buffer + work, code_bytes, uint8_t{0});
  ZolvicImg codes{};
  if (ZolvicInitImg(&codes, {view_width, height}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}, 0,
                    buffer + work, 0) != ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  // The strip is small, and the processor's matcher takes any view.
  param.impl = ZOLVIC_IMPL_NEON;
  const int status = ZolvicFindStereoCorrespondenceBM(stereo.handle, &left, &right, &codes, nullptr,
                                                      &param, buffer, 0, 0);
  if (status != ZOLVIC_OK) return status;
  const int step = 256 / param.num_disp;
  // For each code of the other image: how far its column lies from the one it points to, and its
  // code here. Steps from the other image's least disparity are steps from this one's largest.
  int reach[256];
  uint8_t code_of[256];
  int least_reach = largest;
  for (int value = 0; value < 256; ++value) {
    const int steps = (255 - value) / step;
    reach[value] = largest - steps;
    code_of[value] = static_cast<uint8_t>(255 - (param.num_disp - 1 - steps) * step);
    if (value > 0) least_reach = std::min(least_reach, reach[value]);
  }
  // Codes of columns from here on point past the strip, whatever their value.
  const int end = std::min(view_width, strip - least_reach);
  const PlaneView<uint8_t> disparity = PlaneOf(*disparity_img);
  const PlaneView<const uint8_t> matched = PlaneOf<const uint8_t>(codes);
  for (int y = 0; y < height; ++y) {
    const uint8_t* other = matched.row(y);
    uint8_t* row = disparity.row(y);
    for (int x = first; x < end; ++x) {
      const uint8_t value = other[x];
      if (value == 0) continue;
      const int column = x + reach[value];
      if (column < 0 || column >= strip) continue;
      const uint8_t code = code_of[value];
      if (row[column] == 0 || code < row[column]) row[column] = code;
    }
  }
  return ZOLVIC_OK;
}

// A failure is logged, and not returned.
void PreviewStereoBMCalc(const stDepthStereoBlock& stereo, ZolvicImg* left, ZolvicImg* right,
                         ZolvicImg* disparity, bool accel) {
  if (!RangeFitsWidth(stereo, left->width)) {
    LOG_ERROR_HERE(kDepthTag, "StereoBMCalc DataType Error in line%d of %s.\n", __LINE__, __FILE__);
    return;
  }

  // Not the memory manager's: that would clear megabytes of which little is used.
  const int64_t buffer_bytes = StereoBMWorkBytes(stereo, left->width, left->height);
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow)
                                              uint8_t[static_cast<size_t>(buffer_bytes)]);
  int status = ZOLVIC_ERR_NO_MEM;
  if (buffer) {
    BMPrefilterPair(left, right, stereo.bmWorkA, stereo.bmWorkB, buffer.get(), nullptr, stereo);
    const ZolvicStereoBMParam param = MatcherParam(stereo, accel);
    status = ZolvicFindStereoCorrespondenceBM(stereo.handle, stereo.bmWorkA, stereo.bmWorkB,
                                              disparity, nullptr, &param, buffer.get(), 0, 0);
    // The strip only adds to the whole image's match, which stands when the strip's fails.
    const int strip = status == ZOLVIC_OK
                          ? MatchLeftStrip(stereo, disparity, param, buffer.get(), buffer_bytes)
                          : 0;
    if (strip != ZOLVIC_OK) {
      LOG_ERROR_HERE(kDepthTag, "ZolvicFindStereoCorrespondenceBM fail in line%d of %s.\n",
                     __LINE__, __FILE__);
    }
  }
  if (status != ZOLVIC_OK) {
    LOG_ERROR_HERE(kDepthTag, "ZolvicFindStereoCorrespondenceBM fail in line%d of %s.\n", __LINE__,
                   __FILE__);
  }
}

}  // namespace

int64_t StereoBMWorkBytes(const stDepthStereoBlock& stereo, int width, int height) {
  const int64_t disparities = stereo.paramF, window = stereo.paramC;
  const int64_t rows = int64_t{height} + window + 2;
  const int64_t sums = rows * disparities;
  return std::max({sums * (window + 2) + 4 * (rows + disparities + sums) + 264,
                   (int64_t{width} + stereo.paramA) * 8 + 528, 13 * int64_t{width} * height});
}

int PreviewStereoBMRun(stDepthStereoBlock stereo, ZolvicImg* left, ZolvicImg* right, bool accel) {
  ZolvicImg left_header = *left;
  ZolvicImg right_header = *right;
  ZolvicImg disparity_header = *stereo.dispRot;
  PreviewStereoBMCalc(stereo, &left_header, &right_header, &disparity_header, accel);
  return ZOLVIC_OK;
}

#if defined(__AVX2__)
namespace {

// The responses of columns 1 to width - 2 of both rows of a pair on x86, 32 a step, from the
// pair's four source rows: each row's differences across, in byte pairs that one multiply-add
// takes, once for both rows, whose sums down, weighed 1, 2 and 1, share the middle rows' sum. The
// same sums, clipped and offset alike. Rows narrower than a step are left to the caller.
int XSobelPairVectors(const uint8_t* const (&lines)[4], uint8_t* upper_row, uint8_t* lower_row,
                      int width, int16_t cap) {
  const __m256i ones = _mm256_set1_epi16(static_cast<int16_t>(0xFF01));  // 1 and -1.
  const __m256i high = _mm256_set1_epi16(cap), low = _mm256_set1_epi16(static_cast<int16_t>(-cap));
  const __m256i bytes = _mm256_set1_epi16(0xFF);
  const auto clip = [&](__m256i response) {
    return _mm256_and_si256(
        _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(response, low), high), high), bytes);
  };
  const auto step = [&](int x) {
    __m256i lower[4], upper[4];  // Each row's differences, in the unpacking's halves.
    for (int k = 0; k < 4; ++k) {
      const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines[k] + x + 1));
      const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines[k] + x - 1));
      lower[k] = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(right, left), ones);
      upper[k] = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(right, left), ones);
    }
    // d0 + 2 d1 + d2 and d1 + 2 d2 + d3, as (d0 + d1) + (d1 + d2) and (d1 + d2) + (d2 + d3).
    const __m256i middle_lower = _mm256_add_epi16(lower[1], lower[2]);
    const __m256i middle_upper = _mm256_add_epi16(upper[1], upper[2]);
    const __m256i first_lower =
        _mm256_add_epi16(_mm256_add_epi16(lower[0], lower[1]), middle_lower);
    const __m256i first_upper =
        _mm256_add_epi16(_mm256_add_epi16(upper[0], upper[1]), middle_upper);
    const __m256i second_lower =
        _mm256_add_epi16(middle_lower, _mm256_add_epi16(lower[2], lower[3]));
    const __m256i second_upper =
        _mm256_add_epi16(middle_upper, _mm256_add_epi16(upper[2], upper[3]));
    // The unpacking's halves, packed again, come back in the columns' order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper_row + x),
                        _mm256_packus_epi16(clip(first_lower), clip(first_upper)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower_row + x),
                        _mm256_packus_epi16(clip(second_lower), clip(second_upper)));
  };
  if (width < 34) return 1;
  int x = 1;
  for (; x + 33 <= width; x += 32) step(x);
  // The rows' last columns in one more step, over some that the one before wrote.
  if (x < width - 1) step(width - 33);
  return width - 1;
}

}  // namespace
#elif defined(__aarch64__)
namespace {

// The responses of columns 1 to width - 2 on arm64, 16 a step: the columns' sums down, weighed 1,
// 2 and 1, on either side, widened as they are added, and their difference clipped. The offset is
// added to the bytes, where it wraps as the sum's conversion to a byte does.
int XSobelVectors(const uint8_t* above, const uint8_t* middle, const uint8_t* below, uint8_t* row,
                  int width, int16_t cap) {
  const int16x8_t high = vdupq_n_s16(cap), low = vdupq_n_s16(static_cast<int16_t>(-cap));
  const uint8x16_t offset = vdupq_n_u8(static_cast<uint8_t>(cap));
  const uint8x8_t two = vdup_n_u8(2);
  const uint8x16_t twos = vdupq_n_u8(2);
  const auto step = [&](int x) {
    const uint8x16_t above_left = vld1q_u8(above + x - 1), above_right = vld1q_u8(above + x + 1);
    const uint8x16_t middle_left = vld1q_u8(middle + x - 1),
                     middle_right = vld1q_u8(middle + x + 1);
    const uint8x16_t below_left = vld1q_u8(below + x - 1), below_right = vld1q_u8(below + x + 1);
    const uint16x8_t left_low = vmlal_u8(vaddl_u8(vget_low_u8(above_left), vget_low_u8(below_left)),
                                         vget_low_u8(middle_left), two);
    const uint16x8_t right_low =
        vmlal_u8(vaddl_u8(vget_low_u8(above_right), vget_low_u8(below_right)),
                 vget_low_u8(middle_right), two);
    const uint16x8_t left_high =
        vmlal_high_u8(vaddl_high_u8(above_left, below_left), middle_left, twos);
    const uint16x8_t right_high =
        vmlal_high_u8(vaddl_high_u8(above_right, below_right), middle_right, twos);
    const auto clip = [&](uint16x8_t right, uint16x8_t left) {
      const int16x8_t response = vreinterpretq_s16_u16(vsubq_u16(right, left));
      return vreinterpretq_u8_s16(vminq_s16(vmaxq_s16(response, low), high));
    };
    // The low byte of each response, in the columns' order.
    const uint8x16_t bytes = vuzp1q_u8(clip(right_low, left_low), clip(right_high, left_high));
    vst1q_u8(row + x, vaddq_u8(bytes, offset));
  };
  if (width < 18) return 1;
  int x = 1;
  for (; x + 17 <= width; x += 16) step(x);
  // The row's last columns in one more step, over some that the one before wrote.
  if (x < width - 1) step(width - 17);
  return width - 1;
}

}  // namespace
#endif

void BMPrefilterXSobel(const ZolvicImg* src, ZolvicImg* dst, int cap) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  const PlaneView<uint8_t> out = PlaneOf(*dst).window(0, 0, in.width, in.height);
  const auto flat = static_cast<uint8_t>(cap);
  const int paired_rows = in.height & ~1;

#if defined(__AVX2__)
  for (int y = 0; y < paired_rows; y += 2) {
    const uint8_t* const lines[4] = {in.row(y > 0 ? y - 1 : 1), in.row(y), in.row(y + 1),
                                     in.row(y + 2 < in.height ? y + 2 : y)};
    uint8_t* const rows[2] = {out.row(y), out.row(y + 1)};
    const int vectors_end = XSobelPairVectors(lines, rows[0], rows[1], in.width, int16_t{flat});
    for (int r = 0; r < 2; ++r) {
      const uint8_t *above = lines[r], *middle = lines[r + 1], *below = lines[r + 2];
      const auto column = [=](int x) { return above[x] + 2 * middle[x] + below[x]; };
      uint8_t* row = rows[r];
      for (int x = vectors_end; x < in.width - 1; ++x) {
        row[x] = ClipResponse(static_cast<int16_t>(column(x + 1) - column(x - 1)), int16_t{flat});
      }
      row[0] = row[in.width - 1] = flat;
    }
  }
#else
  for (int y = 0; y < paired_rows; ++y) {
    const uint8_t* above = in.row(y > 0 ? y - 1 : 1);
    const uint8_t* middle = in.row(y);
    const uint8_t* below = in.row(y + 1 < in.height ? y + 1 : y - 1);
    const auto column = [=](int x) { return above[x] + 2 * middle[x] + below[x]; };
    uint8_t* row = out.row(y);
    int x = 1;
#if defined(__aarch64__)
    x = XSobelVectors(above, middle, below, row, in.width, int16_t{flat});
#endif
    for (; x < in.width - 1; ++x) {
      row[x] = ClipResponse(static_cast<int16_t>(column(x + 1) - column(x - 1)), int16_t{flat});
    }
    row[0] = row[in.width - 1] = flat;
  }
#endif
  FillPlane(out.rows(paired_rows, in.height), flat);
}

void BMPrefilterNormResponse(const ZolvicImg* src, ZolvicImg* dst, int winSize, int cap,
                             uint8_t* buf) {
  const PlaneView<const uint8_t> in = PlaneOf(*src);
  const PlaneView<uint8_t> out = PlaneOf(*dst);
  const int width = in.width;
  const int last_row = in.height - 1;
  const int half = winSize / 2;
  const auto eighth = static_cast<uint32_t>(winSize * winSize) / 8;
  const uint32_t window_weight = eighth != 0 ? (1024 + eighth) / (2 * eighth) : 0;
  const uint32_t centre_weight = eighth * window_weight;
  // Column 0 is written whatever the width, past the end of a row of no pixels.
  if (width < 1) return;

  // The column sums, with h + 1 more on either side that repeat the edge columns. Each keeps the
  // low 16 bits of its updates.
  const auto start = reinterpret_cast<uintptr_t>(buf) + (half + 1) * sizeof(int32_t);
  auto* columns = reinterpret_cast<int32_t*>(AlignUp<uintptr_t>(start, 32));
  const auto keep = [](int32_t sum) { return sum & 0xFFFF; };
  // Rows past an image shorter than the window repeat its last one.
  const auto row_at = [&](int y) { return in.row(std::min(y, last_row)); };
  for (int x = 0; x < width; ++x) columns[x] = keep(in.row(0)[x] * (half + 2));
  for (int y = 1; y < half; ++y) {
    for (int x = 0; x < width; ++x) columns[x] = keep(columns[x] + row_at(y)[x]);
  }

  for (int y = 0; y <= last_row; ++y) {
    const uint8_t* entering = row_at(y + half);
    const uint8_t* leaving = in.row(std::max(y - half - 1, 0));
    for (int x = 0; x < width; ++x) columns[x] = keep(columns[x] + entering[x] - leaving[x]);
    std::fill(columns - half - 1, columns, columns[0]);
    std::fill(columns + width, columns + width + half + 1, columns[width - 1]);

    int32_t window = columns[0] * (half + 1);
    for (int x = 1; x <= half; ++x) window += columns[x];
    const uint8_t* prev = in.row(std::max(y - 1, 0));
    const uint8_t* cur = in.row(y);
    const uint8_t* next = in.row(std::min(y + 1, last_row));
    uint8_t* row = out.row(y);
    const auto respond = [&](int centre) {
      const auto response = static_cast<int32_t>(centre * centre_weight - window * window_weight);
      return ClipResponse(response >> 10, cap);
    };
    // A row of one pixel has no right neighbour; its own pixel stands for it.
    row[0] = respond(5 * cur[0] + cur[std::min(1, width - 1)] + prev[0] + next[0]);
    for (int x = 1; x < width - 1; ++x) {
      window += columns[x + half] - columns[x - half - 1];
      row[x] = respond(4 * cur[x] + cur[x - 1] + cur[x + 1] + prev[x] + next[x]);
    }
    if (width >= 2) {
      const int x = width - 1;
      window += columns[x + half] - columns[x - half - 1];
      row[x] = respond(5 * cur[x] + cur[x - 1] + prev[x] + next[x]);
    }
  }
}

}  // namespace zolvic
