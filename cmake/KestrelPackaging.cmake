# Debian packages and a tarball of the install tree, made by `cmake --build <dir> --target package`
# into the build folder:
#   libkestrel-blocks-jni_<version>_<arch>.deb  component "libs": the seven JNI libraries
#   kestrel-blockrun_<version>_<arch>.deb       component "runner": blockrun and the host jar
#   kestrel-native-blocks_<version>_<arch>.tar.gz  everything, relative to the prefix
# The architecture follows the target, so a cross build packages for the machine it builds for.

set(KESTREL_DEB_REVISION 1)
set(KESTREL_DEB_VERSION ${PROJECT_VERSION}-${KESTREL_DEB_REVISION})
set(KESTREL_DEB_MAINTAINER
  "Kestrel native blocks maintainers <maintainers@users.noreply.c-seed-4e86e0ba.example>")

# Debian's name for the target architecture: the cross toolchain's (cmake/toolchains), or from
# the multiarch triplet the compiler reports.
if(KESTREL_ARCH)
  set(KESTREL_DEB_ARCH ${KESTREL_ARCH})
elseif(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^x86_64-linux-gnu")
  set(KESTREL_DEB_ARCH amd64)
elseif(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^aarch64-linux-gnu")
  set(KESTREL_DEB_ARCH arm64)
else()
  message(FATAL_ERROR "No Debian architecture known for the target triplet "
    "'${CMAKE_LIBRARY_ARCHITECTURE}'; packages can be made for x86_64-linux-gnu and aarch64-linux-gnu")
endif()

# Each package carries its copyright and a gzipped changelog under /usr/share/doc/<package>,
# compressed without a timestamp so the package is the same whenever it is built.
function(kestrel_package_docs package component)
  set(DEB_PACKAGE ${package})
  set(DEB_VERSION ${KESTREL_DEB_VERSION})
  set(DEB_MAINTAINER ${KESTREL_DEB_MAINTAINER})
  set(dir ${CMAKE_BINARY_DIR}/debian/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${dir}/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${dir}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${dir}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
    DESTINATION share/doc/${package}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT ${component})
endfunction()
kestrel_package_docs(libkestrel-blocks-jni libs)
kestrel_package_docs(kestrel-blockrun runner)

# blockrun's manual page, compressed the same way.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debian/man)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/man/blockrun.1
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/man/blockrun.1.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/man/blockrun.1 ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in)
install(FILES ${CMAKE_BINARY_DIR}/debian/man/blockrun.1.gz
  DESTINATION share/man/man1
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  COMPONENT runner)

# The worked example of each block as blockrun's input and reference CSV, so that an
# installation can check itself: blockrun threeterm --compare .../threeterm/worked.reference.csv
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION share/doc/kestrel-blockrun/examples
  COMPONENT runner
  FILES_MATCHING PATTERN "worked.*.csv")

set(CPACK_PACKAGE_NAME kestrel-native-blocks)
set(CPACK_PACKAGE_VENDOR "Kestrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KESTREL_DEB_MAINTAINER})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}_${KESTREL_DEB_VERSION}_${KESTREL_DEB_ARCH})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL libs runner)

# The tarball: the whole install tree in one archive, relative to the prefix.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

# The Debian packages: one per component, named the Debian way. Both are built for one
# architecture: the runner's launcher names the libraries' folder, lib/<triplet>/jni, and depends
# on exactly this version of the libraries for the same architecture.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTREL_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTREL_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTREL_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libkestrel-blocks-jni)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION java)
# The libraries need the C library alone (tests/check_library.cmake holds them to that), and no
# symbol newer than glibc 2.17, the oldest that arm64 has.
set(CPACK_DEBIAN_LIBS_PACKAGE_DEPENDS "libc6 (>= 2.17)")
set(CPACK_DEBIAN_LIBS_DESCRIPTION [=[native blocks of the Kestrel control framework (JNI libraries)
Seven small discrete-time blocks as JNI shared libraries, each holding the
native methods of one Java class in package Kestrel.SequentialDataProcessing:
the user-code blocks threeterm, halfstep, slopeacc and lagdiff and the model
blocks scaler, runsum and recur.
.
The libraries sit in the architecture's jni folder, which Debian's Java
runtime searches by default, so System.loadLibrary finds them without
-Djava.library.path. Every result is IEEE-754 binary64, computed in the
order the block's equations are written, bit for bit the same on every CPU.]=])

set(CPACK_DEBIAN_RUNNER_PACKAGE_NAME kestrel-blockrun)
set(CPACK_DEBIAN_RUNNER_PACKAGE_SECTION java)
# The runner's class path names the jars of Debian's Java libraries (jcommon for JFreeChart), and
# plots need a font to draw their text with.
set(CPACK_DEBIAN_RUNNER_PACKAGE_DEPENDS
  "libkestrel-blocks-jni (= ${KESTREL_DEB_VERSION}), openjdk-17-jre-headless | java17-runtime-headless, libpicocli-java, libcommons-csv-java, libjfreechart-java, libjcommon-java, libjfreesvg-java, fonts-dejavu-core")
set(CPACK_DEBIAN_RUNNER_DESCRIPTION [=[command-line runner for the Kestrel native blocks
blockrun drives one of the Kestrel native blocks through a series of input
samples read from the command line or a CSV file, writes the outputs as a
table or CSV, compares them with a reference CSV, and plots them.
.
The package also holds the Java host classes the runner loads the blocks
through, in a folder of its own so that they never shadow the framework's
classes on a shared class path.]=])

include(CPack)
