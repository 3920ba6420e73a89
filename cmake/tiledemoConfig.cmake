# Package configuration of the tiledemo graphics library: find_package(tiledemo) provides
# tiledemo::gfx, the off-screen graphics library; tiledemo::pc, the PC as a program sees it,
# which tiledemo::gfx draws into (linked with it); and tiledemo::emulator, the emulated PC that
# a program builds to run on.
include("${CMAKE_CURRENT_LIST_DIR}/tiledemoTargets.cmake")
