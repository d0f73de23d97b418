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
# init call and 1 from the second sample on (slopeacc, which has no input, shows its ramp).
set(step "--stimulus step --amplitude 1")
set(runs
  threeterm "${step} --stop-time 2 --step-size 0.1 --set Kp=1 --set Ki=2 --set Kd=0.05"
  halfstep  "${step} --stop-time 10 --step-size 0.5"
  slopeacc  "--start-time 15 --stop-time 30 --step-size 0.5"
  lagdiff   "${step} --stop-time 10 --step-size 1"
  scaler    "${step} --stop-time 10 --step-size 1"
  runsum    "${step} --stop-time 10 --step-size 1"
  recur     "${step} --stop-time 10 --step-size 1")
while(runs)
  list(POP_FRONT runs block options)
  separate_arguments(options UNIX_COMMAND "${options}")
  run(${BLOCKRUN} ${block} ${options} --plot "${out}/${block}-step.svg")
endwhile()
