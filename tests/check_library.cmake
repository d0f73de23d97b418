# Checks one JNI library against the javac header of its Java class:
#  - the dynamic symbols it defines are exactly the natives the header declares;
#  - it needs no shared library but the C library and its dynamic linker (not the JVM);
#  - it has no static constructors: .init_array holds only the toolchain's frame_dummy entry;
#    with -DSANITIZED=ON the sanitizer runtimes (and, from clang, the C++ library and the
#    exported type information of its function check) may be there too, and .init_array may
#    also hold the constructors by which AddressSanitizer registers the library's globals;
#  - its code holds no fused multiply-add instruction, in any form its architecture has, whatever
#    -march the build used; on x86 it holds no x87 arithmetic either (HotSpot computes in SSE2
#    doubles, x87 in 80-bit intermediates).
# Usage: cmake -DLIBRARY=... -DHEADER=... -DNM=... -DREADELF=... -DOBJDUMP=... [-DSANITIZED=ON]
#        -P check_library.cmake

include(${CMAKE_CURRENT_LIST_DIR}/shape_rules.cmake)
declared_natives(declared)

execute_process(COMMAND ${NM} -D --defined-only --format=posix "${LIBRARY}"
  OUTPUT_VARIABLE nm_output COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(exported)
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
if(SANITIZED)
  # clang's -fsanitize=function exports the type information of the function types it checks.
  list(FILTER exported EXCLUDE REGEX "^_ZT[IS]F")
endif()
if(NOT exported STREQUAL declared)
  fail("exports differ from the Java natives\n  exported: ${exported}\n  declared: ${declared}")
endif()

execute_process(COMMAND ${READELF} -d -W "${LIBRARY}"
  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
# The C library, and on some architectures also its dynamic linker, which is in every process
# anyway: where the thread's block has no slot for it (AArch64, for one), GCC's stack protector
# reads the guard value __stack_chk_guard from glibc's ld-linux-<arch>.so (ld64.so, ld.so).
set(allowed "libc\\.so\\.[0-9]+|ld(-linux[-a-z0-9_.]*|64)?\\.so\\.[0-9]+")
if(SANITIZED)
  # GCC's runtimes; clang links its runtime into the executable (here: preloads it), but the
  # type information of its function check needs the C++ library's.
  string(APPEND allowed "|libasan\\.so\\.[0-9]+|libubsan\\.so\\.[0-9]+|libstdc\\+\\+\\.so\\.[0-9]+")
endif()
foreach(entry IN LISTS needed)
  if(NOT entry MATCHES "\\[(${allowed})\\]")
    fail("needs more than the C library: ${needed}")
  endif()
endforeach()

execute_process(COMMAND ${NM} "${LIBRARY}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(symbols MATCHES "_GLOBAL__sub_I|JNI_OnLoad")
  fail("runs code at load time")
endif()
execute_process(COMMAND ${READELF} -S -W "${LIBRARY}" OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
if(sections MATCHES "\\.ctors")
  fail("has a .ctors section")
endif()
# frame_dummy, plus (sanitized) one global-registering constructor of AddressSanitizer per
# translation unit: _sub_I_00099_<n> from GCC, asan.module_ctor from clang.
set(constructors 1)
if(SANITIZED)
  string(REGEX MATCHALL "[ \t]t (_sub_I_00099_[0-9]+|asan\\.module_ctor)\n" registrations "${symbols}")
  list(LENGTH registrations count)
  math(EXPR constructors "1 + ${count}")
endif()
execute_process(COMMAND ${READELF} -h "${LIBRARY}" OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
# One .init_array entry is one pointer.
if(header MATCHES "Class: +ELF32")
  set(pointer 4)
else()
  set(pointer 8)
endif()
if(sections MATCHES "\\.init_array +INIT_ARRAY +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
  math(EXPR size "0x${CMAKE_MATCH_1}")
  math(EXPR expected "${pointer} * ${constructors}")
  if(NOT size EQUAL expected)
    fail(".init_array holds more than frame_dummy"
         " (size ${size}, expected ${expected} for ${constructors} entries)")
  endif()
endif()

string(REGEX MATCH "Machine: +([^\n]*)" machine "${header}")
check_code("${CMAKE_MATCH_1}")
message(STATUS "${LIBRARY}: ${declared}")
