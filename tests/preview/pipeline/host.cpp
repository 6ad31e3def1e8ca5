/*
 * Plays the camera layer: it owns the planes, fills them with the card scene, passes them to the
 * engine and measures what comes back. Send marks the input chroma with a frame number, calls Proc
 * and decodes the number found in the output chroma. The detail and sharpness checks compare the
 * output luma with the input luma that the planes hold at that moment. The launch and frame
 * structs point into the Host's own members, so a Host has to stay where it was built.
 */
#include "host.h"

#include <adreno/adreno_stand_in.h>
#include <ai_vision/ai_vision_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>

#include "basic/utils/worker_pool.h"
#include "preview/pipeline/engine.h"
#include "sample_calibration.h"

namespace zolvic {
namespace {

// Frame numbers lie this many grey levels apart, in U and in V: a blur may round a flat plane.
constexpr int kDigitStep = 8;
// 32 digits, the highest being 31 * 8 = 248, so each fits a byte. A mean that is off by less than
// 4 grey levels still rounds to the right digit.
constexpr int kDigits = 256 / kDigitStep;

// OpenCV starts its own threads when it likes, and ThreadSanitizer cannot follow them.
[[maybe_unused]] const bool kOpenCvIsSerial = (cv::setNumThreads(0), true);

static_assert(kLumaMarks == kDigits);

// A flat stripe down the left edge, whose middle keeps its grey under any blur that the preview
// makes; the card and the wall, which the tests of detail look at, lie to its right.
cv::Rect LumaStripe(cv::Size size, bool middle = false) {
  if (!middle) return {0, 0, size.width / 6, size.height};
  // At 320 by 280 the stripe is 53 pixels wide and its middle covers columns 20 to 32, which
  // leaves 20 pixels on either side for the blur to spread into.
  return {size.width / 12 - size.width / 48, size.height / 4, size.width / 24, size.height / 2};
}

}  // namespace

HostPlane::HostPlane(cv::Size size, int padding)
    : pixels(size, CV_8U, padding), desc{size.width, size.height, pixels->pitch, pixels->data, 0} {}

Host::Host(const ParamEdits& edits, int orientation, cv::Size size)
    : params_path(dir.Write("params.json", ShippedParams(edits))),
      calibration(MakeCalibrationBlock()),
      main_y(size, 64),
      main_uv({size.width, size.height / 2}, 64),
      aux_y(size, 6),
      out_y(size, 64),
      out_uv({size.width, size.height / 2}, 10) {
  launch.pCalibData = calibration.data();
  launch.calibDataLen = calibration.size();
  launch.pParamPath = params_path.data();
  launch.mainWidth = launch.auxWidth = size.width;
  launch.mainHeight = launch.auxHeight = size.height;
  launch.mainStride = main_y.desc.stride;
  launch.auxStride = aux_y.desc.stride;
  launch.orientation = orientation;

  main_uv.desc.format = 17;
  frame.pMainY = &main_y.desc;
  frame.pMainUV = &main_uv.desc;
  frame.pAuxY = &aux_y.desc;
  frame.pOutY = &out_y.desc;
  frame.pOutUV = &out_uv.desc;
  frame.touchX = size.width / 2;
  frame.touchY = size.height / 2;
  Show({size, kWallDisparity, kCardDisparity, orientation});
  // The job count outlives an engine, so without this the first frames would depend on the tests
  // that ran before.
  RestartJobCycle();
}

Host::~Host() {
  // Destroy comes first, since the checks below hold only once the engine has given everything
  // back. It also nulls the pointer, so a test that has destroyed the engine itself does not do so
  // twice.
  if (engine) Destroy();
  EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("** memory leak **")));
  EXPECT_EQ(stand_in::OpenSegmentationHandles(), 0);
  EXPECT_EQ(stand_in::OpenDspHandles(), 0);
  EXPECT_EQ(stand_in::RegisteredDspBuffers(), 0);
  EXPECT_EQ(stand_in::LiveClObjects(), 0);
  EXPECT_EQ(UtilsGetWorkerPool(), nullptr);
  stand_in::ScriptSegmentation({});
}

int Host::Launch() { return ZOLVIC_PreviewBokeh_Launch(&engine, launch); }

void Host::Destroy() {
  EXPECT_EQ(ZOLVIC_PreviewBokeh_Destroy(&engine), 0);
  EXPECT_EQ(engine, nullptr);
}

void Host::Show(const CardScene& scene) {
  scene.main.copyTo(main_y.pixels.cv());
  scene.aux.copyTo(aux_y.pixels.cv());
}

int Host::Send() {
  MarkNextFrame();
  EXPECT_EQ(ZOLVIC_PreviewBokeh_Proc(&engine, frame), 0);
  return ShownFrame();
}

void Host::MarkNextFrame() {
  frame.frameValue = ++sent;
  // Frame 37 becomes U = 5 * 8 = 40 and V = 1 * 8 = 8.
  main_uv.pixels.cv().reshape(2) =
      cv::Scalar(sent % kDigits, sent / kDigits % kDigits) * kDigitStep;
  if (mark_luma) {
    const cv::Scalar grey = (sent % kLumaMarks) * kDigitStep;
    main_y.pixels.cv()(LumaStripe(main_y.pixels.cv().size())) = grey;
    aux_y.pixels.cv()(LumaStripe(aux_y.pixels.cv().size())) = grey;
  }
}

int Host::ShownFrame() const {
  const cv::Scalar digits = cv::mean(out_uv.pixels.cv().reshape(2)) / kDigitStep;
  return cvRound(digits[0]) + kDigits * cvRound(digits[1]);
}

int Host::ShownLumaMark() const {
  const cv::Mat middle = out_y.pixels.cv()(LumaStripe(out_y.pixels.cv().size(), true));
  return cvRound(cv::mean(middle)[0] / kDigitStep) % kLumaMarks;
}

int Host::SendForLag() {
  const int shown = Send();
  // The number read back wraps at 1024: for sent = 1030 and a shown 3, the remainder of 1027 is
  // the true lag of 3.
  return (sent - shown) % (kDigits * kDigits);
}

// Needs a launched engine. The three hand-offs start nothing and are held together until the
// return; released one by one, a thread could get new work while the next was awaited.
void Host::Settle() const {
  stPreviewEngine& running = *static_cast<stPreviewEngine*>(engine);
  const HandOff main(running.mainThread);
  const HandOff depth(running.depthJob.ctrl);
  const HandOff bokeh(running.bokehJob.ctrl);
}

testing::AssertionResult Host::SendUntilBlurred(bool card) {
  // The limit counts all frames since the Host was made, not those of this call, so a call made
  // after 512 frames fails at once.
  while (sent < kDigits * kDigits / 2) {
    Send();
    if ((card ? CardDetail() : WallDetail()) < 0.6) return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << (card ? "the card" : "the wall") << " stays sharp\n"
                                     << log.Text().substr(0, 2000);
}

double Host::CardDetail() const {
  return Detail(OnCard(out_y.pixels.cv())) / Detail(OnCard(main_y.pixels.cv()));
}

double Host::WallDetail() const {
  return Detail(OnWall(out_y.pixels.cv())) / Detail(OnWall(main_y.pixels.cv()));
}

// Compares whole planes, and the output is older than the input; a luma mark that changes with
// each frame can therefore make an unblurred output look different.
bool Host::OutputIsSharp() const { return MatsNear(out_y.pixels.cv(), main_y.pixels.cv()); }

void RestartJobCycle() {
  // A period of 1 leaves the count at 1; one of 29 then comes round 28 frames later.
  uint8_t trigger = 0;
  // What these calls return is dropped; they serve only to move the count that ScheduleNextJob
  // keeps between calls.
  ScheduleNextJob({1, 2, 2, 10}, trigger, 0);
  for (int i = 0; i < 28; ++i) ScheduleNextJob({29, 2, 2, 10}, trigger, 0);
}

WithoutDsp::WithoutDsp() { faults_.RefuseDsp(); }

WithoutGpu::WithoutGpu() {
  stand_in::Gpu gpu;
  gpu.present = false;
  stand_in::SetGpu(gpu);
}
// Puts back the default GPU, not whatever was set before.
WithoutGpu::~WithoutGpu() { stand_in::SetGpu({}); }

}  // namespace zolvic
