# Runs a generator into a scratch folder and fails unless it writes exactly the committed files.
#   COMMAND     the generator, a list; the scratch folder is appended as its last argument
#   COMMITTED   the folder of the committed files
#   SCRATCH     a folder to write into (emptied first)
#   GLOB        which files count, relative to both folders (e.g. *.csv or */*.svg); a list of
#               such patterns is passed as -DGLOB=a.md|b.md
#   REGENERATE  the command that brings the committed files up to date, for the message
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS COMMAND COMMITTED SCRATCH GLOB REGENERATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompareGenerated.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${COMMAND} "${SCRATCH}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The generator failed (${status}): ${COMMAND} ${SCRATCH}")
endif()

string(REPLACE "|" ";" patterns "${GLOB}")
list(TRANSFORM patterns PREPEND "${COMMITTED}/" OUTPUT_VARIABLE committed_patterns)
list(TRANSFORM patterns PREPEND "${SCRATCH}/" OUTPUT_VARIABLE generated_patterns)
file(GLOB_RECURSE committed RELATIVE "${COMMITTED}" ${committed_patterns})
file(GLOB_RECURSE generated RELATIVE "${SCRATCH}" ${generated_patterns})
list(SORT committed)
list(SORT generated)
set(problems)
foreach(name IN LISTS generated)
  if(NOT name IN_LIST committed)
    list(APPEND problems "not committed: ${name}")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMITTED}/${name}" "${SCRATCH}/${name}"
                    RESULT_VARIABLE differs)
    if(differs)
      list(APPEND problems "differs: ${name}")
    endif()
  endif()
endforeach()
foreach(name IN LISTS committed)
  if(NOT name IN_LIST generated)
    list(APPEND problems "no longer generated: ${name}")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${COMMITTED} is out of date (fresh copy in ${SCRATCH}):\n  ${text}\n"
                      "Regenerate with: ${REGENERATE}")
endif()
list(LENGTH committed count)
message(STATUS "${count} files in ${COMMITTED} match the generator")
