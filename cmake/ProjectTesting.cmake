# Test executables: one per area. The host build runs each test case as its own ctest test;
# under wine64 every process start costs, so one ctest test runs a whole executable there.
# The win32 build cannot run anything and builds no tests.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(PROJECT_BUILD_TESTS OFF)
else()
  set(PROJECT_BUILD_TESTS ON)
endif()

# Test code's optimisation. The sanitizer test programs take it too: the sanitizers see every access
# at -O0 as well, and such a program builds in half the time it takes at -O1.
set(PROJECT_TEST_OPTIMIZATION -O0)

if(PROJECT_BUILD_TESTS)
  enable_testing()
  if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Test code like the rest; every test program waits for it.
    foreach(library gtest gtest_main gmock gmock_main)
      target_compile_options(${library} PRIVATE ${PROJECT_TEST_OPTIMIZATION})
    endforeach()
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
endif()

# project_test_needs(RESULT PURPOSE VARIABLE...): whether the outside tools, libraries or headers that
# some tests need were found (each VARIABLE the result of a find_program, find_library or find_path):
# RESULT is set true when every one was, and the caller builds those tests only then. Otherwise a note
# names what is missing and the tests do not run (left out, or skipping themselves); under CI (CI=true),
# where scripts/setup has installed everything, the configuration fails naming it: a lost install step
# must not make tests vanish from the run unseen.
function(project_test_needs result purpose)
  set(missing)
  foreach(variable IN LISTS ARGN)
    if(NOT ${variable})
      list(APPEND missing ${variable})
    endif()
  endforeach()
  if(NOT missing)
    set(${result} ON PARENT_SCOPE)
    return()
  endif()
  set(${result} OFF PARENT_SCOPE)
  list(JOIN missing ", " names)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "missing under CI: ${names} for ${purpose} (scripts/setup installs it)")
  endif()
  message(STATUS "Missing ${names}: ${purpose} will not run")
endfunction()

# Test programs are compiled in larger batches than libraries: at -O0 a batch spends much of its time
# parsing the headers it shares with its neighbours (GoogleTest, the tree's fixtures), and three
# batches of sixteen cost about twice one of forty-eight.
set(PROJECT_TEST_UNITY_BATCH_SIZE 48)

# project_test_object_format(TARGET): such a batch of test code holds more sections than a plain
# COFF object may (each inline function and template instance is one); mingw's big-object format
# has room for them.
function(project_test_object_format target)
  if(MINGW)
    target_compile_options(${target} PRIVATE -Wa,-mbig-obj)
  endif()
endfunction()

# The Win64 kernel host serves on a fixed port: tests that start it hold this machine-wide lock
# (TEST_MACHINE_LOCK, taken by scripts/wine-test) besides ctest's RESOURCE_LOCK.
set(PROJECT_PORT_64448_LOCK /tmp/tarnwick-64448.lock)

# project_shard_test(TEST COUNT): under wine one ctest test runs a whole program; a program whose tests
# mostly wait (on child processes, timeouts, wine) runs as COUNT ctest tests instead, each with a share
# of its tests (GoogleTest's shards), so that the waits overlap. TEST keeps the first share and its
# properties (set them before this call); TEST_shard2 .. TEST_shardCOUNT take the others. Its tests
# must already bear running beside each other: names of temporary files, ports and the like are their
# process's own.
function(project_shard_test test count)
  if(NOT CMAKE_CROSSCOMPILING OR NOT TEST ${test})
    return()
  endif()
  get_test_property(${test} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  # The long programs start before the short ones, also on a first run that has no times to go by.
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=0")
  set_property(TEST ${test} PROPERTY COST 100)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 1 ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${test}_shard${number} COMMAND ${test})
    set_property(TEST ${test}_shard${number} PROPERTY ENVIRONMENT "${environment}")
    set_property(TEST ${test}_shard${number} APPEND PROPERTY ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
    set_property(TEST ${test}_shard${number} PROPERTY COST 100)
  endforeach()
endfunction()

# project_port_64448_test(TEST PROGRAM): TEST runs alone on the Win64 host's port. Such tests carry the
# label port64448, and the target port64448_programs builds their programs (with what each program
# declares it starts): they run one after another, the longest pole of the win64 tests, so
# scripts/test starts them as soon as these are built, while the rest of the preset builds.
function(project_port_64448_test test program)
  if(NOT TARGET port64448_programs)
    add_custom_target(port64448_programs)
  endif()
  add_dependencies(port64448_programs ${program})
  # A plain `ctest` starts them first.
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK tcp64448 LABELS port64448 COST 1000)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TEST_MACHINE_LOCK=${PROJECT_PORT_64448_LOCK}")
endfunction()

# project_test_step(TEST PROGRAM LABEL TARGET): TEST and its shards carry LABEL, and TARGET builds
# PROGRAM (with what the program declares it starts): scripts/test builds TARGET as a step of its own
# and runs the tests of LABEL as soon as it is built, while the rest of the preset builds.
function(project_test_step test program label target)
  if(NOT CMAKE_CROSSCOMPILING OR NOT TEST ${test})
    return()
  endif()
  if(NOT TARGET ${target})
    add_custom_target(${target})
  endif()
  add_dependencies(${target} ${program})
  foreach(number RANGE 1 16)
    set(name ${test}_shard${number})
    if(number EQUAL 1)
      set(name ${test})
    endif()
    if(TEST ${name})
      set_property(TEST ${name} APPEND PROPERTY LABELS ${label})
    endif()
  endforeach()
endfunction()

# project_early_test(TEST PROGRAM): a win64 test that runs long, mostly waiting on the processes it
# starts: label early, target early_programs, the first step after the fixed port's. Tests that share
# a ctest resource lock stay out of it: the early ones run in a ctest of their own, which knows nothing
# of the other's locks.
function(project_early_test test program)
  project_test_step(${test} ${program} early early_programs)
endfunction()

# project_chain_end_test(TEST PROGRAM): a win64 test whose program ends the longest chain of the build
# (libraries at the deliverables' optimisation, then test code that waits for them): label chain_end,
# target chain_end_programs, the step after the early one, rather than leaving the chain and its tests
# for the last minute of the run, when few cores have work.
function(project_chain_end_test test program)
  project_test_step(${test} ${program} chain_end chain_end_programs)
endfunction()

# project_add_test(NAME SOURCES src... [LIBS lib...])
function(project_add_test name)
  if(NOT PROJECT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # Test code is compiled for a short build rather than for speed: what it tests, the libraries,
  # keeps the build type's optimisation.
  target_compile_options(${name} PRIVATE ${PROJECT_TEST_OPTIMIZATION})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${PROJECT_TEST_UNITY_BATCH_SIZE})
  project_test_object_format(${name})
  # A fixture in an anonymous namespace is the usual form; in a unity batch every test file is an
  # included one, and GCC would warn that each test derived from it has wider linkage.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
