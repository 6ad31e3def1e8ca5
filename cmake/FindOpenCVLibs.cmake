# Debian's per-module OpenCV packages bring no CMake package file. Defines OpenCV::<module>.
find_path(OpenCVLibs_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(required OpenCVLibs_INCLUDE_DIR)

foreach(module core imgproc video features2d calib3d)
  find_library(OpenCVLibs_${module} opencv_${module})
  list(APPEND required OpenCVLibs_${module})
  if(OpenCVLibs_${module} AND NOT TARGET OpenCV::${module})
    add_library(OpenCV::${module} SHARED IMPORTED)
    set_target_properties(OpenCV::${module} PROPERTIES
      IMPORTED_LOCATION "${OpenCVLibs_${module}}"
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCVLibs_INCLUDE_DIR}")
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVLibs REQUIRED_VARS ${required})
