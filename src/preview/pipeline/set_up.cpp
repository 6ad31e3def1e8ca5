// The engine's images and stages, as Launch sets them up.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "preview/depth/depth_common.h"
#include "preview/effect/effect_common.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// Keeps every byte count of a frame within 31 bits.
constexpr uint32_t kLongestSide = 16384;
// At the limits a frame takes 65536 * 16384 bytes of luma and half as many of chroma, 1610612736
// in all, which is below 2^31.
constexpr uint32_t kLongestStride = 4 * kLongestSide;

// Sides must be even because the chroma planes are made at half the size. A 1920 wide image may
// have any stride from 1920 to 65536.
int CheckCamera(const char* name, uint32_t width, uint32_t height, uint32_t stride) {
  for (const uint32_t side : {width, height}) {
    if (side != 0 && side % 2 == 0 && side <= kLongestSide) continue;
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag, "%s size %ux%u is not even, from 2 to %u\n", name,
                    width, height, kLongestSide);
  }
  if (stride >= width && stride <= kLongestStride) return ZOLVIC_OK;
  return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag, "%s stride %u is not from the width %u to %u\n",
                  name, stride, width, kLongestStride);
}

// Runs before the launch allocates anything, and the later casts of sizes and strides to int rely
// on its bounds.
int CheckLaunchParam(const tag_LaunchParam& param) {
  ZOLVIC_TRY(CheckCamera("main", param.mainWidth, param.mainHeight, param.mainStride));
  ZOLVIC_TRY(CheckCamera("aux", param.auxWidth, param.auxHeight, param.auxStride));
  // 360 is a multiple of 90 but is refused, so a full turn has to be given as 0.
  if (param.orientation % 90 == 0 && param.orientation < 360) return ZOLVIC_OK;
  return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kProcTag, "orientation %u is not 0, 90, 180 or 270\n",
                  param.orientation);
}

// The division drops the remainder: a height of 1080 over 16 gives 67.
ZolvicSize MainSize(const tag_LaunchParam& param, int divisor = 1) {
  return {static_cast<int>(param.mainWidth) / divisor,
          static_cast<int>(param.mainHeight) / divisor};
}

bool CreateOutput(stPreviewEngine& engine, const tag_LaunchParam& param) {
  const auto [width, height] = MainSize(param);
  // Made as the bokeh result is, so that the two can trade places.
  engine.shownY.reset(CreateAlignedImg({width, height}, {ZOLVIC_IMG_GRAY}));
  // Chroma rows have the host's stride but luma rows the aligned image's pitch, so the two may
  // differ. A stride of 2048 and a height of 1080 take 1105920 bytes here.
  engine.outUVPixels = AllocateArray<uint8_t>((size_t{param.mainStride} * param.mainHeight) >> 1);
  if (!engine.shownY || !engine.outUVPixels) return false;
  const ZolvicImg& shown = *engine.shownY;
  // Both descriptors only point into memory that shownY and outUVPixels own, so they must be set
  // again whenever those are replaced.
  engine.outY = {width, height, shown.pitch[0], shown.data[0], 0};
  engine.outUV = {width, height >> 1, static_cast<int>(param.mainStride), engine.outUVPixels.get(),
                  0};
  return true;
}

bool CreateImages(stPreviewEngine& engine, const tag_LaunchParam& param) {
  bool complete = true;
  // After the first failure each later call returns null without trying, so the images made until
  // then stay with their holders and the rest are null.
  const auto create = [&](int divisor, uint32_t format = ZOLVIC_IMG_GRAY) -> ZolvicImg* {
    if (!complete) return nullptr;
    ZolvicImg* img = CreateAlignedImg(MainSize(param, divisor), {format});
    complete = img != nullptr;
    return img;
  };

  // In the order of the record's layout.
  stBokehPreview& bokeh = engine.bokehJob.context;
  engine.mainImg.reset(create(1, ZOLVIC_IMG_NV12));
  if (engine.mainImg) engine.PointMainY();
  // The bokeh results are raw pointers, which ReleaseStages deletes; the other images belong to
  // their holders.
  bokeh.resultY = create(1);
  engine.mainD1.reset(create(engine.D1));
  engine.auxD1.reset(create(engine.D1));
  // Of the same size and format as mainImg, since TakeFrame swaps the two.
  engine.prevY.reset(create(1, ZOLVIC_IMG_NV12));
  engine.auxImg.reset(create(1));
  engine.prevGuide.reset(create(engine.D1));
  engine.mainD1Copy.reset(create(engine.D1));
  // With equal divisors the D1 pair already has this size, and the D2 pair is not made.
  if (engine.D1 != engine.D2) {
    engine.auxD2.reset(create(engine.D2));
    engine.mainD2.reset(create(engine.D2));
  }
  engine.prevU.reset(create(2));
  engine.prevV.reset(create(2));
  bokeh.resultU = create(2);
  bokeh.resultV = create(2);
  engine.planeV.reset(create(2));
  engine.planeU.reset(create(2));
  engine.firstFrame.reset(create(1, ZOLVIC_IMG_NV12));
  return complete;
}

// Its status does not stop the launch: without its images or the factory's data each frame passes
// unrectified, or with the alignment it has.
void InitRectify(stPreviewEngine& engine, const tag_LaunchParam& param, int calib_mode) {
  // Has to come before InitDepth, which copies the size, the orientation and the maps from this
  // record.
  const ZolvicSize depth_size = MainSize(param, engine.D1);
  stRectify& rectify = engine.rectify;
  rectify.accel = engine.accel;
  rectify.bokehHandle = engine.bokehLib;
  rectify.d1Width = depth_size.w;
  rectify.d1Height = depth_size.h;
  rectify.orientation = engine.orientation;

  stCalibRemapInfo& calib = rectify.calibInfo;
  calib.pCalibData = param.pCalibData;
  calib.calibDataLen = param.calibDataLen;
  calib.d1Size = calib.mainMapSize = depth_size;
  calib.mainCamSize = MainSize(param);
  calib.auxCamSize = {static_cast<int>(param.auxWidth), static_cast<int>(param.auxHeight)};
  calib.d1Div = calib.mapDiv = engine.D1;
  calib.d2Div = engine.D2;
  // Here modes 1 and 2 count alike, while InitDepth hands on the number itself.
  calib.calibModeNonZero = calib_mode != 0;
  PreviewInitWhenLaunch_CalibAndRectify(&rectify);
}

// Both stay 0 when the calibration cannot be read.
void ReadOptics(const tag_LaunchParam& param, stPreviewDepth& depth) {
  const auto length = static_cast<int32_t>(param.calibDataLen);
  double values[5] = {};
  qxGetIntrinsic_main(param.pCalibData, values, length);
  depth.focal = values[0];
  // Without this a failed second read would leave the values of the first to be taken for the
  // baseline.
  std::fill(std::begin(values), std::end(values), 0.0);
  qxGetT(param.pCalibData, values, length);
  // The larger in magnitude of the first two components, with its sign: -12 and 0.3 give -12.
  // Equal magnitudes take the second.
  depth.baseline = values[std::abs(values[0]) > std::abs(values[1]) ? 0 : 1];
}

int InitDepth(stPreviewEngine& engine, const tag_LaunchParam& param, int calib_mode) {
  const stRectify& rectify = engine.rectify;
  stPreviewDepth& depth = engine.depthJob.context;
  depth.calibMode = calib_mode;
  depth.accel = engine.accel;
  depth.bokehHandle = engine.bokehLib;
  depth.orientation = rectify.orientation;
  depth.d1Width = rectify.d1Width;
  depth.d1Height = rectify.d1Height;
  depth.invMapXY = rectify.calibInfo.mainInvMapXY;
  depth.invMapFrac = rectify.calibInfo.mainInvMapFrac;
  depth.undisMode = static_cast<int>(rectify.calibInfo.undisMode);
  // Without undistortion maps there is no pair to pass through, and the call would only say so.
  depth.invMapStill =
      rectify.calibInfo.mainInvMapStill || !(rectify.calibInfo.undisMode & RECTIFY_UNDIS_MAP);
  ReadOptics(param, depth);
  return PreviewInitWhenLaunch_StereoDepth(&depth, engine.mainImg->width, engine.mainImg->height);
}

int InitBokeh(stPreviewEngine& engine) {
  stBokehPreview& bokeh = engine.bokehJob.context;
  bokeh.accel = engine.accel;
  // This stage gets the handle's address, not its value as the depth and rectify stages do, so the
  // engine must not move while the stage lives.
  bokeh.bokehHandleRef = &engine.bokehLib;
  return PreviewInitWhenLaunch_BokehEffect(&bokeh, engine.mainImg->width, engine.mainImg->height);
}

// Both launch, as they always have, but the host should hear once what they will not do.
void WarnOfIdleJobs(const stPreviewEngine& engine, uint32_t aspect, int calib_mode) {
  if (aspect > 2) {
    LOG_ERROR_HERE(kLaunchTag,
                   "aspect class %u is not 0, 1 or 2: all timing periods are 0, so depth is "
                   "computed once at most and the blur never follows the scene\n",
                   aspect);
  }
  if (calib_mode != 0 && calib_mode != 1 &&
      (engine.rectify.calibInfo.undisMode & RECTIFY_UNDIS_MAP)) {
    LOG_ERROR_HERE(kLaunchTag,
                   "calibMode %d is not 0 or 1 but StructM.paramB asks for undistortion: every "
                   "calibration and stereo frame fails with \"Input null ptr\" and starts no "
                   "depth job\n",
                   calib_mode);
  }
}

}  // namespace

int ZOLVIC_PreviewMallocMomery(stPreviewEngine* eng, const tag_LaunchParam& param) {
  stPreviewEngine& engine = *eng;
  ZOLVIC_TRY(CheckLaunchParam(param));
  // Starts as the host's value, which the reader of the parameter file can replace through the
  // pointer; the later steps use this copy.
  int32_t calib_mode = param.calibMode;
  engine.orientation = static_cast<int32_t>(param.orientation);
  engine.rectify.aspectClass = static_cast<int>(param.aspect);
  ZOLVIC_TRY(ZOLVIC_PreviewReadParamsFromJSON(param.pParamPath, &engine, &calib_mode,
                                              static_cast<int32_t>(param.aspect)));
  WarnOfIdleJobs(engine, param.aspect, calib_mode);
  // With a D1 of 4, a main image of 4000x3000 needs an auxiliary one of at least 1000x750.
  if (param.mainWidth / engine.D1 > param.auxWidth ||
      param.mainHeight / engine.D1 > param.auxHeight) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kDepthTag,
                    "Depth size larger than input aux image size!\n");
  }
  // The output planes are no engine image of their own: their failure has no line.
  if (!CreateOutput(engine, param)) return ZOLVIC_ERR_UNKNOWN;
  if (!CreateImages(engine, param)) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }

  InitRectify(engine, param, calib_mode);
  // Kept for the end instead of returned at once, so that bokeh, mask and dump are still set up
  // when depth fails. A failed bokeh stage returns its own status instead.
  const int depth_status = InitDepth(engine, param, calib_mode);
  ZOLVIC_TRY(InitBokeh(engine));
  // Without the library's start the refine jobs keep the first mask; without the images, no launch.
  if (engine.accel &&
      !PreviewAIMaskInit(&engine.aiMask, engine.mainImg.get(), engine.orientation) &&
      !PreviewAIMaskHasImages(engine.aiMask)) {
    // The images are created before the library starts, so having all of them means that only the
    // start failed. This return is for a missing image.
    return ZOLVIC_ERR_UNKNOWN;
  }

  engine.dump.enabled = param.debugDump != 0;
  PreviewDumpOpen(&engine.dump, static_cast<int32_t>(param.mainHeight),
                  static_cast<int32_t>(param.mainStride), static_cast<int32_t>(param.auxHeight),
                  static_cast<int32_t>(param.auxStride));
  return depth_status;
}

void ReleaseStages(stPreviewEngine& engine) {
  stBokehPreview& bokeh = engine.bokehJob.context;
  PreviewDumpClose(&engine.dump);
  // `accel` must still be as it was at launch, since it also decided whether the mask stage was
  // set up.
  if (engine.accel) PreviewAIMaskDestory(&engine.aiMask, engine.orientation);
  PreviewDestoryWhenClose_CalibAndRectify(&engine.rectify);
  PreviewDestoryWhenClose_StereoDepth(&engine.depthJob.context);
  PreviewDestoryWhenClose_BokehEffect(&bokeh);
  // After the bokeh stage's own release, and null where CreateImages stopped early.
  for (ZolvicImg** result : {&bokeh.resultY, &bokeh.resultU, &bokeh.resultV}) {
    if (*result) ZolvicDeleteImg(result);
  }
}

}  // namespace zolvic
