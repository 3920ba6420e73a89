# The page: tiledemo.js and tiledemo.wasm, from tiledemo_web.cc, beside index.html and the page's
# script and style, all in the folder page/ of the build, which a static server serves as it is.
set(page_dir ${PROJECT_BINARY_DIR}/page)
# The file tools' check, which the page runs on its files to explain a report as
# `tiledemo-assets check` does: the check, the loaders it runs and the map text it reads, none of
# the PNG or Tiled code.
set(assets_dir ${PROJECT_SOURCE_DIR}/assets)
add_library(assets_check ${assets_dir}/check.cc ${assets_dir}/counts.cc ${assets_dir}/files.cc
                         ${assets_dir}/map_text.cc ${assets_dir}/tile.cc)
# The quoting of input in the check's messages, which the file tools and replay share.
add_library(host_quote ${PROJECT_SOURCE_DIR}/host/files/quote.cc)
tiledemo_layer(host_quote FOLDER host/files PUBLIC_HEADERS quote.h)
target_link_libraries(assets_check PUBLIC viewer pc_emulator PRIVATE host_quote)
tiledemo_layer(assets_check FOLDER assets PUBLIC_HEADERS check.h)

add_library(apps_web_support explain.cc explain_contents.cc)
target_link_libraries(apps_web_support PUBLIC pc_emulator PRIVATE assets_check)
tiledemo_layer(apps_web_support FOLDER apps PUBLIC_HEADERS explain.h explain_contents.h)

add_executable(tiledemo-web tiledemo_web.cc)
target_link_libraries(tiledemo-web PRIVATE viewer host_web_browser apps_web_support apps_files)
set_target_properties(tiledemo-web PROPERTIES OUTPUT_NAME tiledemo SUFFIX .js
                                              RUNTIME_OUTPUT_DIRECTORY ${page_dir})
# ASYNCIFY lets the program's blocking loop give the browser the thread at its interrupt points
# (page_sleep in host/web/browser_page.cc) and carry on where it was. The page's script talks to
# the program only through those calls, so the program's code stays as it is.
target_link_options(tiledemo-web PRIVATE
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['page_sleep']"
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
)

set(page_files index.html page.css studio.js)
foreach(file IN LISTS page_files)
  configure_file(${PROJECT_SOURCE_DIR}/host/web/page/${file} ${page_dir}/${file} COPYONLY)
endforeach()
# The script takes the program's file names from the build.
list(JOIN TILEDEMO_PROGRAM_FILES "," PAGE_PROGRAM_FILES)
configure_file(${PROJECT_SOURCE_DIR}/host/web/page/page.js ${page_dir}/page.js @ONLY)
