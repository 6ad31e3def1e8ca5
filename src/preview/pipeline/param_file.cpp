// Reads the parameter file: the pipeline's own sections, then those of the stages.

#include <cJSON.h>

#include "preview/helpers/param_section.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// The first scheduled frame, W - 2 = paramS + 1, must come by the count at which the frame counter
// stops (2^30 - 1): past it the counter jumps to W + 1, and the host would get an output that no
// job wrote. This also keeps W = paramS + 3 from overflowing.
constexpr int kLongestWarmUp = (1 << 30) - 2;

struct TreeDeleter {
  void operator()(cJSON* root) const { cJSON_Delete(root); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Both pairs are required. Only the pair in use divides, so only its divisors must be 1 or more.
void ReadDivisors(const ParamSection& keys, uint32_t aspect, stPreviewEngine& engine) {
  constexpr const char* kD1Keys[] = {"paramD1", "paramD1_16_9", "paramD1_full"};
  for (const bool accel : {true, false}) {
    const ParamSection divisors = keys.Section(accel ? "StructH" : "StructC");
    const int least = accel == engine.accel ? 1 : INT_MIN;
    const int d1 = divisors.Int(kD1Keys[std::min(aspect, 2U)], least);
    const int d2 = divisors.Int("paramD2", least);
    (accel ? engine.divAccel1 : engine.divCpu1) = d1;
    (accel ? engine.divAccel2 : engine.divCpu2) = d2;
    if (accel != engine.accel) continue;
    engine.D1 = engine.depthJob.context.D1 = engine.bokehJob.context.D1 = d1;
    engine.D2 = engine.depthJob.context.D2 = engine.bokehJob.context.D2 = d2;
  }
}

}  // namespace

int ZOLVIC_PreviewReadParamsFromJSON(const char* path, stPreviewEngine* eng, int32_t* calibMode,
                                     int32_t aspect_class) {
  stPreviewEngine& engine = *eng;
  const auto aspect = static_cast<uint32_t>(aspect_class);  // Compared unsigned.
  const File input = path ? OpenRegularFile(path, "r") : nullptr;
  const long long size = FileSize(input.get());
  if (size < 0) {
    return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kLaunchTag, "read json %s file fail\n",
                    path ? path : "(null)");
  }
  // Of the memory manager's default kind, whose failure the text names.
  const Block<char[]> text(static_cast<char*>(ZolvicAllocate(static_cast<uint64_t>(size))));
  if (!text) return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kLaunchTag, "ZolvicAllocate fail...\n");
  const size_t read = std::fread(text.get(), 1, size, input.get());
  if (read == 0) return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kLaunchTag, "read fail...\n");
  // The text ends after the bytes read; the block holds no terminator.
  const Tree root(cJSON_ParseWithLength(text.get(), read));
  if (!root) return LOG_FAIL(ZOLVIC_ERR_UNKNOWN, kLaunchTag, "cJSON_Parse fail...\n");

  bool valid = true;
  const ParamSection file(root.get(), kLaunchTag, valid);
  const ParamSection keys = file.Section("StructS");
  ReadDivisors(keys, aspect, engine);
  engine.dump.paramDR = keys.Int("paramDR");
  engine.dump.paramD = keys.Int("paramD");
  engine.warmUp = keys.Int("paramS", 0, kLongestWarmUp) + 3;
  PreviewReadParamsFromJSON_TimingCtrl(cJSON_GetObjectItem(root.get(), "StructTC"), eng,
                                       aspect_class);
  if (!valid) return ZOLVIC_ERR_UNKNOWN;

  PreviewReadParamsFromJSON_CalibAndRectify(root.get(), &engine.rectify, *calibMode);
  PreviewReadParamsFromJSON_StereoDepth(root.get(), &engine.depthJob.context);
  PreviewReadParamsFromJSON_BokehEffect(root.get(), &engine.bokehJob.context);
  return ZOLVIC_OK;
}

}  // namespace zolvic
