# Installs the build tree BUILD into PREFIX, emptied first so that nothing left from an earlier
# install can stand in for a file the install no longer writes.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  COMMAND_ERROR_IS_FATAL ANY)

# With OTHER_TRIPLET, the prefix also holds a folder of libraries for another architecture, as
# when the libraries of two architectures are installed side by side. Its files are no
# libraries at all, so a launcher that picks that folder fails to load them.
if(DEFINED OTHER_TRIPLET)
  foreach(name IN LISTS LIBRARIES)
    file(WRITE "${PREFIX}/lib/${OTHER_TRIPLET}/jni/lib${name}.so" "not a library for this JVM\n")
  endforeach()
endif()
