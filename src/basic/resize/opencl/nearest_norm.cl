#include "nearest_index.cl"

// dst_align is in floats.
kernel void ResizeNormNnU8C3(global const uchar* src, global float* dst, NEAREST_PARAMETERS,
                             float recpe_norm) {
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= dst_width || y >= dst_height) return;
  const float3 pixel = convert_float3(vload3(SOURCE_COLUMN(x), SOURCE_ROW(src, y)));
  vstore3(pixel * recpe_norm, x, dst + mul24(y, dst_align));
}
