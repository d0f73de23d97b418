# Runs one block on a reference run's input with blockrun, compares every output with the
# reference at zero tolerance, and checks that the whole CSV that blockrun writes (inputs,
# outputs and states, every number in its shortest round-trip form) is the reference file.
#   -DBLOCKRUN=<launcher> -DBLOCK=<block> -DINPUT=<csv> -DREFERENCE=<csv> -DOUTPUT=<csv>
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${BLOCKRUN} ${BLOCK} --input-file ${INPUT} --output-file ${OUTPUT}
          --compare ${REFERENCE} --abs-tol 0 --ulp-tol 0
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "blockrun ${BLOCK} on ${INPUT} does not match ${REFERENCE} (exit status ${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${REFERENCE} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "The outputs match, but the CSV that blockrun writes (${OUTPUT}) differs from ${REFERENCE}")
endif()
