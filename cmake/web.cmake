# The page's build, under emscripten: the program's folders as they are, host/common and
# host/web, and the page's entry point in apps/. The program reports its failures with C++
# exceptions, which emscripten leaves uncaught unless asked, and its blocking main loop runs
# through ASYNCIFY (see apps/web.cmake).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_subdirectory(pc)
add_subdirectory(gfx)
add_subdirectory(keyboard)
add_subdirectory(runtime)
add_subdirectory(viewer)
add_subdirectory(host/common)
add_subdirectory(host/web)
add_subdirectory(apps)
