# Each folder of the program is a library target that shows its users only its own public
# headers. Headers are included by folder ("pc/machine.h"), so a target's include directory is a
# folder of links made here in the build tree: its users get links to its public headers alone,
# its own sources a link to its whole folder. A header outside those is not found, and the
# include check among the tests names any include across a forbidden arrow.
#
#   tiledemo_layer(TARGET FOLDER folder PUBLIC_HEADERS header... [INSTALL]
#                  [INSTALL_HEADERS header...])
#
# With INSTALL the public headers are installed under include/tiledemo/<folder>, apart from any
# other package's headers; INSTALL_HEADERS names the ones to install where users of the
# installed library need only some of them.
function(tiledemo_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INSTALL" "FOLDER" "PUBLIC_HEADERS;INSTALL_HEADERS")
  if(arg_INSTALL)
    set(arg_INSTALL_HEADERS ${arg_PUBLIC_HEADERS})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})

  get_filename_component(parent ${root}/private/${arg_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${arg_FOLDER} ${root}/private/${arg_FOLDER} SYMBOLIC)

  foreach(header IN LISTS arg_PUBLIC_HEADERS)
    set(source ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target}: no public header ${arg_FOLDER}/${header}")
    endif()
    set(link ${root}/public/${arg_FOLDER}/${header})
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
    if(header IN_LIST arg_INSTALL_HEADERS)
      get_filename_component(sub ${arg_FOLDER}/${header} DIRECTORY)
      install(FILES ${source} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tiledemo/${sub} COMPONENT dev)
    endif()
  endforeach()

  target_include_directories(${target} PRIVATE ${root}/private)
  if(arg_PUBLIC_HEADERS)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}/public>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tiledemo>)
  endif()
endfunction()
