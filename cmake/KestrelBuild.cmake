# Compiler and linker settings shared by the libraries, tests and benchmarks.

# Every formula must round each intermediate to a double in the order the code writes it,
# whatever flags or CPU a user builds with: no fused multiply-add, no reassociation.
# Target options come after CMAKE_CXX_FLAGS on the command line, so these win over a user's.
add_library(kestrel_exact_fp INTERFACE)
target_compile_options(kestrel_exact_fp INTERFACE -fno-fast-math -ffp-contract=off)
# 32-bit x86 compilers default to x87 arithmetic, whose 80-bit intermediates round differently
# from doubles; HotSpot computes in SSE2 doubles, and so must the libraries. (KESTREL_I386_FPMATH
# exists to show what x87 does to the results; the shape check refuses such a build.)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(KESTREL_I386_FPMATH sse CACHE STRING "-mfpmath= of 32-bit x86 builds: sse (387: a demonstration only)")
  target_compile_options(kestrel_exact_fp INTERFACE -msse2 -mfpmath=${KESTREL_I386_FPMATH})
endif()
if(KESTREL_SANITIZE)
  target_compile_options(kestrel_exact_fp INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kestrel_exact_fp INTERFACE -fsanitize=address,undefined)
endif()

add_library(kestrel_warnings INTERFACE)
target_compile_options(kestrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion
  -Wold-style-cast -Wnon-virtual-dtor)
if(KESTREL_WARNINGS_AS_ERRORS)
  target_compile_options(kestrel_warnings INTERFACE -Werror)
endif()

set(KESTREL_LIBRARIES)

# kestrel_runtime_free_dll(<target>): a Windows DLL without mingw-w64's C runtime, whose start-up
# code (DllMainCRTStartup, TLS callbacks) would run at load and whose imports allocate. The
# entry point is 0; only mingw-w64's printf family (std::snprintf, through __ms_vsnprintf of
# libmingwex) and the msvcrt.dll functions it calls (_vsnprintf, _vscprintf) are linked in.
# libstdc++'s headers switch on mingw-w64's own printf, which pulls in locks and the allocator;
# __USE_MINGW_ANSI_STDIO=0 holds because each library includes its JNI header, and with it
# stdio.h, before any C++ header (the shape check's import rule fails a library where not).
# The image holds no link time and a fixed base, so that two builds give the same bytes.
function(kestrel_runtime_free_dll target)
  target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
  target_link_options(${target} PRIVATE -nostdlib LINKER:--entry=0
    LINKER:--no-insert-timestamp LINKER:--disable-auto-image-base)
  target_link_libraries(${target} PRIVATE mingwex msvcrt)
  # Java's System.loadLibrary("threeterm") looks for threeterm.dll.
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
endfunction()

# kestrel_jni_library(<family> <name> <Java class>)
# One JNI library from <family>/<name>/<name>.cpp, compiled against the header that javac
# generates for Kestrel.SequentialDataProcessing.<Java class>.
function(kestrel_jni_library family name class)
  add_library(${name} SHARED ${family}/${name}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kestrel_exact_fp kestrel_warnings JNI::JNI kestrel-jni-headers)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  if(WIN32)
    kestrel_runtime_free_dll(${name})
  else()
    # Link only what is used (the C library alone) and leave no symbol unresolved.
    target_link_options(${name} PRIVATE LINKER:--as-needed)
    # Still record the C library for the models that call nothing in it, so that every library
    # states what it was linked against (ldd and Debian's checks read a library without any
    # DT_NEEDED entry as statically linked).
    target_link_options(${name} PRIVATE LINKER:--push-state,--no-as-needed,-lc,--pop-state)
    # What the compiler's runtime supplies (the soft-float arithmetic of armel, 64-bit division
    # on 32-bit targets) is linked in from libgcc.a, hidden, rather than needed from libgcc_s.
    target_link_options(${name} PRIVATE -static-libgcc)
  endif()
  if(NOT KESTREL_SANITIZE)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES KESTREL_JAVA_CLASS ${class})
  set(KESTREL_LIBRARIES ${KESTREL_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()
