# The page's build, under emscripten: the program's folders as they are, host/common and
# host/web, the page's entry point in apps/ and the page's frame benchmark in bench/web. The
# program reports its failures with C++ exceptions, which emscripten leaves uncaught unless
# asked, and its blocking main loop runs through ASYNCIFY (see apps/web.cmake). The code is built
# for WebAssembly SIMD, which every browser the page is tested in runs: the keyed blend and the
# canvas's conversion then take 16 bytes a step.
add_compile_options(-fexceptions -msimd128)
add_link_options(-fexceptions -msimd128)

add_subdirectory(pc)
add_subdirectory(gfx)
add_subdirectory(keyboard)
add_subdirectory(runtime)
add_subdirectory(viewer)
add_subdirectory(host/common)
add_subdirectory(host/web)
add_subdirectory(apps)
add_subdirectory(bench/web)
