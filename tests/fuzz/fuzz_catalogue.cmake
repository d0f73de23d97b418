# kestrel_fuzz_catalogue(<target> <output file>): a target that writes fuzz_catalogue.hpp, the
# blocks as the fuzz targets and their seed generator take them, from the Java catalogue
# (FuzzCatalogue.java says what it holds).
function(kestrel_fuzz_catalogue target output)
  if(NOT TARGET kestrel-fuzz-catalogue)
    add_jar(kestrel-fuzz-catalogue SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FuzzCatalogue.java
      INCLUDE_JARS kestrel-host OUTPUT_NAME kestrel-fuzz-catalogue)
  endif()
  get_target_property(jar kestrel-fuzz-catalogue JAR_FILE)
  get_target_property(host_jar kestrel-host JAR_FILE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${Java_JAVA_EXECUTABLE} -cp ${jar}:${host_jar} FuzzCatalogue ${output}
    DEPENDS kestrel-fuzz-catalogue ${jar} ${host_jar}
    COMMENT "Writing fuzz_catalogue.hpp from the Java catalogue")
  add_custom_target(${target} DEPENDS ${output})
endfunction()
