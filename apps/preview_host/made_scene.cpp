/*
 * Draws a stereo pair from four flat layers, each with one disparity. DrawScene has each layer
 * painted on a transparent canvas wider than the view, then overlays it on the left view unshifted
 * and on the right view shifted by its disparity. One generator with a fixed seed runs through all
 * the layers and their grain, so an extra random draw in one layer changes everything drawn after
 * it. The layers must go from back to front, since each overlay covers what is already there.
 */
#include "made_scene.h"

#include <opencv2/imgproc.hpp>
#include <vector>

namespace zolvic {
namespace {

using Colour = cv::Scalar;

constexpr int kWidth = 1440;
constexpr int kHeight = 1080;
// The extra 64 columns bound the disparities: Overlay reads up to column kWidth - 1 + shift, which
// is 1479 for the figure's 40, within 1504.
constexpr int kCanvasWidth = kWidth + 64;  // The right camera sees further to the right.
constexpr int kMiddle = kWidth / 2;

// In the channel order of a BGRA canvas, and opaque. The shade scales the colour but not the
// opacity.
Colour Paint(double red, double green, double blue, double shade = 1) {
  return {blue * shade, green * shade, red * shade, 255};
}

void Disc(cv::Mat& canvas, cv::Point centre, cv::Size radii, const Colour& colour) {
  cv::ellipse(canvas, centre, radii, 0, 0, 360, colour, cv::FILLED, cv::LINE_AA);
}

void DrawTown(cv::Mat& canvas, cv::RNG& random) {
  for (int y = 0; y < kHeight; ++y) {
    canvas.row(y) = Paint(50 + 0.36 * y, 80 + 0.17 * y, 170 - 0.06 * y);
  }
  for (int left = 0; left < kCanvasWidth;) {
    const int top = random.uniform(60, 380);
    // A house of n panes is 26 * n + 12 wide, so 4 panes make 116: they start at 12, 38, 64 and
    // 90, and the last ends 12 short of the wall. The next house starts where this one ends, so
    // sky shows only above the roofs.
    const cv::Rect house(left, top, 26 * random.uniform(4, 8) + 12, kHeight - top);
    cv::rectangle(canvas, house, Paint(78, 72, 96, random.uniform(0.6, 1.3)), cv::FILLED);
    for (int y = top + 16; y < kHeight; y += 34) {
      for (int x = left + 12; x < house.br().x; x += 26) {
        const double shade = random.uniform(0.7, 1.0);
        const Colour pane = random(3) == 0 ? Paint(255, 224, 150, shade) : Paint(36, 40, 62, shade);
        cv::rectangle(canvas, {x, y, 14, 20}, pane, cv::FILLED);
      }
    }
    left = house.br().x;
  }
}

void DrawHedge(cv::Mat& canvas, cv::RNG& random) {
  cv::rectangle(canvas, {0, 720, kCanvasWidth, kHeight}, Paint(18, 48, 26), cv::FILLED);
  for (int leaf = 0; leaf < 9000; ++leaf) {
    const int x = random.uniform(0, kCanvasWidth);
    // The top of the hedge is a wave between rows 595 and 685, while the solid part starts at 720;
    // the leaves fill what lies between.
    const int y = random.uniform(cvRound(640 + 45 * std::sin(x / 90.0)), kHeight);
    const Colour green = Paint(random.uniform(50, 110), 150, 60, random.uniform(0.35, 1.15));
    cv::ellipse(canvas, {x, y}, {13, 6}, random(180), 0, 360, green, cv::FILLED, cv::LINE_AA);
    if (leaf % 60 == 0) Disc(canvas, {x, y}, {7, 7}, Paint(255, random.uniform(120, 250), 200));
  }
}

void DrawFence(cv::Mat& canvas, cv::RNG& random) {
  cv::rectangle(canvas, {0, 960, kCanvasWidth, 36}, Paint(150, 118, 84), cv::FILLED);
  // Pickets are 56 wide and start 72 to 87 apart, which leaves gaps of 16 to 31 columns where the
  // canvas stays transparent, except at the rail, and the hedge shows through.
  for (int x = 0; x < kCanvasWidth; x += random.uniform(72, 88)) {
    const std::vector<cv::Point> picket = {
        {x, kHeight}, {x, 905}, {x + 28, 875}, {x + 56, 905}, {x + 56, kHeight}};
    cv::fillConvexPoly(canvas, picket, Paint(226, 200, 164, random.uniform(0.8, 1.0)), cv::LINE_AA);
  }
}

void DrawFigure(cv::Mat& canvas, cv::RNG& random) {
  const Colour skin = Paint(232, 178, 142);
  const Colour dark = Paint(48, 30, 26);

  // A knitted jumper.
  Disc(canvas, {kMiddle, 1060}, {330, 400}, Paint(178, 44, 52));
  for (int y = 660; y < kHeight; y += 12) {
    for (int x = kMiddle - 330; x < kMiddle + 330; x += 10) {
      // Opacity 0 means outside the jumper's outline, so no stitch is centred there.
      if (canvas.at<cv::Vec4b>(y, x)[3] == 0) continue;
      const double shade = random.uniform(0.7, 1.05);
      // Bands of 36 rows, one light in every three: rows 660 to 683 are light as 660 / 36 is 18,
      // and the next two bands are red.
      Disc(canvas, {x, y}, {4, 6},
           y / 36 % 3 == 0 ? Paint(240, 228, 206, shade) : Paint(214, 56, 62, shade));
    }
  }

  // From here on each part covers the one before: hair, neck, face, then features.
  Disc(canvas, {kMiddle, 430}, {190, 225}, dark);
  for (int strand = 0; strand < 500; ++strand) {
    const int from = random.uniform(120, 380);
    const int inset = random.uniform(0, 70);
    cv::ellipse(canvas, {kMiddle, 430}, {190 - inset, 225 - inset}, 0, from, from + 40,
                Paint(140, 86, 48, random.uniform(0.4, 1.1)), 2, cv::LINE_AA);
  }
  Disc(canvas, {kMiddle, 640}, {62, 75}, Paint(232, 178, 142, 0.86));
  Disc(canvas, {kMiddle, 465}, {138, 170}, skin);
  for (const int side : {-1, 1}) {
    const cv::Point eye(kMiddle + side * 56, 440);
    Disc(canvas, eye, {25, 14}, Paint(250, 248, 244));
    Disc(canvas, eye, {12, 12}, dark);
    // Angles run clockwise from the right, so 235 to 305 arches above the eye, while the 25 to 155
    // of the mouth curves below its centre.
    cv::ellipse(canvas, eye, {38, 38}, 0, 235, 305, dark, 5, cv::LINE_AA);
  }
  cv::ellipse(canvas, {kMiddle, 500}, {20, 14}, 0, 20, 160, Paint(176, 116, 90), 3, cv::LINE_AA);
  cv::ellipse(canvas, {kMiddle, 535}, {56, 40}, 0, 25, 155, Paint(168, 62, 66), 7, cv::LINE_AA);
}

// Lays `layer`, whose colours are scaled by its opacity, over `view`. Every surface gets a grain,
// which is what matching holds on to where it has no pattern.
void Overlay(const cv::Mat& layer, const cv::Mat& grain, int shift, cv::Mat& view) {
  view.forEach<cv::Vec3b>([&](cv::Vec3b& pixel, const int* at) {
    // A point at canvas column 720 shows at 720 in the left view and, with a shift of 40, at 680
    // in the right one.
    const auto& paint = layer.at<cv::Vec4b>(at[0], at[1] + shift);
    const double cover = paint[3] / 255.0;
    const double light = grain.at<float>(at[0], at[1] + shift);
    for (int c = 0; c < 3; ++c) {
      // The paint is already scaled by its opacity, as smooth edges were drawn over zeros, so only
      // the view is multiplied by what remains. Multiplying the paint by cover as well would
      // darken the edges.
      pixel[c] = cv::saturate_cast<uchar>(paint[c] * light + pixel[c] * (1 - cover));
    }
  });
}

}  // namespace

StereoPair DrawScene() {
  constexpr struct {
    void (*draw)(cv::Mat&, cv::RNG&);
    int disparity;  // In pixels.
  } kLayers[] = {{DrawTown, 2}, {DrawHedge, 12}, {DrawFence, 22}, {DrawFigure, 40}};

  StereoPair pair = {cv::Mat::zeros(kHeight, kWidth, CV_8UC3),
                     cv::Mat::zeros(kHeight, kWidth, CV_8UC3)};
  cv::RNG random(7);
  for (const auto& [draw, disparity] : kLayers) {
    cv::Mat layer = cv::Mat::zeros(kHeight, kCanvasWidth, CV_8UC4);
    draw(layer, random);
    // Both views read the same grain at the same canvas position, so it moves with its layer and
    // matches at that layer's disparity.
    cv::Mat grain(layer.size(), CV_32F);
    random.fill(grain, cv::RNG::NORMAL, 1, 0.06);
    cv::GaussianBlur(grain, grain, {}, 1);
    Overlay(layer, grain, 0, pair.left);
    Overlay(layer, grain, disparity, pair.right);
  }
  return pair;
}

}  // namespace zolvic
