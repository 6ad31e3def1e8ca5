/*
 * Builds stacks of matrices or images at shrinking sizes and tears them down again. Both public
 * creators wrap the making of one level in a lambda and hand it to a shared template, which
 * allocates the record and fills it octave by octave. The record counts the levels made so far,
 * and deletion goes by that count and by the kind to pick the matching deleter.
 */
#include "basic/pyramids/pyramid.h"

#include "basic/utils/memory.h"

namespace zolvic {
namespace {

float Inverse(float scale) { return scale > 0 ? 1 / scale : 1; }

// The sum is formed in 64 bits, so a side of INT32_MAX does not overflow before scaling. With an
// inverse scale of 0.5, a side of 5 gives 6 * 0.5 = 3.
ZolvicSize Shrink(ZolvicSize size, float inverse_scale) {
  const auto side = [&](int n) {
    return Saturate<int>(static_cast<float>(int64_t{n} + 1) * inverse_scale);
  };
  return {side(size.w), side(size.h)};
}

// A row of 100 pixels with 3 one-byte channels takes 300 bytes and gets a pitch of 384. Both
// products are formed in 64 bits, then clamped to int.
int LevelPitch(int width, int channels, uint32_t elem_type) {
  const int64_t row_length = Saturate<int>(int64_t{width} * channels);
  return Saturate<int>(AlignUp<int64_t>(row_length * ElemBytes(elem_type), 128));
}

template <typename CreateLevel>
ZolvicPyramid* CreatePyramid(ZolvicPyramidKind kind, ZolvicSize size, uint32_t elem_type,
                             int octaves, int extra_layers, float octave_scale, float layer_scale,
                             CreateLevel create_level, CallSite site) {
  ZolvicElemTypeInfo type_info;
  // The looked-up info is not read again; the call turns away an unknown type before anything is
  // allocated.
  if (MatGetElemTypeInfo(elem_type, &type_info) != ZOLVIC_OK) {
    return FailWithNull(ZOLVIC_ERR_UNKNOWN, "get elem type fail", site);
  }
  // No level, or more than an int counts.
  if (octaves < 1 || extra_layers < 0 || extra_layers >= INT32_MAX / octaves) {
    return FailWithNull(ZOLVIC_ERR_BAD_ARG, "arg/param is bad", site);
  }
  const auto fail = [&] {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocateHeap failed", site);
  };
  // The bound above keeps octaves * layers within an int: 2 octaves allow at most 1073741822 extra
  // layers, hence 2147483646 levels.
  const int layers = extra_layers + 1;
  PyramidPtr pyramid(NewRecord<ZolvicPyramid>());
  Block<void*[]> levels = AllocateArray<void*>(static_cast<size_t>(octaves) * layers);
  if (!pyramid || !levels) return fail();
  // The level count rises as they are made, so that a failure deletes just those.
  *pyramid = {octaves, layers, Inverse(octave_scale), Inverse(layer_scale),
              0,       kind,   levels.release()};

  for (int octave = 0; octave < octaves; ++octave) {
    ZolvicSize level_size = size;
    for (int layer = 0; layer < layers; ++layer) {
      void* level = create_level(level_size);
      if (!level) return fail();
      pyramid->levels[pyramid->level_count++] = level;
      level_size = Shrink(level_size, pyramid->inv_layer_scale);
    }
    // The next octave starts from this octave's first size, not from its last layer.
    size = Shrink(size, pyramid->inv_octave_scale);
  }
  return pyramid.release();
}

}  // namespace

ZolvicPyramid* ZolvicCreatePyramidMat(const int shape[3], uint32_t elem_type, int octaves,
                                      int extra_layers, float octave_scale, float layer_scale) {
  if (!shape) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  const auto create_level = [&](ZolvicSize size) {
    const int level_shape[] = {shape[0], size.h, size.w};
    const int pitch[] = {0, 0, LevelPitch(size.w, shape[0], elem_type)};
    return ZolvicCreateMat(3, level_shape, elem_type, pitch, ZOLVIC_LAYOUT_CH_LAST);
  };
  return CreatePyramid(ZOLVIC_PYRAMID_MAT, {shape[2], shape[1]}, elem_type, octaves, extra_layers,
                       octave_scale, layer_scale, create_level,
                       {__LINE__, "ZolvicCreatePyramidMat"});
}

ZolvicPyramid* ZolvicCreatePyramidImg(ZolvicSize size, int channels, ZolvicImgFormat format,
                                      int planar, int octaves, int extra_layers, float octave_scale,
                                      float layer_scale) {
  if (format.code != ZOLVIC_IMG_NUMERIC) {
    return FailWithNull(ZOLVIC_ERR_UNKNOWN, "Only suppport 'ZOLVIC_IMG_NUMERIC' format");
  }
  const auto create_level = [&](ZolvicSize level) {
    // A planar row holds one channel and an interleaved row all of them, so the pitch depends on
    // `planar`.
    return ZolvicCreateImg(level, channels, format, planar,
                           LevelPitch(level.w, planar ? 1 : channels, format.elem_type));
  };
  return CreatePyramid(ZOLVIC_PYRAMID_IMG, size, format.elem_type, octaves, extra_layers,
                       octave_scale, layer_scale, create_level,
                       {__LINE__, "ZolvicCreatePyramidImg"});
}

int ZolvicDeletePyramid(ZolvicPyramid** pyramid) {
  if (!pyramid || !*pyramid) return ZOLVIC_ERR_UNKNOWN;
  const ZolvicPyramid& record = **pyramid;
  if (record.kind != ZOLVIC_PYRAMID_MAT && record.kind != ZOLVIC_PYRAMID_IMG) {
    // Without a known kind no deleter can be chosen, so nothing is freed and the caller's pointer
    // stays as it was.
    Fail(ZOLVIC_ERR_NULL_PTR, "unknown pyr format");
    return ZOLVIC_ERR_UNKNOWN;
  }
  for (int i = 0; i < record.level_count; ++i) {
    if (record.kind == ZOLVIC_PYRAMID_MAT) {
      MatDeleter()(static_cast<ZolvicMat*>(record.levels[i]));
    } else {
      ImgDeleter()(static_cast<ZolvicImg*>(record.levels[i]));
    }
  }
  // The array goes before the record, since `record` refers to the memory that DeleteRecord gives
  // back.
  ZolvicFree(record.levels);
  DeleteRecord(*pyramid);
  *pyramid = nullptr;
  return ZOLVIC_OK;
}

}  // namespace zolvic
