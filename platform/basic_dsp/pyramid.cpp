/*
 * Unpacks pyramid calls and runs the cores on them. A single step takes both geometries from the
 * parameter block, while a build takes its levels from their records and checks them against sizes
 * halved from the source. `kGroup` registers the decoders by name as the library loads, and a
 * failed check throws, which ends the call.
 */
#include "basic/mat/core/operands.h"
#include "basic/pyramids/build_back_ends.h"
#include "basic/pyramids/cdsp/params.h"
#include "basic/pyramids/step_back_ends.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <typename T>
ZolvicMat MatOf(const Buffer& buffer, ZolvicSize size, int pitch) {
  return MatOver(buffer.Plane<T>(size.w, size.h, pitch));
}

template <typename T, PyramidStep* kStep>
void Step(const Call& call) {
  const auto p = call.Params<ZolvicPyramidCdspParam>(1, 1);
  Expect(p.ksize == 5);
  const ZolvicMat src = MatOf<T>(call.in[0], p.src_size, p.src_pitch);
  ZolvicMat dst = MatOf<T>(call.out[0], p.dst_size, p.dst_pitch);
  ExpectOk(kStep(&src, &dst, static_cast<ZolvicBorderType>(p.border), p.ksize, {}));
}

// The operands of a build whose outputs are the levels from `first` on.
template <typename T>
struct Build {
  Build(const Call& call, int first) : p(call.Params<ZolvicBuildPyramidCdspParam>()) {
    Expect(p.ksize == 5 && p.level_count >= 2 && call.in.size() == 1 &&
           call.out.size() == static_cast<size_t>(p.level_count - first));
    src = MatOf<T>(call.in[0], p.src_size, p.src_pitch);
    ZolvicSize size = first == 0 ? p.src_size : HalfSize(p.src_size);
    for (const Buffer& buffer : call.out) {
      // With `first` at 1, a 64x48 source needs outputs of 32x24, then 16x12, and so on.
      Expect(HasShape(levels.emplace_back(buffer.Mat(kElemTypeOf<T>)), size, 1));
      size = HalfSize(size);
    }
    // Level 1 is at index 1 when level 0 is an output too, else at index 0. The check of
    // `level_count` above ensures that it exists.
    Expect(levels[1 - first].pitch == p.level1_pitch);
  }

  // Gauss and Laplacian unpack these members by position, so their order matters.
  ZolvicBuildPyramidCdspParam p;
  ZolvicMat src{};
  std::vector<ZolvicMat> levels;
};

template <typename T>
void Gauss(const Call& call) {
  const auto [p, src, halves] = Build<T>(call, 1);
  // Level 0 is the source itself here, so one level fewer is built.
  ExpectOk(BuildGaussLevels(src, halves.data(), p.level_count - 1,
                            static_cast<ZolvicBorderType>(p.border), p.sigma,
                            static_cast<float>(p.border_value)));
}

void Laplacian(const Call& call) {
  const auto [p, src, levels] = Build<uint8_t>(call, 0);
  // The core is not told the border, so a different one has to be refused here.
  Expect(p.border == ZOLVIC_BORDER_REFLECT_101 && p.level1_size == levels[1].size());
  ExpectOk(BuildLaplacianLevels(src, levels.data(), p.level_count, p.ksize, p.sigma));
}

const Operations kGroup = {
    {"pyramid:pyramid_down5x5u8", Step<uint8_t, ZolvicPyramidDownNone>},
    {"pyramid:pyramid_down5x5u16", Step<uint16_t, ZolvicPyramidDownNone>},
    {"pyramid:pyramid_up5x5u8", Step<uint8_t, ZolvicPyramidUpNone>},
    {"pyramid:pyramid_up5x5u16", Step<uint16_t, ZolvicPyramidUpNone>},
    {"build_pyramid:build_pyramid_5x5_u8", Gauss<uint8_t>},
    {"build_pyramid:build_pyramid_5x5_u16", Gauss<uint16_t>},
    {"build_lpyramid:build_lpyramid5x5u8", Laplacian},
};

}  // namespace
}  // namespace zolvic::dsp
