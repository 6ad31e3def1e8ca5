// The blur stage fed a depth map of one's choosing, to tell a fault of the depth from one of the
// blur:
//
//   depth_fed blur WIDTH HEIGHT MAIN.nv12 DEPTH TOUCH_X TOUCH_Y LEVEL OUT.nv12 [PARAMS.json]
//                  the blurred frame that the blur stage makes of MAIN with the depth DEPTH, in
//                  the configuration without the accelerators. DEPTH is either a measured
//                  disparity at the frame's size, as a 16-bit PNG or raw little-endian 16-bit
//                  samples (.u16), in 1/256 pixel and 0 where unknown, or the depth codes the
//                  stage takes, at its depth size, as an 8-bit PGM. Where CODES_OUT names a
//                  file, the codes made of a disparity are written there as a PGM. Prints the
//                  depth in focus, the band kept sharp, the scene's tails and the largest radii.
//   depth_fed depth WIDTH HEIGHT MAIN.nv12 AUX.nv12 TOUCH_X TOUCH_Y PREFIX [PARAMS.json]
//                  the depth that the whole pipeline hands the blur stage after 16 frames of the
//                  pair, PREFIX_codes.pgm, and the stereo disparity before refinement,
//                  PREFIX_stereo.pgm (at the depth job's size, in the same codes), with the
//                  person mask and the tag codes of the last refine job, PREFIX_mask.pgm and
//                  PREFIX_tag.pgm.
//   depth_fed refine WIDTH HEIGHT MAIN.nv12 STEREO.pgm PREFIX
//                  the refine job's steps on a stereo disparity of one's choosing at the depth
//                  job's size (such as PREFIX_stereo.pgm of the depth mode), with the shipped
//                  parameters and no person: PREFIX_solved.pgm after the solver and
//                  PREFIX_smoothed.pgm after the smoothing, at the blur stage's depth size.
//
// A disparity d in pixels of the frame becomes, at the stereo job's size (the frame over D1), the
// code of block matching, which grows with distance: 255 - (d / D1 - e) * trunc(256 / n), e being
// the least disparity the matcher tries and n their number; the matcher's shifts of e to
// e + n - 1 give 255 down to 255 - (n - 1) * trunc(256 / n). Unknown samples take the smaller of
// the nearest known ones on their row, since what one camera alone sees lies behind what hides it
// from the other.
#include <android/log_stand_in.h>
#include <cJSON.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic/resize/resize.h"
#include "frame_feed.h"
#include "preview/depth/bilateral_solver.h"
#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/pipeline/engine.h"
#include "sample_calibration.h"
#include "support/depth_stage.h"
#include "support/engine.h"
#include "support/preview_scene.h"
#include "support/test_mat.h"
#include "zolvic/bokeh_effect.h"
#include "zolvic/helpers.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {
namespace {

constexpr int kEngineFrames = 16;  // As many as the scoring gives the library.

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const void* data, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

cv::Mat ReadNv12(const std::string& path, cv::Size size) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const size_t expected = static_cast<size_t>(size.area()) * 3 / 2;
  if (bytes.size() != expected)
    throw std::runtime_error(path + " is not an NV12 frame of that size");
  cv::Mat frame(size.height * 3 / 2, size.width, CV_8U);
  std::copy(bytes.begin(), bytes.end(), frame.data);
  return frame;
}

// Disparity in pixels, 0 where unknown.
cv::Mat ReadDisparity(const std::string& path, cv::Size size) {
  cv::Mat samples(size, CV_16U);
  if (EndsWith(path, ".png")) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw std::runtime_error("cannot read " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      throw std::runtime_error("cannot decode " + path);
    }
    png_init_io(png, file.get());
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    const bool fits = png_get_bit_depth(png, info) == 16 &&
                      png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY &&
                      static_cast<int>(png_get_image_width(png, info)) == size.width &&
                      static_cast<int>(png_get_image_height(png, info)) == size.height;
    if (fits) {
      png_bytepp rows = png_get_rows(png, info);
      for (int y = 0; y < size.height; ++y) {
        std::copy_n(reinterpret_cast<const uint16_t*>(rows[y]), size.width,
                    samples.ptr<uint16_t>(y));
      }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!fits) throw std::runtime_error(path + " is not a 16-bit grey picture of the frame's size");
  } else {
    std::vector<uint8_t> bytes = ReadFile(path);
    if (bytes.size() != samples.total() * 2)
      throw std::runtime_error(path + " is not of that size");
    for (size_t i = 0; i < samples.total(); ++i) {
      samples.ptr<uint16_t>()[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
  }
  cv::Mat disparity;
  samples.convertTo(disparity, CV_32F, 1.0 / 256);
  return disparity;
}

cv::Mat ReadPgm(const std::string& path, cv::Size size) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const std::string head =
      "P5\n" + std::to_string(size.width) + " " + std::to_string(size.height) + "\n255\n";
  if (bytes.size() != head.size() + size.area() ||
      !std::equal(head.begin(), head.end(), bytes.begin())) {
    throw std::runtime_error(path + " is not an 8-bit PGM of the depth size, " + head.substr(3));
  }
  cv::Mat codes(size, CV_8U);
  std::copy(bytes.begin() + static_cast<long>(head.size()), bytes.end(), codes.data);
  return codes;
}

void WritePgm(const std::string& path, const ZolvicImg& img) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << img.width << " " << img.height << "\n255\n";
  for (int y = 0; y < img.height; ++y) {
    out.write(reinterpret_cast<const char*>(img.data[0]) + static_cast<long>(y) * img.pitch[0],
              img.width);
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

struct Tree {
  explicit Tree(const std::string& text) : root(cJSON_Parse(text.c_str())) {
    if (!root) throw std::runtime_error("the parameter file is not JSON");
  }
  ~Tree() { cJSON_Delete(root); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  cJSON* root;
};

// The disparity range of the stereo job, from the section that the depth stage reads.
struct Range {
  int min_disp;
  int num_disp;
};

Range ReadRange(cJSON* root, int d1) {
  const cJSON* section =
      cJSON_GetObjectItem(cJSON_GetObjectItem(root, "StructB"), d1 == 2 ? "StructHS" : "StructQS");
  const cJSON* e = cJSON_GetObjectItem(section, "paramE");
  const cJSON* f = cJSON_GetObjectItem(section, "paramF");
  if (!cJSON_IsNumber(e) || !cJSON_IsNumber(f) || f->valueint <= 0 || f->valueint > 256) {
    throw std::runtime_error("no disparity range in the parameter file");
  }
  return {e->valueint, f->valueint};
}

// Unknown samples of each row take the smaller of the nearest known ones; a row with none
// keeps 0.
void FillUnknown(cv::Mat& disparity) {
  for (int y = 0; y < disparity.rows; ++y) {
    float* row = disparity.ptr<float>(y);
    std::vector<float> left(disparity.cols, 0.0F);
    float last = 0;
    for (int x = 0; x < disparity.cols; ++x) left[x] = last = row[x] > 0 ? row[x] : last;
    last = 0;
    for (int x = disparity.cols - 1; x >= 0; --x) {
      if (row[x] > 0) {
        last = row[x];
        continue;
      }
      const float a = left[x], b = last;
      row[x] = a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
    }
  }
}

// The codes of block matching, at `size`, of a disparity in pixels of the frame.
cv::Mat ToCodes(cv::Mat disparity, cv::Size size, int d1, Range range) {
  FillUnknown(disparity);
  cv::Mat small;
  cv::resize(disparity, small, size, 0, 0, cv::INTER_AREA);
  const int step = 256 / range.num_disp;
  const long nearest = 255 - step * (range.num_disp - 1);
  cv::Mat codes(size, CV_8U);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const float code = 255.0F - (small.at<float>(y, x) / d1 - range.min_disp) * step;
      codes.at<uint8_t>(y, x) = static_cast<uint8_t>(std::clamp(std::lround(code), nearest, 255L));
    }
  }
  return codes;
}

struct ImgOwner {
  void operator()(ZolvicImg* img) const { ZolvicDeleteImg(&img); }
};
using Owned = std::unique_ptr<ZolvicImg, ImgOwner>;

// A blur stage launched as the pipeline launches it without the accelerators.
struct Stage : stBokehPreview {
  Stage(const std::string& params, cv::Size size, int d1, int d2) : stBokehPreview() {
    D1 = d1;
    D2 = d2;
    const Tree tree(params);
    PreviewReadParamsFromJSON_BokehEffect(tree.root, this);
    if (PreviewInitWhenLaunch_BokehEffect(this, size.width, size.height) != ZOLVIC_OK) {
      PreviewDestoryWhenClose_BokehEffect(this);
      throw std::runtime_error("the blur stage does not launch");
    }
  }
  ~Stage() { PreviewDestoryWhenClose_BokehEffect(this); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
};

// The divisors the pipeline takes from StructS for the configuration without the accelerators.
std::pair<int, int> ReadDivisors(cJSON* root) {
  const cJSON* section = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "StructS"), "StructC");
  const cJSON* d1 = cJSON_GetObjectItem(section, "paramD1");
  const cJSON* d2 = cJSON_GetObjectItem(section, "paramD2");
  if (!cJSON_IsNumber(d1) || !cJSON_IsNumber(d2) || d1->valueint < 1 || d2->valueint < 1) {
    throw std::runtime_error("no divisors in the parameter file");
  }
  return {d1->valueint, d2->valueint};
}

int Blur(char** argv, const std::string& params) {
  const cv::Size size(std::stoi(argv[0]), std::stoi(argv[1]));
  if (size.width < 16 || size.height < 16 || size.width % 2 || size.height % 2) {
    throw std::runtime_error("the frame's size must be even and at least 16");
  }
  const cv::Mat frame = ReadNv12(argv[2], size);
  const std::string depth_path = argv[3];
  const int level = std::stoi(argv[6]);

  const Tree tree(params);
  const auto [d1, d2] = ReadDivisors(tree.root);
  Stage stage(params, size, d1, d2);
  const cv::Size depth_size(size.width / d2, size.height / d2);
  const cv::Mat codes =
      EndsWith(depth_path, ".pgm")
          ? ReadPgm(depth_path, depth_size)
          : ToCodes(ReadDisparity(depth_path, size), depth_size, d1, ReadRange(tree.root, d1));
  codes.copyTo(AsCv(*stage.depth));
  if (const char* out = std::getenv("CODES_OUT")) WritePgm(out, *stage.depth);

  // The frame's planes as the pipeline hands them over.
  const cv::Mat y = frame.rowRange(0, size.height);
  const cv::Mat uv = frame.rowRange(size.height, frame.rows);
  y.copyTo(AsCv(*stage.inY));
  if (ZolvicResize(stage.inY, stage.guideY, ZOLVIC_RESIZE_AREA) != ZOLVIC_OK) {
    throw std::runtime_error("cannot shrink the luma");
  }
  SepUV(uv.data, uv.rows, uv.cols, static_cast<int>(uv.step), stage.inU->data[0], stage.inU->height,
        stage.inU->width, stage.inU->pitch[0], stage.inV->data[0], stage.inV->height,
        stage.inV->width, stage.inV->pitch[0]);
  stage.depthChanged = 1;

  ZolvicPoint focus{};
  ParseTpAndFaceRect(std::stoi(argv[4]), std::stoi(argv[5]), 0, 0, 0, 0, size.width, size.height,
                     focus);
  const Owned out_y(CreateGrayImg({size.width, size.height}));
  const Owned out_u(CreateGrayImg({size.width / 2, size.height / 2}));
  const Owned out_v(CreateGrayImg({size.width / 2, size.height / 2}));
  const int status = PreviewBokehEffect(&stage, focus, level, out_y.get(), nullptr, true,
                                        out_u.get(), out_v.get());
  if (status != ZOLVIC_OK) throw std::runtime_error("the blur failed: " + std::to_string(status));
  std::printf("focus %d band %d to %d tails %d to %d radius far %d near %d\n", stage.focusValue,
              stage.bandLow, stage.bandHigh, stage.tailLow, stage.tailHigh, stage.farRadiusMax,
              stage.nearRadiusMax);

  cv::Mat out(frame.size(), CV_8U);
  AsCv(*out_y).copyTo(out.rowRange(0, size.height));
  cv::Mat out_uv = out.rowRange(size.height, out.rows);
  MergeUV(out_u->data[0], out_u->height, out_u->width, out_u->pitch[0], out_v->data[0],
          out_v->height, out_v->width, out_v->pitch[0], out_uv.data, out_uv.rows, out_uv.cols,
          static_cast<int>(out_uv.step));
  WriteFile(argv[7], out.data, out.total());
  return 0;
}

int Depth(char** argv, std::string params_path) {
  const cv::Size size(std::stoi(argv[0]), std::stoi(argv[1]));
  const cv::Mat main = ReadNv12(argv[2], size), aux = ReadNv12(argv[3], size);
  const std::string prefix = argv[6];
  std::vector<uint8_t> block = MakeCalibrationBlock();
  tag_LaunchParam param{};
  param.pCalibData = block.data();
  param.calibDataLen = static_cast<uint32_t>(block.size());
  param.pParamPath = params_path.data();
  param.mainWidth = param.mainStride = param.auxWidth = param.auxStride = size.width;
  param.mainHeight = param.auxHeight = size.height;
  void* handle = nullptr;
  if (ZOLVIC_PreviewBokeh_Launch(&handle, param) != 0) throw std::runtime_error("Launch failed");
  auto& engine = *static_cast<stPreviewEngine*>(handle);
  const cv::Mat out_y(size, CV_8U), out_uv(size.height / 2, size.width, CV_8U);
  tag_PlaneDesc planes[] = {
      Describe(main.rowRange(0, size.height)), Describe(main.rowRange(size.height, main.rows)),
      Describe(aux.rowRange(0, size.height)), Describe(out_y), Describe(out_uv)};
  for (int i = 0; i < kEngineFrames; ++i) {
    tag_ProcParam frame = FrameOf(planes);
    frame.touchX = std::stoi(argv[4]);
    frame.touchY = std::stoi(argv[5]);
    WaitForThreads(engine);
    if (ZOLVIC_PreviewBokeh_Proc(&handle, frame) != 0) throw std::runtime_error("Proc failed");
  }
  WaitForThreads(engine);
  // The refined depth as the last refine job left it, before the blur stage clips its copy.
  WritePgm(prefix + "_codes.pgm", *engine.depthJob.context.refined);
  WritePgm(prefix + "_stereo.pgm", *engine.depthJob.context.dispD1);
  WritePgm(prefix + "_mask.pgm", *engine.depthJob.context.mask);
  WritePgm(prefix + "_tag.pgm", *engine.depthJob.context.stereo.tagParams.tag);
  ZOLVIC_PreviewBokeh_Destroy(&handle);
  return 0;
}

int Refine(char** argv) {
  const cv::Size size(std::stoi(argv[0]), std::stoi(argv[1]));
  const cv::Mat main = ReadNv12(argv[2], size);
  const std::string prefix = argv[4];
  DepthStage stage(size / 2);
  if (stage.status != ZOLVIC_OK) throw std::runtime_error("the depth stage does not launch");
  ReadPgm(argv[3], size / 2).copyTo(AsCv(*stage.dispD1));
  cv::resize(main.rowRange(0, size.height), AsCv(*stage.mainD2), AsCv(*stage.mainD2).size(), 0, 0,
             cv::INTER_AREA);
  // The refine job's steps, without a person.
  ZolvicResize(stage.dispD1, stage.refined, ZOLVIC_RESIZE_NEAREST);
  PreviewDepthConfidence(&stage);
  stage.solve.guide = stage.mainD2;
  BilateralGridSolve(nullptr, &stage);
  WritePgm(prefix + "_solved.pgm", *stage.refined);
  PreviewDepthSmooth(&stage, stage.refined, 12, 12, 5);
  WritePgm(prefix + "_smoothed.pgm", *stage.refined);
  return 0;
}

constexpr char kUsage[] =
    "usage: depth_fed blur WIDTH HEIGHT MAIN.nv12 DEPTH TOUCH_X TOUCH_Y LEVEL OUT.nv12 "
    "[PARAMS.json]\n"
    "       depth_fed depth WIDTH HEIGHT MAIN.nv12 AUX.nv12 TOUCH_X TOUCH_Y PREFIX [PARAMS.json]\n"
    "       depth_fed refine WIDTH HEIGHT MAIN.nv12 STEREO.pgm PREFIX\n";

}  // namespace
}  // namespace zolvic

int main(int argc, char** argv) try {
  const stand_in::LogCapture quiet;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "blur" && (argc == 10 || argc == 11)) {
    std::string params = zolvic::ShippedParams();
    if (argc == 11) {
      const std::vector<uint8_t> text = zolvic::ReadFile(argv[10]);
      params.assign(text.begin(), text.end());
    }
    return zolvic::Blur(argv + 2, params);
  }
  if (mode == "depth" && (argc == 9 || argc == 10)) {
    if (argc == 10) return zolvic::Depth(argv + 2, argv[9]);
    const zolvic::TempDir dir;
    return zolvic::Depth(argv + 2, dir.Write("params.json", zolvic::ShippedParams()));
  }
  if (mode == "refine" && argc == 7) return zolvic::Refine(argv + 2);
  std::fputs(zolvic::kUsage, stderr);
  return 2;
} catch (const std::exception& error) {
  std::fprintf(stderr, "depth_fed: %s\n", error.what());
  return 1;
}
