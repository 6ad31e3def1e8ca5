// One work item judges one point. `bounds` holds the first and the last (x, y) that can pass.
kernel void FillJudgementkernelBuffer(global const int* points, global const int* grid,
                                      global uchar* flags, int count, int width, int radius,
                                      int4 bounds) {
  const int i = get_global_id(0);
  if (i >= count || get_global_id(1) != 0) return;
  const int2 p = vload2(i, points);
  bool passes = all(p >= bounds.lo) && all(p <= bounds.hi);
  for (int dy = -radius; passes && dy <= radius; ++dy) {
    global const int* centre = grid + (size_t)(p.y + dy) * width + p.x;
    passes = centre[-radius] != 0 && centre[radius] - centre[-radius] == 2 * radius;
  }
  flags[i] = passes;
}
