// TP10 and P010 images as one-channel integer images over the same memory, and the built-in
// functions that reach their samples.
//
// TP10 here is tight rows of 32-bit words with three samples each, lowest first: the luma rows,
// then half as many rows of U, V pairs.
#include "layer.h"

namespace adreno {

const char kTenBitBuiltIns[] = R"cl(
float tp10_sample(read_only image2d_t image, sampler_t sampler, int index, int row) {
  const uint word = read_imageui(image, sampler, (int2)(index / 3, row)).x;
  return (word >> index % 3 * 10 & 1023) / 1023.0f;
}

float4 qcom_read_imagef_2x2(read_only image2d_t image, sampler_t sampler, float2 at,
                            int component) {
  int x = (int)at.x, y = (int)at.y, next = 1;
  if (component > 0) {
    x = x / 2 * 2 + component - 1;
    y = get_image_height(image) / 3 * 2 + y / 2;
    next = 2;
  }
  return (float4)(tp10_sample(image, sampler, x, y + 1),
                  tp10_sample(image, sampler, x + next, y + 1),
                  tp10_sample(image, sampler, x + next, y), tp10_sample(image, sampler, x, y));
}

void qcom_write_imagefv_4x1_n10p00(write_only image2d_t image, int2 at, const float* samples) {
  for (int i = 0; i < 4; ++i) {
    write_imageui(image, at + (int2)(i, 0), (uint4)(convert_uint_rte(samples[i] * 1023) << 6));
  }
}

void qcom_write_imagefv_2x1_n10p01(write_only image2d_t image, int2 at, const float2* pairs) {
  const float samples[4] = {pairs[0].x, pairs[0].y, pairs[1].x, pairs[1].y};
  qcom_write_imagefv_4x1_n10p00(image, (int2)(2 * at.x, at.y), samples);
}
)cl";

size_t TenBitRowPitch(cl_channel_order order, size_t width) {
  if (order == kClOrderTp10) return RoundUp(width, 3) / 3 * sizeof(cl_uint);
  return RoundUp(width, stand_in::GetGpu().image_pitch_align) * sizeof(cl_ushort);
}

size_t MakeTenBitImagePlain(cl_image_format& format, cl_image_desc& desc) {
  const cl_channel_order order = format.image_channel_order;
  format = {CL_R, CL_UNSIGNED_INT16};
  desc.image_row_pitch = TenBitRowPitch(order, desc.image_width);
  const size_t luma_rows = RoundUp(desc.image_height, kClP010RowAlign);
  if (order == kClOrderTp10) {
    format.image_channel_data_type = CL_UNSIGNED_INT32;
    desc.image_width = desc.image_row_pitch / sizeof(cl_uint);
    desc.image_height += desc.image_height / 2;
  }
  if (order == kClOrderP010) desc.image_height = luma_rows * 3 / 2;
  if (order != kClOrderP010Uv) return 0;
  desc.image_height /= 2;
  return luma_rows * desc.image_row_pitch;
}

}  // namespace adreno
