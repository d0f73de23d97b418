# Draws every plot of the block pages into one folder: the frequency responses with
# kestrel-docsplots, from the transfer functions, and the step responses with blockrun, from
# runs of the real libraries.
#   cmake -DJAVA=<java> -DDOCSPLOTS_CLASS_PATH=<jars, ':'-separated> -DBLOCKRUN=<launcher>
#         -DBLOCKS=<the build's blocks.list> -P plots.cmake <output folder>
cmake_minimum_required(VERSION 3.25)

math(EXPR last "${CMAKE_ARGC} - 1")
set(out "${CMAKE_ARGV${last}}")
if(NOT JAVA OR NOT DOCSPLOTS_CLASS_PATH OR NOT BLOCKRUN OR NOT BLOCKS OR out STREQUAL "" OR out MATCHES "plots\\.cmake$")
  message(FATAL_ERROR "usage: cmake -DJAVA=... -DDOCSPLOTS_CLASS_PATH=... -DBLOCKRUN=... -DBLOCKS=... -P plots.cmake OUTPUT_FOLDER")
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
# drawn by blockrun: with these options, or the blocks whose options differ with their own.
set(step_plot --stimulus step --amplitude 1 --stop-time 10 --step-size 1)
set(step_plot_threeterm --stimulus step --amplitude 1 --stop-time 2 --step-size 0.1 --set Kp=1 --set Ki=2 --set Kd=0.05)
set(step_plot_halfstep --stimulus step --amplitude 1 --stop-time 10 --step-size 0.5)
set(step_plot_slopeacc --start-time 15 --stop-time 30 --step-size 0.5)
file(STRINGS "${BLOCKS}" blocks)
foreach(line IN LISTS blocks)
  string(REGEX REPLACE " .*" "" block "${line}")
  if(DEFINED step_plot_${block})
    run(${BLOCKRUN} ${block} ${step_plot_${block}} --plot "${out}/${block}-step.svg")
  else()
    run(${BLOCKRUN} ${block} ${step_plot} --plot "${out}/${block}-step.svg")
  endif()
endforeach()
