# Unity batches of even size. CMake cuts a target's sources into batches of its batch size in order,
# so a target of 80 test files compiled as batches of 48 and 32: the first took 30 s of a clean build
# and ended it alone, 17 s after every other compile. The same number of batches, each of about the
# same number of files, costs as much in all and ends sooner.

# project_even_unity_batches(): every target's batch size lowered to its sources' count divided evenly
# among the batches it has.
function(project_even_unity_batches)
  # Every target of the tree (project_collect_targets, cmake/TestOnlyOptimization.cmake).
  project_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT unity OR NOT size OR NOT sources)
      continue()
    endif()
    # The C++ sources that join a batch (C sources would form batches of their own, which the tree's
    # C fixtures never do).
    set(count 0)
    set(known TRUE)
    foreach(source IN LISTS sources)
      # A source added under a condition counts when the condition holds (the one form the tree
      # uses; its file has no properties of its own, and asking for them here would make CMake take
      # it twice); another expression leaves the target's batches as they are.
      if(source MATCHES "^\\$<\\$<BOOL:([^>]*)>:(.*\\.(cpp|cc|cxx))>$")
        if(CMAKE_MATCH_1)
          math(EXPR count "${count} + 1")
        endif()
        continue()
      elseif(source MATCHES "^\\$<" AND NOT source MATCHES "^\\$<TARGET_OBJECTS:")
        set(known FALSE)
      endif()
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      # What CMake keeps out of batches: a file marked so or with compile settings of its own.
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                       INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(known AND count GREATER size)
      math(EXPR batches "(${count} + ${size} - 1) / ${size}")
      math(EXPR even "(${count} + ${batches} - 1) / ${batches}")
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${even})
    endif()
  endforeach()
endfunction()
