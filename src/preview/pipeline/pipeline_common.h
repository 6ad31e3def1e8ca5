// What the files of the pipeline share.
#pragma once

#include "basic/utils/log.h"
#include "preview/helpers/pixels.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {

inline constexpr char kProcTag[] = "DUZ_Preview_Proc";
inline constexpr char kLaunchTag[] = "DUZ_Preview_Test";
inline constexpr char kCalibStageTag[] = "DUZ_PreviewCalib";

constexpr const char* PreviewBokehVersionString() { return "1.0.5.0"; }

inline PlaneView<uint8_t> PlaneOf(const tag_PlaneDesc& plane) {
  return {plane.data, plane.width, plane.height, 1, plane.stride};
}

// Whether its rows can be walked.
inline bool IsPlane(const tag_PlaneDesc* plane) {
  return plane && plane->data && plane->width >= 0 && plane->height >= 0 &&
         plane->stride >= plane->width;
}

// The two planes of a 4:2:0 frame; a row of `uv` counts as many bytes as one of `y`.
struct FrameView {
  PlaneView<uint8_t> y;
  PlaneView<uint8_t> uv;
};

inline FrameView FrameOf(const ZolvicImg& nv12) {
  return {PlaneOf(nv12), {nv12.data[1], nv12.width, nv12.height / 2, 1, nv12.pitch[1]}};
}

inline FrameView FrameOf(const tag_PlaneDesc& y, const tag_PlaneDesc& uv) {
  return {PlaneOf(y), PlaneOf(uv)};
}

// Fills `dst` from the top left of `src`, and leaves the padding of its rows alone.
inline void CopyFrame(const FrameView& src, const FrameView& dst) {
  CopyPlane(src.y, dst.y);
  CopyPlane(src.uv, dst.uv);
}

}  // namespace zolvic
