// The border rules of the filters that make their own border: the codes of the constant and the
// reflect-101 rule (any other replicates), and where in a line of `size` pixels the pixel at `i`
// is read from under a rule other than the constant.
#ifndef BORDERS_CL
#define BORDERS_CL

#define CONSTANT 1
#define REFLECT_101 3

int Inside(int i, int size, int border) {
  if (border == REFLECT_101) i = i < 0 ? -i : min(i, 2 * (size - 1) - i);
  return clamp(i, 0, size - 1);
}

#endif
