# Cross build of the libraries as Windows x64 DLLs with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix),
# tests under wine:
#   cmake --preset windows-x64
# tools/setup.sh windows-x64 installs the compiler and wine. The JNI headers are the build JDK's
# jni.h with the Windows jni_md.h of cmake/toolchains/win32 (jint is long there). GoogleTest is
# built from Debian's source package (googletest) with the same compiler. ctest runs the test
# programs under wine (tools/wine-run) in a prefix of the build tree, made on first use.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${prefix}-g++-posix)
# The binutils of the target, for the DLLs' shape checks (exports, imports, entry point, code).
set(CMAKE_NM ${prefix}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${prefix}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs carry the C and C++ runtimes, so that wine needs no DLL of the compiler's;
# the libraries themselves link none (kestrel_runtime_free_dll in cmake/KestrelBuild.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(KESTREL_GTEST_SOURCE /usr/src/googletest)

# jni.h is the build JDK's (found from javac, as in a native build); jni_md.h is ours. The
# libraries never link the JVM, which FindJNI looks for all the same: it is told there is none
# to link.
set(JAVA_INCLUDE_PATH2 ${CMAKE_CURRENT_LIST_DIR}/win32 CACHE PATH "")
set(JAVA_JVM_LIBRARY not-linked CACHE STRING "")

get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
# WINEPREFIX in the environment (tools/windows.sh sets one of its own) overrides the build tree's.
set(CMAKE_CROSSCOMPILING_EMULATOR env KESTREL_DEFAULT_WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${source_dir}/tools/wine-run)
