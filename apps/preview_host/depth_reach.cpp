/*
 * Explains an unblurred result by repeating the stereo match with OpenCV and looking at where the
 * disparities fall. ReadReach takes the scale and the search range from the JSON parameters, and
 * WhyUnblurred matches the reduced pair over a wider range than that. The share of pixels that
 * matched, and then the share of those inside the configured range, decide which message is
 * returned.
 */
#include "depth_reach.h"

#include <cJSON.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <vector>

namespace zolvic {
namespace {

// The matcher's range in pixels at its size: disparities from `first` on, `count` of them.
struct Reach {
  int divisor = 2;
  int first = 0;
  int count = 16;
};

int Number(const cJSON* root, std::initializer_list<const char*> path, int fallback) {
  // cJSON returns null for a lookup in null, so a key missing anywhere on the path, or a file that
  // did not parse, ends in the fallback.
  for (const char* key : path) root = cJSON_GetObjectItemCaseSensitive(root, key);
  return cJSON_IsNumber(root) ? root->valueint : fallback;
}

// As the portable configuration reads it, for a 4:3 frame.
Reach ReadReach(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.str().c_str()),
                                                             cJSON_Delete);
  Reach reach;
  // At least 1, as the image size is divided by it.
  reach.divisor = std::max(1, Number(root.get(), {"StructS", "StructC", "paramD1"}, 2));
  const char* range = reach.divisor == 2 ? "StructHS" : "StructQS";
  reach.first = Number(root.get(), {"StructB", range, "paramE"}, 0);
  reach.count = std::max(1, Number(root.get(), {"StructB", range, "paramF"}, 16));
  return reach;
}

}  // namespace

std::string WhyUnblurred(const StereoPair& pair, const std::string& params) {
  const Reach reach = ReadReach(params);
  cv::Mat left;
  cv::Mat right;
  cv::cvtColor(pair.left, left, cv::COLOR_BGR2GRAY);
  cv::cvtColor(pair.right, right, cv::COLOR_BGR2GRAY);
  const cv::Size size = left.size() / reach.divisor;
  cv::resize(left, left, size, 0, 0, cv::INTER_AREA);
  cv::resize(right, right, size, 0, 0, cv::INTER_AREA);

  // From a little below the library's range to four times beyond it, as far as the width allows.
  const int first = std::min(reach.first, 0) - 16;
  // StereoBM takes only multiples of 16, so 15 is added before rounding down. For a range of -6 to
  // 26 at a width of 720, first is -22 and the sum is 4 * 27 + 22 + 15 = 145, which gives 144
  // disparities. A reduced width under 48 gives 0.
  const int count =
      std::min(std::max(64, 4 * (reach.first + reach.count) - first) + 15, (size.width - 16) / 2) /
      16 * 16;
  if (count < 16) return "no valid depth, as the pair is too small to match";
  const cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(count, 15);
  matcher->setMinDisparity(first);
  cv::Mat disparity;
  matcher->compute(left, right, disparity);
  // Pixels without a match are left below the first disparity.
  std::vector<float> found;
  for (const int16_t value : cv::Mat_<int16_t>(disparity)) {
    // The matcher counts in sixteenths of a pixel: with first at -22, a pixel without a match
    // holds -368, and the test keeps -352 and up.
    if (value >= 16 * first) found.push_back(static_cast<float>(value) / 16);
  }
  std::ostringstream why;
  why.precision(3);
  if (found.size() < disparity.total() / 20) {
    why << "no valid depth, as the two views match almost nowhere (are they rectified?)";
    return why.str();
  }
  // Puts the median at the middle index, where the message below reads it.
  std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
  const auto inside = std::count_if(found.begin(), found.end(), [&](float d) {
    return d >= static_cast<float>(reach.first) &&
           d < static_cast<float>(reach.first + reach.count);
  });
  why << (2 * static_cast<size_t>(inside) < found.size()
              ? "no valid depth, as most of the pair lies beyond the matcher's reach"
              : "a zero radius table, as all the depth found lies within the sharp band")
      << " (measured here: a median disparity of " << found[found.size() / 2] << " pixels at 1/"
      << reach.divisor << " size, where the matcher searches " << reach.first << " to "
      << reach.first + reach.count - 1 << ")";
  return why.str();
}

}  // namespace zolvic
