# The Python interpreter for generators and test oracles, found once for every folder. A version
# manager's shim (pyenv's `python3` is a shell script) costs over a second of processor time at each
# start, and the oracles start the interpreter hundreds of times: the build and the tests are given the
# interpreter the shim itself would run.
if(NOT Python3_EXECUTABLE)
  find_program(PROJECT_PYTHON3_COMMAND python3)
  if(PROJECT_PYTHON3_COMMAND)
    execute_process(COMMAND ${PROJECT_PYTHON3_COMMAND} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(status EQUAL 0 AND EXISTS "${interpreter}")
      set(Python3_EXECUTABLE "${interpreter}" CACHE FILEPATH "The Python interpreter the build and the tests run")
    endif()
  endif()
endif()
# Found once, here, for every folder (Python3_EXECUTABLE, Python3::Interpreter): each further search
# would start the interpreter again.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The mingw builds link through a Python script (cmake/mingw-lld-link, set by the toolchain file). Run
# by its own first line it would start through the shim as well, at more processor time than most
# links take themselves: it is started with the interpreter found here.
foreach(lang C CXX)
  if(CMAKE_${lang}_LINKER_LAUNCHER MATCHES "/mingw-lld-link$")
    set(CMAKE_${lang}_LINKER_LAUNCHER ${Python3_EXECUTABLE} ${CMAKE_${lang}_LINKER_LAUNCHER})
  endif()
endforeach()
