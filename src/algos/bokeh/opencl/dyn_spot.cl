// A quarter wave in 32 segments, in Q15.
constant short kSine[33] = {0,     1607,  3211,  4807,  6392,  7961,  9511,  11038, 12539,
                            14009, 15446, 16845, 18204, 19519, 20787, 22004, 23169, 24278,
                            25329, 26318, 27244, 28105, 28897, 29621, 30272, 30851, 31356,
                            31785, 32137, 32412, 32609, 32727, 32767};

// What every work item derives from the kernel's arguments. All three images have one pitch.
typedef struct {
  int width, height, pitch;
  float2 centre;
  float angle;  // Of one stretch, in radians.
  int stretch;  // How many went before.
  float step_factor;
  uchar mask_thd_dst, mask_thd_src;
} SpotArgs;

SpotArgs MakeSpotArgs(float degree, float step_factor, ushort proc_period, uchar mask_thd_dst,
                      uchar mask_thd_src, int cx, int cy, ushort loop_cnt, int height, int width,
                      int pitch) {
  SpotArgs a;
  a.width = width;
  a.height = height;
  a.pitch = pitch;
  const bool inside = cx >= 0 && cx < width && cy >= 0 && cy < height;
  a.centre = inside ? (float2)(cx, cy) : (float2)(width / 2, height / 2);
  a.angle = fmod(degree, 360.0f) * 3.14159f / 180;
  // No period draws the first stretch on every frame.
  a.stretch = proc_period ? loop_cnt / proc_period : 0;
  a.step_factor = step_factor;
  a.mask_thd_dst = mask_thd_dst;
  a.mask_thd_src = mask_thd_src;
  return a;
}

// 32768 units make a turn.
float FixedSine(uint units) {
  const uint phase = units & 0x2000 ? ~units : units;
  const int low = kSine[phase >> 8 & 31];
  const int high = kSine[(phase >> 8 & 31) + 1];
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
  const float2 centre = a->centre;
  const float2 d = convert_float2(at) - centre;
  float radius = length(d);
  // The step count before truncation, one more than the arc's length.
  const float arc = fabs(radius * a->angle) * a->step_factor + 1;
  const int samples = convert_int_sat(arc);
  const float start = PolarAngle(d) - a->angle * a->stretch;
  if (spiral) radius -= (arc - 1) * a->stretch;

  // Each sample is one step on from the one before, the first one step on from the start.
  const float step = -a->angle / samples;
  float phase = start;
  uchar best = *luma;
  for (int i = 0; i < samples; ++i) {
    if (spiral) radius -= 1;
    phase += step;
    const uint units = convert_int_sat(phase * 5215.193580f);
    const float2 direction = (float2)(FixedSine(units + 0x2000), FixedSine(units));
    const int2 p = convert_int2_sat(round(centre + radius * direction));
    if (p.x < 0 || p.y < 0 || p.x >= a->width - 1 || p.y >= a->height - 1) continue;
    const uchar sample = src[p.y * a->pitch + p.x];
    if (sample > best && mask[p.y * a->pitch + p.x] >= a->mask_thd_src) {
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
    if (mask[at.y * a->pitch + at.x] < a->mask_thd_dst) continue;
    Brighten(a, spiral, src, mask, at, dst + at.y * a->pitch + at.x, &found);
  }
  if (found.x < 0) return;
  vstore2(vload2(found.x / 2, src + (a->height + found.y / 2) * a->pitch), corner.x / 2,
          dst + (a->height + corner.y / 2) * a->pitch);
}

kernel void DynSpotSpinkernelBuffer(global const uchar* src, global const uchar* mask,
                                    global uchar* dst, float degree, float step_factor,
                                    ushort proc_period, uchar mask_thd_dst, uchar mask_thd_src,
                                    int cx, int cy, ushort loop_cnt, int height, int width,
                                    int pitch) {
  const SpotArgs args = MakeSpotArgs(degree, step_factor, proc_period, mask_thd_dst, mask_thd_src,
                                     cx, cy, loop_cnt, height, width, pitch);
  DrawBlock(&args, false, src, mask, dst);
}

kernel void DynSpotSpiralkernelBuffer(global const uchar* src, global const uchar* mask,
                                      global uchar* dst, float degree, float step_factor,
                                      ushort proc_period, uchar mask_thd_dst, uchar mask_thd_src,
                                      int cx, int cy, ushort loop_cnt, int height, int width,
                                      int pitch) {
  const SpotArgs args = MakeSpotArgs(degree, step_factor, proc_period, mask_thd_dst, mask_thd_src,
                                     cx, cy, loop_cnt, height, width, pitch);
  DrawBlock(&args, true, src, mask, dst);
}
