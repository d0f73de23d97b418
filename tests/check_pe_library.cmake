# Checks one Windows JNI library (a PE DLL) against the javac header of its Java class, by the
# rules of the ELF check (check_library.cmake), read from `objdump -p`:
#  - its export table names exactly the natives the header declares, undecorated; with
#    -DREFERENCE=<the Linux build's library of the same block>, also exactly what that one
#    exports (read with REFERENCE_NM);
#  - it runs nothing at load: the entry point is 0 (no DllMain, no C runtime start-up), there is
#    no TLS directory (no TLS callbacks), no static constructor and no JNI_OnLoad;
#  - it imports nothing but the C runtime's formatting into a caller's buffer (_vsnprintf,
#    _vscprintf, which allocate nothing): no allocation, files, threads, or the JVM;
#  - its code holds no fused multiply-add and no x87 arithmetic.
# Usage: cmake -DLIBRARY=... -DHEADER=... -DNM=... -DOBJDUMP=...
#        [-DREFERENCE=... -DREFERENCE_NM=...] -P check_pe_library.cmake

include(${CMAKE_CURRENT_LIST_DIR}/shape_rules.cmake)
declared_natives(declared)

execute_process(COMMAND ${OBJDUMP} -p "${LIBRARY}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(NOT headers MATCHES "file format pei-x86-64")
  fail("is not a PE file for x86-64")
endif()
string(REPLACE ";" "," headers "${headers}")
string(REPLACE "\n" ";" lines "${headers}")

# The export table's names follow "[Ordinal/Name Pointer] Table", one a line as "[<n>] <name>"
# (binutils 2.40) or "[<n>] +base[<ordinal>] <hint> <name>" (2.44); the import table's functions
# follow each "DLL Name:" as "<RVA> <hint> <name>" (2.40) or "<RVA> <none> <hint> <name>" (2.44),
# up to a blank line. A line in either that reads otherwise fails the check: a new objdump must
# not make a table look empty.
set(exported)
set(imported)
set(section "")
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section exports)
  elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
    set(section imports)
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
  elseif(line MATCHES "^[ \t]*$")
    set(section "")
  elseif(section STREQUAL "exports")
    if(line MATCHES "^[ \t]*\\[ *[0-9]+\\] (\\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ +)?([^ ]+)$")
      list(APPEND exported ${CMAKE_MATCH_2})
    elseif(NOT line MATCHES "^[ \t]*Ordinal +Hint +Name$")
      fail("cannot read this line of the export table: '${line}'")
    endif()
  elseif(section STREQUAL "imports")
    if(line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+(<none>[ \t]+)?[0-9a-fA-F]+[ \t]+([^ \t]+)$")
      list(APPEND imported "${dll}!${CMAKE_MATCH_2}")
    elseif(NOT line MATCHES "^[ \t]*vma:")
      fail("cannot read this line of the import table: '${line}'")
    endif()
  endif()
endforeach()
list(SORT exported)
# listed(<list>...): for a message, each list's items separated by ", ".
macro(listed)
  foreach(name IN ITEMS ${ARGN})
    list(JOIN ${name} ", " ${name}_listed)
  endforeach()
endmacro()
if(NOT exported STREQUAL declared)
  listed(exported declared)
  fail("exports differ from the Java natives\n  exported: ${exported_listed}\n  declared: ${declared_listed}")
endif()
if(REFERENCE)
  execute_process(COMMAND ${REFERENCE_NM} -D --defined-only --format=posix "${REFERENCE}"
    OUTPUT_VARIABLE nm_output COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "(^|\n)[^ \n]+" reference "${nm_output}")
  list(TRANSFORM reference STRIP)
  list(SORT reference)
  if(NOT exported STREQUAL reference)
    listed(exported reference)
    fail("exports differ from those of ${REFERENCE}\n  exported: ${exported_listed}\n  there: ${reference_listed}")
  endif()
endif()

# What would run at load: the entry point (DllMainCRTStartup calls DllMain and the C runtime's
# initialisers), the TLS directory's callbacks, and the static constructors that a C runtime
# would call.
string(REGEX MATCH "AddressOfEntryPoint[ \t]+([0-9a-fA-F]+)" entry "${headers}")
set(entry "${CMAKE_MATCH_1}")
set(startup)
if(NOT entry MATCHES "^0+$")
  list(APPEND startup "entry point ${entry}")
endif()
if(NOT headers MATCHES "Entry 9 0+ 0+ Thread Storage Directory")
  list(APPEND startup "a TLS directory")
endif()
execute_process(COMMAND ${NM} "${LIBRARY}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[ \t](DllMain[A-Za-z]*|_GLOBAL__sub_I[A-Za-z0-9_]*|JNI_OnLoad|__dyn_tls_init[a-z_]*)\n" found "${symbols}")
foreach(symbol IN LISTS found)
  string(STRIP "${symbol}" symbol)
  list(APPEND startup ${symbol})
endforeach()
if(startup)
  list(JOIN startup ", " startup)
  fail("runs code at load: ${startup}")
endif()

# msvcrt.dll's formatting into a caller's buffer, which mingw-w64's snprintf calls.
set(allowed "msvcrt.dll!_vsnprintf" "msvcrt.dll!_vscprintf")
set(unexpected ${imported})
list(REMOVE_ITEM unexpected ${allowed})
if(unexpected)
  listed(unexpected)
  fail("imports more than formatting: ${unexpected_listed}")
endif()

check_code(X86-64)
list(LENGTH declared count)
listed(imported)
if(NOT imported)
  set(imported_listed none)
endif()
set(same "")
if(REFERENCE)
  set(same ", as ${REFERENCE} does")
endif()
message(STATUS "${LIBRARY}: exports its natives (${count})${same}; entry point 0, no TLS; imports ${imported_listed}")
