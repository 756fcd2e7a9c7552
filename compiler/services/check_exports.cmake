# Fails the build when a name of the export list is missing from the library's export table as
# objdump -p shows it. Arguments: OBJDUMP, LIBRARY, EXPORTS (the export list).
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${LIBRARY}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table.*" names "${table}")
file(STRINGS ${EXPORTS} export_lines REGEX "^[A-Za-z]")
foreach(line IN LISTS export_lines)
  string(REGEX MATCH "^[A-Za-z0-9_]+" name "${line}")
  if(NOT names MATCHES "\\] ${name}\n")
    message(FATAL_ERROR "${LIBRARY} does not export ${name}")
  endif()
endforeach()
