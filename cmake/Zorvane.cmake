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
