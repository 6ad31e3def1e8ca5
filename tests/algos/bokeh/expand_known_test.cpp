// The two trimap expansions against a reading of their description, pixel by pixel.
#include <climits>
#include <cmath>

#include "algos/bokeh/none/matting_steps.h"
#include "algos/bokeh/none/matting_tasks.h"
#include "bokeh_test.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ExpandKnownTest = EngineTest;

struct Expanded {
  cv::Mat1b labels;
  std::vector<cv::Point> unknown;
};

bool Known(uint8_t value) { return value == 0 || value == 255; }

// The ring search as written: rings from 0 to ki, the left and right columns row by row, then
// the top and bottom rows column by column, every test on the trimap as it came.
Expanded ByTheDescription(const cv::Mat3b& image, const cv::Mat1b& trimap, int ki, float kc,
                          bool by_root) {
  Expanded out{trimap.clone(), {}};
  const float spatial = static_cast<float>(int64_t{ki} * ki), colour = std::trunc(kc * kc);
  enum { kNoMatch = -1, kBeyond = -2 };
  const auto test = [&](int r, int c, int y, int x) {
    if (!Known(trimap(y, x))) return int{kNoMatch};
    const int64_t squared = int64_t{r - y} * (r - y) + int64_t{c - x} * (c - x);
    const bool beyond = by_root ? std::sqrt(static_cast<float>(squared)) > static_cast<float>(ki)
                                : static_cast<float>(squared) > spatial;
    if (beyond) return int{kBeyond};
    float distance = 0;
    for (int i = 0; i < 3; ++i) {
      const float d = static_cast<float>(image(r, c)[i]) - static_cast<float>(image(y, x)[i]);
      distance += d * d;
    }
    return distance <= colour ? int{trimap(y, x)} : int{kNoMatch};
  };
  for (int r = 0; r < trimap.rows; ++r) {
    for (int c = 0; c < trimap.cols; ++c) {
      if (Known(trimap(r, c))) continue;
      int label = kNoMatch;
      for (int k = 0; k <= ki && label < 0; ++k) {
        const int t = std::max(r - k, 0), b = std::min(r + k, trimap.rows - 1);
        const int l = std::max(c - k, 0), e = std::min(c + k, trimap.cols - 1);
        for (int y = t; y <= b && label < 0; ++y) {
          const int left = test(r, c, y, l);
          if (left == kBeyond) continue;
          label = left >= 0 ? left : test(r, c, y, e);
        }
        for (int x = l; x <= e && label < 0; ++x) {
          const int top = test(r, c, t, x);
          if (top == kBeyond) continue;
          const int bottom = test(r, c, b, x);
          label = bottom >= 0 ? bottom : top;
        }
      }
      if (label >= 0) {
        out.labels(r, c) = static_cast<uint8_t>(label);
      } else {
        out.unknown.emplace_back(c, r);
      }
    }
  }
  return out;
}

// The labels go into the trimap's copy, the pixels left unknown onto the record's list, which
// the expansion appends to.
// Background, foreground and the unknown label 9, a third of each, drawn by `seed`.
cv::Mat1b RandomTrimap(cv::Size size, int seed) {
  cv::Mat1b trimap = RandomMat(size, CV_8U, 0, 3, seed);
  for (uint8_t& value : trimap) value = value == 0 ? 0 : value == 1 ? 255 : 9;
  return trimap;
}

Expanded Expand(const cv::Mat3b& image, const cv::Mat1b& trimap, int ki, float kc, bool second) {
  const cv::Size size = trimap.size();
  const ZolvicMat colours = AsMat(image);
  Expanded out{trimap.clone(), {}};
  ZolvicMat labels = AsMat(out.labels);
  ZolvicSharedMattingCtx record{size.width, size.height, ki, 0, kc};
  record.unknown = {{-1, -1}};
  const auto expand = second ? matting::ExpandKnownNone2 : matting::ExpandKnownNone;
  EXPECT_EQ(expand(colours, labels, record), ZOLVIC_OK);
  EXPECT_EQ(record.unknown.at(0).row, -1);
  for (size_t i = 1; i < record.unknown.size(); ++i) {
    out.unknown.emplace_back(record.unknown[i].col, record.unknown[i].row);
  }
  return out;
}

TEST_F(ExpandKnownTest, BothExpansionsFollowTheirRingSearch) {
  const cv::Size size(23, 17);
  cv::Mat3b image = RandomMat(size, CV_8UC3, 0, 3);
  const cv::Mat1b trimap = RandomTrimap(size, 4);
  for (const bool second : {false, true}) {
    for (const int ki : {0, 1, 2, 5, 30}) {
      for (const float kc : {0.0F, 1.5F, 2.0F, 4.0F}) {
        SCOPED_TRACE(testing::Message() << "second " << second << " ki " << ki << " kc " << kc);
        const Expanded expected = ByTheDescription(image, trimap, ki, kc, second);
        const Expanded actual = Expand(image, trimap, ki, kc, second);
        EXPECT_TRUE(MatsNear(actual.labels, expected.labels, 0));
        EXPECT_EQ(actual.unknown, expected.unknown);
      }
    }
  }
}

// Beyond 4096 the root of one more than a square rounds to its side while the squares still
// differ, and the second expansion reaches a pixel that the first does not.
TEST_F(ExpandKnownTest, TheSecondTestsTheRoundedRoot) {
  cv::Mat3b image(2, 4099, cv::Vec3b(0, 0, 0));
  cv::Mat1b trimap(2, 4099, uint8_t{0});
  image(1, 0) = image(0, 4097) = {90, 90, 90};
  trimap(1, 0) = 9;
  trimap(0, 4097) = 255;
  for (const bool second : {false, true}) {
    const Expanded expected = ByTheDescription(image, trimap, 4097, 0, second);
    EXPECT_EQ(expected.labels(1, 0), second ? 255 : 9);
    const Expanded actual = Expand(image, trimap, 4097, 0, second);
    EXPECT_EQ(actual.labels(1, 0), expected.labels(1, 0));
    EXPECT_EQ(actual.unknown, expected.unknown);
  }
}

// A radius whose square does not fit in 32 bits reaches as far as one past the image's size.
TEST_F(ExpandKnownTest, ARadiusPastTheImageReachesTheWholeImage) {
  const cv::Size size(23, 17);
  cv::Mat3b image = RandomMat(size, CV_8UC3, 0, 2);
  const cv::Mat1b trimap = RandomTrimap(size, 5);
  for (const bool second : {false, true}) {
    const Expanded within = Expand(image, trimap, 30, 1, second);
    ASSERT_GT(cv::countNonZero(within.labels != trimap), 0);
    for (const int ki : {65536, 92682, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << "second " << second << " ki " << ki);
      const Expanded far = Expand(image, trimap, ki, 1, second);
      EXPECT_TRUE(MatsNear(far.labels, within.labels, 0));
      EXPECT_EQ(far.unknown, within.unknown);
    }
  }
}

// Each under its own name, the NEON target's expansion too.
TEST_F(ExpandKnownTest, RefusesANegativeRadiusOrThreshold) {
  const cv::Mat3b image(3, 3, cv::Vec3b(1, 2, 3));
  const cv::Mat1b trimap(3, 3, uint8_t{9});
  const struct {
    const char* name;
    int (*expand)(const ZolvicMat&, ZolvicMat&, ZolvicSharedMattingCtx&);
  } expansions[] = {{"ExpandKnownNone", matting::ExpandKnownNone},
                    {"ExpandKnownNone2", matting::ExpandKnownNone2},
                    {"ExpandKnown", matting::ExpandKnown}};
  for (const auto& [ki, kc] : {std::pair(-1, 1.0F), {1, -0.5F}, {1, NAN}}) {
    for (const auto& e : expansions) {
      SCOPED_TRACE(e.name);
      cv::Mat1b labels = trimap.clone();
      ZolvicMat copy = AsMat(labels);
      ZolvicSharedMattingCtx record{3, 3, ki, 0, kc};
      const Reports reports;
      EXPECT_EQ(e.expand(AsMat(image), copy, record), ZOLVIC_ERR_NULL_PTR);
      ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, e.name, "input arguments check fail"}});
      EXPECT_EQ(cv::countNonZero(labels != 9), 0);
      EXPECT_TRUE(record.unknown.empty());
    }
  }
}

}  // namespace
}  // namespace zolvic
