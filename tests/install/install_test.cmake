# Installs the build into a prefix of its own, then builds and runs the README's library example
# against it as a project of its own: the two files exactly as the README prints them.
# Run with -DBUILD=... -DREADME=... -DWORK=... -DGENERATOR=..., and for a cross build
# -DTOOLCHAIN=... (its toolchain file, for the example too) and -DEMULATOR=... (which runs it).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "cmake --install failed")
endif()

# Each file follows a line "<!-- library example: NAME -->" as the fenced block after it.
file(READ ${README} readme)
foreach(name CMakeLists.txt main.cc)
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
