# The settings every target of the project is compiled with: the language,
# the warnings, and the sanitizers or the fuzzer's instrumentation when asked.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(PIXVU_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(PIXVU_FUZZ "Build the libFuzzer target alone, everything instrumented for it (clang)" OFF)
# The page's build holds the core to portable, warning-free C++.
if(EMSCRIPTEN)
  set(PIXVU_WERROR_DEFAULT ON)
else()
  set(PIXVU_WERROR_DEFAULT OFF)
endif()
option(PIXVU_WERROR "Treat warnings as errors" ${PIXVU_WERROR_DEFAULT})

add_compile_options(-Wall -Wextra)
if(PIXVU_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12's -Wrestrict misfires on std::string concatenation when optimising
# (GCC bug 105329); the code it points at is the standard library's own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(PIXVU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz target needs clang++ (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for the fuzzer in every library; libFuzzer's main only in the
  # fuzz target (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(PIXVU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
