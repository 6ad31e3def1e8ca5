#include "bilinear_32.cl"

DEFINE_KERNEL(ResizeBnU32C1, uint)
