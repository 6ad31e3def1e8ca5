// As the host's record of the same name.
typedef struct {
  int width, height;
  int src_pitch, mask_pitch, dst_pitch;
  int centre_x, centre_y;
  int stretch;
  int mask_threshold, sample_threshold;  // Both 0 without a mask.
  float angle, gain;
  short sine[34];
} SpotArgs;

// 32768 units make a turn.
float FixedSine(const SpotArgs* a, uint units) {
  const uint phase = units & 0x2000 ? ~units : units;
  const int low = a->sine[phase >> 8 & 31];
  const int high = a->sine[(phase >> 8 & 31) + 1];
  const int value = low + ((high - low) * (int)(phase & 255) >> 8);
  return (units & 0x4000 ? -value : value) * (1.0f / 32767);
}

float PolarAngle(float2 d) {
  const float2 size = fabs(d);
  const float c = min(size.x, size.y) / (max(size.x, size.y) + 2.220446e-16f);
  const float c2 = c * c;
  const float octant = c * (0.999787f + c2 * (-0.325808f + c2 * (0.155578f - 0.044326f * c2)));
  const float quadrant = size.y > size.x ? M_PI_2_F - octant : octant;
  return copysign(d.x < 0 ? M_PI_F - quadrant : quadrant, d.y);
}

// Raises `*luma` to the brightest sample on the arc of the pixel `at`, and notes where that lies.
void Brighten(const SpotArgs* a, bool spiral, global const uchar* src, global const uchar* mask,
              int2 at, global uchar* luma, int2* found) {
  const float2 centre = (float2)(a->centre_x, a->centre_y);
  const float2 d = convert_float2(at) - centre;
  float radius = length(d);
  const float arc = fabs(radius * a->angle) * a->gain;
  const int samples = convert_int_sat(arc + 1);
  const float start = PolarAngle(d) - a->angle * a->stretch;
  if (spiral) radius -= arc * a->stretch;

  uchar best = *luma;
  for (int i = 1; i <= samples; ++i) {
    if (spiral) radius -= 1;
    const uint units = convert_int_sat((start - a->angle / samples * i) * 5215.193580f);
    const float2 direction = (float2)(FixedSine(a, units + 0x2000), FixedSine(a, units));
    const int2 p = convert_int2_sat(round(centre + radius * direction));
    if (p.x < 0 || p.y < 0 || p.x >= a->width - 1 || p.y >= a->height - 1) continue;
    const uchar sample = src[p.y * a->src_pitch + p.x];
    if (sample > best && mask[p.y * a->mask_pitch + p.x] >= a->sample_threshold) {
      best = sample;
      *found = p;
    }
  }
  *luma = best;
}

// One work item draws 2 x 2 pixels and their chroma pair, which lies under the luma rows.
void DrawBlock(const SpotArgs* a, bool spiral, global const uchar* src, global const uchar* mask,
               global uchar* dst) {
  const int2 corner = 2 * (int2)(get_global_id(0), get_global_id(1));
  if (corner.x >= a->width || corner.y >= a->height) return;
  int2 found = -1;
  for (int i = 0; i < 4; ++i) {
    const int2 at = corner + (int2)(i & 1, i >> 1);
    if (mask[at.y * a->mask_pitch + at.x] < a->mask_threshold) continue;
    Brighten(a, spiral, src, mask, at, dst + at.y * a->dst_pitch + at.x, &found);
  }
  if (found.x < 0) return;
  vstore2(vload2(found.x / 2, src + (a->height + found.y / 2) * a->src_pitch), corner.x / 2,
          dst + (a->height + corner.y / 2) * a->dst_pitch);
}

kernel void DynSpotSpinkernelBuffer(global const uchar* src, global const uchar* mask,
                                    global uchar* dst, SpotArgs args) {
  DrawBlock(&args, false, src, mask, dst);
}

kernel void DynSpotSpiralkernelBuffer(global const uchar* src, global const uchar* mask,
                                      global uchar* dst, SpotArgs args) {
  DrawBlock(&args, true, src, mask, dst);
}
