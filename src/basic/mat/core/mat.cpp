#include "basic/mat/core/mat.h"

#include <algorithm>
#include <cstring>

#include "basic/utils/memory.h"

namespace zolvic {
namespace {

constexpr int64_t kMaxDataBytes = INT32_MAX - sizeof(int32_t);

// -1 when a factor is negative or the product is more than a matrix can hold.
int64_t CheckedProduct(std::initializer_list<int64_t> factors) {
  int64_t product = 1;
  for (const int64_t factor : factors) {
    if (factor < 0 || (product *= factor) > kMaxDataBytes) return -1;
  }
  return product;
}

uint32_t MemTypeOf(const ZolvicMat& mat) {
  const uint32_t memory = mat.flag & ZOLVIC_MAT_MEM_MASK;
  if (memory == ZOLVIC_MAT_MEM_CL) return ZOLVIC_MEM_CL;
  return memory == ZOLVIC_MAT_MEM_HEAP ? ZOLVIC_MEM_HEAP : ZOLVIC_MEM_INVALID;
}

// A block for data of `mat`'s memory bits: the data, then its reference count. Null after "no mem".
uint8_t* AllocateData(const ZolvicMat& mat, uint64_t bytes, CallSite site) {
  const uint32_t type = MemTypeOf(mat);
  void* raw = ZolvicAllocInternal(&site, AllocKind(type), type == ZOLVIC_MEM_HEAP ? 64 : 0, bytes);
  if (!raw) FailNoMem(site);
  return static_cast<uint8_t*>(raw);
}

// Gives `mat` the block `raw` of its data_bytes and count, with a count of 1. On failure the block
// is freed and the header keeps no data.
int AttachData(ZolvicMat& mat, uint8_t* raw, CallSite site) {
  ZolvicMemInfo info{};
  if (ZolvicGetMemInfo(raw, &info) != ZOLVIC_OK) {
    ZolvicFree(raw, site);
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGetMemInfo fail", site);
  }
  constexpr int32_t kFirstReference = 1;
  mat.mem_info = info;
  mat.data = mat.raw = raw;
  mat.raw_bytes = mat.data_bytes + sizeof kFirstReference;
  mat.ref_count = reinterpret_cast<int32_t*>(raw + mat.data_bytes);
  std::memcpy(mat.ref_count, &kFirstReference, sizeof kFirstReference);
  return ZOLVIC_OK;
}

// Copies the rows of each plane of `src`'s window at `origin` into `dst`, one copy a row.
void CopyRows(const ZolvicMat& src, ZolvicPoint origin, const ZolvicMat& dst) {
  for (int plane = 0; plane < PlaneCount(dst); ++plane) {
    CopyPlane(BytesOf(src, plane).window(origin.x, origin.y, dst.width(), dst.height()),
              BytesOf(dst, plane));
  }
}

// Of a matrix's data_bytes, those within its block: a crop right of column 0 that holds the last
// row ends before them.
uint64_t BytesInBlock(const ZolvicMat& mat) {
  if (!mat.raw || mat.data < mat.raw) {
    // The caller's last row may end at its pixels, as a window at the foot of a larger image does.
    const uint64_t tail = static_cast<uint64_t>(mat.pitch) - BytesOf(mat).row_length();
    return mat.data_bytes > tail ? mat.data_bytes - tail : mat.data_bytes;
  }
  const uint64_t end = mat.raw_bytes - sizeof(int32_t);
  const auto offset = static_cast<uint64_t>(mat.data - mat.raw);
  return offset < end ? std::min(mat.data_bytes, end - offset) : 0;
}

// Whether every byte of the pitches of `mat` is its own: a window of a wider matrix, which a header
// cannot tell from a padded one, shares the bytes beside its rows with its neighbours.
bool OwnsItsPitches(const ZolvicMat& mat) { return BytesOf(mat).row_length() == mat.pitch; }

void MatAddRefCount(ZolvicMat& mat, int delta) {
  if (!mat.ref_count) return;
  const int32_t count = MatRefCount(mat) + delta;
  std::memcpy(mat.ref_count, &count, sizeof count);
  if (count > 0) return;
  ZolvicFree(mat.raw);
  mat.data = mat.raw = nullptr;
  mat.ref_count = nullptr;
}

// The zero-copy crop of `src` into `crop`, a copy of its header with the new size.
int ZeroCropMat(const ZolvicMat& src, ZolvicPoint origin, ZolvicMat& crop) {
  if (ElemBytes(src.elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  crop = MatWindow(src, origin, crop.size());
  crop.ref_count = src.ref_count;
  MatAddRefCount(crop, +1);
  return ZOLVIC_OK;
}

// The copy of the window of `src` into `crop`, with tight rows in a block of its own.
int DeepCropMat(const ZolvicMat& src, ZolvicPoint origin, ZolvicMat& crop) {
  const int bytes = ElemBytes(src.elem_type);
  if (bytes == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  crop.pitch = crop.width() * bytes * (crop.planar() ? 1 : crop.channels());
  crop.c_step = crop.planar() ? crop.pitch * crop.height() : 0;
  crop.data_bytes = crop.planar() ? static_cast<uint64_t>(crop.c_step) * crop.channels()
                                  : static_cast<uint64_t>(crop.pitch) * crop.height();
  crop.data = crop.raw = nullptr;
  crop.ref_count = nullptr;
  uint8_t* raw = AllocateData(crop, crop.data_bytes + sizeof(int32_t), {});
  if (!raw) return ZOLVIC_ERR_NO_MEM;
  ZOLVIC_TRY(AttachData(crop, raw, {}));
  CopyRows(src, origin, crop);
  return ZOLVIC_OK;
}

bool Contains(const ZolvicMat& mat, ZolvicPoint origin, ZolvicSize size) {
  return origin.x >= 0 && origin.y >= 0 && int64_t{origin.x} + size.w <= mat.width() &&
         int64_t{origin.y} + size.h <= mat.height();
}

}  // namespace

int MatRefCount(const ZolvicMat& mat) {
  int32_t count = 0;
  if (mat.ref_count) std::memcpy(&count, mat.ref_count, sizeof count);
  return count;
}

int MatInitHeader(ZolvicMat* mat, int dims, const int shape[3], uint32_t elem_type,
                  const int pitch[3], uint32_t flag) {
  if (!mat || !shape) return FailNull();
  if (ElemBytes(elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  if (dims != 3) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat dims");

  ZolvicMat header{};
  header.flag = flag | ZOLVIC_MAT_MARKER;
  header.shape = {{shape[0], shape[1], shape[2]}};
  header.dims = dims;
  header.elem_type = elem_type;
  const int64_t tight =
      CheckedProduct({header.width(), ElemBytes(elem_type), header.planar() ? 1 : shape[0]});
  header.pitch = static_cast<int>(std::max<int64_t>(tight, pitch ? pitch[2] : 0));
  if (tight < 0 || CheckedProduct({header.pitch, header.height(), PlaneCount(header)}) < 0) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat param");
  }
  header.c_step = header.planar() ? header.pitch * header.height() : 0;
  *mat = header;
  return ZOLVIC_OK;
}

int MatInitData(ZolvicMat* mat, void* data) {
  if (!mat) return FailNull();
  if (mat->ref_count) return Fail(ZOLVIC_ERR_BAD_OP, "bad operation");
  if (mat->dims != 3) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat dims");

  mat->data_bytes = mat->planar() ? static_cast<uint64_t>(mat->c_step) * mat->channels()
                                  : static_cast<uint64_t>(mat->pitch) * mat->height();
  const uint32_t type = MemTypeOf(*mat);
  if (data) {
    mat->data = static_cast<uint8_t*>(data);
    mat->mem_info = {type, mat->data_bytes, 0, 0};
    return ZOLVIC_OK;
  }

  uint8_t* raw = AllocateData(*mat, mat->data_bytes + sizeof(int32_t), {});
  if (!raw) return ZOLVIC_ERR_NO_MEM;
  return AttachData(*mat, raw, {});
}

int ZolvicInitMat(ZolvicMat* mat, int dims, const int shape[3], uint32_t elem_type,
                  const int pitch[3], uint32_t flag, void* data) {
  if (!mat || !shape) return FailNull();
  if (MatInitHeader(mat, dims, shape, elem_type, pitch, flag) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "init mat header fail");
  }
  if (MatInitData(mat, data) != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "init mat data fail");
  return ZOLVIC_OK;
}

ZolvicMat* ZolvicCreateMat(int dims, const int shape[3], uint32_t elem_type, const int pitch[3],
                           uint32_t flag) {
  if (!shape) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  MatPtr mat(NewRecord<ZolvicMat>());
  if (!mat) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  if (MatInitHeader(mat.get(), dims, shape, elem_type, pitch, flag) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "init mat header fail");
  }
  if (MatInitData(mat.get(), nullptr) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "init mat data fail");
  }
  return mat.release();
}

MatPtr CreateMat(ZolvicSize size, int channels, uint32_t elem_type, uint32_t flag) {
  const int shape[3] = {channels, size.h, size.w};
  return MatPtr(ZolvicCreateMat(3, shape, elem_type, nullptr, flag));
}

int ZolvicDeleteMat(ZolvicMat** mat) {
  if (!mat || !*mat) return ZOLVIC_OK;
  MatAddRefCount(**mat, -1);
  ZolvicFree(*mat);
  *mat = nullptr;
  return ZOLVIC_OK;
}

ZolvicMat* ZolvicCloneMat(const ZolvicMat* src, int deep) {
  if (!src) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  MatPtr copy(NewRecord<ZolvicMat>());
  if (!copy) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  *copy = *src;
  if (deep != 1) {
    MatAddRefCount(*copy, +1);
    return copy.release();
  }
  copy->data = copy->raw = nullptr;
  copy->ref_count = nullptr;
  copy->data_bytes = copy->raw_bytes = 0;
  if (MatInitData(copy.get(), nullptr) != ZOLVIC_OK) {
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "init mat data fail");
  }
  // In one run, padding too, within the source's block. A header without data has nothing to copy.
  if (src->data) std::memcpy(copy->data, src->data, BytesInBlock(*src));
  return copy.release();
}

ZolvicMat MatWindow(const ZolvicMat& mat, ZolvicPoint origin, ZolvicSize size) {
  ZolvicMat window = mat;
  window.shape = {{mat.channels(), size.h, size.w}};
  window.data = BytesOf(mat).pixel(origin.x, origin.y);
  if (mat.planar() && mat.channels() == 1) window.c_step = mat.pitch * size.h;
  window.data_bytes = static_cast<uint64_t>(mat.pitch) * size.h * PlaneCount(mat);
  window.mem_info.size = window.data_bytes;
  window.ref_count = nullptr;
  return window;
}

ZolvicMat* ZolvicCropMat(const ZolvicMat* src, int deep, ZolvicPoint origin, ZolvicSize size) {
  // A header without data has no window to crop or copy.
  if (!src || !src->data) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  if (!deep && PlaneCount(*src) > 1) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "do not support zero crop");
  }
  if (size.w < 1 || size.h < 1 || !Contains(*src, origin, size)) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "invalid crop rect");
  }
  MatPtr crop(NewRecord<ZolvicMat>());
  if (!crop) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  *crop = *src;
  crop->shape.img.h = size.h;
  crop->shape.img.w = size.w;
  // The header goes before a reference is taken, so the source's count stays as it was.
  const int status = deep ? DeepCropMat(*src, origin, *crop) : ZeroCropMat(*src, origin, *crop);
  if (status != ZOLVIC_OK) {
    crop->ref_count = nullptr;
    return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, deep ? "deep crop fail" : "zero crop fail");
  }
  return crop.release();
}

int ZolvicCopyMat(const ZolvicMat* src, ZolvicMat* dst, ZolvicPoint offset) {
  if (!src || !dst || !src->data || !dst->data) return FailNull();
  if (src->layout() != dst->layout() || src->channels() != dst->channels() ||
      src->elem_type != dst->elem_type || !Contains(*src, offset, dst->size())) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "mat shape invalid");
  }
  // In one run where the rows lie alike, unless the run would write beside the rows of a window.
  if (offset.x == 0 && offset.y == 0 && src->pitch == dst->pitch &&
      src->data_bytes == dst->data_bytes && OwnsItsPitches(*dst)) {
    std::memcpy(dst->data, src->data, std::min(BytesInBlock(*src), BytesInBlock(*dst)));
    return ZOLVIC_OK;
  }
  if (ElemBytes(src->elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  CopyRows(*src, offset, *dst);
  return ZOLVIC_OK;
}

namespace {

int MatReshapeDims3(ZolvicMat* mat, const int shape[3]) {
  if (ElemBytes(mat->elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");

  // Padded rows cannot be cut anew, but the planes of a planar matrix can.
  const bool tight = mat->pitch == BytesOf(*mat).row_length();
  const bool keeps_rows = mat->planar() && shape[2] == mat->width();
  if (!(tight || keeps_rows) ||
      CheckedProduct({shape[0], shape[1], shape[2]}) !=
          CheckedProduct({mat->channels(), mat->height(), mat->width()})) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "reshape size invalid");
  }
  mat->shape = {{shape[0], shape[1], shape[2]}};
  if (tight) mat->pitch = BytesOf(*mat).row_length();
  mat->c_step = mat->planar() ? mat->pitch * mat->height() : 0;
  return ZOLVIC_OK;
}

}  // namespace

int ZolvicReshapeMat(ZolvicMat* mat, const int shape[3]) {
  if (!mat || !shape) return FailNull();
  if (mat->dims != 3) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat dims");
  return MatReshapeDims3(mat, shape);
}

int ZolvicMatSetMemInfo(ZolvicMat* mats, const ZolvicMemInfo* infos, int n) {
  if (!mats || !infos) return FailNull();
  for (int i = 0; i < n; ++i) mats[i].mem_info = infos[i];
  return ZOLVIC_OK;
}

}  // namespace zolvic
