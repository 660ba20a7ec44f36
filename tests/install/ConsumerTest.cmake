# Run by the test install.consumer (tests/install.cmake): installs the component quillot2_client of
# BUILD_DIR into WORK_DIR/prefix, builds the programs of SOURCE_DIR against it (find_package and
# pkg-config through CMake), builds the example EXAMPLES_DIR/post_image.cpp with the compiler alone
# and the flags of "pkg-config quillot2 quillot2-session", and runs the checks. The posting
# programs are run by examples.installed.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE Result OUTPUT_VARIABLE Out ERROR_VARIABLE Out)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "${ARGV}\nfailed (${Result}):\n${Out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(Prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component quillot2_client --prefix ${Prefix})
set(ENV{PKG_CONFIG_PATH} ${Prefix}/${LIBDIR}/pkgconfig)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${Prefix} -DEXAMPLES_DIR=${EXAMPLES_DIR}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 2)

# A plain compiler call: pkg-config's flags alone must carry the language standard.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quillot2 quillot2-session
                OUTPUT_VARIABLE PcFlags RESULT_VARIABLE Result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "pkg-config quillot2 quillot2-session failed")
endif()
separate_arguments(PcFlags UNIX_COMMAND "${PcFlags}")
separate_arguments(Extra UNIX_COMMAND "${FLAGS}")
run(${CXX} ${Extra} ${EXAMPLES_DIR}/post_image.cpp -o ${WORK_DIR}/post_by_pkg_config ${PcFlags})

foreach(Program by_find_package by_pkg_config)
  run(${WORK_DIR}/build/${Program} ${WORK_DIR})
endforeach()
