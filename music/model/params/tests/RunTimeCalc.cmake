# Runs timecalc on DOCUMENT with the inputs of CASES (with OPTION, when given) and compares what it prints
# with the file EXPECTED.
execute_process(COMMAND ${PROGRAM} ${DOCUMENT} ${OPTION} --cases ${CASES}
  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "timecalc failed (${result}): ${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "timecalc printed:\n${printed}\nexpected:\n${expected}")
endif()
