# The catalogue's reader refuses a broken entry with the line and what is wrong, rather than
# building a block with a missing or a misplaced fact. Each case below is a one-block catalogue
# with one fault; the reader, run on it as a script, must fail with the message given.
#   cmake -DSCRATCH=<folder> -P check_errors.cmake
set(good
  "block demo"
  "family model"
  "class Kestrel.SequentialDataProcessing.DemoBlock"
  "summary y = u"
  "inputs u"
  "outputs y"
  "states"
  "param gain setGain getGain initGain 1.5"
  "param initGain field field - 1.5"
  "grid 0 1 2"
  "example u held 0:1 1:2"
  "expect y 1.0 2.0"
  "show gain")

# Each case: the line to replace (its index in good, or "+" to add one), the faulty line, and
# the message (a regular expression) the reader must give.
set(cases
  "0|blok demo|:1: 'blok' before the first 'block' line"
  "1|famly ucb|:2: unknown key 'famly'"
  "1|family java|:2: demo's family must be ucb or model"
  "2|class DemoBlock|:3: demo's class must be a Java class with its package"
  "4|inputs v|:11: demo has no input 'u'"
  "10|example u held 0:1 1:x|:11: demo.u's value 'x' is not a decimal number"
  "10|example u held 1:1|:11: demo.u: a held input starts at time 0"
  "10|grid 0 1 2|:11: demo has a second 'grid' line"
  "11|expect y 1.0|:12: demo.y: 1 values for a worked example of 2 samples"
  "11|next y 1.0 2.0|:12: demo has no states 'y'"
  "7|param gain setGain getGain initGian 1.5|:1: demo.gain is loaded from 'initGian', which is no parameter"
  "7|param gain setGain getGain 1.5|:8: param takes NAME SET GET INIT LOAD"
  "3|summary y = \"u\"|:4: demo's summary may hold no"
  "6|#|:1: block demo has no 'states' line"
  "+|show gian|:14: demo has no parameter 'gian' to show"
  "+|warn gain x y is NaN|:14: demo.gain's value to warn of 'x' is not a decimal number"
  "+|warn gian 0 y is NaN|:14: demo has no parameter 'gian' to warn of")

get_filename_component(reader ${CMAKE_CURRENT_LIST_DIR}/../../cmake/KestrelCatalogue.cmake ABSOLUTE)
file(MAKE_DIRECTORY ${SCRATCH})
set(failures 0)
set(number 0)
foreach(case IN LISTS cases)
  math(EXPR number "${number} + 1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 index)
  list(GET case 1 line)
  list(GET case 2 expected)
  set(lines ${good})
  if(index STREQUAL "+")
    list(APPEND lines "${line}")
  else()
    list(REMOVE_AT lines ${index})
    list(INSERT lines ${index} "${line}")
  endif()
  list(JOIN lines "\n" text)
  set(file ${SCRATCH}/case-${number}.txt)
  file(WRITE ${file} "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DKESTREL_CATALOGUE=${file} -P ${reader}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(status EQUAL 0)
    message(SEND_ERROR "'${line}' was accepted")
    math(EXPR failures "${failures} + 1")
  elseif(NOT out MATCHES "case-${number}\\.txt${expected}")
    message(SEND_ERROR "'${line}': expected \"${expected}\", got: ${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# And the good catalogue itself is read.
list(JOIN good "\n" text)
file(WRITE ${SCRATCH}/good.txt "${text}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DKESTREL_CATALOGUE=${SCRATCH}/good.txt -P ${reader}
  RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(SEND_ERROR "the good catalogue was refused: ${out}")
endif()
