# cmake -DSOURCE_DIR=<src> -DLAYERS=<file> -P CheckLayering.cmake
#
# Fails when a source file includes from a module that its own module does not use. LAYERS sets
# `folders`, the modules' folders, and `reach_<folder>`, the folders that each may include from.
cmake_minimum_required(VERSION 3.25)
include("${LAYERS}")

function(module_of path result)
  while(path AND NOT path IN_LIST folders)
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  module_of("${file}" module)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"")
  list(TRANSFORM includes REPLACE "^#include \"([^\"]*)\".*" "\\1")
  foreach(include IN LISTS includes)
    module_of("${include}" used)
    if(used AND NOT used IN_LIST reach_${module})
      message(SEND_ERROR "${file} includes ${include}, but ${module} does not use ${used}")
    endif()
  endforeach()
endforeach()
