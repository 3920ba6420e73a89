# Installing the library for other CMake projects: find_package(tiledemo), then link
# tiledemo::gfx, tiledemo::emulator for a PC to draw on, and tiledemo::headless to write what it
# shows to a PNG.
# With link-time optimisation GCC's objects would hold only its own intermediate code, which
# only the same compiler can link; the installed libraries keep machine code beside it.
if(TILEDEMO_IPO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(library gfx pc pc_emulator host_files host_headless)
    target_compile_options(${library} PRIVATE $<$<CONFIG:Release>:-ffat-lto-objects>)
  endforeach()
endif()
install(TARGETS gfx pc pc_emulator host_files host_headless EXPORT tiledemoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT tiledemoTargets NAMESPACE tiledemo::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tiledemo)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tiledemoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/tiledemoConfig.cmake
              ${PROJECT_BINARY_DIR}/tiledemoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tiledemo)
