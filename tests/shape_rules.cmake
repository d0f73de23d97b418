# What the ELF and the PE shape checks (check_library.cmake, check_pe_library.cmake) hold a
# library to alike, and how they fail.

# fail(<text>...): stops the check with one line naming the library.
function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${LIBRARY}: ${text}")
endfunction()

# declared_natives(<variable>): the natives that HEADER (javac -h) declares, sorted.
function(declared_natives variable)
  file(STRINGS "${HEADER}" declarations REGEX "JNICALL Java_")
  set(declared)
  foreach(line IN LISTS declarations)
    string(REGEX MATCH "Java_[A-Za-z0-9_]+" name "${line}")
    list(APPEND declared ${name})
  endforeach()
  list(SORT declared)
  if(NOT declared)
    fail("no natives declared in ${HEADER}")
  endif()
  set(${variable} ${declared} PARENT_SCOPE)
endfunction()

# check_code(<machine>): the code of LIBRARY, disassembled by OBJDUMP, holds no fused
# multiply-add in any form its architecture has, whatever -march the build used, and on x86 no
# x87 arithmetic (HotSpot computes in SSE2 doubles, x87 in 80-bit intermediates).
# The fused multiply-add instructions of each architecture (any precision, scalar or vector), by
# the machine as readelf names it (an x86-64 PE file is "X86-64" too):
#   x86 (FMA3, FMA4): vfmadd*, vfmsub*, vfnmadd*, vfnmsub*, vfmaddsub*, vfmsubadd*
#   AArch64: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls (and their long forms), SVE fmad, fmsb,
#            fnmad, fnmsb, fnmla, fnmls, bfmla*
#   Arm: vfma, vfms, vfnma, vfnms (VFPv4, NEON; vmla and friends round the product, so pass)
#   PowerPC: fmadd, fmsub, fnmadd, fnmsub (and s, .), VSX xsmadd*, xsmsub*, xsnmadd*, xsnmsub*,
#            xvmadd*, xvmsub*, xvnmadd*, xvnmsub*
#   s390x: madbr, madb, msdbr, msdb, maebr, maeb, msebr, mseb, the hexadecimal forms mad, madr,
#          msd, msdr, mae, maer, mse, mser, and the vector forms vfma, vfms, vfnma, vfnms,
#          [vw]f(n)m(a|s)(s|d|x)b
#   MIPS: madd.*, msub.*, nmadd.*, nmsub.* (fmt d, s, ps), maddf.*, msubf.* (release 6)
#   RISC-V: fmadd.*, fmsub.*, fnmadd.*, fnmsub.* (fmt s, d, q, h), and the vector forms
#           vf(n)madd, vf(n)msub, vf(w)(n)macc, vf(w)(n)msac (.vv, .vf)
function(check_code machine)
  set(x87 OFF)
  if(machine MATCHES "X86-64|80386")
    set(fused "v?fn?m(add|sub)[0-9a-z]*|vfm(addsub|subadd)[0-9a-z]*")
    set(x87 ON)
  elseif(machine MATCHES "AArch64")
    set(fused "fn?m(add|sub|ad|sb)|b?fn?ml[as][a-z0-9]*")
  elseif(machine MATCHES "^ARM")
    set(fused "vfn?m[as]\\.[a-z0-9.]*")
  elseif(machine MATCHES "PowerPC")
    set(fused "fn?m(add|sub)s?\\.?|x[sv]n?m(add|sub)[a-z]*")
  elseif(machine MATCHES "S/390")
    set(fused "m[as][de]b?r?|[vw]fn?m[as]([sdx]b)?")
  elseif(machine MATCHES "MIPS")
    set(fused "n?m(add|sub)f?\\.[a-z.]+")
  elseif(machine MATCHES "RISC-V")
    set(fused "v?fn?m(add|sub)\\.[a-z.]+|vfw?n?m(acc|sac)\\.[a-z.]+")
  else()
    fail("no list of fused multiply-add instructions for the machine '${machine}'")
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${LIBRARY}"
    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
  if(code MATCHES "[ \t](${fused})[ \t\n]")
    fail("contains a fused multiply-add (${CMAKE_MATCH_1}): contraction is not pinned off")
  endif()
  # x87 arithmetic rounds to 80 bits, not to doubles. Loads and stores (fld, fstp), which the
  # 32-bit calling convention uses to return a double, are exact and pass.
  if(x87 AND code MATCHES "[ \t](fi?(add|sub|subr|mul|div|divr)[pls]?|fsqrt|fprem1?|fscale|frndint|f2xm1|fsin|fcos|fsincos|fptan|fpatan|fyl2x|fyl2xp1)[ \t\n]")
    fail("computes in x87 arithmetic (${CMAKE_MATCH_1}), not in SSE2 doubles")
  endif()
endfunction()
