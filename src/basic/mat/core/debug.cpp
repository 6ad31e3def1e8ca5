/*
 * Logs, dumps and loads matrices and images for debugging. The print functions log the header
 * fields and then the first elements; ZolvicDumpMat writes rows to a file as text or raw bytes,
 * and ZolvicReadCreateMat fills a new matrix from raw bytes. Printing and dumping a matrix first
 * look up its element type, whose size turns byte counts into element counts, and both limit their
 * reads with ReadableBytes.
 */
#include "basic/mat/core/debug.h"

#include "basic/mat/core/img_format.h"
#include "basic/utils/file.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

// Callers leave on failure, so an unknown element type never reaches the divisions by type.bytes.
int GetType(const ZolvicMat& mat, ZolvicElemTypeInfo& type, CallSite site = {}) {
  if (MatGetElemTypeInfo(mat.elem_type, &type) == ZOLVIC_OK) return ZOLVIC_OK;
  return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail", site);
}

void PrintMemInfo(const ZolvicMemInfo& info, const char* type_name) {
  LOG_DEBUG(kBasicTag, "  mem_info : \n");
  LOG_DEBUG(kBasicTag, "    type : %s\n", type_name);
  // The cast makes the argument match %llu whatever type the size has.
  LOG_DEBUG(kBasicTag, "    size : %llu\n", static_cast<unsigned long long>(info.size));
  LOG_DEBUG(kBasicTag, "    phy_addr : %u\n", info.phy_addr);
  LOG_DEBUG(kBasicTag, "    fd : %d\n", info.fd);
}

// The bytes from `from` on that may be read: the padding of a crop's last row can leave the block.
size_t ReadableBytes(const ZolvicMat& mat, const uint8_t* from) {
  // A crop starts inside its block, so its own byte count can run past the end; the nearer of the
  // two ends counts, less the last four bytes of the block. With raw_bytes 1028, data at offset
  // 900 and data_bytes 200, the ends are 1100 and 1024, which leaves 124 bytes.
  const uint8_t* end = mat.data + mat.data_bytes;
  if (mat.raw) end = std::min<const uint8_t*>(end, mat.raw + mat.raw_bytes - sizeof(int32_t));
  // `from` must not lie beyond `end`, since a negative difference would wrap to a huge size.
  return end - from;
}

}  // namespace

int ZolvicPrintMat(const ZolvicMat* mat, const char* name, uint32_t count) {
  static constexpr const char* kKinds[] = {"img mat", "numeric mat", "unknown type"};
  static constexpr const char* kLayouts[] = {"ch first", "ch last", "ch unknown"};
  if (!mat || !name) return FailNull();
  ZolvicElemTypeInfo type{};
  ZOLVIC_TRY(GetType(*mat, type));

  // Both indexes are capped at 2, so larger codes get the last name. The kind is shifted by two
  // bits first: 0 to 3 give the first name, 4 to 7 the second.
  LOG_DEBUG(kBasicTag, "mat %s info : \n", name);
  LOG_DEBUG(kBasicTag, "  flag : [%s] [%s]\n", kKinds[std::min(mat->kind() >> 2, 2)],
            kLayouts[std::min(mat->layout(), 2)]);
  LOG_DEBUG(kBasicTag, "  dims : %d\n", mat->dims);
  LOG_DEBUG(kBasicTag, "  elem_type : %s\n", type.name);
  if (mat->dims == 3) {
    LOG_DEBUG(kBasicTag, "  shape : %dx%dx%d\n", mat->channels(), mat->height(), mat->width());
    LOG_DEBUG(kBasicTag, "  pitch : %d\n", mat->pitch);
    LOG_DEBUG(kBasicTag, "  c_step : %d\n", mat->c_step);
  } else {
    LOG_DEBUG(kBasicTag, "dims %d is invalid...\n", mat->dims);
  }
  LOG_DEBUG(kBasicTag, "  data : %p\n", mat->data);
  LOG_DEBUG(kBasicTag, "  raw : %p\n", mat->raw);
  if (mat->ref_count) {
    LOG_DEBUG(kBasicTag, "  ref_count : %p %d\n", static_cast<void*>(mat->ref_count),
              MatRefCount(*mat));
  } else {
    LOG_DEBUG(kBasicTag, "  ref_count : %p\n", static_cast<void*>(mat->ref_count));
  }
  LOG_DEBUG(kBasicTag, "  data_bytes : %d\n", static_cast<int>(mat->data_bytes));
  LOG_DEBUG(kBasicTag, "  raw_bytes : %d\n", static_cast<int>(mat->raw_bytes));
  PrintMemInfo(mat->mem_info, MemTypeName(mat->mem_info.type));
  // A matrix without data is no error: its header has been logged and there is nothing more to
  // show.
  if (!mat->data) return ZOLVIC_OK;
  LOG_DEBUG(kBasicTag, "  mat data : \n");
  // The count is cut to the whole elements that can be read: 100 asked of a 4-byte type with 124
  // bytes left gives 31.
  MatPrintData(mat->data, mat->elem_type,
               std::min<size_t>(count, ReadableBytes(*mat, mat->data) / type.bytes));
  return ZOLVIC_OK;
}

int ZolvicPrintImg(const ZolvicImg* img, const char* name, uint32_t count) {
  if (!img || !name) return FailNull();
  LOG_DEBUG(kBasicTag, "img %s info : \n", name);
  // A numeric format carries its element type and channel count in the code itself, so it is
  // described from its geometry; other formats need a row in the format table.
  if (IsNumericCode(img->format)) {
    const ZolvicImgGeometry numeric = NumericGeometry(img->format);
    ZolvicElemTypeInfo type{};
    if (MatGetElemTypeInfo(numeric.elem_type, &type) != ZOLVIC_OK) {
      return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
    }
    LOG_DEBUG(kBasicTag, "  format : numeric depth(%d) type(%s) plane(%d)\n", numeric.channels,
              type.name, numeric.planes == ZolvicImgGeometry::kPlanar);
  } else if (const ZolvicImgFormatInfo* row = ImgFormatRow(img->format)) {
    LOG_DEBUG(kBasicTag, "  format : %s\n", row->name);
  } else {
    return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  }
  const auto bytes = [&](int plane) { return static_cast<int>(img->plane[plane]); };
  LOG_DEBUG(kBasicTag, "  size : %dx%d\n", img->height, img->width);
  LOG_DEBUG(kBasicTag, "  pitch : %d %d %d %d\n", img->pitch[0], img->pitch[1], img->pitch[2],
            img->pitch[3]);
  LOG_DEBUG(kBasicTag, "  plane : %d %d %d %d\n", bytes(0), bytes(1), bytes(2), bytes(3));
  LOG_DEBUG(kBasicTag, "  data : %p %p %p %p\n", img->data[0], img->data[1], img->data[2],
            img->data[3]);
  const uint32_t memory = img->mem_info.type;
  // Only memory types below ZOLVIC_MEM_CL are looked up by name.
  PrintMemInfo(img->mem_info, memory < ZOLVIC_MEM_CL ? MemTypeName(memory) : "");
  LOG_DEBUG(kBasicTag, "  img data : \n");
  // The data is shown as bytes whatever the format, from the first plane alone and no further than
  // that plane's size.
  MatPrintData(img->data[0], ZOLVIC_MAT_U8, std::min<uint64_t>(count, img->plane[0]));
  return ZOLVIC_OK;
}

// Writes channels, height and width, as in 3x480x640, which needs a size of 10 with the
// terminator. A smaller buffer gets a cut text, and a negative size counts as 0, which writes
// nothing. Without three dimensions `dst` is left as it was.
int ZolvicMatString(const ZolvicMat* mat, char* dst, int size) {
  if (!mat || !dst) return FailNull();
  ZolvicElemTypeInfo type{};
  ZOLVIC_TRY(GetType(*mat, type));
  if (mat->dims == 3) {
    std::snprintf(dst, std::max(size, 0), "%dx%dx%d", mat->channels(), mat->height(), mat->width());
  } else {
    LOG_DEBUG(kBasicTag, "dims %d is invalid...\n", mat->dims);
  }
  return ZOLVIC_OK;
}

int ZolvicDumpMat(const ZolvicMat* mat, const char* path, int binary, int whole_pitch) {
  if (!mat || !path || !mat->data) return FailNull();
  ZolvicElemTypeInfo type{};
  ZOLVIC_TRY(GetType(*mat, type));
  const File file = OpenFile(path, "wb");
  if (!file) return Fail(ZOLVIC_ERR_IO, "io error");
  if (mat->dims != 3) return Fail(ZOLVIC_ERR_BAD_ARG, "bad mat dims");

  const PlaneView<uint8_t> rows = BytesOf(*mat);
  // Rows are numbered on through the planes: with 3 planes of 4 rows, y runs from 0 to 11 and row
  // 4 opens the second plane.
  for (int y = 0; y < rows.height * PlaneCount(*mat); ++y) {
    // Only a `whole_pitch` of exactly 1 includes the row padding. The last row may still come out
    // shorter, where its padding leaves the block.
    const size_t length = std::min(whole_pitch == 1 ? rows.pitch : rows.row_bytes(),
                                   ReadableBytes(*mat, rows.row(y)));
    if (!binary) {
      type.printer(file.get(), rows.row(y), static_cast<int>(length / type.bytes));
    } else if (const size_t written = std::fwrite(rows.row(y), 1, length, file.get());
               written < length) {
      // The dump goes on with the next row.
      LOG_ERROR_HERE(kBasicTag, "dump fail, need write %dbytes, real write %dbytes\n",
                     static_cast<int>(length), static_cast<int>(written));
    }
  }
  // Short writes show in the log, not in the result.
  return ZOLVIC_OK;
}

ZolvicMat* ZolvicReadCreateMat(const char* path, const int shape[3], uint32_t elem_type,
                               uint32_t flag) {
  if (!path) return FailWithNull(ZOLVIC_ERR_NULL_PTR, "null ptr");
  // The file is opened first, so a bad path costs no allocation.
  const File file = OpenFile(path, "rb");
  if (!file) return FailWithNull(ZOLVIC_ERR_IO, "read file fail");
  MatPtr mat(ZolvicCreateMat(3, shape, elem_type, nullptr, flag));
  if (!mat) return PassOnWithNull(ZOLVIC_ERR_UNKNOWN, "create mat fail");
  // A shorter file leaves the other elements as they were allocated.
  std::fread(mat->data, 1, mat->data_bytes, file.get());
  // Ownership passes to the caller here; until then MatPtr holds the matrix.
  return mat.release();
}

}  // namespace zolvic
