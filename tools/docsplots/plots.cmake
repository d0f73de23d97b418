# Draws every plot of the block pages into one folder: the frequency responses with
# kestrel-docsplots, from the transfer functions, and the step responses with blockrun, from
# runs of the real libraries.
#   cmake -DJAVA=<java> -DDOCSPLOTS_CLASS_PATH=<jars, ':'-separated> [-DBLOCKRUN=<launcher>]
#         -P plots.cmake <output folder>
cmake_minimum_required(VERSION 3.25)

math(EXPR last "${CMAKE_ARGC} - 1")
set(out "${CMAKE_ARGV${last}}")
if(NOT JAVA OR NOT DOCSPLOTS_CLASS_PATH OR out STREQUAL "" OR out MATCHES "plots\\.cmake$")
  message(FATAL_ERROR "usage: cmake -DJAVA=... -DDOCSPLOTS_CLASS_PATH=... [-DBLOCKRUN=...] -P plots.cmake OUTPUT_FOLDER")
endif()
file(MAKE_DIRECTORY "${out}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

run(${JAVA} -Djava.awt.headless=true -cp ${DOCSPLOTS_CLASS_PATH} kestrel.docsplots.FrequencyPlots "${out}")
