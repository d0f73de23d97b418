# kestrel_fuzz_catalogue(<output file>): fuzz_catalogue.hpp, the blocks of the catalogue as the
# fuzz targets and their seed generator (make_seeds) take them, in catalogue order:
#   KESTREL_FUZZ_UCB_BLOCKS(X)             X(name, n, m, p, setters) for each user-code block:
#                                          its signal counts and how many parameters have a setter
#   KESTREL_FUZZ_MODELS(FULL, REDUCED)     FULL(name, JavaClass, gainAtLoad) for a model served by
#                                          the bridge's full form (a gain, loaded from the field
#                                          initGain), REDUCED(name, JavaClass) for the reduced form
# It holds no JNI header, so make_seeds, which calls no library, can include it too.
function(kestrel_fuzz_catalogue output)
  set(ucb "")
  set(models "")
  foreach(b IN LISTS KESTREL_BLOCKS)
    set(prefix KESTREL_BLOCK_${b})
    if(${prefix}_FAMILY STREQUAL "ucb")
      list(LENGTH ${prefix}_INPUTS n)
      list(LENGTH ${prefix}_OUTPUTS m)
      list(LENGTH ${prefix}_STATES p)
      set(setters 0)
      foreach(param IN LISTS ${prefix}_PARAMS)
        list(GET ${prefix}_PARAM_${param} 0 setter)
        if(NOT setter MATCHES "^(-|field)$")
          math(EXPR setters "${setters} + 1")
        endif()
      endforeach()
      string(APPEND ucb " \\\n    X(${b}, ${n}, ${m}, ${p}, ${setters})")
      continue()
    endif()
    # The bridge has two forms, and the model fuzzer drives exactly those: a gain with its
    # setter and getter that a first-time init loads from the field initGain, or no parameter.
    set(params ${${prefix}_PARAMS})
    list(SORT params)
    if(params STREQUAL "gain;initGain")
      list(GET ${prefix}_PARAM_gain 2 init)
      list(GET ${prefix}_PARAM_gain 3 load)
      if(NOT init STREQUAL "initGain")
        message(FATAL_ERROR "model ${b}: its gain is not loaded from initGain, which the full form of model/bridge.hpp does")
      endif()
      string(APPEND models " \\\n    FULL(${b}, ${${prefix}_JAVA_CLASS}, ${load})")
    elseif(NOT params)
      string(APPEND models " \\\n    REDUCED(${b}, ${${prefix}_JAVA_CLASS})")
    else()
      message(FATAL_ERROR "model ${b}: parameters '${${prefix}_PARAMS}' fit neither form of model/bridge.hpp (gain and initGain, or none)")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT "// Written by the build from blocks/catalogue.txt (tests/fuzz/fuzz_catalogue.cmake).
#pragma once

#define KESTREL_FUZZ_UCB_BLOCKS(X)@ucb@

#define KESTREL_FUZZ_MODELS(FULL, REDUCED)@models@
")
endfunction()
