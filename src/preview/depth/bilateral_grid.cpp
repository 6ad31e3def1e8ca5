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
// vertex's key and pixel count, where each group of eight slots lies in one cell: the counts of a
// group's slots that count pixels are packed to the front of a register, by lane numbers made from
// their bits, and stored at once with their keys; every slot of the group takes the count of
// those before it. Lanes past a group's vertices are written, then overwritten by the next
// group's or cut.
void NumberVertices(uint32_t* slots, uint32_t across, uint32_t cells, int range_bits,
                    std::vector<uint32_t>& keys, std::vector<float>& pixel_counts) {
  constexpr uint32_t kEight = 8;
  const uint32_t slot_count = cells << range_bits;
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
  keys.resize(count + kEight - 1);
  pixel_counts.resize(count + kEight - 1);
  uint32_t* key = keys.data();
  float* pixel_count = pixel_counts.data();
  uint32_t number = 0;
  const uint32_t cell_slots = 1U << range_bits;
  uint32_t group = 0;
  for (uint32_t cell_y = 0; group < slot_count; ++cell_y) {
    for (uint32_t cell_x = 0; cell_x < across; ++cell_x) {
      const uint32_t first_key = GridKey(cell_x, cell_y, 0);
      for (uint32_t range = 0; range < cell_slots; range += kEight, group += kEight) {
        const uint32_t bits = held(group);
        if (bits == 0) continue;
        const uint64_t before = kSlotBytes.before[bits], packed = kSlotBytes.packed[bits];
        const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(packed)));
        __m256i* at = reinterpret_cast<__m256i*>(slots + group);
        const __m256i counts = _mm256_loadu_si256(at);
        _mm256_storeu_ps(pixel_count + number,
                         _mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(counts, lanes)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(key + number),
                            _mm256_add_epi32(_mm256_set1_epi32(first_key + range), lanes));
        _mm256_storeu_si256(
            at, _mm256_add_epi32(_mm256_set1_epi32(number), _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(
                                                                static_cast<int64_t>(before)))));
        number += static_cast<uint32_t>(__builtin_popcount(bits));
      }
    }
  }
  keys.resize(count);
  pixel_counts.resize(count);
}

// The vertices of a plane's pixels, from their slots, where eight pixels from a multiple of eight
// across lie in one cell and a cell has 2^kRangeBits slots, 8 to 32: the cell's slots are held in
// registers, and each pixel's picked from them by the low bits of its slot, in place of a gather.
template <int kRangeBits>
void LookUpInCells(const uint32_t* slots, PlaneView<uint32_t> pixel_slot, uint32_t across,
                   int shift_x, int shift_y) {
  constexpr int kTables = (1 << kRangeBits) / 8;
  for (int y = 0; y < pixel_slot.height; ++y) {
    uint32_t* row = pixel_slot.row(y);
    const uint32_t first_cell = static_cast<uint32_t>(y >> shift_y) * across;
    int x = 0;
    for (; x + 8 <= pixel_slot.width; x += 8) {
      const uint32_t* table =
          slots + ((first_cell + (static_cast<uint32_t>(x) >> shift_x)) << kRangeBits);
      __m256i* at = reinterpret_cast<__m256i*>(row + x);
      const __m256i slot = _mm256_loadu_si256(at);
      const auto pick = [&](int k) {
        return _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * k)), slot));
      };
      // The slot's bits 3 and 4 choose among the tables, by their signs once shifted up.
      __m256 vertex = pick(0);
      if constexpr (kTables >= 2) {
        const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(slot, 28));
        vertex = _mm256_blendv_ps(vertex, pick(1), bit3);
        if constexpr (kTables == 4) {
          const __m256 high = _mm256_blendv_ps(pick(2), pick(3), bit3);
          vertex = _mm256_blendv_ps(vertex, high, _mm256_castsi256_ps(_mm256_slli_epi32(slot, 27)));
        }
      }
      _mm256_storeu_si256(at, _mm256_castps_si256(vertex));
    }
    for (; x < pixel_slot.width; ++x) row[x] = slots[row[x]];
  }
}
#endif

}  // namespace

// A counting sort. Each possible vertex has a slot, which first counts its pixels and then holds
// its number.
BilateralGrid::BilateralGrid(PlaneView<const uint8_t> guide, PlaneView<const uint8_t> mask,
                             int shift_x, int shift_y, int bin_shift)
    : size(guide.size()), pixel_vertex(new uint32_t[static_cast<size_t>(size.w) * size.h]) {
  using Group = Lanes<uint32_t, kVectorBytes / sizeof(uint32_t)>;
  constexpr uint32_t kGroupSize = sizeof(Group::Type) / sizeof(uint32_t);
  const size_t pixels = static_cast<size_t>(size.w) * size.h;
  const uint32_t across = CellCount(size.w, shift_x);
  const uint32_t cells = across * CellCount(size.h, shift_y);
  const int range_bits = 9 - bin_shift;
  // Whole groups, so that empty ones are passed over at once.
  const uint32_t slot_count = ((cells << range_bits) + kGroupSize - 1) / kGroupSize * kGroupSize;
  std::vector<uint32_t> slots(slot_count);

  const PlaneView<uint32_t> pixel_slot = TightPlane(pixel_vertex.get(), size.w, size.h);
  for (int y = 0; y < guide.height; ++y) {
    const uint8_t* grey = guide.row(y);
    const uint8_t* person = mask.row(y);
    const uint32_t first_cell = (y >> (shift_y & 31)) * across;
    uint32_t* row = pixel_slot.row(y);
    int x = 0;
#if defined(__aarch64__)
    // Sixteen pixels a pass, the range bytes made in 16 bits, where the compiler would widen every
    // part of them to 32 bits first; a cell's slot, (first_cell + cell) << range_bits, as one
    // multiply-add of the shifted row start.
    const int16x8_t grey_shift = vdupq_n_s16(static_cast<int16_t>(-bin_shift));
    const int32x4_t cell_shift = vdupq_n_s32(-(shift_x & 31));
    const uint32x4_t cell_scale = vdupq_n_u32(1U << range_bits);
    const uint32x4_t row_start = vdupq_n_u32(first_cell << range_bits);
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
      const int32x4_t at = vaddq_s32(vdupq_n_s32(x), int32x4_t{0, 1, 2, 3});
      const auto slot = [&](int from) {
        const uint32x4_t cell =
            vshlq_u32(vreinterpretq_u32_s32(vaddq_s32(at, vdupq_n_s32(from))), cell_shift);
        return vmlaq_u32(row_start, cell, cell_scale);
      };
      vst1q_u32(row + x, vaddw_u16(slot(0), vget_low_u16(low)));
      vst1q_u32(row + x + 4, vaddw_high_u16(slot(4), low));
      vst1q_u32(row + x + 8, vaddw_u16(slot(8), vget_low_u16(high)));
      vst1q_u32(row + x + 12, vaddw_high_u16(slot(12), high));
    }
#elif defined(__AVX2__)
    // 32 pixels a pass, the range bytes made in bytes, where the compiler widens every part of them
    // to 32 bits first: the bin's shift in 16-bit lanes less the bits that it brings down from the
    // next byte, then doubled, less the mask's -1.
    const __m128i grey_shift = _mm_cvtsi32_si128(bin_shift);
    const __m128i cell_shift = _mm_cvtsi32_si128(shift_x & 31);
    const __m128i range_shift = _mm_cvtsi32_si128(range_bits);
    const __m256i bin_bits = _mm256_set1_epi8(static_cast<char>(0xFF >> bin_shift));
    const __m256i threshold = _mm256_set1_epi8(static_cast<char>(kPersonThreshold));
    const __m256i row_cell = _mm256_set1_epi32(static_cast<int>(first_cell));
    const __m256i eight = _mm256_set1_epi32(8);
    for (__m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); x + 32 <= guide.width; x += 32) {
      const __m256i persons = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(person + x));
      const __m256i is_person = _mm256_cmpeq_epi8(_mm256_max_epu8(persons, threshold), persons);
      const __m256i bins = _mm256_and_si256(
          _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + x)),
                           grey_shift),
          bin_bits);
      const __m256i ranges = _mm256_sub_epi8(_mm256_add_epi8(bins, bins), is_person);
      const __m128i low = _mm256_castsi256_si128(ranges);
      const __m128i high = _mm256_extracti128_si256(ranges, 1);
      const __m128i parts[] = {low, _mm_unpackhi_epi64(low, low), high,
                               _mm_unpackhi_epi64(high, high)};
      for (int part = 0; part < 4; ++part) {
        const __m256i cell = _mm256_add_epi32(row_cell, _mm256_srl_epi32(at, cell_shift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x + 8 * part),
                            _mm256_add_epi32(_mm256_sll_epi32(cell, range_shift),
                                             _mm256_cvtepu8_epi32(parts[part])));
        at = _mm256_add_epi32(at, eight);
      }
    }
#endif
    for (; x < guide.width; ++x) {
      const uint32_t range = (grey[x] >> bin_shift << 1) | (person[x] >= kPersonThreshold);
      row[x] = ((first_cell + (x >> (shift_x & 31))) << range_bits) + range;
    }
  }
#pragma GCC unroll 4
  for (size_t i = 0; i < pixels; ++i) ++slots[pixel_vertex[i]];

#if defined(__AVX2__)
  const bool in_groups = range_bits >= 3;
  if (in_groups) NumberVertices(slots.data(), across, cells, range_bits, keys, pixel_counts);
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
        const uint32_t cell = slot >> range_bits;
        pixel_counts.push_back(static_cast<float>(slots[slot]));
        slots[slot] = vertex_count();
        keys.push_back(GridKey(cell % across, cell / across, slot - (cell << range_bits)));
      }
    }
  }
  size_t i = 0;
#if defined(__AVX2__)
  if ((shift_x & 31) >= 3 && range_bits >= 3 && range_bits <= 5) {
    const auto look_up = range_bits == 3   ? LookUpInCells<3>
                         : range_bits == 4 ? LookUpInCells<4>
                                           : LookUpInCells<5>;
    look_up(slots.data(), pixel_slot, across, shift_x & 31, shift_y & 31);
    i = pixels;
  }
  // Eight pixels' vertices looked up at once.
  for (; i + 8 <= pixels; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(&pixel_vertex[i]);
    _mm256_storeu_si256(at, _mm256_i32gather_epi32(reinterpret_cast<const int*>(slots.data()),
                                                   _mm256_loadu_si256(at), 4));
  }
#elif defined(__aarch64__)
  // Four pixels' slots read, then their vertices, then stored, in loads and stores of two.
  for (; i + 4 <= pixels; i += 4) {
    uint32_t* at = &pixel_vertex[i];
    const uint32_t a = at[0], b = at[1], c = at[2], d = at[3];
    const uint32_t va = slots[a], vb = slots[b], vc = slots[c], vd = slots[d];
    at[0] = va;
    at[1] = vb;
    at[2] = vc;
    at[3] = vd;
  }
#endif
#pragma GCC unroll 4
  for (; i < pixels; ++i) pixel_vertex[i] = slots[pixel_vertex[i]];
}

}  // namespace zolvic
