#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using StereoBmTest = EngineTest;

ZolvicStereoBMParam Param(int window, int min_disp, int num_disp) {
  ZolvicStereoBMParam param{};
  param.pre_filter_cap = 31;
  param.sad_win_size = window;
  param.min_disp = min_disp;
  param.num_disp = num_disp;
  param.texture_threshold = window * window * 3;
  param.uniqueness_ratio = 15;
  return param;
}

// A noisy shift by 3, with a flat patch and a periodic one; `smooth`, of a texture that changes
// slowly, where the sums of the candidates beside the best come near it and the others do not.
std::vector<cv::Mat> Pair(cv::Size size, int range = 63, bool smooth = false) {
  cv::Mat wide = RandomMat(size + cv::Size(3, 0), CV_8U, 0, range);
  if (smooth) {
    cv::resize(RandomMat({(size.width + 3) / 6 + 2, size.height / 6 + 2}, CV_8U, 0, range), wide,
               wide.size(), 0, 0, cv::INTER_CUBIC);
  }
  wide(cv::Rect(size.width / 2, 0, size.width / 4, size.height / 2)) = 31;
  for (int y = size.height / 2; y < size.height * 5 / 6; ++y) {
    for (int x = 4; x < size.width / 2; ++x) wide.at<uint8_t>(y, x) = wide.at<uint8_t>(y, x - 4);
  }
  return {wide.colRange(0, size.width).clone(),
          wide.colRange(3, size.width + 3) + RandomMat(size, CV_8U, 0, 9, 2)};
}

// The U8 map, the S16 map, the cost and the three side maps, from the definitions, over a
// reason map that held `given`.
std::vector<cv::Mat> BruteForce(const cv::Mat& left, const cv::Mat& right,
                                const ZolvicStereoBMParam& p, bool neon, uint8_t given = 0) {
  const int width = left.cols, half = (p.sad_win_size - 1) / 2, count = p.num_disp;
  const int max_disp = p.min_disp + count - 1, first = std::max(max_disp, 0);
  cv::Mat_<uint8_t> codes(left.size(), 0), unique = codes.clone(), textured = codes.clone();
  cv::Mat_<uint8_t> reason(left.size(), given);
  cv::Mat_<int16_t> fine(left.size(), (p.min_disp - 1) * 256);
  cv::Mat_<int> cost(left.size(), 0);
  for (int y = 0; y < left.rows; ++y) {
    for (int x = first; x < std::min(width, width + p.min_disp); ++x) {
      std::vector<int> sad(count);
      int texture = 0;
      for (int v = y - half; v <= y + half; ++v) {
        const int row = std::clamp(v, 0, left.rows - 1);
        for (int c = x - half; c <= x + half; ++c) {
          const int value = left.ptr(row)[std::clamp(c, 0, width - 1)];
          texture += std::abs(value - p.pre_filter_cap);
          for (int d = 0; d < count; ++d) {
            const int r = neon ? std::clamp(c - max_disp, 0, width - count) + d
                               : std::clamp(c - max_disp + d, 0,
                                            c < first + half ? width - count : width - 1);
            sad[d] += std::abs(value - right.ptr(row)[r]);
          }
        }
      }
      const int b = std::min_element(sad.begin(), sad.end()) - sad.begin(), least = sad[b];
      const int ratio = p.uniqueness_ratio;
      const int limit = least + (neon ? least * ratio / 100 : least * int(ratio * 40.96) >> 12);
      int rival = 0;
      while (rival < count && (std::abs(rival - b) <= 1 || sad[rival] > limit)) ++rival;
      if (ratio < 1) rival = count;
      const bool flat = texture < p.texture_threshold, ambiguous = rival < count;
      if (!flat && !ambiguous) codes(y, x) = 255 - (count - 1 - b) * (256 / count);

      if (flat) reason(y, x) = 1, fine(y, x) += 1;
      if (flat && !p.keep_rejected) continue;
      textured(y, x) = flat ? 1.0F / p.texture_threshold * texture * 255 : 255;
      if (ambiguous) reason(y, x) = 2, fine(y, x) += 2;
      if (ambiguous && !p.keep_rejected) continue;
      const auto confidence = [&](int d) -> uint8_t {
        const float t = least ? float(sad[d] - least) / least : 1;
        return std::max(1 - t, 0.0F) * 255;
      };
      unique(y, x) = ratio >= 1 ? 255 : 0;
      if (ambiguous) {
        unique(y, x) = confidence(std::max(rival - neon, 0));
      } else if (ratio >= 1 && reason(y, x) == 2) {
        // A map that already said ambiguous: the last sum is the rival.
        unique(y, x) = confidence(count - 1);
      }
      const int after = sad[b + 1 < count ? b + 1 : b - 1], before = sad[b > 0 ? b - 1 : 1];
      const int den = after + before - 2 * least + std::abs(after - before);
      fine(y, x) = (max_disp - b) * 256 + (den ? (after - before) * 256 / den : 0);
      cost(y, x) = least;
    }
  }
  return {codes, fine, cost, reason, unique, textured};
}

TEST_F(StereoBmTest, EveryMapEqualsTheDefinitions) {
  // Candidates in groups of eight and 16, beyond eight groups and not in groups; ratios whose
  // products need 64 bits, and none; images so wide for their height that the work buffer holds
  // a column's sums but not a row's, and images tall enough for the portable matcher's stretches;
  // a view hardly wider than the range, whose edge columns clamp, with 16-bit and 32-bit sums;
  // stretches whose best match is the last of an even number of candidates; candidates not in
  // groups with a ratio that makes the winner's neighbours rivals but for being beside it;
  // candidates not in groups for every window of 16-bit sums, and rows of 32 and 48 columns;
  // stretches of windows of one column; stretches whose rows are below 128 but for a band of
  // bright rows, and stretches of windows whose sums reach 2^15 for some candidates only;
  // candidates not in groups over rows of 33 and 47 columns without a clamp, the fewest and the
  // most that the x86 NEON matcher slides for all candidates in one call; padded rows too long
  // for the x86 portable matcher's slide of all candidates in one call; stretches of windows of
  // 11 columns, over rows below 128 and not.
  enum Look { kNoise, kSmooth, kBright, kStripes };
  const struct {
    cv::Size size;
    int window, min_disp, num_disp, range, keep, ratio;
    Look look = kNoise;
  } cases[] = {{{90, 21}, 5, 0, 16, 63, 0, 15},
               {{71, 18}, 7, -5, 13, 63, 1, 15},
               {{50, 9}, 3, -20, 16, 63, 1, 15},
               {{45, 12}, 9, 2, 8, 63, 0, 15},
               {{48, 8}, 19, 0, 5, 256, 1, 15},
               {{40, 6}, 15, 0, 4, 256, 0, 15},
               {{18, 2}, 9, 0, 16, 63, 1, 15},
               {{7, 1}, 5, 0, 16, 63, 0, 15},
               {{70, 14}, 7, -3, 24, 63, 1, 15},
               {{90, 12}, 5, 1, 64, 63, 0, 2},
               {{100, 9}, 5, 0, 72, 63, 1, 15},
               {{60, 16}, 9, 0, 32, 63, 1, 900},
               {{60, 16}, 9, 0, 32, 63, 0, 0},
               {{30, 6}, 1, 0, 16, 63, 1, 15},
               {{400, 2}, 5, 0, 16, 63, 1, 15},
               {{300, 3}, 7, -3, 24, 256, 0, 15},
               {{260, 1}, 3, -20, 16, 63, 1, 0},
               {{500, 4}, 19, 2, 8, 63, 1, 900},
               {{80, 15}, 11, -4, 21, 63, 1, 15},
               {{70, 12}, 7, -3, 24, 63, 0, 2000},
               {{300, 120}, 7, -6, 33, 63, 0, 28},
               {{280, 160}, 5, 0, 16, 63, 1, 900},
               {{290, 160}, 9, 3, 20, 63, 1, 0},
               {{300, 200}, 7, 0, 16, 63, 1, 15},
               {{69, 12}, 7, -26, 33, 63, 1, 28},
               {{60, 10}, 17, -3, 21, 63, 1, 15},
               {{300, 160}, 7, 3, 16, 63, 1, 15},
               {{69, 40}, 7, -26, 33, 255, 1, 60, kSmooth},
               {{80, 40}, 5, -4, 21, 255, 1, 30, kSmooth},
               {{60, 10}, 13, -3, 21, 63, 1, 15},
               {{60, 80}, 3, 0, 13, 63, 0, 15},
               {{40, 60}, 1, -2, 11, 63, 1, 30},
               {{44, 40}, 5, -2, 13, 63, 1, 15},
               {{300, 30}, 1, 0, 16, 63, 1, 15},
               {{300, 120}, 7, -6, 33, 63, 1, 28, kBright},
               {{300, 160}, 13, -3, 21, 63, 0, 15, kBright},
               {{290, 160}, 15, 0, 17, 255, 1, 0, kStripes},
               {{49, 14}, 5, 0, 17, 63, 1, 15},
               {{63, 14}, 5, 0, 17, 63, 1, 15},
               {{600, 3}, 5, 0, 16, 63, 1, 15},
               {{300, 160}, 11, 0, 16, 63, 1, 15},
               {{300, 160}, 11, -2, 16, 63, 1, 15, kBright}};
  for (const auto& c : cases) {
    for (const int impl : kCpuImpls) {
      SCOPED_TRACE(testing::Message() << c.size << " window " << c.window << " candidates "
                                      << c.num_disp << " ratio " << c.ratio);
      ZolvicStereoBMParam param = Param(c.window, c.min_disp, c.num_disp);
      param.keep_rejected = c.keep;
      param.uniqueness_ratio = c.ratio;
      std::vector<cv::Mat> pair = Pair(c.size, c.range, c.look == kSmooth);
      if (c.look == kBright) {
        // Rows from a third to a half of the height 128 brighter in the left image.
        pair[0].rowRange(c.size.height / 3, c.size.height / 2) += 128;
      }
      // Columns of 0 and 255 in turn, one apart in the two images: every other candidate's
      // windows sum to 255 for each pixel.
      for (int x = 0; c.look == kStripes && x < c.size.width; ++x) {
        pair[0].col(x) = 255 * (x % 2);
        pair[1].col(x) = 255 * ((x + 1) % 2);
      }
      // No more threads than rows: a stripe without rows fails (checked below).
      const BokehPtr bokeh = StartBokehFor(impl, std::min(4, c.size.height));
      const auto match = [&](ZolvicMat* const* in, ZolvicMat* const* out, int) {
        for (int i = 2; i < 6; ++i) AsCv(*out[i]) = 0;
        param.aux0 = out[3], param.aux1 = out[4], param.aux2 = out[5];
        const auto into = [&](ZolvicMat* map) {
          return ZolvicFindStereoCorrespondenceBM(bokeh.get(), in[0], in[1], map, out[2], &param,
                                                  BMWorkBuffer(param, c.size.height), 0, 0);
        };
        return into(out[0]) | into(out[1]);
      };
      ExpectBackEnds({impl}, pair, BruteForce(pair[0], pair[1], param, impl == ZOLVIC_IMPL_NEON),
                     match);
    }
  }
}

// A reason map that already says ambiguous where the match is unique takes its confidence from
// the last candidate's sum, in every pixel and whatever the work buffer held before: the word
// after the sums is not this pixel's until its sub-pixel step, and before the first such step it
// is nothing the matcher wrote.
TEST_F(StereoBmTest, AnAmbiguousReasonGivenTakesTheLastSumWhateverTheBufferHeld) {
  // The best match lies beside the last candidate, whose sum is then near it; images matched row
  // by row and column by column.
  for (const cv::Size size : {cv::Size(40, 60), cv::Size(60, 14)}) {
    for (const int impl : kCpuImpls) {
      const std::vector<cv::Mat> pair = Pair(size, 255, true);
      const BokehPtr bokeh = StartBokehFor(impl);
      for (const uint8_t keep : {0, 1}) {
        ZolvicStereoBMParam param = Param(5, 2, 16);
        param.keep_rejected = keep;
        const std::vector<cv::Mat> expected =
            BruteForce(pair[0], pair[1], param, impl == ZOLVIC_IMPL_NEON, 2);
        for (const uint8_t fill : {0x00, 0x7F, 0xFF}) {
          SCOPED_TRACE(testing::Message()
                       << impl << " keep " << int{keep} << " fill " << int{fill});
          TestMat left(pair[0]), right(pair[1]), fine(size, CV_16S),
              cost(cv::Mat(size, CV_32S, 0.0));
          TestMat reason(cv::Mat(size, CV_8U, 2.0)), unique(cv::Mat(size, CV_8U, 0.0)),
              textured(cv::Mat(size, CV_8U, 0.0));
          param.aux0 = reason.get(), param.aux1 = unique.get(), param.aux2 = textured.get();
          std::vector<uint8_t> buffer(StereoBMBufferBytes(param, size.height) * 4, fill);
          ASSERT_EQ(
              ZolvicFindStereoCorrespondenceBM(bokeh.get(), left.get(), right.get(), fine.get(),
                                               cost.get(), &param, buffer.data(), 0, 0),
              ZOLVIC_OK);
          const cv::Mat maps[] = {fine.cv(), cost.cv(), reason.cv(), unique.cv(), textured.cv()};
          for (int i = 0; i < 5; ++i) EXPECT_TRUE(MatsNear(maps[i], expected[i + 1])) << i;
        }
      }
    }
  }
}

// Each kernel and kernel picker checks its own arguments under its own name, before it writes
// anything: the U8 kernels take U8 maps, the S16 kernels an S16 map with its three side maps.
// Refused too, after the channels and the types, as they would be read or written past their
// ends: a map of another size than the left image, a cost map that is not of the images' size or
// of 32-bit elements, an S16 map without candidates, and a window or a range of candidates so
// large that the sums and the buffer's offsets overflow. Images of no rows are matched: nothing
// is read or written.
TEST_F(StereoBmTest, EachKernelChecksItsOwnArgumentsBeforeItWrites) {
  const std::vector<cv::Mat> pair = Pair({40, 6});
  const cv::Size size(40, 6);
  TestMat left(pair[0]), right(pair[1]), codes(size, CV_8U), fine(size, CV_16S);
  TestMat reason(size, CV_8U), unique(size, CV_8U), textured(size, CV_8U), cost(size, CV_32S);
  TestMat narrow_codes({39, 6}, CV_8U), narrow_cost({39, 6}, CV_32S), short_cost(size, CV_16S);
  TestMat narrow_fine({39, 6}, CV_16S);
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  const ZolvicStereoBMParam param = Param(5, 0, 16);
  ZolvicStereoBMParam photo = param, no_second = param, wide = param, many = param;
  photo.aux0 = no_second.aux0 = reason.get();
  photo.aux1 = unique.get();
  photo.aux2 = no_second.aux2 = textured.get();
  wide.sad_win_size = 2049;
  many.num_disp = 32768;
  // Without candidates the S16 kernels' sub-pixel step would read and write the words before
  // the sums, which may lie before the buffer.
  ZolvicStereoBMParam no_candidates = photo;
  no_candidates.num_disp = 0;
  void* const buffer = BMWorkBuffer(param, size.height);
  ZolvicBokehHandle* const handle = bokeh.get();
  // Views of no rows at the end of their blocks, where the first row that the windows would read
  // lies on the page after them.
  ZolvicMat no_rows = *codes.get(), no_left_rows = *left.get(), no_right_rows = *right.get();
  for (ZolvicMat* view : {&no_rows, &no_left_rows, &no_right_rows}) {
    view->data += static_cast<ptrdiff_t>(view->height() - 1) * view->pitch + view->width();
    view->shape.img.h = 0;
  }

  struct Case {
    const char* func;
    StereoBMKernel* kernel;
    ZolvicBokehHandle* handle;
    ZolvicMat* disparity;
    ZolvicMat* cost;
    const ZolvicStereoBMParam* param;
    void* buffer;
    int status;
    const char* text;
  };
  const auto u8 = [&](const char* func, StereoBMKernel* kernel) {
    return std::vector<Case>{
        {func, kernel, nullptr, codes.get(), nullptr, &param, buffer, -4, "null ptr"},
        {func, kernel, handle, codes.get(), nullptr, &param, nullptr, -4, "null ptr"},
        {func, kernel, handle, fine.get(), nullptr, &photo, buffer, -5, "type isn't U8"},
        {func, kernel, handle, narrow_codes.get(), nullptr, &param, buffer, -5,
         "height or width not same!\n"},
        {func, kernel, handle, narrow_fine.get(), nullptr, &param, buffer, -5, "type isn't U8"},
        {func, kernel, handle, codes.get(), nullptr, &wide, buffer, -5, "bad param"},
        {func, kernel, handle, codes.get(), nullptr, &many, buffer, -5, "bad param"}};
  };
  const auto s16 = [&](const char* func, StereoBMKernel* kernel) {
    return std::vector<Case>{
        {func, kernel, handle, fine.get(), nullptr, &param, buffer, -4, "null ptr"},
        {func, kernel, handle, fine.get(), nullptr, &no_second, buffer, -4, "null ptr"},
        {func, kernel, handle, codes.get(), nullptr, &photo, buffer, -5, "type isn't U8 or S16"},
        {func, kernel, handle, narrow_codes.get(), nullptr, &photo, buffer, -5,
         "type isn't U8 or S16"},
        {func, kernel, handle, narrow_fine.get(), nullptr, &photo, buffer, -5,
         "height or width not same!\n"},
        {func, kernel, handle, fine.get(), nullptr, &no_candidates, buffer, -5, "bad param"},
        {func, kernel, handle, fine.get(), narrow_cost.get(), &photo, buffer, -5, "bad mat param"},
        {func, kernel, handle, fine.get(), short_cost.get(), &photo, buffer, -5, "bad mat param"}};
  };
  std::vector<Case> cases;
  for (auto&& group :
       {u8("FindStereoCorrespondenceBMNoneU8", FindStereoCorrespondenceBMNoneU8),
        u8("FindStereoCorrespondenceBMNeonU8", FindStereoCorrespondenceBMNeonU8),
        s16("FindStereoCorrespondenceBMNoneS16", FindStereoCorrespondenceBMNoneS16),
        s16("FindStereoCorrespondenceBMNeonS16", FindStereoCorrespondenceBMNeonS16)}) {
    cases.insert(cases.end(), group.begin(), group.end());
  }
  for (const auto& [func, picker] :
       {std::pair{"FindStereoCorrespondenceBMNone", FindStereoCorrespondenceBMNone},
        std::pair{"FindStereoCorrespondenceBMNeon", FindStereoCorrespondenceBMNeon},
        std::pair{"FindStereoCorrespondenceBMWPNeon", FindStereoCorrespondenceBMWPNeon}}) {
    cases.push_back({func, picker, handle, nullptr, nullptr, &param, buffer, -4, "null ptr"});
    cases.push_back({func, picker, nullptr, codes.get(), nullptr, &param, buffer, -4, "null ptr"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.func << " " << c.text);
    const Reports reports;
    EXPECT_EQ(
        c.kernel(c.handle, left.get(), right.get(), c.disparity, c.cost, c.param, c.buffer, 0, 0),
        c.status);
    EXPECT_TRUE(reports.Has(c.status, c.func, c.text)) << reports.Describe();
  }
  // Images of no rows are matched: nothing is read or written.
  for (const auto kernel : {FindStereoCorrespondenceBMNone, FindStereoCorrespondenceBMNeon}) {
    EXPECT_EQ(
        kernel(handle, &no_left_rows, &no_right_rows, &no_rows, nullptr, &param, buffer, 0, 0),
        ZOLVIC_OK);
  }
  for (const TestMat* map : {&codes, &fine, &reason, &unique, &textured, &cost, &narrow_cost,
                             &short_cost, &narrow_fine}) {
    EXPECT_TRUE(map->untouched());
  }
  // The maps that were refused above are taken as they are.
  EXPECT_EQ(FindStereoCorrespondenceBMNoneS16(handle, left.get(), right.get(), fine.get(),
                                              cost.get(), &photo, buffer, 0, 0),
            ZOLVIC_OK);
}

// A window of 0 has the half width of a window of 1 and gives its maps, in a buffer of its own
// size; without candidates the U8 kernels keep the texture test alone, 255 for a pixel that
// passes it, and the border columns of the range stay 0. Images wide for their height, matched
// column by column, and images matched row by row, with margins.
TEST_F(StereoBmTest, AWindowOf0MatchesAsOf1AndNoCandidatesLeaveTheTextureTest) {
  for (const cv::Size size : {cv::Size(60, 16), cv::Size(400, 2)}) {
    const std::vector<cv::Mat> whole = Pair(size + cv::Size(0, 4));
    const ZolvicMat left = AsMat(whole[0].rowRange(2, size.height + 2));
    const ZolvicMat right = AsMat(whole[1].rowRange(2, size.height + 2));
    for (const int impl : kCpuImpls) {
      const BokehPtr bokeh = StartBokehFor(impl, 1);
      // The maps, and whether the bytes after the caller's buffer stayed as they were.
      const auto match = [&](const ZolvicStereoBMParam& given, int type, bool& guard_kept) {
        ZolvicStereoBMParam param = given;
        TestMat map(size, type), cost(cv::Mat(size, CV_32S, 0.0));
        std::vector<TestMat> sides;
        for (int i = 0; i < 3; ++i) sides.emplace_back(cv::Mat(size, CV_8U, 0.0));
        if (type == CV_16S) {
          param.aux0 = sides[0].get(), param.aux1 = sides[1].get(), param.aux2 = sides[2].get();
        }
        const size_t bytes = StereoBMBufferBytes(param, size.height);
        std::vector<uint8_t> buffer(bytes + 64, 0x5A);
        EXPECT_EQ(ZolvicFindStereoCorrespondenceBM(bokeh.get(), &left, &right, map.get(),
                                                   type == CV_16S ? cost.get() : nullptr, &param,
                                                   buffer.data(), 2, 2),
                  ZOLVIC_OK);
        guard_kept = std::all_of(buffer.begin() + bytes, buffer.end(),
                                 [](uint8_t byte) { return byte == 0x5A; });
        return std::vector<cv::Mat>{map.cv().clone(), cost.cv().clone(), sides[0].cv().clone(),
                                    sides[1].cv().clone(), sides[2].cv().clone()};
      };
      for (const int min_disp : {0, -3, 2}) {
        for (const int type : {CV_8U, CV_16S}) {
          SCOPED_TRACE(testing::Message()
                       << size << " " << impl << " min " << min_disp << " type " << type);
          // Many candidates in the wide images, whose buffer is the smallest for its columns.
          const int count = size.width > 300 ? 240 : 16;
          ZolvicStereoBMParam zero = Param(0, min_disp, count), one = Param(1, min_disp, count);
          zero.texture_threshold = one.texture_threshold = 60;
          zero.keep_rejected = one.keep_rejected = 1;
          bool kept = false, ignored = false;
          const std::vector<cv::Mat> of_zero = match(zero, type, kept);
          const std::vector<cv::Mat> of_one = match(one, type, ignored);
          EXPECT_TRUE(kept);
          for (size_t i = 0; i < of_zero.size(); ++i) {
            EXPECT_TRUE(MatsNear(of_zero[i], of_one[i])) << i;
          }
        }
        // No candidates: columns max(m - 1, 0) to the width plus m, of the texture of windows of
        // 5 over the margins' rows, which the NEON stripe of a pool does not take.
        SCOPED_TRACE(testing::Message()
                     << size << " " << impl << " no candidates, min " << min_disp);
        const ZolvicStereoBMParam none = Param(5, min_disp, 0);
        const int margin = impl == ZOLVIC_IMPL_NEON ? 0 : 2;
        cv::Mat_<uint8_t> expected(size, 0);
        for (int y = 0; y < size.height; ++y) {
          for (int x = std::max(min_disp - 1, 0); x < std::min(size.width, size.width + min_disp);
               ++x) {
            int texture = 0;
            for (int v = y - 2; v <= y + 2; ++v) {
              for (int c = x - 2; c <= x + 2; ++c) {
                const int row = std::clamp(v + 2, 2 - margin, size.height + 1 + margin);
                texture += std::abs(whole[0].at<uint8_t>(row, std::clamp(c, 0, size.width - 1)) -
                                    none.pre_filter_cap);
              }
            }
            expected(y, x) = texture < none.texture_threshold ? 0 : 255;
          }
        }
        bool kept = false;
        EXPECT_TRUE(MatsNear(match(none, CV_8U, kept)[0], expected));
        EXPECT_TRUE(kept);
      }
    }
  }
}

// Where the window sums are so large that the least times the ratio's factor passes 32 bits,
// the limit still lies that many times above the least: dark left and bright right images, whose
// candidates all sum to much the same, are ambiguous everywhere, as a smaller ratio shows them.
TEST_F(StereoBmTest, ALimitWhoseProductPasses32BitsStillRejectsTheRivalsWithinIt) {
  const cv::Size size(60, 20);
  TestMat left(RandomMat(size, CV_8U, 0, 30)), right(RandomMat(size, CV_8U, 200, 256, 2));
  for (const int impl : kCpuImpls) {
    const BokehPtr bokeh = StartBokehFor(impl);
    for (const int ratio : {100, 2000}) {
      SCOPED_TRACE(testing::Message() << impl << " ratio " << ratio);
      ZolvicStereoBMParam param = Param(15, 0, 16);
      param.uniqueness_ratio = ratio;
      TestMat codes(size, CV_8U);
      ASSERT_EQ(ZolvicFindStereoCorrespondenceBM(bokeh.get(), left.get(), right.get(), codes.get(),
                                                 nullptr, &param, BMWorkBuffer(param, 20), 0, 0),
                ZOLVIC_OK);
      EXPECT_EQ(cv::countNonZero(codes.cv()), 0);
    }
  }
}

// The right image, the disparity map, the cost map and each side map are addressed by their own
// pitches, whatever the left image's: the maps equal those of images and maps of one layout.
TEST_F(StereoBmTest, EveryImageAndMapIsAddressedByItsOwnPitch) {
  const std::vector<cv::Mat> pair = Pair({60, 16});
  ZolvicStereoBMParam param = Param(5, 0, 16);
  param.keep_rejected = 1;
  for (const int impl : kCpuImpls) {
    SCOPED_TRACE(impl);
    const BokehPtr bokeh = StartBokehFor(impl);
    // The right image's padding, then the paddings of the maps.
    const auto match = [&](int right_padding, std::array<int, 5> paddings) {
      TestMat left(pair[0]), right(pair[1], right_padding);
      TestMat codes(pair[0].size(), CV_8U, paddings[0]), fine(pair[0].size(), CV_16S, paddings[0]);
      TestMat cost(pair[0].size(), CV_32S, paddings[1]);
      std::vector<TestMat> sides;
      for (int i = 2; i < 5; ++i)
        sides.emplace_back(cv::Mat(pair[0].size(), CV_8U, 0.0), paddings[i]);
      ZolvicStereoBMParam photo = param;
      photo.aux0 = sides[0].get(), photo.aux1 = sides[1].get(), photo.aux2 = sides[2].get();
      void* const buffer = BMWorkBuffer(param, 16);
      EXPECT_EQ(ZolvicFindStereoCorrespondenceBM(bokeh.get(), left.get(), right.get(), codes.get(),
                                                 nullptr, &param, buffer, 0, 0),
                ZOLVIC_OK);
      EXPECT_EQ(ZolvicFindStereoCorrespondenceBM(bokeh.get(), left.get(), right.get(), fine.get(),
                                                 cost.get(), &photo, buffer, 0, 0),
                ZOLVIC_OK);
      return std::vector<cv::Mat>{codes.cv().clone(),    fine.cv().clone(),
                                  cost.cv().clone(),     sides[0].cv().clone(),
                                  sides[1].cv().clone(), sides[2].cv().clone()};
    };
    const std::vector<cv::Mat> alike = match(3, {3, 3, 3, 3, 3});
    const std::vector<cv::Mat> apart = match(29, {7, 1, 13, 0, 21});
    for (size_t i = 0; i < alike.size(); ++i) EXPECT_TRUE(MatsNear(apart[i], alike[i])) << i;
  }
}

// Stripe i of n is rows i H / n to (i + 1) H / n; together they give the unsplit maps.
TEST_F(StereoBmTest, NeonStripesAreOfIHOverNRowsAndARefusedOneIsLeftUnmatched) {
  const std::vector<cv::Mat> pair = Pair({40, 6});
  const ZolvicStereoBMParam param = Param(5, 0, 16);
  std::vector<std::pair<int, int>> stripes;
  const auto match = [&](uint32_t threads, std::set<int> refused, int status) {
    TestMat a(pair[0]), b(pair[1]), codes(cv::Mat(pair[0].size(), CV_8U, cv::Scalar(7)));
    stripes.clear();
    const PoolSeam seam(std::move(refused), [&](const ZolvicTask& task) {
      EXPECT_EQ(task.callback, BMTaskCallBack);
      const auto& stripe = *static_cast<const BMStripeTask*>(task.arg);
      stripes.emplace_back(stripe.dy0, stripe.dy0 + (stripe.left ? stripe.left->height() : 0));
    });
    EXPECT_EQ(ZolvicFindStereoCorrespondenceBM(StartBokehFor(ZOLVIC_IMPL_NEON, threads).get(),
                                               a.get(), b.get(), codes.get(), nullptr, &param,
                                               BMWorkBuffer(param, 6), 0, 0),
              status);
    return codes.cv().clone();
  };
  const cv::Mat whole = match(1, {}, ZOLVIC_OK);
  cv::Mat expected = match(4, {}, ZOLVIC_OK);
  EXPECT_EQ(stripes, (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {3, 4}, {4, 6}}));
  EXPECT_TRUE(MatsNear(expected, whole));
  // More threads than rows: the stripes without rows cannot be cropped and fail in the kernel
  // picker, while the others match every row.
  {
    const Reports empty_stripes;
    EXPECT_TRUE(MatsNear(match(8, {}, ZOLVIC_ERR_UNKNOWN), whole));
    EXPECT_EQ(stripes.size(), 8u);
    EXPECT_TRUE(empty_stripes.Has(ZOLVIC_ERR_NULL_PTR, "ZolvicCropMat", "invalid crop rect"));
    EXPECT_TRUE(
        empty_stripes.Has(ZOLVIC_ERR_NULL_PTR, "FindStereoCorrespondenceBMNeon", "null ptr"));
  }

  Reports reports;
  expected.rowRange(1, 3).setTo(7);
  EXPECT_TRUE(MatsNear(match(4, {2}, ZOLVIC_ERR_UNKNOWN), expected));
  EXPECT_EQ(stripes.size(), 4u);
  ExpectReportedOnPool(
      reports,
      {{ZOLVIC_ERR_NULL_PTR, "ZolvicWorkerPoolAddTask", "task list full"},
       {ZOLVIC_ERR_UNKNOWN, "FindStereoCorrespondenceBMWPNeon", "ZolvicWorkerPoolAddTask failed"},
       {ZOLVIC_ERR_UNKNOWN, "BokehTargetArmBM", "FindStereoCorrespondenceBMWPNeon fail"}});
}

TEST_F(StereoBmTest, NeonEqualsOpenCvInsideTheImage) {
  const std::vector<cv::Mat> pair = Pair({160, 60}, 24);
  const auto opencv = cv::StereoBM::create(32, 9);
  opencv->setPreFilterCap(31);
  opencv->setTextureThreshold(243);
  opencv->setUniquenessRatio(15);
  cv::Mat_<int16_t> sixteenths;
  opencv->compute(pair[0], pair[1], sixteenths);

  cv::Mat left, right;
  cv::Sobel(pair[0], left, CV_8U, 1, 0, 3, 1, 31);
  cv::Sobel(pair[1], right, CV_8U, 1, 0, 3, 1, 31);
  TestMat a(cv::min(left, 62)), b(cv::min(right, 62)), codes(left.size(), CV_8U);
  const ZolvicStereoBMParam param = Param(9, 0, 32);
  ASSERT_EQ(ZolvicFindStereoCorrespondenceBM(StartBokehFor(ZOLVIC_IMPL_NEON).get(), a.get(),
                                             b.get(), codes.get(), nullptr, &param,
                                             BMWorkBuffer(param, left.rows), 0, 0),
            ZOLVIC_OK);
  int rejected = 0;
  for (int y = 4; y < 56; ++y) {
    for (int x = 35; x < 156; ++x) {
      const int code = codes.cv().at<uint8_t>(y, x);
      ASSERT_EQ(code == 0, sixteenths(y, x) < 0) << x << ", " << y;
      rejected += code == 0;
      ASSERT_TRUE(code == 0 || std::abs((255 - code) * 2 - sixteenths(y, x)) <= 8)
          << x << ", " << y;
    }
  }
  EXPECT_TRUE(rejected > 100 && rejected < 4000) << rejected;
}

TEST_F(StereoBmTest, ABandWithMarginsEqualsTheWholeImagesRowsAndBadInputIsRefused) {
  const std::vector<cv::Mat> pair = Pair({60, 30});
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  const ZolvicMat left = AsMat(pair[0].rowRange(2, 20)), right = AsMat(pair[1].rowRange(2, 20));
  const auto match = [&](TestMat& map, const ZolvicStereoBMParam& param) {
    return ZolvicFindStereoCorrespondenceBM(bokeh.get(), &left, &right, map.get(), nullptr, &param,
                                            BMWorkBuffer(param, left.height()), 2, 10);
  };
  TestMat band({60, 18}, CV_8U), small({59, 18}, CV_8U), fine({60, 18}, CV_16S);
  EXPECT_EQ(match(band, Param(-1, 0, 8)), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(match(band, Param(7, 0, -1)), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(match(small, Param(7, 0, 8)), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(match(fine, Param(7, 0, 8)), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(band.untouched() && small.untouched() && fine.untouched());

  ASSERT_EQ(match(band, Param(7, 0, 8)), ZOLVIC_OK);
  EXPECT_TRUE(
      MatsNear(band.cv(), BruteForce(pair[0], pair[1], Param(7, 0, 8), false)[0].rowRange(2, 20)));

  // Wide enough for the portable matcher's stretches, with margins beyond those it reads.
  const std::vector<cv::Mat> wide = Pair({300, 200});
  const ZolvicMat wide_left = AsMat(wide[0].rowRange(20, 180));
  const ZolvicMat wide_right = AsMat(wide[1].rowRange(20, 180));
  const ZolvicStereoBMParam param = Param(7, -2, 16);
  TestMat wide_band({300, 160}, CV_8U);
  ASSERT_EQ(ZolvicFindStereoCorrespondenceBM(bokeh.get(), &wide_left, &wide_right, wide_band.get(),
                                             nullptr, &param, BMWorkBuffer(param, 160), 20, 20),
            ZOLVIC_OK);
  EXPECT_TRUE(
      MatsNear(wide_band.cv(), BruteForce(wide[0], wide[1], param, false)[0].rowRange(20, 180)));
}

}  // namespace
}  // namespace zolvic
