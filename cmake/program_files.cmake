# The names of the program's three files, read from the one place that gives them,
# viewer/file_names.h, for the build's lists of them (the installed samples, the page's samples
# and its script): TILEDEMO_PROGRAM_FILES, in the order the program reads them.
file(STRINGS ${PROJECT_SOURCE_DIR}/viewer/file_names.h file_name_lines
     REGEX "^inline constexpr char k[A-Za-z]+FileName\\[\\] = \"[^\"]+\";$")
set(TILEDEMO_PROGRAM_FILES "")
foreach(line IN LISTS file_name_lines)
  string(REGEX REPLACE "^.*= \"([^\"]+)\";$" "\\1" name "${line}")
  list(APPEND TILEDEMO_PROGRAM_FILES ${name})
endforeach()
list(LENGTH TILEDEMO_PROGRAM_FILES file_name_count)
if(NOT file_name_count EQUAL 3)
  message(FATAL_ERROR "viewer/file_names.h: expected the program's 3 file names, found "
                      "${file_name_count}: ${TILEDEMO_PROGRAM_FILES}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/viewer/file_names.h)
