// The bokeh algorithm library. Every `void*` is a ZolvicImg or a ZolvicMat. Operations may run
// on one handle from several threads at once. On the portable and NEON targets every failure
// inside an operation comes back as -1.
#pragma once

#include <vector>

#include "algos/bokeh/core/params.h"

struct ZolvicBokehHandle;

namespace zolvic {

enum ZolvicBokehTargetId : uint32_t {
  ZOLVIC_BOKEH_TARGET_NONE,
  ZOLVIC_BOKEH_TARGET_ARM,
  ZOLVIC_BOKEH_TARGET_QCOM_SM8250,
};

struct ZolvicBokehInitParam {
  uint32_t thread_num;
  uint32_t target;
  uint32_t cfg2;  // Unused.
};

ZolvicBokehHandle* ZolvicBokehInit(const ZolvicBokehInitParam* cfg, int* err);
int ZolvicBokehUnit(ZolvicBokehHandle** handle);
const char* ZolvicBokehGetVer(ZolvicBokehHandle* handle);
int ZolvicBokehSetProfiling(ZolvicBokehHandle* handle, uint32_t on);

// A U8 map holds 255 for `min_disp`, less for larger disparities, and 0 where there is none; an
// S16 map holds 1/256 pixels. `cost` is S32 or null. `dy0` and `dy1` count valid rows in memory
// above and below the images. `buffer` is the CPU kernels' working memory, which they do not
// check: with s the window, H the height and D the disparities, at least
// (s + 2 + H) * D * (s + 2) + 4 * ((s + 2 + H) + D + (s + 2 + H) * D) + 264 bytes for each thread
// of the handle.
int ZolvicFindStereoCorrespondenceBM(ZolvicBokehHandle* handle, const void* left, const void* right,
                                     void* disparity, void* cost, const ZolvicStereoBMParam* param,
                                     void* buffer, int dy0, int dy1);

// The mean over each pixel's own disc, by U16 weights.
int ZolvicBokehGatherBlur(ZolvicBokehHandle* handle, const void* src, const void* weight,
                          const ZolvicGatherBlurTable* table, const void* radius,
                          const ZolvicGatherBlurParam* param, void* dst);

// 255 times the source's sum over each pixel's disc, divided by the mask's.
int ZolvicBokehDiskBlur(ZolvicBokehHandle* handle, const void* src, const void* mask,
                        const void* radius, void* dst, const ZolvicDiskBlurParam* param);

// Each pixel spreads over its own disc, as in a lens.
int ZolvicBokehGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table);
int ZolvicBokehScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                           const void* src, const void* weight, const void* radius,
                           const void* kernel_map, const ZolvicScatterBlurParam* param, void* dst);

// Blurs the background of a small image under a person mask and blends it into the full image.
int ZolvicPreviewBlurWithMask(ZolvicBokehHandle* handle, const void* mask, const void* image,
                              void* background_weight, void* background, void* blurred_weight,
                              void* blurred_background, const void* full_image, void* composite,
                              void* composite_up, const void* blend_mask, void* dst, uint32_t ksize,
                              const uint32_t* impl, float sigma);

// Edge-preserving smoothing. `sigma_s` must be a whole multiple of `sigma_r`.
int ZolvicDTFilter(ZolvicBokehHandle* handle, const void* src, void* dst, uint32_t iterations,
                   float sigma_s, float sigma_r);
int ZolvicBokehWlsSpatialFilter(ZolvicBokehHandle* handle, const void* input, const void* guide,
                                void* output, uint8_t lambda, float sigma);

// Moves the fine detail of the second 4:2:0 image's luma into the first's.
int ZolvicBokehNoise(ZolvicBokehHandle* handle, void* first, const void* second,
                     const ZolvicBokehNoiseParam* param);

int ZolvicSharedMatting(ZolvicBokehHandle* handle, const void* image, const void* trimap,
                        const ZolvicSharedMattingParam* param, void* matte, void* confidence);

// Appends corresponding points of two unpadded grey images to the lists; -1 when there are none.
int ZolvicMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                     uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                     const ZolvicMatchPointParam* param, std::vector<ZolvicMatchedPoint>* points1,
                     std::vector<ZolvicMatchedPoint>* points2);

// Writes a (lattice key, pixel index) pair for each pixel, in runs sorted by key.
int ZolvicBokehThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                               ZolvicSplatParam* param, uint32_t* pairs);

// Numbers the occupied cells of a grid of blocks and value bins, and adds them to `cell_count`.
int ZolvicBokehHashOrderedCoord(ZolvicBokehHandle* handle, const void* const* src,
                                uint32_t block_shift, const uint32_t* value_shift, void* keys,
                                uint32_t* cell_count, void* cells, const uint32_t* impl);

// Keeps those (x, y) of a raster-ordered list whose square neighbourhood is all in the list.
int ZolvicFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                        uint32_t height, int width, int radius, int x_min, int x_max, int count,
                        int32_t* out_count, const uint32_t* impl);

int ZolvicLUT(ZolvicBokehHandle* handle, const void* src, const void* lut, void* dst,
              const uint32_t* impl);

// Drags bright pixels of an NV12 or NV21 image along arcs or spirals.
int ZolvicDynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param);

}  // namespace zolvic
