/*
 * Times the split of an interleaved chroma plane into U and V and the merge back, beside a plain
 * copy of as many bytes. One shared counter takes the three rows round a ring of plane sets, so a
 * set comes up again only after 47 others.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "bench.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

// The frame's chroma split and merged again, each call on the next of planes that together
// outgrow the caches, as a frame's come from memory; beside them, the same bytes copied.
const BenchRows kRows([] {
  constexpr int kPlanes = 48;
  const cv::Size pairs(kFrameSize.width, kFrameSize.height / 2),
      half(pairs.width / 2, pairs.height);
  // The closures outlive this function and capture by value, so the planes sit behind shared
  // pointers that each copy of a closure shares.
  auto uv = std::make_shared<std::vector<BenchMat>>();
  auto u = std::make_shared<std::vector<BenchMat>>(), v = std::make_shared<std::vector<BenchMat>>();
  for (int i = 0; i < kPlanes; ++i) {
    uv->emplace_back(pairs, CV_8U);
    u->emplace_back(half, CV_8U);
    v->emplace_back(half, CV_8U);
  }
  auto next = std::make_shared<int>(0);
  // Advances before use: the first call gets set 1, and set 0 follows set 47.
  const auto step = [=] { return *next = (*next + 1) % kPlanes; };
  AddRow("helpers/sep_uv_uncached", [=] {
    const int i = step();
    const cv::Mat &from = (*uv)[i].cv, &to_u = (*u)[i].cv, &to_v = (*v)[i].cv;
    return SepUV(from.data, from.rows, from.cols, static_cast<int>(from.step), to_u.data, to_u.rows,
                 to_u.cols, static_cast<int>(to_u.step), to_v.data, to_v.rows, to_v.cols,
                 static_cast<int>(to_v.step));
  });
  AddRow("helpers/merge_uv_uncached", [=] {
    const int i = step();
    const cv::Mat &to = (*uv)[i].cv, &from_u = (*u)[i].cv, &from_v = (*v)[i].cv;
    return MergeUV(from_u.data, from_u.rows, from_u.cols, static_cast<int>(from_u.step),
                   from_v.data, from_v.rows, from_v.cols, static_cast<int>(from_v.step), to.data,
                   to.rows, to.cols, static_cast<int>(to.step));
  });
  AddRow("helpers/plain_copy_uncached", [=] {
    const int i = step();
    // The two halves make up one UV plane: 1440x540 bytes would go as 388800 to each.
    std::memcpy((*u)[i].cv.data, (*uv)[i].cv.data, (*u)[i].cv.total());
    std::memcpy((*v)[i].cv.data, (*uv)[i].cv.data + (*u)[i].cv.total(), (*v)[i].cv.total());
    return 0;
  });
});

}  // namespace
}  // namespace zolvic
