/*
 * Adjusts camera matrices to the image sizes between the factory calibration and the frames in
 * use. The two qxGetPara functions each apply one centred resize or crop; CarryToD1 chains them
 * from the calibration size to D1, handing each step's target size to the next as its source.
 * FactoryParasToOnlineParas runs that chain on copies of both factory matrices, reduces the
 * results by `scale`, and writes them with the stereo rotation into the context's rectification
 * parameters.
 */
#include "preview/rectify/calibration/camera_matrix.h"

#include "basic/utils/saturate.h"

namespace zolvic::rectify {
namespace {

bool IsCameraMatrix(const ZolvicImg* k) {
  // A fourth column is allowed because the updates touch only the focal lengths and column 2,
  // which lie alike in both shapes.
  return HasData(k) && k->height == 3 && (k->width == 3 || k->width == 4);
}

bool Is3x3(const ZolvicImg* matrix) { return IsCameraMatrix(matrix) && matrix->width == 3; }

// `row` holds the focal length at `axis` and the principal point at 2.
void ResizeAxis(double* row, int axis, double from, double to) {
  row[axis] = row[axis] * to / from;
  // The half pixel keeps the image's centre at the centre: halving a width of 2000 takes 999.5 to
  // 1000 * 0.5 - 0.5 = 499.5.
  row[2] = (row[2] + 0.5) * (to / from) - 0.5;
}

}  // namespace

int qxGetParaForCentreResizeImage(ZolvicImg* K, int srcW, int srcH, int dstW, int dstH) {
  if (!srcW || !srcH || !dstW || !dstH) {
    return LOG_FAIL(0, kTag, "target_size err in qxGetParaForMiddleResizePicture!\n");
  }
  if (!IsCameraMatrix(K)) return 0;
  ResizeAxis(PlaneOf<double>(*K).row(0), 0, srcW, dstW);
  ResizeAxis(PlaneOf<double>(*K).row(1), 1, srcH, dstH);
  return 1;
}

int qxGetParaForCentreCropImage(ZolvicImg* K, int srcW, int srcH, int dstW, int dstH) {
  if (!srcW || !srcH || !dstW || !dstH) {
    return LOG_FAIL(0, kTag, "target_size err in qxGetParaForMiddleCropPicture!\n");
  }
  if (!IsCameraMatrix(K)) return 0;
  // A centred crop takes half the difference off each side: from 4000 to 3000 columns the
  // principal point moves by -500. Working in doubles keeps the half pixel of an odd difference.
  PlaneOf<double>(*K).row(0)[2] += (static_cast<double>(dstW) - srcW) * 0.5;
  PlaneOf<double>(*K).row(1)[2] += (static_cast<double>(dstH) - srcH) * 0.5;
  return 1;
}

bool CarryToD1(const stCalibRemapInfo& info, Camera camera, ZolvicImg* K, ZolvicSize d1,
               bool until_refused) {
  bool taken = true;
  ZolvicSize size = info.calibSize;
  const auto step = [&](auto update, ZolvicSize to) {
    // With `until_refused` the first refusal leaves K as it is from then on; without it the later
    // steps still run. The size moves on in both cases, so each step starts from the size meant
    // for it.
    if (taken || !until_refused) taken &= update(K, size.w, size.h, to.w, to.h) == 1;
    size = to;
  };
  const bool main = camera == kMainCamera;
  if (main && IsBinned(info)) {
    const ZolvicSize read_out = {info.binRoiWidth, info.binRoiHeight};
    step(qxGetParaForCentreResizeImage, Unbinned(info, info.mainSize));
    step(qxGetParaForCentreCropImage, read_out);
    size = Unbinned(info, read_out);
    step(qxGetParaForCentreResizeImage, read_out);
  } else {
    step(qxGetParaForCentreResizeImage, main ? info.mainSize : info.auxSize);
  }
  step(qxGetParaForCentreCropImage,
       main ? ZolvicSize{info.imgTypeA, info.imgTypeB} : ZolvicSize{info.imgTypeC, info.imgTypeD});
  step(qxGetParaForCentreResizeImage, d1);
  return taken;
}

bool IsBinned(const stCalibRemapInfo& info) {
  return info.calibModeNonZero == 0 && std::strcmp(info.projectNumber, "R7") == 0;
}

ZolvicSize Unbinned(const stCalibRemapInfo& info, ZolvicSize size) {
  // The mask keeps the shift between 0 and 31, and the 64-bit product cannot overflow before it is
  // clamped to int. A shift of 1 turns 4080 into 8160.
  const int64_t factor = int64_t{1} << (info.binShift & 31);
  return {Saturate<int>(size.w * factor), Saturate<int>(size.h * factor)};
}

int FactoryParasToOnlineParas(stRectify* st, float scale) {
  const ImgPtr km(CreateNumericImg({3, 3}, ZOLVIC_MAT_F64));
  const ImgPtr ka(CreateNumericImg({3, 3}, ZOLVIC_MAT_F64));
  if (!km || !ka) {
    LOG_ERROR(kTag, "[%s %d] ZolvicCreateImg fail in line%d of %s.\n", __func__, __LINE__, __LINE__,
              __FILE__);
    return ZOLVIC_ERR_NO_MEM;
  }
  const stCalibRemapInfo& info = st->calibInfo;
  // Checked before anything is written, so a failure leaves the rectification parameters as they
  // were.
  if (!Is3x3(info.kMain) || !Is3x3(info.kAux) || !Is3x3(info.rStereo)) return ZOLVIC_ERR_IO;

  const ZolvicSize d1 = {st->d1Width, st->d1Height};
  const auto reduced = [q = 1 / scale](int length) { return Saturate<int>(length * q); };
  const auto carry = [&](Camera camera, const ZolvicImg* factory, ZolvicImg* k) {
    CopyPlane(PlaneOf<double>(*factory), PlaneOf<double>(*k));
    CarryToD1(info, camera, k, d1);
    qxGetParaForCentreResizeImage(k, d1.w, d1.h, reduced(d1.w), reduced(d1.h));
  };
  carry(kMainCamera, info.kMain, km.get());
  carry(kAuxCamera, info.kAux, ka.get());
  CopyPlane(PlaneOf<double>(*km), PlaneOf<double>(MatrixOver(st->rectParams.KMain, 3)));
  CopyPlane(PlaneOf<double>(*ka), PlaneOf<double>(MatrixOver(st->rectParams.KAux, 3)));
  // A rotation does not depend on the image size, so it is copied unscaled.
  std::copy_n(Doubles(info.rStereo), 9, st->rectParams.RAux);
  return ZOLVIC_OK;
}

// The result is a view of `values` with three rows: writing to it fills the caller's array, which
// must outlive it.
ZolvicImg MatrixOver(double* values, int columns) {
  ZolvicImg matrix{};
  ZolvicInitImg(&matrix, {columns, 3}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_F64}, 0, values, 0);
  return matrix;
}

}  // namespace zolvic::rectify
