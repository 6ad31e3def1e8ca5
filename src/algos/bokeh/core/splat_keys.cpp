/*
 * Turns a splat record into a layout from which one 32-bit key per pixel can be packed, and sorts
 * finished pairs by that key. MakeSplatLayout has to succeed first, since the sort takes its row
 * width from the layout. The layout stays untouched until every check has passed.
 */
#include "algos/bokeh/core/splat_keys.h"

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

// Bit offset in the key for each field number: 4 gives bit 12, while 0 and 7 both give bit 0.
constexpr uint8_t SplatFieldOffsets[] = {0, 1, 4, 8, 12, 16, 24, 0};

bool IsPresent(const ZolvicImg* image) { return image && image->format != 0; }

// A field number past the table would read past it.
bool IsField(uint8_t field) { return field < std::size(SplatFieldOffsets); }

PlaneView<const uint8_t> FirstPlane(const ZolvicImg& image) {
  return {image.data[0], image.width, image.height, 1, image.pitch[0]};
}

}  // namespace

int PresentSplatImages(const ZolvicSplatParam& param) {
  return static_cast<int>(
      std::count_if(std::begin(param.images), std::end(param.images), IsPresent));
}

int MakeSplatLayout(uint32_t base, uint8_t base_field, const ZolvicSplatParam& param,
                    SplatLayout& layout, CallSite site) {
  const ZolvicImg* first = param.images[0];
  if (!first) return FailNull(site);
  bool fields = IsField(base_field) && IsField(param.field[0]) && IsField(param.field[1]);
  bool data = true;
  bool sizes = true;
  for (int c = 0; c < 5; ++c) {
    const ZolvicImg* image = param.images[c];
    if (!IsPresent(image)) continue;
    fields = fields && IsField(param.field[2 + c]);
    data = data && image->data[0];
    // A larger image passes, as only the area of image 0 is read.
    sizes = sizes && image->width >= first->width && image->height >= first->height;
  }
  if (!data) return FailNull(site);
  ZOLVIC_TRY(Require(fields, "bad param", site));
  ZOLVIC_TRY(Require(sizes, "height or width not same!\n", site));

  layout.size = {std::max(first->width, 0), std::max(first->height, 0)};
  layout.base = base << SplatFieldOffsets[base_field];
  layout.coord_shift = SplatShift(param.coord_shift);
  layout.x_offset = SplatFieldOffsets[param.field[0]];
  layout.y_offset = SplatFieldOffsets[param.field[1]];
  layout.guide_count = 0;
  for (int c = 0; c < 5; ++c) {
    if (!IsPresent(param.images[c])) continue;
    // Absent images leave no gap: with images 0, 1 and 3 present, image 3 becomes guide 2.
    layout.guides[layout.guide_count++] = {FirstPlane(*param.images[c]),
                                           SplatShift(param.value_shift[c]),
                                           SplatFieldOffsets[param.field[2 + c]]};
  }
  return ZOLVIC_OK;
}

uint32_t SortSplatRows(const SplatLayout& layout, int begin, int end, uint32_t* pairs) {
  const auto rows = TightPlane(reinterpret_cast<SplatPair*>(pairs), layout.size.w, layout.size.h);
  // The rows lie without padding, so row(end) is one past the last pair. Equal keys may come out
  // in any order.
  std::sort(rows.row(begin), rows.row(end), [](SplatPair a, SplatPair b) { return a.key < b.key; });
  return static_cast<uint32_t>(end - begin) * layout.size.w;
}

}  // namespace zolvic
