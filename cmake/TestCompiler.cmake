# Test code in C++ (the test programs, the stand-ins and fakes they start or load, GoogleTest: see
# cmake/TestOnlyOptimization.cmake) is compiled with clang when clang is there (scripts/setup installs
# it): at -O0 g++ spends two to three times as long on such code, nearly all of it generating code. The
# libraries and programs the tests exercise, the C debuggees and the deliverables stay with g++. On Linux
# clang uses g++'s C++ library as it is, and a test program built with a sanitizer is clang's whole: its
# compile and its link, which takes the sanitizer's run-time library of the compiler that instrumented
# the code (in a third of g++'s time for such a program). For the mingw-w64 target clang is told what
# makes its objects link with g++'s: g++'s C++ library headers, emulated thread-local storage, the
# Windows bit-field layout and type-info compared by name, as that library does on Windows. Warnings
# that g++'s -Wall does not give are left to g++'s judgement (for the mingw-w64 target also a COM entry
# point exported where it is defined, after the platform header declared it).
set(PROJECT_TEST_CXX_LAUNCHER "")
set(PROJECT_TEST_SANITIZER_LINKER_LAUNCHER "")
if(PROJECT_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(PROJECT_CLANGXX NAMES clang++ clang++-14)
endif()
set(warnings -Wno-mismatched-tags -Wno-overloaded-virtual)
if(NOT PROJECT_CLANGXX)
  # g++ compiles it all.
elseif(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE gcc_include
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(cxx ${gcc_include}/c++)
  set(PROJECT_TEST_CXX_LAUNCHER
      ${CMAKE_CURRENT_LIST_DIR}/clang-compile ${PROJECT_CLANGXX} --target=${MINGW_TRIPLE}
      -nostdinc++ -isystem ${cxx} -isystem ${cxx}/${MINGW_TRIPLE} -isystem ${cxx}/backward
      -femulated-tls -mms-bitfields -D__GXX_MERGED_TYPEINFO_NAMES=0 -D__GXX_TYPEINFO_EQUALITY_INLINE=0
      ${warnings} -Wno-dll-attribute-on-redeclaration --)
elseif(NOT WIN32)
  set(PROJECT_TEST_CXX_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/clang-compile ${PROJECT_CLANGXX} ${warnings} --)
  set(PROJECT_TEST_SANITIZER_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/clang-compile ${PROJECT_CLANGXX} --)
endif()

# project_test_code_compiler(TARGET): TARGET's C++ is test code, compiled as above where it can be.
# A sanitized program that also holds a library's code sanitized by g++ (property
# PROJECT_TEST_CODE_WITH_GXX) stays g++'s whole: the two compilers' sanitizer run-times differ.
function(project_test_code_compiler target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(with_gxx ${target} PROJECT_TEST_CODE_WITH_GXX)
  if(NOT PROJECT_TEST_CXX_LAUNCHER OR with_gxx)
    return()
  endif()
  if("${options}" MATCHES "-fsanitize")
    if(NOT PROJECT_TEST_SANITIZER_LINKER_LAUNCHER)
      return()
    endif()
    set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${PROJECT_TEST_SANITIZER_LINKER_LAUNCHER}")
  endif()
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  # After the token (cmake/compile-token), before the cache, which then sees clang.
  list(INSERT launcher 1 ${PROJECT_TEST_CXX_LAUNCHER})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# The test programs compiled by clang share one precompiled header: GoogleTest, its mocks and the parts
# of the standard library they include. A batch of test code spent 3 to 8 s parsing them and
# instantiating their templates again. The header is built once per build with what every test
# program has: the build's options and definitions, the tests' optimisation and GoogleTest's own
# definitions. Clang refuses it to a program whose options would give other code (another
# optimisation, other code positions): such a mismatch fails the compile, it does not change the code.
# The Windows test code of the mingw-w64 build takes a second such header that also holds the Windows
# and COM headers (a second and a half of every batch that includes them; the compiler's tests keep the
# first, see project_takes_windows_headers in cmake/PrecompiledHeaders.cmake).
function(project_add_test_precompiled_header name)
  project_add_precompiled_header(${name} <gmock/gmock.h> <gtest/gtest.h> ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main)
  # The header's own template instances are made once, in it; it records no time stamps, which the
  # compiler cache could not match (cmake/compile-token tells the cache how to take such headers).
  target_compile_options(${name} PRIVATE ${PROJECT_TEST_OPTIMIZATION}
                         $<$<COMPILE_LANGUAGE:CXX>:-fpch-instantiate-templates -Xclang -fno-pch-timestamp>)
endfunction()
if(PROJECT_TEST_CXX_LAUNCHER AND PROJECT_BUILD_TESTS)
  project_add_test_precompiled_header(test_precompiled_header)
  if(WIN32)
    project_add_test_precompiled_header(windows_test_precompiled_header <windows.h> <objbase.h> <unknwn.h>)
  endif()
endif()

# project_test_precompiled_header(TARGET): test code compiled by clang into programs takes the shared
# header (a shared library is compiled for other code positions, a sanitizer's program with other
# checks, which the header does not fit).
function(project_test_precompiled_header target)
  get_target_property(type ${target} TYPE)
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(TARGET test_precompiled_header AND NOT target MATCHES "test_precompiled_header$"
     AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" AND "${launcher}" MATCHES "clang-compile"
     AND NOT "${options}" MATCHES "-fsanitize")
    project_takes_windows_headers(${target} windows)
    if(TARGET windows_test_precompiled_header AND windows)
      target_precompile_headers(${target} REUSE_FROM windows_test_precompiled_header)
    else()
      target_precompile_headers(${target} REUSE_FROM test_precompiled_header)
    endif()
  endif()
endfunction()
