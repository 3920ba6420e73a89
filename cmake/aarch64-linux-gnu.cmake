# Cross-building for 64-bit ARM Linux with Debian's cross toolchain (crossbuild-essential-arm64)
# and the arm64 libraries installed beside the native ones (multiarch); the tests run under
# qemu-aarch64. scripts/deps arm64 installs all of it; scripts/test-arm64 builds and tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")
# The arm64 libraries are found where multiarch puts them; tools such as Python are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Each test executable, and every program a test starts, runs in user-mode emulation. The
# arm64 C library's loader and libraries are where qemu looks for them unless told otherwise.
find_program(TILEDEMO_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TILEDEMO_QEMU_AARCH64})
