/*
 * Reads typed values by key from a cJSON tree. Sections made from one another point at one `valid`
 * flag, which is cleared here and never set, so the caller sets it to true before the first read
 * and tests it after the last. Every numeric read ends in Number(), which checks the range.
 */
#include "preview/helpers/param_section.h"

#include <cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/utils/log.h"

namespace zolvic {

ParamSection::ParamSection(const cJSON* root, const char* log_tag, bool& valid)
    : object_(root), log_tag_(log_tag), valid_(&valid) {}

ParamSection ParamSection::Section(const char* key) const {
  ParamSection section(cJSON_GetObjectItem(object_, key), log_tag_, *valid_);
  // The limits keep 60 + 30 bytes, the dot and the terminator within the 96 of `path_`: long names
  // are cut, but the dot stays.
  std::snprintf(section.path_, sizeof path_, "%.60s%.30s.", path_, key);
  return section;
}

bool ParamSection::Has(const char* key) const { return cJSON_HasObjectItem(object_, key); }

int ParamSection::Int(const char* key, int min, int max) const {
  return static_cast<int>(Number(key, min, max, /*truncate=*/true));
}

double ParamSection::Double(const char* key, double min, double max) const {
  return Number(key, min, max, /*truncate=*/false);
}

float ParamSection::Float(const char* key, float min, float max) const {
  return static_cast<float>(Double(key, min, max));
}

const char* ParamSection::Text(const char* key) const {
  const cJSON* item = cJSON_GetObjectItem(object_, key);
  if (cJSON_IsString(item)) return item->valuestring;
  Reject(key, item ? "is not a text" : "is missing");
  return "";
}

void ParamSection::Reject(const char* key, const char* problem) const {
  LOG_ERROR(log_tag_, "parameter %s%s %s\n", path_, key, problem);
  *valid_ = false;
}

double ParamSection::Number(const char* key, double min, double max, bool truncate) const {
  const cJSON* item = cJSON_GetObjectItem(object_, key);
  if (cJSON_IsNumber(item)) {
    // Truncated before the check, so 5.9 passes a maximum of 5 and the cast in Int() cannot
    // overflow.
    const double value = truncate ? std::trunc(item->valuedouble) : item->valuedouble;
    if (value >= min && value <= max) return value;
    char problem[96];
    std::snprintf(problem, sizeof problem, "is %g, not within %g to %g", value, min, max);
    Reject(key, problem);
  } else {
    Reject(key, item ? "is not a number" : "is missing");
  }
  // 0 clamped into the range: 3 to 8 gives 3, -8 to -2 gives -2.
  return std::min(std::max(0.0, min), max);
}

}  // namespace zolvic
