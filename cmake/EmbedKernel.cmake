# cmake -DKERNEL=<foo_bar.cl> -DHEADER=<file> -P EmbedKernel.cmake
#
# Writes a header that holds an OpenCL source as the constant zolvic::kFooBarCl. A line
# `#include "other.cl"` is replaced by that file of the same folder.
cmake_minimum_required(VERSION 3.25)

get_filename_component(folder "${KERNEL}" DIRECTORY)
file(READ "${KERNEL}" text)
while(text MATCHES "#include \"([^\"]+)\"\n")
  set(line "${CMAKE_MATCH_0}")
  file(READ "${folder}/${CMAKE_MATCH_1}" included)
  string(REPLACE "${line}" "${included}" text "${text}")
endwhile()

get_filename_component(stem "${KERNEL}" NAME_WE)
string(REPLACE "_" ";" words "${stem}")
set(name "k")
foreach(word IN LISTS words)
  string(SUBSTRING "${word}" 0 1 initial)
  string(SUBSTRING "${word}" 1 -1 rest)
  string(TOUPPER "${initial}" initial)
  string(APPEND name "${initial}${rest}")
endforeach()

file(WRITE "${HEADER}"
  "#pragma once\nnamespace zolvic {\ninline constexpr char ${name}Cl[] = R\"cl(${text})cl\";\n}\n")
