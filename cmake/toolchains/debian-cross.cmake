# Cross build for one Debian architecture with Debian's cross compiler (g++-<prefix>), GoogleTest
# and the JVM of the target unpacked into a sysroot of their own, and the host's JDK for javac.
#   cmake --preset s390x    (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/debian-cross.cmake
#                            -DKESTREL_ARCH=s390x, where KESTREL_ARCH is a Debian architecture
#                            name listed in cmake/toolchains/architectures)
# tools/setup.sh cross-<arch> installs the compiler and qemu-user and makes the sysroot.
# ctest runs the native tests under qemu-user, and the JVM tests in the target's JVM through
# tools/java-for (under qemu, or natively for i386 where the kernel runs 32-bit programs).

# try_compile projects read this file again: hand them the architecture.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_ARCH KESTREL_SYSROOT)
if(NOT KESTREL_ARCH)
  message(FATAL_ERROR "set KESTREL_ARCH to a Debian architecture of cmake/toolchains/architectures")
endif()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/architectures rows REGEX "^${KESTREL_ARCH}[ \t]")
if(NOT rows)
  message(FATAL_ERROR "KESTREL_ARCH=${KESTREL_ARCH} is not in cmake/toolchains/architectures")
endif()
string(REGEX REPLACE "[ \t]+" ";" row "${rows}")
list(GET row 1 triplet)
list(GET row 2 prefix)
list(GET row 3 qemu)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${prefix})
# Debian's multiarch triplet: find_package and find_library search lib/<triplet>, and the
# install layout puts the libraries in lib/<triplet>/jni.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})

set(CMAKE_C_COMPILER ${prefix}-gcc)
set(CMAKE_CXX_COMPILER ${prefix}-g++)
# The binutils of the target, for the library shape checks (exports, needed libraries, code).
set(CMAKE_NM ${prefix}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${prefix}-objdump CACHE FILEPATH "")
set(CMAKE_READELF ${prefix}-readelf CACHE FILEPATH "")

# The target's packages unpacked by tools/cross-setup.sh: GoogleTest for the native tests is
# found there, the JVM of the end-to-end tests runs from there.
if(NOT KESTREL_SYSROOT)
  if(DEFINED ENV{KESTREL_SYSROOTS})
    set(KESTREL_SYSROOT $ENV{KESTREL_SYSROOTS}/${KESTREL_ARCH})
  else()
    set(KESTREL_SYSROOT /var/cache/kestrel-sysroots/${KESTREL_ARCH})
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH ${KESTREL_SYSROOT})
# A sysroot of another release than the host's holds a GoogleTest that another compiler built,
# which the host's cross linker may not take: the tests build it from the host's sources then.
list(GET row 4 releases)
string(REGEX REPLACE ",.*" "" build_release "${releases}")
file(STRINGS /etc/os-release host_release REGEX "^VERSION_CODENAME=")
if(NOT host_release STREQUAL "VERSION_CODENAME=${build_release}" AND EXISTS /usr/src/googletest)
  set(KESTREL_GTEST_SOURCE /usr/src/googletest)
endif()
# Programs (javac, jar, java for the build) are the host's; libraries, headers and packages are
# looked for in the sysroot first, then on the host (jni.h and jni_md.h, the same for every
# Linux architecture, come from the host's JDK, found through javac).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The test programs link the cross compiler's own C and C++ runtime: qemu resolves the program
# interpreter and libraries there.
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${prefix})

# The libraries never link the JVM, but FindJNI looks for it: point it at the target's (the
# sysroot's first, as tools/java-for starts it).
file(GLOB jvms ${KESTREL_SYSROOT}/usr/lib/jvm/java-[0-9][0-9]-openjdk-${KESTREL_ARCH})
list(SORT jvms COMPARE NATURAL)
foreach(jvm IN LISTS jvms)
  foreach(vm server zero client)
    if(EXISTS ${jvm}/lib/${vm}/libjvm.so)
      set(JAVA_JVM_LIBRARY ${jvm}/lib/${vm}/libjvm.so CACHE FILEPATH "")
      break()
    endif()
  endforeach()
  break()
endforeach()

# The JVM the end-to-end tests load the libraries into.
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(KESTREL_TEST_JAVA ${source_dir}/tools/java-for ${KESTREL_ARCH}
    CACHE STRING "Command that starts the JVM for the end-to-end tests")
