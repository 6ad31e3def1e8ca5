/*
 * Reads and writes PNG files through libpng's simplified interface and converts between BGR and
 * NV12 with OpenCV.
 */
#include "pictures.h"

#include <png.h>

#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace zolvic {
namespace {

// libpng expects a zeroed structure with its version set. The destructor releases what a read
// holds, even when Check throws.
struct Png : png_image {
  Png() : png_image() { version = PNG_IMAGE_VERSION; }
  ~Png() { png_image_free(this); }

  void Check(int succeeded, const std::string& what) const {
    if (succeeded == 0) throw std::runtime_error("cannot " + what + ": " + message);
  }
};

}  // namespace

cv::Mat ReadPng(const std::string& path) {
  Png png;
  png.Check(png_image_begin_read_from_file(&png, path.c_str()), "read " + path);
  png.format = PNG_FORMAT_BGR;
  // Without a background colour, libpng blends transparent pixels onto what the buffer holds, so
  // the zeros make them black.
  cv::Mat bgr = cv::Mat::zeros(static_cast<int>(png.height), static_cast<int>(png.width), CV_8UC3);
  png.Check(png_image_finish_read(&png, nullptr, bgr.data, 0, nullptr), "read " + path);
  return bgr;
}

void WritePng(const std::string& path, const cv::Mat& bgr) {
  Png png;
  png.width = bgr.cols;
  png.height = bgr.rows;
  png.format = PNG_FORMAT_BGR;
  // The step, not the width, since a cut image keeps the longer rows of its parent.
  const auto pitch = static_cast<int>(bgr.step);
  png.Check(png_image_write_to_file(&png, path.c_str(), 0, bgr.data, pitch, nullptr),
            "write " + path);
}

cv::Mat ToNv12(const cv::Mat& bgr) {
  cv::Mat frame;
  cv::cvtColor(bgr, frame, cv::COLOR_BGR2YUV_I420);
  cv::Mat chroma = frame.rowRange(bgr.rows, frame.rows);
  // I420 stores all U before all V. As two rows, transposed, they become pairs: U0 U1 V0 V1 turns
  // into U0 V0 U1 V1. The transpose is a new matrix, so copying back overwrites nothing still to
  // be read.
  const cv::Mat pairs = chroma.reshape(1, 2).t();
  pairs.reshape(1, chroma.rows).copyTo(chroma);
  return frame;
}

cv::Mat FromNv12(const cv::Mat& nv12) {
  cv::Mat bgr;
  cv::cvtColor(nv12, bgr, cv::COLOR_YUV2BGR_NV12);
  return bgr;
}

}  // namespace zolvic
