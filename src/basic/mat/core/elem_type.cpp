#include <iterator>

#include "basic/mat/core/mat.h"

namespace zolvic {
namespace {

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

template <typename T>
constexpr ZolvicElemTypeInfo Describe(const char* name) {
  return {kElemTypeOf<T>, sizeof(T), PrintElements<T>, name};
}

constexpr ZolvicElemTypeInfo kElemTypes[] = {
    Describe<uint8_t>("8u"),
    Describe<int8_t>("8s"),
    Describe<uint16_t>("16u"),
    Describe<int16_t>("16s"),
    Describe<uint32_t>("32u"),
    Describe<int32_t>("32s"),
    Describe<unsigned long long>("64u"),
    Describe<long long>("64s"),
    Describe<float>("32f"),
    Describe<double>("64f"),
};

}  // namespace

int ElemBytes(uint32_t elem_type) {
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
