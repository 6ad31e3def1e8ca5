#include "preview/depth/bilateral_grid.h"

#include <algorithm>
#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/utils/lanes.h"

namespace zolvic {
namespace {

constexpr uint8_t kPersonThreshold = 181;

#if defined(__AVX2__)
// For each set of eight slots, a bit each: the slots' lane numbers packed to the front, a byte
// each, and for each slot the number of those before it that are set. Tables, as the bit
// instructions that do the same are slow on some processors.
struct SlotBytes {
  uint64_t packed[256];
  uint64_t before[256];
};
constexpr SlotBytes MakeSlotBytes() {
  SlotBytes table{};
  for (int bits = 0; bits < 256; ++bits) {
    int held = 0;
    for (int lane = 0; lane < 8; ++lane) {
      table.before[bits] |= static_cast<uint64_t>(held) << (8 * lane);
      if (bits >> lane & 1) table.packed[bits] |= static_cast<uint64_t>(lane) << (8 * held++);
    }
  }
  return table;
}
constexpr SlotBytes kSlotBytes = MakeSlotBytes();

// Gives each slot that counts pixels the next vertex number, in slot order, and appends the
// vertex's slot and pixel count, where each group of eight slots lies in one cell: the counts of a
// group's slots that count pixels are packed to the front of a register, by lane numbers made from
// their bits, and stored at once with their slots; every slot of the group takes the count of
// those before it. Lanes past a group's vertices are written, then overwritten by the next
// group's or cut.
void NumberVertices(uint32_t* slots, uint32_t slot_count, std::vector<uint32_t>& vertex_slots,
                    std::vector<int32_t>& pixel_counts) {
  constexpr uint32_t kEight = 8;
  const auto held = [slots](uint32_t group) {
    const __m256i counts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + group));
    return ~static_cast<uint32_t>(_mm256_movemask_ps(
               _mm256_castsi256_ps(_mm256_cmpeq_epi32(counts, _mm256_setzero_si256())))) &
           0xFF;
  };
  size_t count = 0;
  for (uint32_t group = 0; group < slot_count; group += kEight) {
    count += static_cast<size_t>(__builtin_popcount(held(group)));
  }
  vertex_slots.resize(count + kEight - 1);
  pixel_counts.resize(count + kEight - 1);
  uint32_t* slot = vertex_slots.data();
  int32_t* pixel_count = pixel_counts.data();
  uint32_t number = 0;
  for (uint32_t group = 0; group < slot_count; group += kEight) {
    const uint32_t bits = held(group);
    if (bits == 0) continue;
    const uint64_t before = kSlotBytes.before[bits], packed = kSlotBytes.packed[bits];
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(packed)));
    __m256i* at = reinterpret_cast<__m256i*>(slots + group);
    const __m256i counts = _mm256_loadu_si256(at);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel_count + number),
                        _mm256_permutevar8x32_epi32(counts, lanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slot + number),
                        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(group)), lanes));
    _mm256_storeu_si256(
        at,
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(number)),
                         _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(before)))));
    number += static_cast<uint32_t>(__builtin_popcount(bits));
  }
  vertex_slots.resize(count);
  pixel_counts.resize(count);
}

// The vertices of a plane's pixels, from their cells and range bytes, where eight pixels from a
// multiple of eight across lie in one cell and a cell has 2^kRangeBits slots, 8 to 32: the cell's
// slots are held in registers, and each pixel's picked from them by its range byte, in place of a
// gather.
template <int kRangeBits>
void LookUpInCells(const uint32_t* slots, const uint32_t* cells, const uint8_t* ranges,
                   PlaneView<uint32_t> vertices) {
  constexpr int kTables = (1 << kRangeBits) / 8;
  for (int y = 0; y < vertices.height; ++y) {
    uint32_t* row = vertices.row(y);
    const size_t first = static_cast<size_t>(y) * vertices.width;
    const uint32_t* row_cells = cells + first;
    const uint8_t* row_ranges = ranges + first;
    int x = 0;
    for (; x + 8 <= vertices.width; x += 8) {
      const uint32_t* table = slots + (row_cells[x] << kRangeBits);
      const __m256i range =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row_ranges + x)));
      const auto pick = [&](int k) {
        return _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * k)), range));
      };
      // The range's bits 3 and 4 choose among the tables, by their signs once shifted up.
      __m256 vertex = pick(0);
      if constexpr (kTables >= 2) {
        const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(range, 28));
        vertex = _mm256_blendv_ps(vertex, pick(1), bit3);
        if constexpr (kTables == 4) {
          const __m256 high = _mm256_blendv_ps(pick(2), pick(3), bit3);
          vertex =
              _mm256_blendv_ps(vertex, high, _mm256_castsi256_ps(_mm256_slli_epi32(range, 27)));
        }
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_castps_si256(vertex));
    }
    for (; x < vertices.width; ++x) row[x] = slots[(row_cells[x] << kRangeBits) + row_ranges[x]];
  }
}
#endif

}  // namespace

// A counting sort. Each possible vertex has a slot, which first counts its pixels and then holds
// its number.
BilateralGrid::BilateralGrid(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> mask,
                             int shift_x, int shift_y, int bin_shift)
    : size(guide.size()),
      cells(static_cast<size_t>(size.w) * size.h),
      cells_across(static_cast<size_t>(size.w) * size.h),
      cells_down(static_cast<size_t>(size.w) * size.h),
      ranges(static_cast<size_t>(size.w) * size.h),
      pixel_vertex(new uint32_t[static_cast<size_t>(size.w) * size.h]) {
  using Group = Lanes<uint32_t, kVectorBytes / sizeof(uint32_t)>;
  constexpr uint32_t kGroupSize = sizeof(Group::Type) / sizeof(uint32_t);
  const size_t pixels = static_cast<size_t>(size.w) * size.h;
  const int cell_shift_x = shift_x & 31;
  const int cell_shift_y = shift_y & 31;
  const uint32_t across = CellCount(size.w, shift_x);
  const uint32_t cell_count = across * CellCount(size.h, shift_y);
  const int range_bits = 9 - bin_shift;
  // Whole groups, so that empty ones are passed over at once. A slot counts in 32 bits: a cell of
  // 2^8 x 2^8 pixels or more can hold 65,536 pixels of one range byte.
  const uint32_t slot_count =
      ((cell_count << range_bits) + kGroupSize - 1) / kGroupSize * kGroupSize;
  std::vector<uint32_t> slots(slot_count);
  uint32_t* const cell = cells.data();
  uint16_t* const cell_x = cells_across.data();
  uint16_t* const cell_y = cells_down.data();
  uint8_t* const range = ranges.data();

  // Each pixel's cell, its place across and down, and its range byte.
  for (int y = 0; y < guide.height; ++y) {
    const uint8_t* grey = guide.row(y);
    const uint8_t* person = mask.row(y);
    const uint32_t down = static_cast<uint32_t>(y) >> cell_shift_y;
    const uint32_t first_cell = down * across;
    const size_t first = static_cast<size_t>(y) * size.w;
    uint32_t* row_cells = cell + first;
    uint16_t* row_across = cell_x + first;
    uint16_t* row_down = cell_y + first;
    uint8_t* row_ranges = range + first;
    int x = 0;
#if defined(__aarch64__)
    // Sixteen pixels a pass, the range bytes made in 16 bits, where the compiler would widen every
    // part of them to 32 bits first, and the places across in 16 bits too.
    const int16x8_t grey_shift = vdupq_n_s16(static_cast<int16_t>(-bin_shift));
    const int16x8_t place_shift = vdupq_n_s16(static_cast<int16_t>(-cell_shift_x));
    const uint32x4_t row_cell = vdupq_n_u32(first_cell);
    const uint16x8_t row_place = vdupq_n_u16(static_cast<uint16_t>(down));
    const uint8x16_t threshold = vdupq_n_u8(kPersonThreshold);
    for (; x + 16 <= guide.width; x += 16) {
      const uint8x16_t person_bits = vcgeq_u8(vld1q_u8(person + x), threshold);
      const uint8x16_t greys = vld1q_u8(grey + x);
      const uint16x8_t low_bins = vshlq_u16(vmovl_u8(vget_low_u8(greys)), grey_shift);
      const uint16x8_t high_bins = vshlq_u16(vmovl_high_u8(greys), grey_shift);
      // Less the mask's -1: the bin doubled, plus 1 where the pixel is a person's.
      const uint16x8_t low =
          vreinterpretq_u16_s16(vsubw_s8(vreinterpretq_s16_u16(vshlq_n_u16(low_bins, 1)),
                                         vreinterpret_s8_u8(vget_low_u8(person_bits))));
      const uint16x8_t high = vreinterpretq_u16_s16(vsubw_high_s8(
          vreinterpretq_s16_u16(vshlq_n_u16(high_bins, 1)), vreinterpretq_s8_u8(person_bits)));
      vst1q_u8(row_ranges + x, vcombine_u8(vmovn_u16(low), vmovn_u16(high)));
      const uint16x8_t at =
          vaddq_u16(vdupq_n_u16(static_cast<uint16_t>(x)), uint16x8_t{0, 1, 2, 3, 4, 5, 6, 7});
      const uint16x8_t low_across = vshlq_u16(at, place_shift);
      const uint16x8_t high_across = vshlq_u16(vaddq_u16(at, vdupq_n_u16(8)), place_shift);
      vst1q_u16(row_across + x, low_across);
      vst1q_u16(row_across + x + 8, high_across);
      vst1q_u16(row_down + x, row_place);
      vst1q_u16(row_down + x + 8, row_place);
      vst1q_u32(row_cells + x, vaddw_u16(row_cell, vget_low_u16(low_across)));
      vst1q_u32(row_cells + x + 4, vaddw_high_u16(row_cell, low_across));
      vst1q_u32(row_cells + x + 8, vaddw_u16(row_cell, vget_low_u16(high_across)));
      vst1q_u32(row_cells + x + 12, vaddw_high_u16(row_cell, high_across));
    }
#elif defined(__AVX2__)
    // 32 pixels a pass, the range bytes made in bytes, where the compiler widens every part of them
    // to 32 bits first: the bin's shift in 16-bit lanes less the bits that it brings down from the
    // next byte, then doubled, less the mask's -1. The places across are made in 16 bits.
    const __m128i grey_shift = _mm_cvtsi32_si128(bin_shift);
    const __m128i place_shift = _mm_cvtsi32_si128(cell_shift_x);
    const __m256i bin_bits = _mm256_set1_epi8(static_cast<char>(0xFF >> bin_shift));
    const __m256i threshold = _mm256_set1_epi8(static_cast<char>(kPersonThreshold));
    const __m256i row_cell = _mm256_set1_epi32(static_cast<int>(first_cell));
    const __m256i row_place = _mm256_set1_epi16(static_cast<int16_t>(down));
    const __m256i sixteen = _mm256_set1_epi16(16);
    for (__m256i at = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
         x + 32 <= guide.width; x += 32) {
      const __m256i persons = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(person + x));
      const __m256i is_person = _mm256_cmpeq_epi8(_mm256_max_epu8(persons, threshold), persons);
      const __m256i bins = _mm256_and_si256(
          _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + x)),
                           grey_shift),
          bin_bits);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_ranges + x),
                          _mm256_sub_epi8(_mm256_add_epi8(bins, bins), is_person));
      const __m256i places[] = {_mm256_srl_epi16(at, place_shift),
                                _mm256_srl_epi16(_mm256_add_epi16(at, sixteen), place_shift)};
      for (int half = 0; half < 2; ++half) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_across + x + 16 * half), places[half]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_down + x + 16 * half), row_place);
        const __m128i parts[] = {_mm256_castsi256_si128(places[half]),
                                 _mm256_extracti128_si256(places[half], 1)};
        for (int part = 0; part < 2; ++part) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_cells + x + 16 * half + 8 * part),
                              _mm256_add_epi32(row_cell, _mm256_cvtepu16_epi32(parts[part])));
        }
      }
      at = _mm256_add_epi16(at, _mm256_add_epi16(sixteen, sixteen));
    }
#endif
    for (; x < guide.width; ++x) {
      const uint32_t place = static_cast<uint32_t>(x) >> cell_shift_x;
      row_ranges[x] =
          static_cast<uint8_t>((grey[x] >> bin_shift << 1) | (person[x] >= kPersonThreshold));
      row_across[x] = static_cast<uint16_t>(place);
      row_down[x] = static_cast<uint16_t>(down);
      row_cells[x] = first_cell + place;
    }
  }
  // Backwards, so that each slot keeps its first pixel, whose key becomes its vertex's.
  std::unique_ptr<uint32_t[]> first_pixel(new uint32_t[slot_count]);
#pragma GCC unroll 4
  for (size_t i = pixels; i-- > 0;) {
    const uint32_t slot = (cell[i] << range_bits) + range[i];
    ++slots[slot];
    first_pixel[slot] = static_cast<uint32_t>(i);
  }
  const auto key_of = [&](uint32_t slot) {
    const uint32_t pixel = first_pixel[slot];
    return GridKey(cell_x[pixel], cell_y[pixel], range[pixel]);
  };

#if defined(__AVX2__)
  const bool in_groups = range_bits >= 3;
  if (in_groups) {
    NumberVertices(slots.data(), cell_count << range_bits, keys, pixel_counts);
    for (uint32_t& key : keys) key = key_of(key);
  }
#else
  constexpr bool in_groups = false;
#endif
  if (!in_groups) {
    const size_t most_vertices = std::min<size_t>(slot_count, pixels);
    keys.reserve(most_vertices);
    pixel_counts.reserve(most_vertices);
    for (uint32_t group = 0; group < slot_count; group += kGroupSize) {
      if (!AnyLane(Group::Load(&slots[group]))) continue;
      for (uint32_t slot = group; slot < group + kGroupSize; ++slot) {
        if (slots[slot] == 0) continue;
        pixel_counts.push_back(static_cast<int32_t>(slots[slot]));
        keys.push_back(key_of(slot));
        slots[slot] = static_cast<uint32_t>(vertex_count() - 1);
      }
    }
  }

  // Each pixel's vertex, from the slot of its cell and range byte.
  size_t i = 0;
#if defined(__AVX2__)
  if (cell_shift_x >= 3 && range_bits >= 3 && range_bits <= 5) {
    const PlaneView<uint32_t> vertices = TightPlane(pixel_vertex.get(), size.w, size.h);
    const auto look_up = range_bits == 3   ? LookUpInCells<3>
                         : range_bits == 4 ? LookUpInCells<4>
                                           : LookUpInCells<5>;
    look_up(slots.data(), cell, range, vertices);
    i = pixels;
  }
  // Eight pixels' vertices looked up at once.
  const __m128i slot_shift = _mm_cvtsi32_si128(range_bits);
  for (; i + 8 <= pixels; i += 8) {
    const __m256i slot = _mm256_add_epi32(
        _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + i)),
                         slot_shift),
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(range + i))));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(&pixel_vertex[i]),
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(slots.data()), slot, 4));
  }
#elif defined(__aarch64__)
  // Four pixels' slots made, then their vertices read, then stored, in loads and stores of two.
  for (; i + 4 <= pixels; i += 4) {
    const uint32_t a = (cell[i] << range_bits) + range[i];
    const uint32_t b = (cell[i + 1] << range_bits) + range[i + 1];
    const uint32_t c = (cell[i + 2] << range_bits) + range[i + 2];
    const uint32_t d = (cell[i + 3] << range_bits) + range[i + 3];
    const uint32_t va = slots[a], vb = slots[b], vc = slots[c], vd = slots[d];
    uint32_t* at = &pixel_vertex[i];
    at[0] = va;
    at[1] = vb;
    at[2] = vc;
    at[3] = vd;
  }
#endif
#pragma GCC unroll 4
  for (; i < pixels; ++i) pixel_vertex[i] = slots[(cell[i] << range_bits) + range[i]];
}

}  // namespace zolvic
