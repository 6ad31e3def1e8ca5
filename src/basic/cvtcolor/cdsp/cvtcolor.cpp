/*
 * Runs conversions between separate-plane YUV and RGB on the Hexagon DSP. Each entry point refuses
 * null matrices, looks up the DSP function for the code, and passes its matrices to Convert as
 * input and output lists. Convert registers them, checks their shapes, and makes the call with a
 * small block of sizes and pitches. A guard object deregisters the matrices however Convert
 * returns.
 */
#include "basic/cvtcolor/cvtcolor.h"

#include <array>
#include <vector>

#include "basic/cvtcolor/cdsp/block.h"
#include "basic/mat/core/operands.h"
#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/runtime/hexagon/cdsp_mat.h"

namespace zolvic {
namespace {

// A DSP function of the group "cvtcolor", by conversion code.
struct CvtcolorCdspFunction {
  int32_t code;
  char name[128];
};

constexpr CvtcolorCdspFunction kToYuv[] = {
    {ZOLVIC_CVT_RGB2NV12_601, "rgb2nv12_601"},
    {ZOLVIC_CVT_RGB2NV21_601, "rgb2nv21_601"},
};

constexpr CvtcolorCdspFunction kToRgb[] = {
    {ZOLVIC_CVT_NV122RGB_601, "nv122rgb_601"},
    {ZOLVIC_CVT_NV212RGB_601, "nv212rgb_601"},
    {ZOLVIC_CVT_NV122BGR_601, "nv122bgr_601"},
    {ZOLVIC_CVT_NV212BGR_601, "nv212bgr_601"},
    {ZOLVIC_CVT_NV122BGRGRAY_601, "nv122bgrgray_601"},
    {ZOLVIC_CVT_NV212BGRGRAY_601, "nv212bgrgray_601"},
};

// The first row of the code, or null.
template <size_t kRowCount>
const CvtcolorCdspFunction* FindFunction(const CvtcolorCdspFunction (&rows)[kRowCount],
                                         ZolvicCvtCode code) {
  for (const CvtcolorCdspFunction& row : rows) {
    if (row.code == code) return &row;
  }
  // Not an error yet: Convert refuses the null row after the shape checks, so a bad shape is
  // reported ahead of an unknown code.
  return nullptr;
}

// Deregisters the three matrices on every path once registration has begun.
struct Registered {
  ~Registered() {
    for (ZolvicMat* mat : mats) ZolvicRegCdspMem(mat, 0);
  }

  // Borrowed from the caller, and must outlive the guard.
  std::array<ZolvicMat*, 3> mats;
};

// What the DSP functions take, checked once the matrices are registered; reported as -5.
bool FitsTheDsp(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb, ZolvicCvtCode code,
                CallSite site = {}) {
  constexpr int kVectorBytes = 128;
  // The gray codes write four bytes a pixel, which changes the pitch test below.
  const bool with_gray = code == ZOLVIC_CVT_NV122BGRGRAY_601 || code == ZOLVIC_CVT_NV212BGRGRAY_601;
  const int channels = with_gray ? 4 : 3;
  const char* failure = nullptr;
  // The tests form one chain, so only the first failure is reported.
  if (y.width() % 2 != 0 || y.height() % 2 != 0) {
    failure = "y mat param error.";
  } else if (rgb.size() != y.size()) {
    failure = "rgb || y mat param error.";
  } else if (uv.width() != y.width() || 2 * uv.height() != y.height() || uv.pitch != y.pitch) {
    // The chroma width is counted in bytes, equal to the luma width. The pitches must match
    // because the block sent to the DSP has one pitch for each side.
    failure = "y || uv mat param error.";
  } else if (y.pitch % kVectorBytes != 0 || rgb.pitch / channels % kVectorBytes != 0) {
    // The RGB pitch is tested in pixels: 1920 bytes at three channels is 640, a multiple of 128.
    failure = "stride/channel should be aligned to 128.";
  }
  if (failure) Fail(ZOLVIC_ERR_BAD_ARG, failure, site);
  return !failure;
}

// Registers `in` and `out`, checks, and calls the DSP function of `row`. Returns 0 or -1.
int Convert(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out, ZolvicMat& y,
            ZolvicMat& uv, ZolvicMat& rgb, ZolvicCvtCode code, const CvtcolorCdspFunction* row,
            CallSite site) {
  // The front matrices are y and rgb in one direction, rgb and y in the other, never uv. Callers
  // must therefore list y before uv.
  const ZolvicMat &src = *in.front(), &dst = *out.front();
  // Built before the first registration, so that a failure on a later matrix still releases the
  // earlier ones.
  const Registered registered{{&y, &uv, &rgb}};
  for (const std::vector<ZolvicMat*>* list : {&in, &out}) {
    for (ZolvicMat* mat : *list) {
      if (ZolvicRegCdspMem(mat, 1) != ZOLVIC_OK) {
        return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicMatList2HvxMatList fail", site);
      }
    }
  }
  // The detailed error is already reported; the caller just gets the general code.
  if (!FitsTheDsp(y, uv, rgb, code, site)) return ZOLVIC_ERR_UNKNOWN;
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get info fail", site);
  // One width and height serve both sides, since the check above made the sizes of y and rgb
  // equal.
  CdspCvtcolorBlock block{src.width(), src.height(), src.pitch, dst.pitch};
  if (BasicCdspHostCall(in, out, "cvtcolor", row->name, &block, sizeof block) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "CvtcolorCdspHostCall fail", site);
  }
  return ZOLVIC_OK;
}

}  // namespace

int YuvSepCvtYuvToRgbCdsp(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code) {
  const CallSite site = {__LINE__, "YuvSepCvtYuvToRgbCdsp"};
  if (AnyNull(y, uv, rgb)) return FailNull(site);
  return Convert({y, uv}, {rgb}, *y, *uv, *rgb, code, FindFunction(kToRgb, code), site);
}

int YuvSepCvtRgbToYuvCdsp(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code) {
  const CallSite site = {__LINE__, "YuvSepCvtRgbToYuvCdsp"};
  if (AnyNull(rgb, y, uv)) return FailNull(site);
  return Convert({rgb}, {y, uv}, *y, *uv, *rgb, code, FindFunction(kToYuv, code), site);
}

}  // namespace zolvic
