# Package configuration of the tiledemo graphics library: find_package(tiledemo) provides
# tiledemo::gfx, the off-screen graphics library, and tiledemo::pc, the emulated PC whose memory
# and ports it draws into (linked with tiledemo::gfx).
include("${CMAKE_CURRENT_LIST_DIR}/tiledemoTargets.cmake")
