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

# The menu entry opens the installed samples, wherever they were installed: its command is
# written as it is installed, for the prefix of that install (cmake --install --prefix P), which
# may not be the one the build was configured for. The icons are the window's own, at the sizes
# desktops look for.
if(TILEDEMO_WINDOW)
  set(desktop_samples "\${prefix}/${CMAKE_INSTALL_DATADIR}/tiledemo")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
    set(desktop_samples "${CMAKE_INSTALL_DATADIR}/tiledemo")
  endif()
  # An install into CPack's staging folder (_CPack_Packages) is the .tar.gz, which is unpacked
  # elsewhere: its entry names the prefix the build was configured for.
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    string(FIND \"\${prefix}/\" \"/_CPack_Packages/\" staged)
    if(NOT staged EQUAL -1)
      set(prefix \"${CMAKE_INSTALL_PREFIX}\")
    endif()
    set(TILEDEMO_SAMPLES \"${desktop_samples}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/tiledemo.desktop.in\"
                   \"${package_dir}/installed/${TILEDEMO_APP_ID}.desktop\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"${package_dir}/installed/${TILEDEMO_APP_ID}.desktop\")")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tiledemo.metainfo.xml.in
                 ${package_dir}/${TILEDEMO_APP_ID}.metainfo.xml @ONLY)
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
install(FILES ${package_dir}/tiledemo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

# The licence and the docs, the README's pictures beside it as its links expect.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_dir}/changelog.gz
        DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/BEHAVIOUR.md ${PROJECT_SOURCE_DIR}/docs/FORMATS.md
              ${PROJECT_SOURCE_DIR}/docs/USING.md ${PROJECT_SOURCE_DIR}/docs/MEASUREMENTS.md
              ${PROJECT_SOURCE_DIR}/docs/DEVELOPMENT.md
        DESTINATION ${doc_dir}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures DESTINATION ${doc_dir}/docs)
# The library's package has its own copyright and changelog, as every Debian package does.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_dir}/changelog.gz COMPONENT dev
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libtiledemo-dev)

# CPack: two .deb packages as Debian splits a program from its library, and a .tar.gz of the
# whole tree.
#   tiledemo_VERSION_ARCH.deb          the programs component: the programs, samples, menu
#                                      entry, icons, software-centre file, manual pages,
#                                      completion and docs; its dependencies found from the
#                                      binaries
#   libtiledemo-dev_VERSION_ARCH.deb   the dev component: headers, static libraries, CMake
#                                      package and tiledemo.pc, depending on the -dev packages
#                                      and pkgconf that those name
# A package is made on the Debian release it is for: the library names the programs depend on
# (libtinyxml2-9, libtinyxml2-11, ...) differ from one release to the next.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME tiledemo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tiledemo authors")
set(CPACK_PACKAGE_CONTACT ${TILEDEMO_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${TILEDEMO_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tiledemo)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS libtiledemo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtiledemo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libpng-dev, libgif-dev, zlib1g-dev, pkgconf")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS cmake)
# Each package's description file starts with its summary line.
foreach(component programs dev)
  string(TOUPPER ${component} upper)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/description-${component} text)
  string(STRIP "${text}" CPACK_DEBIAN_${upper}_DESCRIPTION)
endforeach()
set(CPACK_COMPONENT_DEV_DESCRIPTION "${CPACK_DEBIAN_DEV_DESCRIPTION}")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${CPACK_DEBIAN_PROGRAMS_DESCRIPTION}")
# The .deb installs under the prefix the build was configured for (scripts/package: /usr), so
# that the menu entry's folder and the programs' sample folder are where the files land; the
# .tar.gz holds the tree without a prefix, to unpack anywhere.
file(WRITE ${package_dir}/cpack_options.cmake
     "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
     "  set(CPACK_PACKAGING_INSTALL_PREFIX \"${CMAKE_INSTALL_PREFIX}\")\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${package_dir}/cpack_options.cmake)
# What Debian's packaging does to the files before it packs them: the programs and libraries
# lose the compiler's notes, the libraries their debugging information too.
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_strip.cmake.in ${package_dir}/package_strip.cmake
               @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${package_dir}/package_strip.cmake)
include(CPack)
