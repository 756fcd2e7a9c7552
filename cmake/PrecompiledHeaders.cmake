# Code that g++ compiles at the build type's optimisation (the deliverables, the libraries under test,
# the benchmarks) shares one precompiled header per build: the standard library headers the tree uses
# most and, for the Windows code of the mingw-w64 builds, the Windows and COM headers. A batch of the
# Windows libraries spent two seconds on <windows.h>, <objbase.h> and <unknwn.h> and one and a half
# on the standard headers, again in every batch; with the header loaded instead a kernel batch took
# 7 s rather than 10. The compiler's library takes the standard headers only
# (project_takes_windows_headers).
#
# The header is compiled once with the build's options, definitions and optimisation; a target whose
# own options differ (another optimisation, a sanitizer, position-independent code) would not fit it
# and keeps compiling the headers itself. g++ checks the fit of every use, and the build treats a
# misfit as an error, so that no target silently goes back to the slow way.

set(project_standard_headers
    <algorithm> <atomic> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <functional>
    <map> <memory> <mutex> <set> <sstream> <string> <string_view> <thread> <utility> <vector>)

# project_add_precompiled_header(NAME HEADER...): one header target per set of headers (this file's and
# the test code's, cmake/TestCompiler.cmake); a target that fits it reuses it.
function(project_add_precompiled_header name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT ${source})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

# project_takes_windows_headers(TARGET OUT): whether a precompiled header may hold the Windows headers
# for TARGET: its code is Windows code, not the compiler's, which is portable and must not see their
# macros (interface, near, far, small...).
function(project_takes_windows_headers target out)
  get_target_property(dir ${target} SOURCE_DIR)
  set(compiler_dir ${PROJECT_SOURCE_DIR}/compiler)
  cmake_path(IS_PREFIX compiler_dir "${dir}" portable)
  if(WIN32 AND NOT portable)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# project_precompiled_headers(): every target of the tree that fits takes its header. Called once the
# tree is read and the test code has its optimisation (the headers are made after, so no pass over the
# tree's targets takes them for its own).
function(project_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  project_collect_targets(${PROJECT_SOURCE_DIR} targets)
  project_add_precompiled_header(standard_precompiled_header ${project_standard_headers})
  if(WIN32)
    project_add_precompiled_header(windows_precompiled_header ${project_standard_headers} <windows.h> <objbase.h>
                                   <unknwn.h>)
  endif()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR own OR reused
       OR (options AND "${options}" MATCHES "(^|;)-[Of]") OR "${launcher}" MATCHES "clang-compile"
       OR NOT "${sources}" MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    # Position-independent code is another code model (Linux shared libraries).
    if(NOT WIN32 AND (pic OR type MATCHES "^(SHARED|MODULE)_LIBRARY$"))
      continue()
    endif()
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" inside)
    if(NOT inside)
      continue()
    endif()
    project_takes_windows_headers(${target} windows)
    if(windows)
      target_precompile_headers(${target} REUSE_FROM windows_precompiled_header)
    else()
      target_precompile_headers(${target} REUSE_FROM standard_precompiled_header)
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror=invalid-pch>)
  endforeach()
endfunction()
