// The parameter file, through Launch and a few frames. An input is a HostChoice and the file.

#include "fuzzer.h"
#include "preview_run.h"
#include "sample_calibration.h"

namespace zolvic {
namespace {

// Kept as text, so that the parser itself meets 1e999, which overflows a double, and null, which
// is no number.
constexpr const char* kValues[] = {
    "0",     "1",    "2",     "3",   "4",     "5",     "7",          "8",
    "16",    "31",   "32",    "33",  "64",    "255",   "256",        "4096",
    "-1",    "-2",   "-64",   "0.5", "0.001", "1e-30", "2147483647", "-2147483648",
    "65536", "3e38", "-3e38", "1e6", "-1e6",  "1e999", "null"};

}  // namespace

void ChangeValue(std::string& input, std::minstd_rand& random) {
  // The search starts at byte 1 or later, which spares the HostChoice. The input must not be
  // empty, because its size is a divisor. With no colon left, `colon` and then `end` are npos and
  // the input stays as it is. A value that opens an object is left alone too.
  const size_t colon = input.find(':', 1 + random() % input.size());
  const size_t end = input.find_first_of(",{}", colon);
  if (end == std::string::npos || input[end] == '{') return;
  input.replace(colon + 1, end - colon - 1, kValues[random() % std::size(kValues)]);
}

std::vector<std::string> Seeds() {
  const std::string blur_mode = "\"paramM\":";
  const std::string optional_keys =
      R"(0.8, "paramC": 200, "paramD": 4, "paramE": 0.1, "paramG": 21, "paramH": 3, "paramI": 0.01,
      "paramX": 1, "paramY": 1, "paramDS": 0, "paramBD": 10, "paramSD": 3, "paramSJ": 6,
      "paramMI": 50, "paramDT": 1e-8, "paramDE": 0, "paramBE": 0, "paramCE": 0, "paramP2": 0 })";
  // ShippedParams replaces up to the next comma. For paramP0 that takes in the brace that closes
  // its object, so `optional_keys` ends with one of its own.
  return {char{0} + ShippedParams(),
          char{kWideAspect | 1} + ShippedParams(blur_mode, "0"),
          char{kTinyFrames} + ShippedParams(blur_mode, "1"),
          char{2} + ShippedParams(blur_mode, "3"),
          char{kCalibMode} + ShippedParams("\"paramP0\":", optional_keys),
          static_cast<char>(kAccelerated) + ShippedParams()};
}

void Fuzz(const std::string& input) {
  if (!input.empty()) RunPreview(input[0], input.substr(1), MakeCalibrationBlock());
}

}  // namespace zolvic
