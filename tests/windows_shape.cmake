# The shape of each DLL (check_pe_library.cmake): exactly the natives of its Java class (and of
# the Linux build's library, where KESTREL_REFERENCE_BUILD names that build), nothing run at load,
# nothing imported but formatting, no fused multiply-add, no x87 arithmetic.
set(KESTREL_REFERENCE_BUILD "" CACHE PATH "A Linux build whose libraries' exports the DLLs must match")
foreach(library IN LISTS KESTREL_LIBRARIES)
  get_target_property(class ${library} KESTREL_JAVA_CLASS)
  set(reference)
  if(KESTREL_REFERENCE_BUILD)
    set(reference -DREFERENCE=${KESTREL_REFERENCE_BUILD}/lib${library}.so -DREFERENCE_NM=nm)
  endif()
  add_test(NAME library_shape.${library}
    COMMAND ${CMAKE_COMMAND}
      -DLIBRARY=$<TARGET_FILE:${library}>
      -DHEADER=${CMAKE_BINARY_DIR}/jni-headers/Kestrel_SequentialDataProcessing_${class}.h
      -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} ${reference}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_library.cmake)
  set_tests_properties(library_shape.${library} PROPERTIES LABELS shape)
endforeach()

# The check itself: a probe DLL built the wrong way for each rule, which it must refuse.
#   probe     how it is built                                    refusal
set(probes
  "fused|   -ffp-contract=fast -mfma|                      runtime-free| contains a fused multiply-add"
  "x87|     -ffp-contract=off -mfpmath=387|                runtime-free| computes in x87 arithmetic"
  "allocates| -ffp-contract=off -DSHAPE_PROBE_ALLOCATES|   runtime-free| imports more than formatting"
  "exports| -ffp-contract=off -DSHAPE_PROBE_EXTRA_EXPORT|  runtime-free| exports differ from the Java natives"
  "startup| -ffp-contract=off|                             C runtime|    runs code at load")
foreach(row IN LISTS probes)
  string(REGEX REPLACE " *\\| *" ";" row "${row}")
  list(GET row 0 probe)
  list(GET row 1 flags)
  list(GET row 2 link)
  list(GET row 3 refusal)
  separate_arguments(flags)
  add_library(shape_probe_${probe} SHARED shape-probe/probe.cpp)
  target_compile_options(shape_probe_${probe} PRIVATE -O2 ${flags})
  if(link STREQUAL "runtime-free")
    kestrel_runtime_free_dll(shape_probe_${probe})
  else()
    set_target_properties(shape_probe_${probe} PROPERTIES PREFIX "")
  endif()
  set_target_properties(shape_probe_${probe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME shape_probe.${probe}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:shape_probe_${probe}>
      -DHEADER=${CMAKE_CURRENT_SOURCE_DIR}/shape-probe/ShapeProbe.h
      -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_library.cmake)
  # The refusal is one message, which CMake may wrap between any two words.
  string(REPLACE " " "[ \n]+" refusal "${refusal}")
  set_tests_properties(shape_probe.${probe} PROPERTIES LABELS shape PASS_REGULAR_EXPRESSION "${refusal}")
endforeach()

# What tools/windows.sh needs without the native tests: the DLLs, the probes and the driver.
set(probe_targets)
foreach(row IN LISTS probes)
  string(REGEX MATCH "^[a-z0-9]+" probe "${row}")
  list(APPEND probe_targets shape_probe_${probe})
endforeach()
add_custom_target(windows-checks DEPENDS ${KESTREL_LIBRARIES} ${probe_targets} differential_run)
