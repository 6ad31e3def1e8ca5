// The stage's sections of the parameter file.
#include <cJSON.h>

#include <algorithm>
#include <cstdio>

#include "preview/rectify/common.h"

namespace zolvic::rectify {
namespace {

// Unlike the other stages' keys, these are all optional and none is refused: a value that is no
// number counts as cJSON leaves it. A missing key or section leaves its field alone.
class OptionalKeys {
 public:
  // A missing section leaves a null pointer, on which cJSON finds no key, so every read then acts
  // as if its key were missing. cJSON compares names here without regard to case, so two keys must
  // not differ by case alone.
  OptionalKeys(const cJSON* root, const char* section)
      : section_(cJSON_GetObjectItem(root, section)) {}

  // Whole numbers come from cJSON's int, which drops the fraction: 2.7 gives 2, and 0.5 read as a
  // bool gives false.
  template <typename T>
  void Read(const char* key, T& field) const {
    const cJSON* item = cJSON_GetObjectItem(section_, key);
    if (!item) return;
    if constexpr (std::is_floating_point_v<T>) {
      field = static_cast<float>(item->valuedouble);
    } else {
      field = static_cast<T>(item->valueint);
    }
  }

  // The fallback doubles as the field that Read may overwrite. Assigning the result therefore
  // replaces the old value even when the key is missing, by 0 if no fallback is named.
  template <typename T>
  T Get(const char* key, T fallback = 0) const {
    Read(key, fallback);
    return fallback;
  }

  // Null when the key is missing or holds no string. The text belongs to the JSON tree and lives
  // no longer than it.
  const char* Text(const char* key) const {
    return cJSON_GetStringValue(cJSON_GetObjectItem(section_, key));
  }

 private:
  const cJSON* section_;
};

// Mode 0 takes the keys ending in 1 and every other mode those ending in 2. Numbers missing from
// the file become 0 here.
void readRectifyStructM(const cJSON* root, stRectify* st, int32_t& calibMode) {
  const OptionalKeys keys(root, "StructM");
  stCalibRemapInfo& info = st->calibInfo;
  st->enRectifyWorkingModeInst = keys.Get<uint32_t>("paramA");
  info.undisMode = keys.Get<uint32_t>("paramB");
  info.enhance = keys.Get<bool>("paramC");
  info.binShift = keys.Get<int>("paramD");
  info.paramF = keys.Get<int>("paramF");
  info.paramM = keys.Get<float>(calibMode == 0 ? "paramM1" : "paramM2");
  info.paramS = keys.Get<float>(calibMode == 0 ? "paramS1" : "paramS2");
  if (const char* project = keys.Text("paramE")) {
    // Without its terminator: the context starts zeroed.
    if (const size_t length = std::strlen(project); length < sizeof info.projectNumber) {
      std::memcpy(info.projectNumber, project, length);
    } else {
      // A name that would fill the buffer is refused whole, not cut, and the stage goes on with
      // the field as it was.
      LOG_ERROR(kTag, "Project number size err.\n");
    }
  }
  LOG_DEBUG(kTag, "Rectify working mode = %d \n", st->enRectifyWorkingModeInst);
  LOG_DEBUG(kTag, "Undis mode select = %d \n", info.undisMode);
  LOG_DEBUG(kTag, "Project_number = %s \n", info.projectNumber);
}

// What the variants carry from one fit to the next is not the file's: the launch sets it.
void KeepFittingState(const RectifyParams& from, RectifyParams& to) {
  // Any further field that must survive a new reading of the file has to be copied here, or the
  // reset in readRectifyStructO wipes it.
  to.shearReuseState = from.shearReuseState;
  to.shearStateB = from.shearStateB;
  to.shearStateC = from.shearStateC;
  to.shearReuseMode = from.shearReuseMode;
  std::copy_n(from.storedShear, 2, to.storedShear);
  to.affineFirstStage = from.affineFirstStage;
}

void readRectifyStructO(const cJSON* root, stRectify* st, int32_t& calibMode) {
  RectifyParams& params = st->rectParams;
  // The copy must be taken before the reset, as it is the only source for the state put back after
  // it.
  const RectifyParams before = params;
  params = {};
  KeepFittingState(before, params);
  // Any other mode keeps the built-in values. Mode 1 reads StructO1 and mode 0 StructO2, the
  // reverse of the numbered keys in StructM, where mode 0 takes paramM1.
  if (calibMode != 0 && calibMode != 1) return;
  const OptionalKeys keys(root, calibMode == 1 ? "StructO1" : "StructO2");
  // Going through bool stores just 0 or 1: a 256 in the file gives 1, where a cast to a byte would
  // give 0.
  params.bVerbose = keys.Get<bool>("paramA", params.bVerbose);
  params.bSwap = keys.Get<bool>("paramF", params.bSwap);
  keys.Read("paramB", params.f_proc);
  keys.Read("paramC", params.featureNum);
  keys.Read("paramD", params.ransacThd);
  keys.Read("paramE", params.dispRankRatio);
  keys.Read("paramG", params.paramG);
  keys.Read("paramH", params.paramH);
  keys.Read("paramI", params.paramI);
  keys.Read("paramT", params.algType);
  keys.Read("paramX", params.paramX);
  keys.Read("paramY", params.paramY);
  keys.Read("paramDS", params.paramDS);
  keys.Read("paramBD", params.paramBD);
  keys.Read("paramSD", params.paramSD);
  keys.Read("paramSJ", params.paramSJ);
  keys.Read("paramMI", params.paramMI);
  keys.Read("paramDT", params.paramDT);
  keys.Read("paramDE", params.paramDE);
  keys.Read("paramBE", params.paramBE);
  keys.Read("paramCE", params.paramCE);
  keys.Read("paramP0", params.paramP0);
  // Has to come after paramSJ is read, whose final value is the fallback: with a paramSJ of 5 and
  // no paramP2 in the file, both are 5.
  params.paramP2 = keys.Get("paramP2", params.paramSJ);
}

void readRectifyImgType(const cJSON* root, stRectify* st, int32_t& calibMode) {
  const OptionalKeys keys(root, "StructIMG_Type");
  const char* aspect = st->aspectClass == 0 ? "4_3" : st->aspectClass == 1 ? "16_9" : "full";
  // Mode 0 with aspect class 0 gives paramA_4_3 for 'A', and another mode with class 1 gives
  // paramA1_16_9. That is 12 characters, the longest form, so the buffer has room for it and its
  // terminator.
  const auto side = [&](char letter) {
    char key[16];
    std::snprintf(key, sizeof key, "param%c%s_%s", letter, calibMode == 0 ? "" : "1", aspect);
    return keys.Get<int>(key);
  };
  stCalibRemapInfo& info = st->calibInfo;
  info.imgTypeA = side('A');
  info.imgTypeB = side('B');
  info.imgTypeC = side('C');
  info.imgTypeD = side('D');
  // Only mode 0 has this region; the others clear it, so nothing stays from an earlier reading.
  info.binRoiWidth = calibMode == 0 ? keys.Get<int>("paramBR_w") : 0;
  info.binRoiHeight = calibMode == 0 ? keys.Get<int>("paramBR_h") : 0;
}

}  // namespace
}  // namespace zolvic::rectify

void PreviewReadParamsFromJSON_CalibAndRectify(const cJSON* root, stRectify* st,
                                               int32_t& calibMode) {
  using namespace zolvic::rectify;
  // `aspectClass` and `calibMode` must be set before the call, since they choose the keys and are
  // not read from the file.
  if (!st) return;
  readRectifyStructM(root, st, calibMode);
  readRectifyStructO(root, st, calibMode);
  readRectifyImgType(root, st, calibMode);
}
