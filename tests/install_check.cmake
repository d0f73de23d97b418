# Installs the build tree BUILD into PREFIX, emptied first so that nothing left from an earlier
# install can stand in for a file the install no longer writes.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  COMMAND_ERROR_IS_FATAL ANY)
