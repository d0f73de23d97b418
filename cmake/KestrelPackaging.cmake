# What an installation holds besides the libraries and jars: blockrun's manual page, its bash
# completion and the worked examples. The Debian packages are made from this install tree by
# debian/rules (tools/build-debs.sh); the documentation files of each package (copyright,
# changelog) are debhelper's.

# The manual page: the template with the version and date of the newest debian/changelog entry,
# then its description, blocks, options and exit statuses written by kestrel.blockrun.ManPage
# from blockrun's command line and the catalogue, as --help has them. (picocli's own generator
# writes AsciiDoc, which would need asciidoctor, a Ruby toolchain, to become roff.)
get_target_property(blockrun_jar kestrel-blockrun JAR_FILE)
get_target_property(host_jar kestrel-host JAR_FILE)
list(JOIN KESTREL_BLOCKRUN_JARS ":" debian_classpath)
configure_file(${PROJECT_SOURCE_DIR}/packaging/man/blockrun.1.in ${CMAKE_BINARY_DIR}/man/blockrun.1.template @ONLY)
add_jar(kestrel-blockrun-manpage
  SOURCES blockrun/manpage/kestrel/blockrun/ManPage.java
  INCLUDE_JARS kestrel-blockrun kestrel-host ${KESTREL_BLOCKRUN_JARS}
  OUTPUT_NAME kestrel-blockrun-manpage)
get_target_property(manpage_jar kestrel-blockrun-manpage JAR_FILE)
set(KESTREL_MANPAGE ${CMAKE_BINARY_DIR}/man/blockrun.1 CACHE INTERNAL "blockrun's generated manual page")
add_custom_command(OUTPUT ${KESTREL_MANPAGE}
  COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true
          -cp ${manpage_jar}:${blockrun_jar}:${host_jar}:${debian_classpath}
          kestrel.blockrun.ManPage ${CMAKE_BINARY_DIR}/man/blockrun.1.template ${KESTREL_MANPAGE}
  DEPENDS kestrel-blockrun-manpage kestrel-blockrun ${manpage_jar} ${blockrun_jar}
          ${CMAKE_BINARY_DIR}/man/blockrun.1.template
  COMMENT "Generating blockrun's manual page"
  VERBATIM)
add_custom_target(blockrun-manpage ALL DEPENDS ${KESTREL_MANPAGE})
install(FILES ${KESTREL_MANPAGE}
  DESTINATION share/man/man1
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  COMPONENT runner)

# Bash completion of blockrun's options, their values, the blocks and their parameters, generated
# from blockrun's own command line and the block catalogue, so it cannot drift from them. The
# generator is a build tool, never installed.
add_jar(kestrel-blockrun-completion
  SOURCES blockrun/completion/kestrel/blockrun/Completion.java
  INCLUDE_JARS kestrel-blockrun kestrel-host ${KESTREL_BLOCKRUN_JARS}
  OUTPUT_NAME kestrel-blockrun-completion)
get_target_property(completion_jar kestrel-blockrun-completion JAR_FILE)
set(KESTREL_COMPLETION ${CMAKE_BINARY_DIR}/completion/blockrun CACHE INTERNAL
  "blockrun's generated bash completion script")
add_custom_command(OUTPUT ${KESTREL_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND ${Java_JAVA_EXECUTABLE} -Djava.awt.headless=true
          -cp ${completion_jar}:${blockrun_jar}:${host_jar}:${debian_classpath}
          kestrel.blockrun.Completion ${KESTREL_COMPLETION}
  DEPENDS kestrel-blockrun-completion kestrel-blockrun ${completion_jar} ${blockrun_jar}
  COMMENT "Generating blockrun's bash completion"
  VERBATIM)
add_custom_target(blockrun-completion ALL DEPENDS ${KESTREL_COMPLETION})
install(FILES ${KESTREL_COMPLETION}
  DESTINATION share/bash-completion/completions
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  COMPONENT runner)

# The worked example of each block as blockrun's input and reference CSV, so that an
# installation can check itself: blockrun threeterm --compare .../threeterm/worked.reference.csv
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${KESTREL_INSTALL_DOCDIR}/examples
  COMPONENT runner
  FILES_MATCHING PATTERN "worked.*.csv"
  PATTERN generator EXCLUDE)

# The user guides and the block pages with their plots, which blockrun help BLOCK names; the
# maintainers' pages (docs/dev) stay in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${KESTREL_INSTALL_DOCDIR}/docs
  COMPONENT runner
  FILES_MATCHING PATTERN "*.md" REGEX "/plots/[^/]*\\.svg$" PATTERN dev EXCLUDE)
