# Helpers shared by the build files.
#
# Sources are picked up by folder, so adding a file to a folder needs no
# change to any build file (re-run cmake when files are added or removed;
# CONFIGURE_DEPENDS makes the build do that by itself).

find_package(PkgConfig REQUIRED)

# zrv_sources(<out-var> <folder>...): every .cpp below the given folders.
function(zrv_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Every target sees the source root, so includes read
# "engine/core/PObject.h" or "platform/win/Files.h".
function(zrv_common target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# With ZRV_FUZZ, the code the fuzz targets reach carries libFuzzer's coverage
# instrumentation, so the fuzzer sees which inputs open new paths. Programs
# that link no fuzzer (the tests, the tools) run its hooks' empty defaults.
function(zrv_fuzz_coverage target)
  if(ZRV_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# Precompiled headers. Most of a compile of ours is spent reading the
# standard library's headers (and in a test, GoogleTest's and GoogleMock's),
# so each kind of target reads them once from a header precompiled by a
# donor target: zrv_pch_library for the libraries and the fuzz targets,
# zrv_pch_test for the test programs. A donor is compiled with the flags of
# the targets that use its header. ZRV_PCH=OFF builds without them, which
# also shows a file that forgot to include a standard header.
set(ZRV_PCH_LIBRARY_HEADERS <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <functional> <list> <map> <memory> <ostream> <string> <string_view> <unordered_map>
    <utility> <vector>)
set(ZRV_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h> ${ZRV_PCH_LIBRARY_HEADERS} <chrono>
    <filesystem> <fstream> <limits> <set> <sstream> <thread>)

# zrv_pch_donor(<name> <headers>...): a target that only makes the header.
function(zrv_pch_donor name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Compiled only to make the precompiled header of ${name}.\n")
  endif()
  add_library(${name} OBJECT ${source})
  zrv_common(${name})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A header restored from ccache must not be refused for its inputs' times.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

# zrv_precompiled(<target> <donor>): the target reads the donor's header.
function(zrv_precompiled target donor)
  if(ZRV_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

# A static library from a set of folders; an empty set gives an interface
# library so that dependents can link it before its first source lands.
function(zrv_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE" ${ARGN})
  zrv_sources(srcs ${ARG_DIRS})
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    zrv_common(${name})
    zrv_fuzz_coverage(${name})
    zrv_precompiled(${name} zrv_pch_library)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# Link dependencies to a library made by zrv_library, whatever its kind.
function(zrv_link name visibility)
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    # A library with no sources yet passes on only its public dependencies.
    if(NOT visibility STREQUAL "PRIVATE")
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  else()
    target_link_libraries(${name} ${visibility} ${ARGN})
  endif()
endfunction()
