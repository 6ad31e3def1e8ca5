// The engine's matrix: channels, rows and columns of one element type.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "basic/utils/plane_view.h"
#include "basic/utils/status.h"

namespace zolvic {

// A flag word is a layout, a kind and a memory ORed together.
enum ZolvicMatFlag : int32_t {
  ZOLVIC_LAYOUT_CH_FIRST = 0,  // One plane for each channel.
  ZOLVIC_LAYOUT_CH_LAST = 1,   // Interleaved.
  ZOLVIC_MAT_KIND_IMG = 0 << 2,
  ZOLVIC_MAT_KIND_NUMERIC = 1 << 2,
  ZOLVIC_MAT_MEM_DEFAULT = 0 << 5,  // ION.
  ZOLVIC_MAT_MEM_CL = 1 << 5,
  ZOLVIC_MAT_MEM_HEAP = 2 << 5,
  ZOLVIC_MAT_MEM_MASK = 3 << 5,
  ZOLVIC_MAT_MARKER = 0x12000,
};

union ZolvicMatShape {
  struct {
    int32_t c, h, w;
  } img;
};

// A copy of the header is a view that holds no reference. A const header may have writable data.
struct ZolvicMat {
  int channels() const { return shape.img.c; }
  int height() const { return shape.img.h; }
  int width() const { return shape.img.w; }
  ZolvicSize size() const { return {width(), height()}; }
  int type() const { return static_cast<int>(elem_type); }
  int layout() const { return static_cast<int>(flag & 3); }
  int kind() const { return static_cast<int>(flag & 7 << 2); }
  bool planar() const { return layout() == ZOLVIC_LAYOUT_CH_FIRST; }
  bool empty() const { return channels() < 1 || height() < 1 || width() < 1; }

  uint32_t flag;
  ZolvicMatShape shape;
  int32_t pitch;   // Bytes from row to row.
  int32_t c_step;  // Bytes from plane to plane; 0 when interleaved.
  int32_t dims;    // Always 3.
  uint32_t elem_type;
  uint8_t* data;
  uint64_t data_bytes;  // Whole pitches, so the last row of a crop may reach past its block.
  uint8_t* raw;         // The block, unless the data is the caller's.
  uint64_t raw_bytes;
  int32_t* ref_count;  // Behind the block's data, so maybe unaligned: read it by copy. Not atomic.
  ZolvicMemInfo mem_info;
};

using ZolvicElemPrinter = void (*)(std::FILE* stream, const void* data, int count);

struct ZolvicElemTypeInfo {
  uint32_t id;
  uint32_t bytes;
  ZolvicElemPrinter printer;
  char name[128];
};

int MatGetElemTypeInfo(uint32_t elem_type, ZolvicElemTypeInfo* out);
int MatPrintData(const void* data, uint32_t elem_type, uint32_t count);
int ZolvicGetMatElemBytes(const ZolvicMat* mat);

// 0 for what is no element type.
int ElemBytes(uint32_t elem_type);

template <typename T>
inline constexpr int kElemTypeOf = std::is_floating_point_v<T>
                                       ? (sizeof(T) == 4 ? 8 : 9)
                                       : 2 * __builtin_ctz(sizeof(T)) + std::is_signed_v<T>;

// `shape` is {c, h, w}. Of `pitch`, which may be null, the third entry asks for a wider row.
// New data reads as 0. Null `data` allocates; other data stays the caller's.
int MatInitHeader(ZolvicMat* mat, int dims, const int shape[3], uint32_t elem_type,
                  const int pitch[3], uint32_t flag);
int MatInitData(ZolvicMat* mat, void* data);
int ZolvicInitMat(ZolvicMat* mat, int dims, const int shape[3], uint32_t elem_type,
                  const int pitch[3], uint32_t flag, void* data);
ZolvicMat* ZolvicCreateMat(int dims, const int shape[3], uint32_t elem_type, const int pitch[3],
                           uint32_t flag);
int ZolvicDeleteMat(ZolvicMat** mat);

// Without `deep` the result shares the data. Headers that share data belong to one thread.
ZolvicMat* ZolvicCloneMat(const ZolvicMat* src, int deep);
ZolvicMat* ZolvicCropMat(const ZolvicMat* src, int deep, ZolvicPoint origin, ZolvicSize size);

// Fills `dst` from the window of `src` at `offset`.
int ZolvicCopyMat(const ZolvicMat* src, ZolvicMat* dst, ZolvicPoint offset);
int ZolvicReshapeMat(ZolvicMat* mat, const int shape[3]);
int ZolvicMatSetMemInfo(ZolvicMat* mats, const ZolvicMemInfo* infos, int n);
int MatRefCount(const ZolvicMat& mat);

struct MatDeleter {
  void operator()(ZolvicMat* mat) const { ZolvicDeleteMat(&mat); }
};
using MatPtr = std::unique_ptr<ZolvicMat, MatDeleter>;

// With tight rows, or null. By default interleaved and in ION memory, as the GPU and DSP need it.
MatPtr CreateMat(ZolvicSize size, int channels, uint32_t elem_type,
                 uint32_t flag = ZOLVIC_LAYOUT_CH_LAST);

// For what only the CPU touches.
inline MatPtr CreateScratchMat(ZolvicSize size, int channels, uint32_t elem_type) {
  return CreateMat(size, channels, elem_type, ZOLVIC_LAYOUT_CH_LAST | ZOLVIC_MAT_MEM_HEAP);
}

// An interleaved matrix, or one plane of a planar one. T must be its element type.
template <typename T>
PlaneView<T> PlaneOf(const ZolvicMat& mat, int plane = 0) {
  return {reinterpret_cast<T*>(mat.data + static_cast<ptrdiff_t>(plane) * mat.c_step), mat.width(),
          mat.height(), mat.planar() ? 1 : mat.channels(), mat.pitch};
}

// The same with each pixel's bytes as its channels, for code that only moves pixels.
inline PlaneView<uint8_t> BytesOf(const ZolvicMat& mat, int plane = 0) {
  PlaneView<uint8_t> bytes = PlaneOf<uint8_t>(mat, plane);
  bytes.channels *= ElemBytes(mat.elem_type);
  return bytes;
}

inline int PlaneCount(const ZolvicMat& mat) { return mat.planar() ? mat.channels() : 1; }

// A header over a view, to hand it to an operator. It has no memory information.
template <typename T>
ZolvicMat MatOver(PlaneView<T> plane) {
  using Element = std::remove_const_t<T>;
  ZolvicMat mat{};
  mat.flag = ZOLVIC_MAT_MARKER | ZOLVIC_LAYOUT_CH_LAST;
  mat.shape = {{plane.channels, plane.height, plane.width}};
  mat.pitch = plane.pitch;
  mat.dims = 3;
  mat.elem_type = kElemTypeOf<Element>;
  mat.data = reinterpret_cast<uint8_t*>(const_cast<Element*>(plane.data));
  mat.data_bytes = static_cast<uint64_t>(plane.pitch) * plane.height;
  return mat;
}

// A header over a window that lies within `mat`. It allocates nothing and holds no reference.
ZolvicMat MatWindow(const ZolvicMat& mat, ZolvicPoint origin, ZolvicSize size);

}  // namespace zolvic
