# Cross build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu), the
# target's Debian multiarch libraries (libgtest-dev:arm64) and the host's JDK for javac.
#   cmake --preset arm64            (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
# ctest runs the native tests under qemu-user, and the JVM tests in Debian's arm64 JVM
# (openjdk-17-jre-headless:arm64), also under qemu.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Debian's multiarch triplet: find_package and find_library search lib/aarch64-linux-gnu, and
# the install layout puts the libraries in lib/aarch64-linux-gnu/jni.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The binutils of the target, for the library shape checks (exports, needed libraries, code).
set(CMAKE_NM aarch64-linux-gnu-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP aarch64-linux-gnu-objdump CACHE FILEPATH "")
set(CMAKE_READELF aarch64-linux-gnu-readelf CACHE FILEPATH "")

# The cross toolchain's own C and C++ runtime, which the test programs are linked against, is
# the root qemu resolves the program interpreter and libraries in.
set(KESTREL_AARCH64_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KESTREL_AARCH64_ROOT})

# Programs (javac, jar, java for the build) are the host's; libraries, headers and packages
# are looked for among the target's first. No sysroot: Debian's multiarch layout keeps the
# target's libraries in /usr/lib/aarch64-linux-gnu beside the host's, and headers that do not
# depend on the architecture (GoogleTest's, jni.h) in /usr/include or the JDK.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# jni.h and jni_md.h (the same for every Linux architecture) come from the host JDK, found
# through javac; the arm64 runtime ships no headers. The libraries never link the JVM, but
# FindJNI looks for it, so point it at the target's.
set(KESTREL_AARCH64_JVM /usr/lib/jvm/java-17-openjdk-arm64)
if(EXISTS ${KESTREL_AARCH64_JVM}/lib/server/libjvm.so)
  set(JAVA_JVM_LIBRARY ${KESTREL_AARCH64_JVM}/lib/server/libjvm.so CACHE FILEPATH "")
endif()

# The JVM the end-to-end tests load the arm64 libraries into. It is a multiarch package, linked
# against the C and C++ runtime in /lib/aarch64-linux-gnu, so qemu runs it without -L (under
# -L ${KESTREL_AARCH64_ROOT} the JVM spins at start-up and never gets to main).
set(KESTREL_TEST_JAVA qemu-aarch64 ${KESTREL_AARCH64_JVM}/bin/java
    CACHE STRING "Command that starts the JVM for the end-to-end tests")
