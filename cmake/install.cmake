# Installing the library for other CMake projects: find_package(tiledemo), then link
# tiledemo::gfx, tiledemo::emulator for a PC to draw on, and tiledemo::headless to write what it
# shows to a PNG. All of it is the dev component (the libtiledemo-dev package).
set(installed_libraries gfx pc pc_emulator host_files host_headless)

# A Release build optimises across files, and its objects then hold the compiler's intermediate
# code, which only the same compiler version can link (GCC's, even with machine code beside it,
# also confuses a later linker that rescans the archives after the optimisation). The
# libraries a user links must hold machine code alone, so where the build's own are optimised
# so, the installed ones are a second build of the same sources without it, in installed/.
# Configurations are matched without regard to case, as CMake matches them (release is Release).
set(optimised_across_files FALSE)
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(TILEDEMO_IPO AND (CMAKE_CONFIGURATION_TYPES OR build_type STREQUAL "RELEASE"))
  set(optimised_across_files TRUE)
endif()

# Makes TARGET_installed: TARGET's sources, compile settings and names, linked to the installed
# copies of the libraries TARGET links.
function(tiledemo_installed_copy target)
  set(copy ${target}_installed)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  add_library(${copy} STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS
                   COMPILE_FEATURES INTERFACE_COMPILE_FEATURES OUTPUT_NAME EXPORT_NAME)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      foreach(library IN LISTS installed_libraries)
        list(TRANSFORM value REPLACE "^${library}$" "${library}_installed")
        list(TRANSFORM value REPLACE "^\\$<LINK_ONLY:${library}>$" "$<LINK_ONLY:${library}_installed>")
      endforeach()
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set_target_properties(${copy} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF
                        INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF
                        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installed)
endfunction()

set(installed_targets ${installed_libraries})
if(optimised_across_files)
  # The imported targets the libraries link, found here as well, since each folder's own are
  # seen only there.
  find_package(ZLIB REQUIRED)
  find_package(GIF 5 REQUIRED)
  list(TRANSFORM installed_targets APPEND _installed)
  foreach(library IN LISTS installed_libraries)
    tiledemo_installed_copy(${library})
  endforeach()
endif()
install(TARGETS ${installed_targets} EXPORT tiledemoTargets COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT tiledemoTargets NAMESPACE tiledemo:: COMPONENT dev
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tiledemo)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tiledemoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/tiledemoConfig.cmake
              ${PROJECT_BINARY_DIR}/tiledemoConfigVersion.cmake
  COMPONENT dev DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tiledemo)
