// The build options choose a member of a family: its kernels' names, RADIUS and its types.
#define SIZE (2 * RADIUS + 1)

#define PASTE(a, b) a##b
#define JOIN(a, b) PASTE(a, b)
