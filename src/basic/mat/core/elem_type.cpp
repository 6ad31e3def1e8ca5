/*
 * Maps an element type code to its size, its printer and its short name through one constant
 * table, which the size, info and print functions index by the code itself. ElemBytes is the gate:
 * its 0 means an unknown code, and the others test it before they touch the table.
 */
#include <iterator>

#include "basic/mat/core/mat.h"

namespace zolvic {
namespace {

// Indexed by the type code, so the order has to follow kElemTypes, and each conversion must fit
// the promoted T or fprintf would misread its argument.
constexpr const char* kPrintFormats[] = {"%04u ", "%d ",   "%u ",   "%04d ", "%u ",
                                         "%d ",   "%llu ", "%lld ", "%.4f ", "%f "};

template <typename T>
void PrintElements(std::FILE* stream, const void* data, int count) {
  if (!data) return;
  for (int i = 0; i < count; ++i) {
    std::fprintf(stream, kPrintFormats[kElemTypeOf<T>], static_cast<const T*>(data)[i]);
  }
  std::fputc('\n', stream);
}

#define ZOLVIC_ELEM_ROW(type, name) \
  { kElemTypeOf<type>, sizeof(type), PrintElements<type>, name }

constexpr ZolvicElemTypeInfo kElemTypes[] = {
    ZOLVIC_ELEM_ROW(uint8_t, "8u"),
    ZOLVIC_ELEM_ROW(int8_t, "8s"),
    ZOLVIC_ELEM_ROW(uint16_t, "16u"),
    ZOLVIC_ELEM_ROW(int16_t, "16s"),
    ZOLVIC_ELEM_ROW(uint32_t, "32u"),
    ZOLVIC_ELEM_ROW(int32_t, "32s"),
    ZOLVIC_ELEM_ROW(unsigned long long, "64u"),
    ZOLVIC_ELEM_ROW(long long, "64s"),
    ZOLVIC_ELEM_ROW(float, "32f"),
    ZOLVIC_ELEM_ROW(double, "64f"),
};

#undef ZOLVIC_ELEM_ROW

}  // namespace

int ElemBytes(uint32_t elem_type) {
  // A type of -1 passed as unsigned becomes a huge value and also gives 0.
  return elem_type < std::size(kElemTypes) ? static_cast<int>(kElemTypes[elem_type].bytes) : 0;
}

int MatGetElemTypeInfo(uint32_t elem_type, ZolvicElemTypeInfo* out) {
  if (!out) return FailNull();
  if (ElemBytes(elem_type) == 0) return ZOLVIC_ERR_UNKNOWN;
  *out = kElemTypes[elem_type];
  return ZOLVIC_OK;
}

int MatPrintData(const void* data, uint32_t elem_type, uint32_t count) {
  if (!data) return FailNull();
  if (ElemBytes(elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get pixel format fail");
  kElemTypes[elem_type].printer(stdout, data, static_cast<int>(count));
  return ZOLVIC_OK;
}

int ZolvicGetMatElemBytes(const ZolvicMat* mat) {
  if (!mat) return FailNull();
  const int bytes = ElemBytes(mat->elem_type);
  return bytes ? bytes : Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
}

}  // namespace zolvic
