# The Windows build: cpack -G ZIP makes one folder with the programs, the
# README, the guides for FastEcho and Windows and the manual pages as plain
# text, as a sysop unpacks it beside fastecho.cfg.
if(WIN32)
  install(TARGETS ${TARVIK_PROGRAMS} RUNTIME DESTINATION .)
  find_program(TARVIK_MANDOC mandoc REQUIRED)
  find_program(TARVIK_COL col REQUIRED)
  # mandoc's terminal output marks bold and underline by overstriking; col -b
  # keeps only the letters.
  foreach(page IN ITEMS tarvik.1 tarvik-json.5)
    get_filename_component(name ${page} NAME_WLE)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/dist/${name}.txt
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
      COMMAND ${TARVIK_MANDOC} -Tascii ${CMAKE_SOURCE_DIR}/man/${page} | ${TARVIK_COL} -bx > ${CMAKE_BINARY_DIR}/dist/${name}.txt
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
      COMMENT "Rendering the manual page ${page} as text")
    list(APPEND TARVIK_MAN_TEXTS ${CMAKE_BINARY_DIR}/dist/${name}.txt)
  endforeach()
  add_custom_target(man_text ALL DEPENDS ${TARVIK_MAN_TEXTS})
  install(FILES README.md LICENSE doc/fastecho.md doc/windows.md ${TARVIK_MAN_TEXTS} DESTINATION .)
  set(CPACK_PACKAGE_NAME tarvik)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# Where cmake --install and the Debian package put the programs and their
# documentation: the usual GNUInstallDirs places under the prefix.
include(GNUInstallDirs)

install(TARGETS ${TARVIK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and changelogs are installed compressed, as Debian's policy has it;
# -n keeps the name and time out of the gzip header, so builds are reproducible.
find_program(TARVIK_GZIP gzip REQUIRED)
set(TARVIK_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
foreach(compressed IN ITEMS man/tarvik.1 man/tarvik-json.5 dist/changelog)
  get_filename_component(name ${compressed} NAME)
  add_custom_command(
    OUTPUT ${TARVIK_DIST_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARVIK_DIST_OUT}
    COMMAND ${TARVIK_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/${compressed} > ${TARVIK_DIST_OUT}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${compressed}
    COMMENT "Compressing ${compressed}")
  list(APPEND TARVIK_COMPRESSED ${TARVIK_DIST_OUT}/${name}.gz)
endforeach()
add_custom_target(dist_files ALL DEPENDS ${TARVIK_COMPRESSED})

install(FILES ${TARVIK_DIST_OUT}/tarvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The JSON document of dump, load and edit.
install(FILES ${TARVIK_DIST_OUT}/tarvik-json.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
# The small-memory build is described in the same page.
file(MAKE_DIRECTORY ${TARVIK_DIST_OUT})
file(CREATE_LINK tarvik.1.gz ${TARVIK_DIST_OUT}/tarvik-small.1.gz SYMBOLIC)
install(FILES ${TARVIK_DIST_OUT}/tarvik-small.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/bash-completion/tarvik DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES README.md dist/copyright ${TARVIK_DIST_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides the README and the manual page send the reader to.
install(FILES doc/tour.md doc/fastecho.md doc/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample configuration, to try the README's examples on:
# tarvik -c /usr/share/doc/tarvik/examples check node all
# It is generated afresh at every install (and so for every package): the
# build tree's sample/fastecho.cfg is the copy the README's examples edit.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/sample.fecfg)
  set(TARVIK_PACKAGED_SAMPLE ${CMAKE_BINARY_DIR}/dist/examples/fastecho.cfg)
  install(CODE "
    file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/dist/examples\")
    execute_process(COMMAND \"$<TARGET_FILE:fecfg_gen>\" \"${CMAKE_SOURCE_DIR}/tools/sample.fecfg\"
                            \"${TARVIK_PACKAGED_SAMPLE}\" COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${TARVIK_PACKAGED_SAMPLE} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# cpack -G DEB: a Debian package of the same files, its library dependencies
# found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "the tarvik authors")
set(CPACK_PACKAGE_CONTACT "The tarvik authors <tarvik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line editor for the FastEcho 1.46 configuration")
# The long description, in lines Debian's tools show unwrapped.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "tarvik edits fastecho.cfg, the binary configuration of the FastEcho 1.46"
       "echomail tosser, one command line at a time, so that batch files, areafix"
       "robots and remote requests can add and remove areas and nodes, subscribe"
       "nodes to areas, switch flags, set passwords and list what is configured,"
       "without FastEcho's interactive setup program. It takes FastEcho's busy"
       "semaphore while it edits and keeps the previous configuration as"
       "fastecho.bak.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
