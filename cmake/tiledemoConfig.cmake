# Package configuration of the tiledemo graphics library: find_package(tiledemo) provides
# tiledemo::gfx, the off-screen graphics library; tiledemo::pc, the PC as a program sees it,
# which tiledemo::gfx draws into (linked with it); and tiledemo::emulator, the emulated PC that
# a program builds to run on; tiledemo::headless, the screen dumps (PNG, raw, palette) of that PC.
include(CMakeFindDependencyMacro)
find_dependency(PNG)  # the screen dumps write PNGs with libpng
find_dependency(ZLIB)
find_dependency(GIF)  # and the recordings GIFs with giflib
include("${CMAKE_CURRENT_LIST_DIR}/tiledemoTargets.cmake")
