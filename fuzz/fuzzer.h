// What the fuzz targets share. Each defines Seeds and Fuzz.
#pragma once

#include <string>
#include <vector>

namespace zolvic {

// Well-formed inputs. `--seeds=<folder>` writes them there before the run begins.
std::vector<std::string> Seeds();

// Runs with the log captured and with a cache folder of the process's own.
void Fuzz(const std::string& input);

// Ends the process, so that libFuzzer keeps the input, unless the promise holds.
void Require(bool holds, const char* promise);

std::string CachePath(const char* name);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace zolvic
