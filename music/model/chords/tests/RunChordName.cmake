# Runs chordname on the chords of DOCUMENT, once plainly, once in C major and once in E flat minor, and
# compares what it prints with the file EXPECTED.
set(printed "")
foreach(key "" "C" "Ebm")
  if(key STREQUAL "")
    execute_process(COMMAND ${PROGRAM} --file ${DOCUMENT}
      OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE result)
  else()
    execute_process(COMMAND ${PROGRAM} --key ${key} --file ${DOCUMENT}
      OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE result)
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "chordname failed (${result}): ${errors}")
  endif()
  if(NOT errors STREQUAL "")
    message(FATAL_ERROR "chordname reported:\n${errors}")
  endif()
  string(APPEND printed "== key: ${key}\n${out}")
endforeach()
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "chordname printed:\n${printed}\nexpected:\n${expected}")
endif()
