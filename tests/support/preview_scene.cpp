/*
 * Builds the preview tests' inputs: parameter text edited from a JSON file, and grey image pairs
 * with a known shift between their views. CardScene draws its wall and card with Texture. OnCard
 * and OnWall cut regions by percentage, so they fit any scale, and Detail gives a number by which
 * regions of equal size can be compared.
 */
#include "support/preview_scene.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "support/test_mat.h"

namespace zolvic {
namespace {

cv::Mat Part(const cv::Mat& image, int left, int top, int width, int height) {
  return image({image.cols * left / 100, image.rows * top / 100, image.cols * width / 100,
                image.rows * height / 100});
}

}  // namespace

std::string ShippedParams(const ParamEdits& edits) {
  nlohmann::json params = nlohmann::json::parse(std::ifstream(ZOLVIC_PARAMS));
  for (const auto& [path, value] : edits) {
    const nlohmann::json::json_pointer key(path);
    if (value.empty()) {
      // Here a missing parent throws, whereas the assignment below creates what its path lacks.
      params.at(key.parent_pointer()).erase(key.back());
    } else {
      params[key] = nlohmann::json::parse(value);
    }
  }
  return params.dump();
}

cv::Mat Texture(cv::Size size, int seed) {
  cv::Mat texture;
  cv::resize(RandomMat(size / 3, CV_8U, 60, 200, seed), texture, size, 0, 0, cv::INTER_CUBIC);
  return texture;
}

CardScene::CardScene(cv::Size size, int wall_disparity, int card_disparity, int orientation,
                     bool blank_card) {
  // Swapped so that the turns below end at the size asked for.
  if (orientation % 180 != 0) std::swap(size.width, size.height);
  const cv::Mat wall = Texture(size + cv::Size(wall_disparity, 0), 1);
  const cv::Rect place(size / 4, size / 2);
  const cv::Mat card = blank_card ? cv::Mat(place.size(), CV_8U, 130) : Texture(place.size(), 2);
  main = wall({{0, 0}, size}).clone();
  // A wall point at x in the main view lies at x - wall_disparity here. The clones keep the card
  // pasted into one view out of the other.
  aux = wall({{wall_disparity, 0}, size}).clone();
  card.copyTo(main(place));
  card.copyTo(aux(place - cv::Point(card_disparity, 0)));

  for (int turned = 0; turned < orientation; turned += 90) {
    for (cv::Mat* view : {&main, &aux}) {
      cv::rotate(view->clone(), *view, cv::ROTATE_90_COUNTERCLOCKWISE);
    }
  }
}

cv::Mat OnCard(const cv::Mat& image) { return Part(image, 40, 40, 20, 20); }

cv::Mat OnWall(const cv::Mat& image) { return Part(image, 80, 80, 10, 10); }

double Detail(const cv::Mat& part) {
  cv::Mat laplacian;
  cv::Laplacian(part, laplacian, CV_32F);
  return cv::norm(laplacian);
}

}  // namespace zolvic
