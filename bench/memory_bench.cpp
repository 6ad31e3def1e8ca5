#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "basic/utils/memory.h"
#include "basic/utils/plane_view.h"
#include "bench.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  // A frame's planes as the host gives them (rows without padding) and as the engine holds them
  // (rows of a multiple of 128 bytes), copied in, out and between engine images.
  constexpr int kWidth = 1440, kFrameRows = 1080 * 3 / 2, kEnginePitch = 1536;
  const auto frame = [](int pitch) {
    return std::make_shared<std::vector<uint8_t>>(size_t{1} * pitch * kFrameRows, uint8_t{7});
  };
  const auto copy = [](const std::shared_ptr<std::vector<uint8_t>>& from, int from_pitch,
                       const std::shared_ptr<std::vector<uint8_t>>& to, int to_pitch, int rows) {
    return [=] {
      CopyPlane(PlaneView<const uint8_t>{from->data(), kWidth, rows, 1, from_pitch},
                PlaneView<uint8_t>{to->data(), kWidth, rows, 1, to_pitch});
      return 0;
    };
  };
  const auto host = frame(kWidth), host_out = frame(kWidth), engine = frame(kEnginePitch),
             engine_job = frame(kEnginePitch);
  AddColdRow("memory/copy_frame_in_cold", copy(host, kWidth, engine, kEnginePitch, kFrameRows));
  AddColdRow("memory/copy_frame_out_cold", copy(host_out, kWidth, host, kWidth, kFrameRows));
  AddColdRow("memory/copy_luma_hand_off_cold",
             copy(engine, kEnginePitch, engine_job, kEnginePitch, kFrameRows * 2 / 3));
  // A plane at the depth's size handed between engine images, as the main thread's smaller copies
  // go: through the caches, into lines that no cache of this core holds.
  constexpr int kDepthWidth = 720, kDepthRows = 540, kDepthPitch = 768;
  AddColdRow("memory/copy_depth_plane_cold", [=] {
    CopyPlane(PlaneView<const uint8_t>{engine->data(), kDepthWidth, kDepthRows, 1, kDepthPitch},
              PlaneView<uint8_t>{engine_job->data(), kDepthWidth, kDepthRows, 1, kDepthPitch});
    return 0;
  });

  // ION blocks as the blur stage makes its temporaries on every job: three of the length that it
  // asks most often at 1440x1080 got, filled and freed, so that each takes a freed buffer's pages
  // again, zeroed.
  AddRow("memory/ion_blocks_3x1636864", [] {
    constexpr size_t kBytes = 1636864;
    std::vector<void*> blocks;
    for (int block = 0; block < 3; ++block) {
      void* bytes = ZolvicAllocateIon(kBytes);
      if (!bytes) return -1;
      std::memset(bytes, block + 1, kBytes);
      blocks.push_back(bytes);
    }
    for (void* block : blocks) ZolvicFree(block);
    return 0;
  });
});

}  // namespace
}  // namespace zolvic
