# Installs the build into a prefix of its own, then builds and runs the library example of
# docs/USING.md (README, the page that holds it) against it as a project of its own: the two
# files exactly as the page prints them, once with CMake and once with its pkg-config command
# line.
# Run with -DBUILD=... -DREADME=... -DWORK=... -DGENERATOR=... -DLIBDIR=..., and for a cross
# build -DTOOLCHAIN=... (its toolchain file, for the example too) and -DEMULATOR=... (which runs
# it).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "cmake --install failed")
endif()

# The headers lie in a folder of the project's own, never in include/ itself beside others'.
foreach(header gfx/graphics.h pc/machine.h pc/emulator/emulated_pc.h host/headless/screen_dump.h)
  if(NOT EXISTS ${WORK}/prefix/include/tiledemo/${header})
    message(FATAL_ERROR "include/tiledemo/${header} is not installed")
  endif()
endforeach()
file(GLOB outside RELATIVE ${WORK}/prefix/include ${WORK}/prefix/include/*)
if(NOT outside STREQUAL "tiledemo")
  message(FATAL_ERROR "include/ holds more than tiledemo/: ${outside}")
endif()

# The menu entry, where the window is built, opens the samples of this prefix, not those of the
# prefix the build was configured for.
file(GLOB entries ${WORK}/prefix/share/applications/*.desktop)
if(entries)
  file(STRINGS ${entries} exec REGEX "^Exec=")
  set(samples ${WORK}/prefix/share/tiledemo)
  if(NOT exec STREQUAL "Exec=tiledemo ${samples}" OR NOT EXISTS ${samples}/map1.map)
    message(FATAL_ERROR "the menu entry runs '${exec}', not the samples in ${samples}")
  endif()
endif()

# Each file follows a line "<!-- library example: NAME -->" as the fenced block after it.
file(READ ${README} readme)
foreach(name CMakeLists.txt main.cc pkg-config)
  string(FIND "${readme}" "<!-- library example: ${name} -->" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the README has no library example ${name}")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "```" open)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n" line_end)
  math(EXPR body_start "${line_end} + 1")
  string(SUBSTRING "${rest}" ${body_start} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} body)
  file(WRITE ${WORK}/source/${name} "${body}")
endforeach()

set(cross)
if(TOOLCHAIN)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/source -B ${WORK}/build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_BUILD_TYPE=Release ${cross}
                RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "the example does not configure against the installed package")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "the example does not build")
endif()
execute_process(COMMAND ${EMULATOR} ${WORK}/build/sprite WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status
                OUTPUT_VARIABLE output)
if(status OR NOT output STREQUAL "wrote sprite.png\n" OR NOT EXISTS ${WORK}/sprite.png)
  message(FATAL_ERROR "the example failed: ${output}")
endif()

# The same main.cc built with the README's one command line, through tiledemo.pc alone; the
# command line is the native compiler's, so a cross build leaves it out.
if(TOOLCHAIN)
  return()
endif()
file(READ ${WORK}/source/pkg-config command)
string(STRIP "${command}" command)
file(MAKE_DIRECTORY ${WORK}/pkg-config)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${WORK}/prefix/${LIBDIR}/pkgconfig
                        sh -c "cp ../source/main.cc . && ${command}"
                WORKING_DIRECTORY ${WORK}/pkg-config RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "the example does not build with pkg-config: ${command}")
endif()
execute_process(COMMAND ${WORK}/pkg-config/sprite WORKING_DIRECTORY ${WORK}/pkg-config
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(status OR NOT output STREQUAL "wrote sprite.png\n")
  message(FATAL_ERROR "the example built with pkg-config failed: ${output}")
endif()
