// One work item judges one point, against the map of each point's index at its place. A window
// beyond the int range fits no image.
kernel void FillJudgementkernelBuffer(global const int* points, global const int* map,
                                      global uchar* flags, int height, int width, int win_size,
                                      int left_gap, int right_gap, int count) {
  const int i = get_global_id(0);
  if (i >= count || get_global_id(1) != 0) return;
  const int2 p = vload2(i, points);
  const int w = win_size;
  // x >= max(left_gap, w + 1), x <= min(right_gap, width - w - 1), and so for y, without overflow.
  bool passes = w >= 0 && p.x >= left_gap && p.x > w && p.x <= right_gap && p.x < width - w &&
                p.y > w && p.y < height - w;
  for (int dy = -w; passes && dy <= w; ++dy) {
    global const int* centre = map + (size_t)(p.y + dy) * width + p.x;
    passes = sub_sat(centre[w], centre[-w]) == 2 * w;
  }
  flags[i] = passes;
}
