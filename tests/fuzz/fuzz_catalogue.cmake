# kestrel_fuzz_catalogue(<output file>): fuzz_catalogue.hpp, the blocks of the catalogue as the
# fuzz targets and their seed generator (make_seeds) take them, in catalogue order:
#   KESTREL_FUZZ_UCB_BLOCKS(X)             X(name, n, m, p, setters) for each user-code block:
#                                          its signal counts and how many parameters have a setter
#   KESTREL_FUZZ_UCB_BLOCK_<name>(profile, readsTime)
#                                          defines fuzz::<name>Block (ucb_blocks.hpp) from the
#                                          catalogue's facts and the adapter's two: the block's
#                                          BlockProfile and whether it reads the time
#   KESTREL_FUZZ_UCB_MAX_PARAMETERS        the most parameters a user-code block reaches by a
#                                          setter or a getter
#   KESTREL_FUZZ_MODELS(FULL, REDUCED)     FULL(name, JavaClass, gainAtLoad) for a model served by
#                                          the bridge's full form (a gain, loaded from the field
#                                          initGain), REDUCED(name, JavaClass) for the reduced form
# It holds no JNI header, so make_seeds, which calls no library, can include it too.
function(kestrel_fuzz_catalogue output)
  set(ucb "")
  set(definitions "")
  set(max_parameters 1)
  set(models "")
  foreach(b IN LISTS KESTREL_BLOCKS)
    set(prefix KESTREL_BLOCK_${b})
    if(${prefix}_FAMILY STREQUAL "ucb")
      list(LENGTH ${prefix}_INPUTS n)
      list(LENGTH ${prefix}_OUTPUTS m)
      list(LENGTH ${prefix}_STATES p)
      set(setters 0)
      set(parameters)
      set(export "&Java_Kestrel_SequentialDataProcessing_${${prefix}_JAVA_CLASS}_")
      foreach(param IN LISTS ${prefix}_PARAMS)
        list(GET ${prefix}_PARAM_${param} 0 setter)
        list(GET ${prefix}_PARAM_${param} 1 getter)
        list(GET ${prefix}_PARAM_${param} 2 init)
        list(GET ${prefix}_PARAM_${param} 3 load)
        if(setter STREQUAL "-" AND getter STREQUAL "-")
          continue()  # out of Java's reach
        endif()
        if(setter MATCHES "^(-|field)$")
          set(setter nullptr)
        else()
          math(EXPR setters "${setters} + 1")
          set(setter "${export}${setter}")
        endif()
        if(getter MATCHES "^(-|field)$")
          set(getter nullptr)
        else()
          set(getter "${export}${getter}")
        endif()
        # An init call reloads a parameter with its value after init; one it keeps has its
        # value at load until a setter changes it.
        if(init STREQUAL "-")
          list(APPEND parameters "{\"${param}\", ${getter}, ${setter}, false, ${load}}")
        else()
          list(APPEND parameters "{\"${param}\", ${getter}, ${setter}, true, ${init}}")
        endif()
      endforeach()
      list(LENGTH parameters count)
      if(count GREATER max_parameters)
        set(max_parameters ${count})
      endif()
      list(JOIN parameters ", " parameters)
      string(APPEND ucb " \\\n    X(${b}, ${n}, ${m}, ${p}, ${setters})")
      string(APPEND definitions "
#define KESTREL_FUZZ_UCB_BLOCK_${b}(profile, readsTime) \\
    const fuzz::UcbBlock fuzz::${b}Block{\"${b}\", \"${${prefix}_JAVA_CLASS}\", ${n}, ${m}, ${p}, readsTime, \\
        &::ucb::ucbEntry<profile>, ${export}ucbHook, {{${parameters}}}, ${count}}
")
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

#define KESTREL_FUZZ_UCB_MAX_PARAMETERS @max_parameters@
@definitions@
#define KESTREL_FUZZ_MODELS(FULL, REDUCED)@models@
")
endfunction()
