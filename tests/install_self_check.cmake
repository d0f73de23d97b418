# The check an installation offers its user: the command under EXAMPLES in the installed manual
# page that compares a run with the reference the package ships, run as written (its /usr/ taken
# as PREFIX/), then each block's shipped input against its shipped reference. Every comparison
# must pass, to the last bit. Then, for each block, the check that blockrun help BLOCK gives, run
# as written, and the page it names.
#   cmake -DPREFIX=<install prefix> "-DBLOCKS=<library names>" -P install_self_check.cmake
set(examples ${PREFIX}/share/doc/kestrel-blockrun/examples)

function(compare)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL 0 OR NOT out MATCHES ": pass\n" OR out MATCHES "FAIL")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "the installed tree does not pass its own check (exit status ${status}): ${command}")
  endif()
endfunction()

# A packaged page is compressed (dh_installman compresses it); a build's installed tree is not.
set(man ${PREFIX}/share/man/man1/blockrun.1)
if(EXISTS ${man})
  file(READ ${man} page)
else()
  execute_process(COMMAND gzip -dc ${man}.gz OUTPUT_VARIABLE page RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no manual page in the installed tree: neither ${man} nor ${man}.gz")
  endif()
endif()
string(FIND "${page}" "compare it, to the last bit" at)
if(at LESS 0)
  message(FATAL_ERROR "the installed manual page describes no check against the shipped reference")
endif()
string(SUBSTRING "${page}" ${at} -1 page)
if(NOT page MATCHES "\n\\.nf\n(.*)\n\\.fi\n")
  message(FATAL_ERROR "the manual page's check is not in a .nf block")
endif()
string(REGEX REPLACE "\n\\.fi\n.*" "" display "${CMAKE_MATCH_1}")
# The display as the reader sees it: no requests, \- a hyphen, \e at a line's end a continuation.
string(REGEX REPLACE "(^|\n)\\.[^\n]*" "" display "${display}")
string(REPLACE "\\e\n" " " display "${display}")
string(REPLACE "\\-" "-" display "${display}")
string(STRIP "${display}" display)
separate_arguments(words UNIX_COMMAND "${display}")
list(POP_FRONT words program)
if(NOT program STREQUAL "blockrun")
  message(FATAL_ERROR "the manual page's check runs '${program}', not blockrun: ${display}")
endif()
list(TRANSFORM words REPLACE "^/usr/" "${PREFIX}/")
compare(${PREFIX}/bin/blockrun ${words})

foreach(block IN LISTS BLOCKS)
  compare(${PREFIX}/bin/blockrun ${block} --input-file ${examples}/${block}/worked.input.csv
          --compare ${examples}/${block}/worked.reference.csv)
endforeach()

foreach(block IN LISTS BLOCKS)
  execute_process(COMMAND ${PREFIX}/bin/blockrun help ${block} RESULT_VARIABLE status OUTPUT_VARIABLE help)
  if(NOT status EQUAL 0 OR NOT help MATCHES "\n    (blockrun ${block} --compare [^\n]*)\n.*\nPage: ([^\n]*)\n")
    message(FATAL_ERROR "blockrun help ${block} (exit status ${status}) gives no check and page:\n${help}")
  endif()
  set(page ${CMAKE_MATCH_2})
  separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_1}")
  list(POP_FRONT words)
  compare(${PREFIX}/bin/blockrun ${words})
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "blockrun help ${block} names the page ${page}, which is not installed")
  endif()
endforeach()
