// One work item judges one point, against the map of each point's index at its place.
kernel void FillJudgementkernelBuffer(global const int* points, global const int* map,
                                      global uchar* flags, int height, int width, int win_size,
                                      int left_gap, int right_gap, int count) {
  const int i = get_global_id(0);
  if (i >= count || get_global_id(1) != 0) return;
  const int2 p = vload2(i, points);
  const int w = win_size;
  bool passes = p.x >= max(left_gap, w + 1) && p.x <= min(right_gap, width - w - 1) &&
                p.y >= w + 1 && p.y <= height - w - 1;
  for (int dy = -w; passes && dy <= w; ++dy) {
    global const int* centre = map + (size_t)(p.y + dy) * width + p.x;
    passes = sub_sat(centre[w], centre[-w]) == 2 * w;
  }
  flags[i] = passes;
}
