# The target calibration_key, whose header holds the key. It is a file, not a compiler flag, so that
# no build log shows it.
set(ZOLVIC_CALIB_KEY "zolvic-sample-calibration-key-00" CACHE STRING
    "The 32 characters that the calibration block is scrambled with; a product sets its own")

block()
  string(LENGTH "${ZOLVIC_CALIB_KEY}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "ZOLVIC_CALIB_KEY must have 32 characters, not ${length}")
  endif()
  string(HEX "${ZOLVIC_CALIB_KEY}" key)
  string(REGEX REPLACE "(..)" "\\\\x\\1" key "${key}")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/key/calibration_key.h" @ONLY CONTENT [[
#pragma once
namespace zolvic {
inline constexpr int kCalibKeyLength = @length@;
inline constexpr char kCalibKey[] = "@key@";
}
]])
endblock()

add_library(calibration_key INTERFACE)
target_include_directories(calibration_key INTERFACE "${PROJECT_BINARY_DIR}/key")
