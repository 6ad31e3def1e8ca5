set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE}")
endif()

# Results must not depend on the compiler's choice of what to fuse: the code says std::fma.
add_compile_options(-ffp-contract=off -fno-math-errno -ffunction-sections -fdata-sections
                    "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/="
                    -Wall -Wextra -Wshadow -Wundef -Wno-psabi)
add_link_options(-Wl,--gc-sections -Wl,--as-needed)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64")
  # Below v3 there is no fused multiply-add. SIMDe's vector types carry attributes that are
  # dropped, harmlessly, from template arguments.
  add_compile_options(-march=x86-64-v3 -Wno-ignored-attributes)
endif()

if(ZOLVIC_PHONE)
  # Loads on kernels with pages of 4 KB and of 16 KB.
  add_link_options(-Wl,-z,max-page-size=16384 -Wl,-z,common-page-size=16384)
endif()

if(ZOLVIC_SANITIZE)
  # SIMDe is a hundred times slower without optimisation.
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=${ZOLVIC_SANITIZE}
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZOLVIC_SANITIZE})
else()
  # Clang leaves a sanitizer's own symbols for the executable to define.
  add_link_options(-Wl,--no-undefined)
endif()

if(ZOLVIC_BUILD_FUZZERS)
  # Counters only: tracing each comparison of a pixel loop would leave few runs a second.
  add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
endif()
