# zolvic_module(<name> <folder> [WITHOUT <subfolder>...] [USES <module or target>...])
#
# The static library zolvic_<name>, made of a folder of src/ less the subfolders that are modules
# of their own. A module may include only from the modules that it uses, directly or not; the test
# `layering` checks that.
function(zolvic_module name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "WITHOUT;USES")
  set(target zolvic_${name})

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  foreach(inner IN LISTS arg_WITHOUT)
    list(FILTER sources EXCLUDE REGEX "/${folder}/${inner}/")
  endforeach()

  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src"
                                              "${PROJECT_SOURCE_DIR}/include")
  zolvic_embed_kernels(${target} "${folder}")
  set(reach "${folder}")
  foreach(used IN LISTS arg_USES)
    if(TARGET zolvic_${used})
      get_target_property(used_reach zolvic_${used} ZOLVIC_REACH)
      list(APPEND reach ${used_reach})
      set(used zolvic_${used})
    endif()
    target_link_libraries(${target} PUBLIC ${used})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_target_properties(${target} PROPERTIES ZOLVIC_FOLDER "${folder}" ZOLVIC_REACH "${reach}")
  set_property(GLOBAL APPEND PROPERTY ZOLVIC_MODULES ${name})
endfunction()

# Each <folder>/opencl/<name>.cl becomes the header "<folder>/opencl/<name>.cl.h" of the target.
function(zolvic_embed_kernels target folder)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedKernel.cmake")
  file(GLOB kernels CONFIGURE_DEPENDS "${folder}/opencl/*.cl")
  foreach(kernel IN LISTS kernels)
    get_filename_component(name "${kernel}" NAME)
    set(header "${PROJECT_BINARY_DIR}/kernels/${folder}/opencl/${name}.h")
    add_custom_command(OUTPUT "${header}" DEPENDS ${kernels} "${script}" VERBATIM
      COMMAND "${CMAKE_COMMAND}" "-DKERNEL=${kernel}" "-DHEADER=${header}" -P "${script}")
    target_sources(${target} PRIVATE "${header}")
  endforeach()
  target_include_directories(${target} PRIVATE "${PROJECT_BINARY_DIR}/kernels")
endfunction()

# zolvic_stand_in(<folder> <library name>)
#
# The shared library that platform/<folder> builds in place of the phone's own, as the target
# platform_<folder>. Its declarations are in <folder>/include.
function(zolvic_stand_in folder library)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  add_library(platform_${folder} SHARED ${sources})
  target_include_directories(platform_${folder} PUBLIC "${folder}/include")
  set_target_properties(platform_${folder} PROPERTIES
    OUTPUT_NAME ${library} CXX_VISIBILITY_PRESET default INSTALL_RPATH "$ORIGIN")
  set_property(GLOBAL APPEND PROPERTY ZOLVIC_STAND_INS platform_${folder})
endfunction()

# zolvic_phone_library(<folder> <library name>)
#
# The phone's own library as the target platform_<folder>, under the same declarations. It is
# looked for in CMAKE_LIBRARY_PATH and the toolchain's folders.
function(zolvic_phone_library folder library)
  find_library(ZOLVIC_PHONE_${library} ${library} REQUIRED)
  add_library(platform_${folder} INTERFACE)
  target_include_directories(platform_${folder} INTERFACE "${folder}/include")
  target_link_libraries(platform_${folder} INTERFACE "${ZOLVIC_PHONE_${library}}")
endfunction()

# zolvic_dsp_library(<folder> <library name> USES <module>...)
#
# A stand-in for a DSP library: decoders over its own private copy of the modules. Nothing links
# it; the FastRPC stand-in loads it by name.
function(zolvic_dsp_library folder library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" USES)
  list(TRANSFORM arg_USES PREPEND zolvic_)
  zolvic_stand_in(${folder} ${library})
  set_target_properties(platform_${folder} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(platform_${folder} PRIVATE dsp_skeleton ${arg_USES})
  target_link_options(platform_${folder} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()
