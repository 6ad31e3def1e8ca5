# Defines CJson::CJson. The package's own file holds absolute paths, which a sysroot breaks.
find_path(CJson_INCLUDE_DIR cJSON.h PATH_SUFFIXES cjson)
find_library(CJson_LIBRARY cjson)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CJson REQUIRED_VARS CJson_LIBRARY CJson_INCLUDE_DIR)

if(CJson_FOUND AND NOT TARGET CJson::CJson)
  add_library(CJson::CJson SHARED IMPORTED)
  set_target_properties(CJson::CJson PROPERTIES
    IMPORTED_LOCATION "${CJson_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CJson_INCLUDE_DIR}")
endif()
