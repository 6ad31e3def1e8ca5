// LoadBytesN: N bytes from `offset`, widened to 16 bits. Where they would pass `end`, the end of
// the source, only those before `row_end` are read, and the rest are zero.
#define LOAD_BYTES(N)                                                                    \
  ushort##N LoadBytes##N(global const uchar* src, int offset, int row_end, int end) {   \
    if (offset + N <= end) return convert_ushort##N(vload##N(0, src + offset));          \
    uchar bytes[N];                                                                      \
    for (int k = 0; k < N; ++k) bytes[k] = offset + k < row_end ? src[offset + k] : 0;   \
    return convert_ushort##N(vload##N(0, bytes));                                        \
  }
