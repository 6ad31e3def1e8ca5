#include "bilinear_32.cl"

DEFINE_KERNEL(ResizeBnS32C1, int)
