#include "algos/bokeh/core/splat_keys.h"

#include "algos/bokeh/core/plane_checks.h"

namespace zolvic {
namespace {

constexpr uint8_t SplatFieldOffsets[] = {0, 1, 4, 8, 12, 16, 24, 0};

bool IsField(uint8_t field) { return field < std::size(SplatFieldOffsets); }
bool IsShift(int shift) { return shift >= 0 && shift < 31; }
bool IsPresent(const ZolvicImg* image) { return image && image->format != 0; }

}  // namespace

int MakeSplatLayout(uint32_t base, uint8_t base_field, const ZolvicSplatParam& param,
                    SplatLayout& layout, CallSite site) {
  const auto count = std::count_if(std::begin(param.images), std::end(param.images), IsPresent);
  ZOLVIC_TRY(Require(count >= 3, "Wrong segmentation channels", site));
  ZOLVIC_TRY(Require(IsField(base_field) && IsShift(param.coord_shift) &&
                         std::all_of(param.field, param.field + 2 + count, IsField) &&
                         std::all_of(param.value_shift, param.value_shift + count, IsShift),
                     "bad param", site));

  ZolvicMat views[5];
  for (int i = 0; i < count; ++i) {
    ZOLVIC_TRY(ViewOperands({{param.images[i], views[i]}}, site));
    ZOLVIC_TRY(
        CheckPlanes({{views[0], ZOLVIC_MAT_U8}, {views[i], ZOLVIC_MAT_U8}}, "type isn't U8", site));
    layout.guides[i] = {PlaneOf<uint8_t>(views[i]), param.value_shift[i],
                        SplatFieldOffsets[param.field[2 + i]]};
  }
  layout.guide_count = static_cast<int>(count);
  layout.size = views[0].size();
  layout.base = base << SplatFieldOffsets[base_field];
  layout.coord_shift = param.coord_shift;
  layout.x_offset = SplatFieldOffsets[param.field[0]];
  layout.y_offset = SplatFieldOffsets[param.field[1]];
  return ZOLVIC_OK;
}

uint32_t SplatSortedRun(const SplatLayout& layout, SplatRowKernel* kernel, int begin, int end,
                        uint32_t* pairs) {
  const auto rows = TightPlane(reinterpret_cast<SplatPair*>(pairs), layout.size.w, layout.size.h);
  for (int y = begin; y < end; ++y) kernel(layout, y, rows.row(y));
  std::sort(rows.row(begin), rows.row(end), [](SplatPair a, SplatPair b) { return a.key < b.key; });
  return static_cast<uint32_t>(end - begin) * layout.size.w;
}

}  // namespace zolvic
