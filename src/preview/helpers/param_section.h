// Typed look-up in the parameter file's tree.
#pragma once

#include <cfloat>
#include <climits>

struct cJSON;

namespace zolvic {

// One object of the tree. A key that is missing, mistyped or out of range is logged by its full
// path and clears the `valid` flag, so a reader takes all its keys and is judged once.
class ParamSection {
 public:
  ParamSection(const cJSON* root, const char* log_tag, bool& valid);

  // The section need not exist: its keys are then missing.
  ParamSection Section(const char* key) const;
  bool Has(const char* key) const;

  // A bad key yields the value in range that is nearest to 0. Fractions are truncated.
  int Int(const char* key, int min = INT_MIN, int max = INT_MAX) const;
  double Double(const char* key, double min = -DBL_MAX, double max = DBL_MAX) const;
  float Float(const char* key, float min = -FLT_MAX, float max = FLT_MAX) const;
  // Lives as long as the tree; "" for a bad key.
  const char* Text(const char* key) const;

  // For keys that may be absent.
  int IntOr(const char* key, int fallback) const { return Has(key) ? Int(key) : fallback; }
  float FloatOr(const char* key, float fallback) const { return Has(key) ? Float(key) : fallback; }

  // For a rule that a range cannot state; `problem` is like "is not even".
  void Reject(const char* key, const char* problem) const;

 private:
  double Number(const char* key, double min, double max, bool truncate) const;

  const cJSON* object_;
  const char* log_tag_;
  bool* valid_;
  char path_[96] = "";  // With a dot at its end.
};

}  // namespace zolvic
