// Seven of the parameters as a file of their own, for tools; the stage reads the preview's file.
// The JSON library's errors reach the caller as exceptions.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "zolvic/rectify.h"

namespace zolvic::rectify {

// What the file lacks keeps its built-in value, as does everything when it cannot be opened.
RectifyParams readRectifyParams(const std::string& path);
void writeRectifyParams(const RectifyParams& params, const std::string& path);

RectifyParams rectifyParamsFromJson(const nlohmann::json& json);
nlohmann::json rectifyParamsToJson(const RectifyParams& params);

}  // namespace zolvic::rectify
