# Test code in C++ (the test programs, the stand-ins and fakes they start or load, GoogleTest: see
# cmake/TestOnlyOptimization.cmake) is compiled with clang when clang is there (scripts/setup installs
# it): at -O0 g++ spends two to three times as long on such code, nearly all of it generating code. The
# libraries and programs the tests exercise, the C debuggees and the deliverables stay with g++, and so
# does a test program built with a sanitizer, whose run-time library is g++'s. On Linux clang
# uses g++'s C++ library as it is. For the mingw-w64 target clang is told what makes its objects link
# with g++'s: g++'s C++ library headers, emulated thread-local storage, the Windows bit-field layout
# and type-info compared by name, as that library does on Windows. Warnings that g++'s -Wall does not
# give are left to g++'s judgement (for the mingw-w64 target also a COM entry point exported where it is
# defined, after the platform header declared it).
set(PROJECT_TEST_CXX_LAUNCHER "")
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
endif()

# project_test_code_compiler(TARGET): TARGET's C++ is test code, compiled as above where it can be.
function(project_test_code_compiler target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT PROJECT_TEST_CXX_LAUNCHER OR "${options}" MATCHES "-fsanitize")
    return()
  endif()
  set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  # After the token (cmake/compile-token), before the cache, which then sees clang.
  list(INSERT launcher 1 ${PROJECT_TEST_CXX_LAUNCHER})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()
