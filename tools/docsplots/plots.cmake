# Draws every plot of the block pages into one folder: the frequency responses with
# kestrel-docsplots, from the transfer functions, and the step responses with blockrun, from
# runs of the real libraries.
#   cmake -DJAVA=<java> -DDOCSPLOTS_CLASS_PATH=<jars, ':'-separated> -DBLOCKRUN=<launcher>
#         -P plots.cmake <output folder>
cmake_minimum_required(VERSION 3.25)

math(EXPR last "${CMAKE_ARGC} - 1")
set(out "${CMAKE_ARGV${last}}")
if(NOT JAVA OR NOT DOCSPLOTS_CLASS_PATH OR NOT BLOCKRUN OR out STREQUAL "" OR out MATCHES "plots\\.cmake$")
  message(FATAL_ERROR "usage: cmake -DJAVA=... -DDOCSPLOTS_CLASS_PATH=... -DBLOCKRUN=... -P plots.cmake OUTPUT_FOLDER")
endif()
file(MAKE_DIRECTORY "${out}")

# The JVM formats the axis labels in the locale of its environment: pin it, so that the same
# plot is the same file on every machine.
set(ENV{LC_ALL} C)
set(ENV{LANG} C)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

run(${JAVA} -Djava.awt.headless=true -cp ${DOCSPLOTS_CLASS_PATH} kestrel.docsplots.FrequencyPlots "${out}")

# The step responses: each block's answer to a unit step on its first input, which is 0 at the
# init call and 1 from the second sample on (a block without input shows what it makes of time),
# with the options of the block's "stepplot" line in the catalogue.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/KestrelCatalogue.cmake)
foreach(block IN LISTS KESTREL_BLOCKS)
  if(KESTREL_BLOCK_${block}_STEPPLOT)
    run(${BLOCKRUN} ${block} ${KESTREL_BLOCK_${block}_STEPPLOT} --plot "${out}/${block}-step.svg")
  endif()
endforeach()
