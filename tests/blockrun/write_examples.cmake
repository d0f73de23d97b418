# cmake -DBLOCKRUN=<launcher> -DOUT=<file> -P write_examples.cmake
# Writes what `blockrun --examples` prints into OUT: beside it first, renamed over it only when
# blockrun succeeded, so a failed run leaves the committed file as it was.
execute_process(COMMAND ${BLOCKRUN} --examples OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "blockrun --examples failed (${status}); ${OUT} is unchanged")
endif()
file(RENAME ${OUT}.tmp ${OUT})
