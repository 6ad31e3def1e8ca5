// Inputs of the preview's stages: the shipped parameters, and a stereo pair of known depth.
#pragma once

#include <map>
#include <opencv2/core.hpp>
#include <string>

namespace zolvic {

// From a key's path, such as "/StructB/paramC", to its new value as JSON; "" removes the key.
using ParamEdits = std::map<std::string, std::string>;

std::string ShippedParams(const ParamEdits& edits = {});

// Grey, with detail a few pixels wide.
cv::Mat Texture(cv::Size size, int seed = 1);

// A textured card in the middle, half as wide and high as the view, before a textured wall.
struct CardScene {
  // Disparities are in pixels. The views are as a sensor of that orientation delivers them: the
  // main one is the left one once both are turned clockwise by it.
  CardScene(cv::Size size, int wall_disparity, int card_disparity, int orientation = 0,
            bool blank_card = false);

  cv::Mat main;
  cv::Mat aux;
};

// Of an image of the scene at any scale: parts well inside the card, and well inside the wall.
cv::Mat OnCard(const cv::Mat& image);
cv::Mat OnWall(const cv::Mat& image);

// How much fine detail a part of an image has.
double Detail(const cv::Mat& part);

}  // namespace zolvic
