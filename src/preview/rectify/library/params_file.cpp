/*
 * Moves seven parameters between a record and JSON, in either direction. One list of paths and
 * fields drives both ways, so a line added to it is read and written alike, and the visitor passed
 * in decides the direction. The two functions that take a path only open the stream and report
 * when that fails.
 */
#include "preview/rectify/library/params_file.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "preview/rectify/diagnostics.h"

namespace zolvic::rectify {
namespace {

// Calls visit(path, field) for each field of the file.
template <typename Params, typename Visit>
void ForEachField(Params& params, Visit visit) {
  const auto path = [](const char* rest) {
    return nlohmann::json::json_pointer(std::string("/Rectify Params/") + rest);
  };
  visit(path("match/featureNum"), params.featureNum);
  visit(path("match/f_proc"), params.f_proc);
  visit(path("match/ransacThd"), params.ransacThd);
  visit(path("homography/dispRankRatio"), params.dispRankRatio);
  visit(path("homography/bSwap"), params.bSwap);
  visit(path("homography/bVerbose"), params.bVerbose);
  visit(path("homography/algType"), params.algType);
}

// The flags are bytes in the record and booleans in the file.
template <typename Field>
using InFile = std::conditional_t<sizeof(Field) == 1, bool, std::decay_t<Field>>;

void PrintOpenError(const std::string& path, const char* ending, CallSite site = {}) {
  Diagnostics() << "[ " << site.func << " @ " << site.line << " ] Error while opening file " << path
                << ending;
}

}  // namespace

RectifyParams readRectifyParams(const std::string& path) {
  std::ifstream file(path);
  // Only a failed open falls back to the built-in values; text that is not valid JSON throws out
  // of the parse.
  if (file) return rectifyParamsFromJson(nlohmann::json::parse(file));
  PrintOpenError(path, ", use default value! \n");
  return {};
}

void writeRectifyParams(const RectifyParams& params, const std::string& path) {
  std::ofstream file(path);
  if (!file) return PrintOpenError(path, "!\n");
  file << rectifyParamsToJson(params) << std::endl;
}

RectifyParams rectifyParamsFromJson(const nlohmann::json& json) {
  RectifyParams params;
  ForEachField(params, [&](const auto& path, auto& field) {
    // The test comes first because looking up a missing path in a const document is not allowed. A
    // byte field must hold true or false in the file: a 1 there throws a type error.
    if (json.contains(path)) field = json[path].template get<InFile<decltype(field)>>();
  });
  return params;
}

nlohmann::json rectifyParamsToJson(const RectifyParams& params) {
  nlohmann::json json;
  ForEachField(params, [&](const auto& path, auto field) {
    // Assigning through the pointer creates the objects on its way, so the empty document grows
    // its sections as the fields are visited.
    json[path] = static_cast<InFile<decltype(field)>>(field);
  });
  return json;
}

}  // namespace zolvic::rectify
