#include "basic/mat/core/mat.h"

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

void MatAddRefCount(ZolvicMat& mat, int delta) {
  if (!mat.ref_count) return;
  const int32_t count = MatRefCount(mat) + delta;
  std::memcpy(mat.ref_count, &count, sizeof count);
  if (count > 0) return;
  ZolvicFree(mat.raw);
  mat.ref_count = mat.data = mat.raw = nullptr;
}

// A new header like `view` that holds a reference to the data of `owner`.
ZolvicMat* ShareData(const ZolvicMat& owner, const ZolvicMat& view) {
  auto* mat = NewRecord<ZolvicMat>();
  if (!mat) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  *mat = view;
  mat->raw = owner.raw;
  mat->raw_bytes = owner.raw_bytes;
  mat->ref_count = owner.ref_count;
  MatAddRefCount(*mat, +1);
  return mat;
}

ZolvicMat* CopyData(const ZolvicMat& src, ZolvicPoint origin, ZolvicSize size, int row_pitch) {
  const int shape[3] = {src.channels(), size.h, size.w};
  const int pitch[3] = {0, 0, row_pitch};
  MatPtr copy(ZolvicCreateMat(3, shape, src.elem_type, pitch, src.flag));
  return copy && ZolvicCopyMat(&src, copy.get(), origin) == ZOLVIC_OK ? copy.release() : nullptr;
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

  mat->data_bytes = static_cast<uint64_t>(mat->pitch) * mat->height() * PlaneCount(*mat);
  const uint32_t type = MemTypeOf(*mat);
  if (data) {
    mat->data = static_cast<uint8_t*>(data);
    mat->mem_info = {type, mat->data_bytes, 0, 0};
    return ZOLVIC_OK;
  }

  constexpr int32_t kFirstReference = 1;
  const CallSite site;
  mat->raw_bytes = mat->data_bytes + sizeof kFirstReference;
  mat->data = mat->raw = static_cast<uint8_t*>(ZolvicAllocInternal(
      &site, AllocKind(type), type == ZOLVIC_MEM_HEAP ? 64 : 0, mat->raw_bytes));
  if (!mat->raw) return FailNoMem();
  mat->ref_count = mat->raw + mat->data_bytes;
  std::memcpy(mat->ref_count, &kFirstReference, sizeof kFirstReference);
  return ZolvicGetMemInfo(mat->raw, &mat->mem_info);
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
  MatPtr mat(NewRecord<ZolvicMat>());
  if (!mat) return FailWithNull(ZOLVIC_ERR_NO_MEM, "no mem");
  const int status = ZolvicInitMat(mat.get(), dims, shape, elem_type, pitch, flag, nullptr);
  return status == ZOLVIC_OK ? mat.release() : nullptr;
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
  if (deep != 1) return ShareData(*src, *src);
  ZolvicMat* copy = CopyData(*src, {0, 0}, src->size(), src->pitch);
  // Padding too, in one run, where the data is a whole block of the source's own; a crop's last
  // row may reach past its block, so it keeps the copy by rows.
  if (copy && src->raw && src->data == src->raw && src->data_bytes == copy->data_bytes) {
    std::memcpy(copy->data, src->data, src->data_bytes);
  }
  return copy;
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
  if (!src || !src->data) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  if (!deep && PlaneCount(*src) > 1) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "do not support zero crop");
  }
  if (size.w < 1 || size.h < 1 || !Contains(*src, origin, size)) {
    return FailWithNull(ZOLVIC_ERR_NULL_PTR, "invalid crop rect");
  }
  if (ElemBytes(src->elem_type) == 0) return FailWithNull(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  ZolvicMat* crop =
      deep ? CopyData(*src, origin, size, 0) : ShareData(*src, MatWindow(*src, origin, size));
  if (!crop) PassOn(ZOLVIC_ERR_UNKNOWN, deep ? "deep crop fail" : "zero crop fail");
  return crop;
}

int ZolvicCopyMat(const ZolvicMat* src, const ZolvicMat* dst, ZolvicPoint offset) {
  if (!src || !dst || !src->data || !dst->data) return FailNull();
  if (src->layout() != dst->layout() || src->channels() != dst->channels() ||
      src->elem_type != dst->elem_type || !Contains(*src, offset, dst->size())) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "mat shape invalid");
  }
  if (ElemBytes(src->elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  for (int plane = 0; plane < PlaneCount(*dst); ++plane) {
    CopyPlane(BytesOf(*src, plane).window(offset.x, offset.y, dst->width(), dst->height()),
              BytesOf(*dst, plane));
  }
  return ZOLVIC_OK;
}

int ZolvicReshapeMat(ZolvicMat* mat, const int shape[3]) {
  if (!mat || !shape) return FailNull();
  if (mat->dims != 3) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat dims");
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

int ZolvicMatSetMemInfo(ZolvicMat* mats, const ZolvicMemInfo* infos, int n) {
  if (!mats || !infos) return FailNull();
  for (int i = 0; i < n; ++i) mats[i].mem_info = infos[i];
  return ZOLVIC_OK;
}

}  // namespace zolvic
