#include "ai_vision/ai_vision.h"

#include <mutex>
#include <set>

#include "ai_vision/ai_vision_stand_in.h"

namespace {

constexpr size_t kInputFloats = size_t{256} * 256 * 3;
constexpr size_t kPixels = size_t{stand_in::kScoreSide} * stand_in::kScoreSide;

std::mutex g_mutex;  // Guards the three below.
stand_in::SegmentationScript g_script;
std::set<void*> g_handles;  // A handle is the address of its output tensor.
int g_processed = 0;

void* Bind(const std::map<std::string, ZolvicAiTensor>& tensors, const char* name, size_t floats) {
  const auto found = tensors.find(name);
  const bool fits = found != tensors.end() && found->second.bytes == floats * sizeof(float);
  return fits ? found->second.data : nullptr;
}

}  // namespace

bool ZolvicAiVisionInit(const ZolvicAiVisionConfig* config, void** handle) {
  const std::lock_guard lock(g_mutex);
  *handle = nullptr;
  void* output = Bind(config->outputs, "output", 2 * kPixels);
  if (g_script.fail_init || config->model != "humanSegPreview" || !output ||
      !Bind(config->inputs, "data", kInputFloats)) {
    return false;
  }
  g_handles.insert(output);
  *handle = output;
  return true;
}

bool ZolvicAiVisionProcess(const ZolvicAiVisionRequest* request) {
  const std::lock_guard lock(g_mutex);
  if (g_script.fail_process || g_handles.count(request->handle) == 0) return false;

  auto* scores = static_cast<float*>(request->handle);
  const bool scripted = g_script.person_scores.size() == kPixels;
  for (size_t i = 0; i < kPixels; ++i) {
    const float person = scripted ? g_script.person_scores[i] : 0.0F;
    scores[2 * i] = 1 - person;
    scores[2 * i + 1] = person;
  }
  ++g_processed;
  return true;
}

bool ZolvicAiVisionFree(const ZolvicAiVisionRequest* request) {
  const std::lock_guard lock(g_mutex);
  return g_handles.erase(request->handle) != 0;
}

namespace stand_in {

void ScriptSegmentation(const SegmentationScript& script) {
  const std::lock_guard lock(g_mutex);
  g_script = script;
  g_processed = 0;
}

int SegmentedFrames() {
  const std::lock_guard lock(g_mutex);
  return g_processed;
}

int OpenSegmentationHandles() {
  const std::lock_guard lock(g_mutex);
  return static_cast<int>(g_handles.size());
}

}  // namespace stand_in
