/*
 * Turns the host's scrambled calibration block into the sizes, matrices and distortion tables of
 * stCalibRemapInfo. The full parse checks the length, unscrambles the block in place, verifies the
 * checksum and only then reads the fields; the getters at the end unscramble it in the same way to
 * read a single field. In both, an UnscrambledInPlace object scrambles the block again when the
 * function returns. The layout constants give each field's place, and the tag in the block decides
 * whether its own values or built-in ones are used.
 */
#include "preview/rectify/calibration/block.h"

#include "preview/rectify/calibration/blob_cipher.h"

#include <array>
#include <climits>
#include <numeric>

#include "basic/utils/memory.h"
#include "calibration_key.h"
#include "zolvic/helpers.h"

namespace zolvic::rectify {
namespace {

// Fields are copied byte for byte into native numbers, which gives the right values only if the
// machine shares the block's byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

// The end of the last field read: the second set starts at 916, and its value at 821 takes 4
// bytes, so 916 + 821 + 4 = 1741.
constexpr int kMinBlockSize = 1741;

// The offset counts bytes and the length counts values: {237, 5} covers bytes 237 to 276, and the
// next field starts at 277.
struct Field {
  int offset;
  int doubles;
};

// Where the fields of the host's calibration block lie, in bytes from its start.
struct CalibBinData {
  // The first calibration set; the second lies kSecondSet bytes on. Indexed by Camera.
  static constexpr Field kIntrinsics[] = {{237, 5}, {277, 5}};  // fx, cx, fy, cy, one more
  static constexpr Field kDistortion[] = {{317, 8}, {381, 8}};
  static constexpr Field kProjection[] = {{445, 6}, {493, 6}};  // fx, cx, fy, cy, P[0][3], P[1][3]
  static constexpr Field kRectification[] = {{541, 9}, {613, 9}};
  static constexpr int kSetValue = 817;
  static constexpr int kSetSecond = 821;
  static constexpr int kSecondSet = 916;

  // What both sets share.
  static constexpr int kProjectTag = 40;
  static constexpr int kSizes = 225;
  static constexpr Field kRotation = {685, 9};
  static constexpr Field kTranslation = {757, 3};
  static constexpr Field kExtra = {781, 3};
  // Eleven floats take 44 bytes, so the first table ends where the second begins. The second ends
  // at 921, past the start of the second set at 916, but the first field read from that set lies
  // at 916 + 237 = 1153.
  static constexpr int kTables[] = {833, 877};
};

constexpr auto& kIntrinsics = CalibBinData::kIntrinsics;
constexpr auto& kDistortion = CalibBinData::kDistortion;
constexpr auto& kProjection = CalibBinData::kProjection;
constexpr auto& kRectification = CalibBinData::kRectification;
constexpr int kSetValue = CalibBinData::kSetValue;
constexpr int kSetSecond = CalibBinData::kSetSecond;
constexpr int kSecondSet = CalibBinData::kSecondSet;
constexpr int kProjectTag = CalibBinData::kProjectTag;
constexpr int kSizes = CalibBinData::kSizes;
constexpr Field kRotation = CalibBinData::kRotation;
constexpr Field kTranslation = CalibBinData::kTranslation;
constexpr Field kExtra = CalibBinData::kExtra;
constexpr auto& kTables = CalibBinData::kTables;

using Table = std::array<float, kTableSize>;

// A read leaves the block as it is.
void Read(const uint8_t* block, Field field, double* out) {
  calibFieldCopy(const_cast<uint8_t*>(block) + field.offset, out,
                 field.doubles * static_cast<int>(sizeof(double)), true);
}

template <typename T>
T Read(const uint8_t* block, int offset) {
  // Copied out instead of read through a T pointer, because offsets such as 225 and 833 are not
  // aligned for T.
  T value;
  calibFieldCopy(const_cast<uint8_t*>(block) + offset, &value, sizeof value, true);
  return value;
}

template <size_t kCount>
void Assign(double* out, const double (&values)[kCount]) {
  std::copy_n(values, kCount, out);
}

void SetTables(stCalibRemapInfo& info, const Table& main, const Table& aux) {
  std::copy(main.begin(), main.end(), info.mainDistTable);
  std::copy(aux.begin(), aux.end(), info.auxDistTable);
}

// Sets only what is listed here; the distortion, rectification and projection matrices and the
// whole second set keep their values.
void UseBuiltInCalibration(stCalibRemapInfo& info) {
  info.mainSize = {4080, 3072};
  info.auxSize = {4208, 3120};
  info.calibSize = {2000, 1500};
  Assign(Doubles(info.kMain), {1363.24148, 0, 1010.8728, 0, 1358.06292, 747.14266, 0, 0, 1});
  Assign(Doubles(info.kAux), {909.6564, 0, 1000.73704, 0, 919.7571, 740.92585, 0, 0, 1});
  Assign(Doubles(info.rStereo),
         {0.99989, -0.01516, 0.00024, 0.01516, 0.99988, 0.00125, -0.00026, -0.00125, 1.0});
  Assign(info.calibExtra, {-0.071608, 0.014668, 0.868746});
  Assign(info.tStereo, {0.21628, -16.34041, 0.92805});
  SetTables(
      info,
      {0, 0.07486, 0.25324, 0.51979, 0.84987, 1.20946, 1.55549, 1.83489, 1.98583, 1.9372, 1.9079},
      {0, 0.035, -0.27, -0.222, 0.079, 0.236, -0.148, -1.456, -4.314, -9.868, -19.34158});
}

void UseBuiltInTables(stCalibRemapInfo& info) {
  SetTables(
      info,
      {0, 0.07486, 0.25324, 0.51979, 0.84987, 1.20946, 1.55549, 1.83489, 1.98583, 1.9372, 1.6079},
      {0, 0.658901, 0.348448, 0.089599, 0.051594, -0.07597, -1.02513, -3.44781, -7.35185, -12.2494,
       -12.6289});
}

// No entry above 3 %; a NaN passes.
bool IsPlausible(const Table& table) {
  return std::none_of(table.begin(), table.end(), [](float t) { return t > 3.0F; });
}

void ReadTables(const uint8_t* block, stCalibRemapInfo& info) {
  const auto main = Read<Table>(block, kTables[kMainCamera]);
  const auto aux = Read<Table>(block, kTables[kAuxCamera]);
  // Both tables are taken or neither, so a main table is never paired with another source's
  // auxiliary one. If just one has an entry of 3.4, `info` keeps the tables it had.
  if (IsPlausible(main) && IsPlausible(aux)) SetTables(info, main, aux);
}

// Writes the focal lengths, the principal point and the 1 of each matrix, and no other entry.
void ReadCamera(const uint8_t* set, Camera camera, ZolvicImg* k, ZolvicImg* d, ZolvicImg* rect,
                ZolvicImg* p) {
  // Sized for the six projection values; the intrinsics fill five, of which the fifth is not used.
  double v[6];
  Read(set, kIntrinsics[camera], v);
  double* const K = Doubles(k);
  // The block stores fx, cx, fy, cy, while the matrix is row by row: in three columns, fy is entry
  // 4 and cy entry 5. The projection below has four columns, which moves them to 5 and 6.
  K[0] = v[0], K[2] = v[1], K[4] = v[2], K[5] = v[3], K[8] = 1.0;
  Read(set, kDistortion[camera], Doubles(d));
  Read(set, kRectification[camera], Doubles(rect));
  Read(set, kProjection[camera], v);
  double* const P = Doubles(p);
  P[0] = v[0], P[2] = v[1], P[5] = v[2], P[6] = v[3], P[10] = 1.0;
  // Only the auxiliary camera takes the last column from the block; the main camera's entries 3
  // and 7 stay as they were.
  if (camera == kAuxCamera) P[3] = v[4], P[7] = v[5];
}

void ReadGeometry(const uint8_t* block, stCalibRemapInfo& info) {
  const auto sizes = Read<std::array<uint16_t, 6>>(block, kSizes);
  info.mainSize = {sizes[0], sizes[1]};
  info.auxSize = {sizes[2], sizes[3]};
  info.calibSize = {sizes[4], sizes[5]};
  Read(block, kRotation, Doubles(info.rStereo));
  Read(block, kTranslation, info.tStereo);
  Read(block, kExtra, info.calibExtra);

  // Offsets of the first set work on the second through its own base pointer. The rotation, the
  // translation and the sizes exist once and are read from the block's start.
  const uint8_t* sets[] = {block, block + kSecondSet};
  ReadCamera(sets[0], kMainCamera, info.kMain, info.dMain, info.rectMain, info.pMain);
  ReadCamera(sets[0], kAuxCamera, info.kAux, info.dAux, info.rectAux, info.pAux);
  ReadCamera(sets[1], kMainCamera, info.kMain2, info.dMain2, info.rectMain2, info.pMain2);
  ReadCamera(sets[1], kAuxCamera, info.kAux2, info.dAux2, info.rectAux2, info.pAux2);
  for (int set = 0; set < 2; ++set) {
    info.setValue[set] = Read<uint32_t>(sets[set], kSetValue);
    info.setSecond[set] = Read<uint32_t>(sets[set], kSetSecond);
  }
}

// The caller's block, unscrambled in place for as long as this lives and scrambled back after.
class UnscrambledInPlace {
 public:
  UnscrambledInPlace(uint8_t* block, int len) : block_(block), len_(len) {
    if (!key_) return;
    calibKeyCopy(key_.get());
    calibBlobUnscramble(block_, len_, key_.get(), kCalibKeyLength);
  }
  // Runs on every way out of the function that holds the object, a failed checksum included. The
  // members are destroyed after this body, so the key is still there.
  ~UnscrambledInPlace() {
    if (key_) calibBlobScramble(block_, len_, key_.get(), kCalibKeyLength);
  }
  // A copy would scramble the block a second time at its end, and scrambling twice gives back the
  // plain bytes.
  UnscrambledInPlace(const UnscrambledInPlace&) = delete;
  UnscrambledInPlace& operator=(const UnscrambledInPlace&) = delete;

  // False when the key buffer could not be had: the block is then as it came.
  explicit operator bool() const { return key_ != nullptr; }

 private:
  uint8_t* block_;
  int len_;
  Block<char[]> key_ = AllocateArray<char>(kCalibKeyLength);
};

int GetField(uint8_t* block, Field field, double* out, int len) {
  if (!block || !out) return 0;
  // Cleared before the length is checked, so a short block yields zeros along with the 0. The
  // rotation, for example, needs 685 + 72 = 757 bytes; with 756 all nine values are 0.
  std::fill_n(out, field.doubles, 0);
  // A block that ends before the field would be read past its end.
  if (len < field.offset + field.doubles * static_cast<int>(sizeof(double))) return 0;
  const UnscrambledInPlace plain(block, len);
  if (!plain) return 0;
  Read(block, field, out);
  return 1;
}

}  // namespace

int PreviewDecrptyBin2CalRemapInfoForVEZedav(uint8_t* block, stCalibRemapInfo* info) {
  // The parser reads fields up to byte 1741, so a shorter block (or none) is not read at all.
  const int64_t len = info->calibDataLen;
  // The length is compared in 64 bits, so one that does not fit an int is refused before the casts
  // below.
  if (!block || len < kMinBlockSize || len > INT_MAX) {
    SetTables(*info, {}, {});
    return 0;
  }
  const UnscrambledInPlace plain(block, static_cast<int>(len));
  if (!plain) return 0;
  // The sum is formed over the plain bytes, so this must follow the unscrambling.
  if (!checksumCheck(block, static_cast<int>(len))) {
    LOG_ERROR_HERE(kTag, "checksumCheck err!\n");
    SetTables(*info, {}, {});
    return 0;
  }
  PreviewBin2calOutputInfoForVEZedav(block, info);
  return 1;
}

void PreviewBin2calOutputInfoForVEZedav(const uint8_t* plainBlock, stCalibRemapInfo* info) {
  // One byte more than is copied, so a tag that fills all 16 still ends in a zero for strcmp.
  char tag[17] = {};
  std::memcpy(tag, plainBlock + kProjectTag, 16);
  if (std::strcmp(tag, "R7A") == 0) return UseBuiltInCalibration(*info);

  ReadGeometry(plainBlock, *info);
  // Zeroed first, so that a tag of another project or an implausible table leaves zeros and not
  // the tables of an earlier parse. The geometry read above is kept in either case.
  SetTables(*info, {}, {});
  if (info->paramF == 0) {
    UseBuiltInTables(*info);
  } else if (std::strcmp(tag, info->projectNumber) == 0) {
    ReadTables(plainBlock, *info);
  } else {
    LOG_ERROR_HERE(kTag, "Please get true bin file,now %s bin file is used!\n", tag);
  }
}

bool checksumCheck(const uint8_t* block, int len) {
  // The sum starts at 1 and leaves out the last byte, which must equal it modulo 255: after 100
  // and 200 comes 301 % 255 = 46. The unsigned start value also makes the sum run in unsigned int,
  // not in bytes.
  return len > 0 && std::accumulate(block, block + len - 1, 1U) % 255 == block[len - 1];
}

// `dst` must have room for kCalibKeyLength characters; no terminator is added.
void calibKeyCopy(char* dst) { std::copy_n(kCalibKey, kCalibKeyLength, dst); }

int qxGetIntrinsic_aux(uint8_t* block, double* out, int len) {
  return GetField(block, kIntrinsics[kAuxCamera], out, len);
}
int qxGetDistortion_main(uint8_t* block, double* out, int len) {
  return GetField(block, kDistortion[kMainCamera], out, len);
}
int qxGetDistortion_aux(uint8_t* block, double* out, int len) {
  return GetField(block, kDistortion[kAuxCamera], out, len);
}
int qxGetR(uint8_t* block, double* out, int len) { return GetField(block, kRotation, out, len); }
int qxGetRect_main(uint8_t* block, double* out, int len) {
  return GetField(block, kRectification[kMainCamera], out, len);
}
int qxGetRect_aux(uint8_t* block, double* out, int len) {
  return GetField(block, kRectification[kAuxCamera], out, len);
}
int qxGetProjection_main(uint8_t* block, double* out, int len) {
  return GetField(block, kProjection[kMainCamera], out, len);
}
int qxGetProjection_aux(uint8_t* block, double* out, int len) {
  return GetField(block, kProjection[kAuxCamera], out, len);
}

}  // namespace zolvic::rectify

using namespace zolvic::rectify;

// This getter and the next stand outside the namespace, and reach GetField and the layout through
// the using directive above.
int qxGetIntrinsic_main(uint8_t* block, double* out, int32_t len) {
  return GetField(block, kIntrinsics[kMainCamera], out, len);
}

int qxGetT(uint8_t* block, double* out, int32_t len) {
  return GetField(block, kTranslation, out, len);
}
