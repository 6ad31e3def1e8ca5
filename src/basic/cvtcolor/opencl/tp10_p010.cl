// A work item copies 4 x 4 luma samples and their 2 x 2 chroma pairs; the last blocks of a row
// or column may reach past the images' edges. A quad holds its top row in s3 and s2, its bottom
// row in s0 and s1.
kernel void Tp102P010(read_only image2d_t src_image, write_only image2d_t dest_p010_y,
                      write_only image2d_t dest_p010_uv, sampler_t sampler) {
  const int2 at = 4 * (int2)(get_global_id(0), get_global_id(1));
  if (at.x >= get_image_width(dest_p010_y) || at.y >= get_image_height(dest_p010_y)) return;
  const float2 from = convert_float2(at) + 0.5f;

  for (int row = 0; row < 4; row += 2) {
    const float4 left = qcom_read_imagef_2x2(src_image, sampler, from + (float2)(0, row), 0);
    const float4 right = qcom_read_imagef_2x2(src_image, sampler, from + (float2)(2, row), 0);
    float top[4] = {left.s3, left.s2, right.s3, right.s2};
    float bottom[4] = {left.s0, left.s1, right.s0, right.s1};
    qcom_write_imagefv_4x1_n10p00(dest_p010_y, at + (int2)(0, row), top);
    qcom_write_imagefv_4x1_n10p00(dest_p010_y, at + (int2)(0, row + 1), bottom);
  }

  const float4 u = qcom_read_imagef_2x2(src_image, sampler, from, 1);
  const float4 v = qcom_read_imagef_2x2(src_image, sampler, from, 2);
  float2 top[2] = {(float2)(u.s3, v.s3), (float2)(u.s2, v.s2)};
  float2 bottom[2] = {(float2)(u.s0, v.s0), (float2)(u.s1, v.s1)};
  qcom_write_imagefv_2x1_n10p01(dest_p010_uv, at / 2, top);
  qcom_write_imagefv_2x1_n10p01(dest_p010_uv, at / 2 + (int2)(0, 1), bottom);
}
