// The groups "boxfilter", "gaussianblur", "laplacian" and "sobel".
#include "basic/filter/cdsp/blocks.h"
#include "basic/filter/none/box.h"
#include "basic/filter/none/gaussian.h"
#include "basic/filter/none/laplacian.h"
#include "basic/filter/none/sobel.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <typename Stencil, auto kApply = ApplyStencil<Stencil>, typename Block>
void Filter(const Call& call, const Block& p, Stencil stencil,
            ZolvicBorderType border = ZOLVIC_BORDER_REPLICATE) {
  using Src = typename Stencil::Src;
  constexpr int r = Stencil::kSize / 2;
  const auto src = call.in[0].Plane<const Src>(p.width, p.height, p.src_pitch);
  const auto dst = call.out[0].Plane<typename Stencil::Dst>(p.width, p.height, p.dst_pitch);

  std::vector<Src> pixels(static_cast<size_t>(p.width + 2 * r) * (p.height + 2 * r));
  const auto bordered = TightPlane(pixels.data(), p.width + 2 * r, p.height + 2 * r);
  const ZolvicMat in = MatOver(src);
  ZolvicMat out = MatOver(bordered);
  ExpectOk(MatMakeBorderNone(&in, &out, r, r, r, r, border, 0, 0, 0, 0));
  kApply(bordered, dst, stencil);
}

template <typename T, int kSize, ZolvicBorderType kBorder = ZOLVIC_BORDER_REPLICATE>
void DecodeBox(const Call& call) {
  using Stencil = Box<T, kSize>;
  Filter<Stencil, ApplySeparable<Stencil>>(call, call.Params<CdspBoxBlock>(1, 1), {}, kBorder);
}

template <int kSize>
void DecodeGaussian(const Call& call) {
  using Stencil = Gaussian<kSize>;
  const auto p = call.Params<CdspGaussianBlock>(1, 1);
  Expect(p.ksize == kSize);
  Filter<Stencil, ApplySeparable<Stencil>>(call, p, Stencil(SnapSigma(p.sigma, p.sigma)));
}

template <int kAperture>
void DecodeLaplacian(const Call& call) {
  const auto p = call.Params<CdspLaplacianBlock>(1, 1);
  if (p.scale_abs) return Filter(call, p, Laplacian<kAperture, true>());
  Filter(call, p, Laplacian<kAperture, false>());
}

template <typename Src, typename Dst>
void DecodeSobelOf(const Call& call, const CdspSobelBlock& p) {
  Expect(call.in[0].type() == kElemTypeOf<Src> && call.out[0].type() == kElemTypeOf<Dst>);
  if (p.dx == 1) return Filter(call, p, Sobel<Src, Dst, 3, kAxisX>{1});
  Expect(p.dy == 1);
  Filter(call, p, Sobel<Src, Dst, 3, kAxisY>{1});
}

// The element types come from the matrices' records.
void DecodeSobel(const Call& call) {
  const auto p = call.Params<CdspSobelBlock>(1, 1);
  if (call.out[0].type() == ZOLVIC_MAT_S16) return DecodeSobelOf<uint8_t, int16_t>(call, p);
  if (call.in[0].type() == ZOLVIC_MAT_U8) return DecodeSobelOf<uint8_t, float>(call, p);
  DecodeSobelOf<float, float>(call, p);
}

const Operations kGroups = {
    {"boxfilter:boxfilter3x3", DecodeBox<uint8_t, 3>},
    {"boxfilter:boxfilter5x5", DecodeBox<uint8_t, 5>},
    {"boxfilter:boxfilter7x7", DecodeBox<uint8_t, 7>},
    {"boxfilter:boxfilter9x9", DecodeBox<uint8_t, 9>},
    {"boxfilter:boxfilter11x11", DecodeBox<uint8_t, 11>},
    {"boxfilter:boxfilter5x5u16", DecodeBox<uint16_t, 5, ZOLVIC_BORDER_REFLECT_101>},
    {"gaussianblur:gaussianblur3x3", DecodeGaussian<3>},
    {"gaussianblur:gaussianblur5x5", DecodeGaussian<5>},
    {"gaussianblur:gaussianblur7x7", DecodeGaussian<7>},
    {"gaussianblur:gaussianblur9x9", DecodeGaussian<9>},
    {"gaussianblur:gaussianblur11x11", DecodeGaussian<11>},
    {"gaussianblur:gaussianblur13x13", DecodeGaussian<13>},
    {"gaussianblur:gaussianblur15x15", DecodeGaussian<15>},
    {"laplacian:laplacian1x1", DecodeLaplacian<1>},
    {"laplacian:laplacian3x3", DecodeLaplacian<3>},
    {"laplacian:laplacian5x5", DecodeLaplacian<5>},
    {"laplacian:laplacian7x7", DecodeLaplacian<7>},
    {"sobel:sobel3x3", DecodeSobel},
};

}  // namespace
}  // namespace zolvic::dsp
