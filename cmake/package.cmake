# What makes the programs an installed desktop program: the menu entry, the icons, the
# software-centre description, the manual pages, bash completion, the pkg-config file, the
# licence and the docs; and CPack's .deb and .tar.gz of it all (scripts/package).

# Where the project lives. Its reverse-DNS name becomes the menu entry's and the software
# centre's id; its address is the homepage and the base of the screenshot's address.
set(TILEDEMO_APP_ID "org.example.tiledemo" CACHE STRING "Reverse-DNS id of the desktop entry")
set(TILEDEMO_HOMEPAGE "https://tiledemo.example.org" CACHE STRING "The project's homepage")
set(TILEDEMO_MAINTAINER "The tiledemo authors <maintainers@tiledemo.example.org>"
    CACHE STRING "The packages' maintainer")
set(TILEDEMO_RELEASE_DATE 2026-12-25)  # of version PROJECT_VERSION, for the software centre

set(package_dir ${PROJECT_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tiledemo)

# Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header.
function(tiledemo_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

# The pages and completion of the programs this build makes; the pages carry its version.
set(programs tiledemo-replay tiledemo-assets tiledemo-gfx-demo)
set(man_pages tiledemo-replay.1 tiledemo-assets.1 tiledemo-gfx-demo.1)
if(TILEDEMO_WINDOW)
  list(APPEND programs tiledemo)
  list(APPEND man_pages tiledemo.6)
endif()
set(generated "")
foreach(page IN LISTS man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${package_dir}/${page} @ONLY)
  tiledemo_gzip(${package_dir}/${page} ${package_dir}/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${package_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND generated ${package_dir}/${page}.gz)
endforeach()
tiledemo_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${package_dir}/changelog.gz)
list(APPEND generated ${package_dir}/changelog.gz)

# bash-completion loads a program's completion from a file of the program's name.
foreach(program IN LISTS programs)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The menu entry opens the installed samples; the icons are the window's own, at the sizes
# desktops look for.
if(TILEDEMO_WINDOW)
  set(TILEDEMO_SAMPLES ${CMAKE_INSTALL_FULL_DATADIR}/tiledemo)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tiledemo.desktop.in
                 ${package_dir}/${TILEDEMO_APP_ID}.desktop @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tiledemo.metainfo.xml.in
                 ${package_dir}/${TILEDEMO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${package_dir}/${TILEDEMO_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${package_dir}/${TILEDEMO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    set(icon ${package_dir}/icons/${size}/tiledemo.png)
    add_custom_command(OUTPUT ${icon} COMMAND ${CMAKE_COMMAND} -E make_directory icons/${size}
                       COMMAND tiledemo-icon-png ${size} ${icon}
                       DEPENDS tiledemo-icon-png WORKING_DIRECTORY ${package_dir} VERBATIM)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND generated ${icon})
  endforeach()
endif()
add_custom_target(packaging_files ALL DEPENDS ${generated})

# pkg-config finds the library from the file's own place, so an installed tree may be moved.
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/tiledemo.pc.in ${package_dir}/tiledemo.pc @ONLY)
install(FILES ${package_dir}/tiledemo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence and the docs, the README's pictures beside it as its links expect.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_dir}/changelog.gz
        DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/BEHAVIOUR.md ${PROJECT_SOURCE_DIR}/docs/FORMATS.md
        DESTINATION ${doc_dir}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures DESTINATION ${doc_dir}/docs)

# CPack: tiledemo_VERSION_ARCH.deb, its dependencies found from the binaries, and a .tar.gz of
# the same tree.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME tiledemo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tiledemo authors")
set(CPACK_PACKAGE_CONTACT ${TILEDEMO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-era tile-map viewer on an emulated PC")
set(CPACK_PACKAGE_HOMEPAGE_URL ${TILEDEMO_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The headers and static libraries are for programs of one's own, which need these to build.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkg-config, libpng-dev, libgif-dev, zlib1g-dev")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# The .deb installs under the prefix the build was configured for (scripts/package: /usr), so
# that the menu entry's folder and the programs' sample folder are where the files land; the
# .tar.gz holds the tree without a prefix, to unpack anywhere.
file(WRITE ${package_dir}/cpack_options.cmake
     "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
     "  set(CPACK_PACKAGING_INSTALL_PREFIX \"${CMAKE_INSTALL_PREFIX}\")\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${package_dir}/cpack_options.cmake)
include(CPack)
