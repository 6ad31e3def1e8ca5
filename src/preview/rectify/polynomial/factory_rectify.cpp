/*
 * Turns the factory's calibration into lookup maps and rectifies images in place with them. Maps
 * are built for both calibration sets ahead of time, and each image then uses the set nearer to
 * the current frame value. The building must therefore come before any image is rectified, and its
 * one-step flag must agree with the one in `undisMode`, since the third map's content depends on
 * it. Point errors are computed from the lens terms directly and need no maps.
 */
#include "preview/rectify/polynomial/factory_rectify.h"

#include <optional>

#include "preview/rectify/alignment.h"
#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/polynomial/lens.h"
#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

// Of `polyMaps`. The first two are indexed by Camera and rectify it. The third makes the main
// camera's raw frame: of the raw auxiliary image in one step, else of the rectified one.
constexpr int kToMainFrame = 2;

// One camera's K (3 x 3), D, R and P (3 x 4) at the D1 size; D and R are the calibration's own.
struct LensTerms {
  // Twelve values, as in MatrixCopy, though K fills only the first nine; the rest are 0.
  double K[12];
  const double* D;
  const double* R;
  double P[12];

  PolyLens Lens() const { return {K, D, R, P}; }
};

struct LensPair {
  LensTerms main;
  LensTerms aux;
};

// A working copy of a matrix with three rows and at most four columns, more than which would
// overrun `values`. `img` looks into this object's own array, so a copy of the struct would still
// point at the first one's; pass it by reference.
struct MatrixCopy {
  explicit MatrixCopy(const ZolvicImg* source) : img(MatrixOver(values, source->width)) {
    std::copy_n(Doubles(source), 3 * source->width, values);
  }

  double values[12] = {};
  ZolvicImg img;
};

// K and P are copied out because the working copies end with LensesAtD1. D and R stay pointers, so
// the calibration must outlive the result.
LensTerms TermsOf(const MatrixCopy& k, const ZolvicImg* d, const ZolvicImg* r,
                  const MatrixCopy& p) {
  LensTerms terms{{}, Doubles(d), Doubles(r), {}};
  std::copy(std::begin(k.values), std::end(k.values), terms.K);
  std::copy(std::begin(p.values), std::end(p.values), terms.P);
  return terms;
}

std::optional<LensPair> LensesAtD1(const stCalibRemapInfo& info, int set) {
  // Without pAux2 even set 0 is refused.
  if (!info.pAux2) return std::nullopt;
  const auto of_set = [set](ZolvicImg* first, ZolvicImg* second) { return set ? second : first; };
  // The scaling below works in place, so it is done on copies: the calibration keeps its own size
  // and can be carried to D1 anew by each call.
  MatrixCopy k_main(of_set(info.kMain, info.kMain2));
  MatrixCopy k_aux(of_set(info.kAux, info.kAux2));
  MatrixCopy p_main(of_set(info.pMain, info.pMain2));
  MatrixCopy p_aux(of_set(info.pAux, info.pAux2));
  // Both rectified views are cut like the main image, so that their rows stay together.
  if (!qxGetParaForCentretransImage(&info, &k_main.img, &k_aux.img, &p_main.img) ||
      !CarryToD1(info, kMainCamera, &p_aux.img, info.d1Size)) {
    return std::nullopt;
  }
  return LensPair{
      TermsOf(k_main, of_set(info.dMain, info.dMain2), of_set(info.rectMain, info.rectMain2),
              p_main),
      TermsOf(k_aux, of_set(info.dAux, info.dAux2), of_set(info.rectAux, info.rectAux2), p_aux)};
}

// A tie goes to set 0: with set values 100 and 500 and a frame value of 300, both are 200 away.
// The subtraction is done in 64 bits so that it cannot overflow.
int NearerSet(const stCalibRemapInfo& info) {
  const auto distance = [&](int set) {
    return std::abs(int64_t{info.setValue[set]} - info.frameValue);
  };
  return distance(1) < distance(0) ? 1 : 0;
}

}  // namespace

// Changes the matrices in place and returns 1 for success and 0 for failure, not a status code.
// After a failure the matrices before the refused one are already converted.
int qxGetParaForCentretransImage(const stCalibRemapInfo* info, ZolvicImg* kMain, ZolvicImg* kAux,
                                 ZolvicImg* pMain) {
  // The first refused step ends it: neither that matrix nor the ones after it go further.
  constexpr bool kUntilRefused = true;
  if (CarryToD1(*info, kMainCamera, kMain, info->d1Size, kUntilRefused) &&
      CarryToD1(*info, kAuxCamera, kAux, info->d1Size, kUntilRefused) &&
      CarryToD1(*info, kMainCamera, pMain, info->d1Size, kUntilRefused)) {
    return 1;
  }
  return LOG_FAIL(0, kTag, "Input parameters are wrong before remapping!\n");
}

// Can be called again, as the old maps are deleted before new ones are made. A failure ends it at
// once, so set 0 may be new while set 1 is not.
int PreviewStereoGetRemapForDepthForVEZedav(stCalibRemapInfo* info, uint32_t flags) {
  for (int set = 0; set < 2; ++set) {
    const std::optional<LensPair> lenses = LensesAtD1(*info, set);
    if (!lenses) {
      return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag,
                      "target_size err in stereoGetRemapForDepthForVEZedav!\n");
    }
    auto& maps = info->polyMaps[set];
    for (auto& [xy, fraction] : maps) {
      ZolvicDeleteImg(&xy);
      ZolvicDeleteImg(&fraction);
      if (!CreateMapPair(info->d1Size, xy, fraction)) {
        return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
      }
    }
    for (const Camera camera : {kMainCamera, kAuxCamera}) {
      const LensTerms& lens = camera == kMainCamera ? lenses->main : lenses->aux;
      polyUndistortRectifyMap(lens.K, lens.D, lens.R, lens.P, info->d1Size, kPolyMapPair,
                              maps[camera][0], maps[camera][1]);
    }
    // For each pixel of the main camera's raw frame, this finds where to read. The main lens gives
    // its rectified position, which is the place to read in an already rectified auxiliary image.
    // In one step the auxiliary lens takes that position on to its raw image, so the pixels are
    // interpolated once instead of twice.
    const PolyLens main = lenses->main.Lens(), aux = lenses->aux.Lens();
    FillMapPair(*maps[kToMainFrame][0], *maps[kToMainFrame][1], [&](float x, float y) {
      const Point rectified = main.Rectify({x, y});
      return flags & RECTIFY_POLY_ONE_STEP ? aux.RawOf(rectified) : rectified;
    });
  }
  return ZOLVIC_OK;
}

int PreviewRectifyImgPairFactoryForVEZedav(const stCalibRemapInfo* info, uint8_t* main,
                                           uint8_t* aux) {
  if (info->d1Size.w < 1 || info->d1Size.h < 1) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag,
                    "target size err in PreviewRectifyImgPairFactoryForVEZedav!\n");
  }
  // A failure here returns before the auxiliary image is touched. If the second call fails
  // instead, the main image may already be rectified.
  ZOLVIC_TRY(rectifySingleFactory(info, main, kMainCamera));
  return rectifySingleFactory(info, aux, kAuxCamera);
}

int rectifySingleFactory(const stCalibRemapInfo* info, uint8_t* image, Camera camera) {
  const ZolvicSize size = info->d1Size;
  if (size.w < 1 || size.h < 1) {
    return LOG_FAIL(ZOLVIC_ERR_BAD_ARG, kTag,
                    "target size err in PreviewRectifyImgPairFactoryForVEZedav!\n");
  }
  if (!image) return FailNull();
  std::vector<uint8_t> scratch(static_cast<size_t>(size.w) * size.h);
  const CallSite site;
  // The set is chosen at each call, so the maps follow the frame value without being rebuilt.
  const auto remap = [&](int map) {
    const auto& [xy, fraction] = info->polyMaps[NearerSet(*info)][map];
    return RemapInPlace(TightPlane(image, size.w, size.h),
                        TightPlane(scratch.data(), size.w, size.h), xy, fraction, kBilinear, site);
  };
  // With this flag each camera goes to the common rectified view by the map of its own index.
  // Without it the main image stays as it is and only the auxiliary one is brought into its frame.
  if (info->undisMode & RECTIFY_POLY_BOTH) return remap(camera);
  if (camera == kMainCamera) return ZOLVIC_OK;
  // The third map built for two steps expects a rectified image, so this pass has to run first.
  if (!(info->undisMode & RECTIFY_POLY_ONE_STEP)) ZOLVIC_TRY(remap(kAuxCamera));
  return remap(kToMainFrame);
}

// Takes the points by value because they are rectified in place, and the caller still needs its
// own.
double factoryPointError(const stCalibRemapInfo* info, Points main, Points aux) {
  const std::optional<LensPair> lenses = LensesAtD1(*info, NearerSet(*info));
  if (!lenses) return NAN;
  const LensTerms &of_main = lenses->main, &of_aux = lenses->aux;
  polyRectifyPoints(of_main.K, of_main.D, of_main.R, of_main.P, main);
  polyRectifyPoints(of_aux.K, of_aux.D, of_aux.R, of_aux.P, aux);
  // The larger part of the translation between the cameras decides: (-10, 0.5) gives 0 and (0.5,
  // -10) gives 90. Equal parts give 90.
  const int orientation = std::abs(info->tStereo[0]) > std::abs(info->tStereo[1]) ? 0 : 90;
  return CalStandardDeviation(&orientation, main, aux);
}

}  // namespace zolvic::rectify
