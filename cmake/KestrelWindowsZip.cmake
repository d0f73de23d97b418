# The Windows package: build/<preset>/kestrel-native-blocks-<version>-windows-x64.zip, made by
# the target windows-zip. It holds the seven DLLs, the host jar and README.txt, and in tests\ the
# JVM suites for a Windows JVM (their jars, JUnit's console launcher, run-jvm-suites.cmd).
# tools/windows-zip.sh packs it so that two builds give the same bytes.
set(name kestrel-native-blocks-${PROJECT_VERSION}-windows-x64)
set(stage ${CMAKE_BINARY_DIR}/windows/stage)
set(top ${stage}/${name})
set(KESTREL_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${name}.zip)
set(jars)
foreach(jar IN ITEMS kestrel-jvm-tests kestrel-reference kestrel-host-variants kestrel-jvm-variant-tests)
  list(APPEND jars $<TARGET_PROPERTY:${jar},JAR_FILE>)
endforeach()
set(dlls)
foreach(library IN LISTS KESTREL_LIBRARIES)
  list(APPEND dlls $<TARGET_FILE:${library}>)
endforeach()
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${top}/tests
  COMMAND ${CMAKE_COMMAND} -E copy ${dlls} $<TARGET_PROPERTY:kestrel-host,JAR_FILE>
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${top}
  COMMAND ${CMAKE_COMMAND} -E copy ${jars} ${KESTREL_JUNIT_PLATFORM_CONSOLE_STANDALONE_JAR}
          ${CMAKE_BINARY_DIR}/windows/run-jvm-suites.cmd ${top}/tests
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-zip.sh ${stage} ${KESTREL_WINDOWS_ZIP} ${PROJECT_SOURCE_DIR}
  DEPENDS ${KESTREL_LIBRARIES} kestrel-host kestrel-jvm-tests kestrel-reference kestrel-host-variants kestrel-jvm-variant-tests
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  BYPRODUCTS ${KESTREL_WINDOWS_ZIP}
  COMMENT "Packing ${name}.zip"
  VERBATIM)
