# Run by the test install.consumer (tests/install.cmake): installs the component quillot2_client of
# BUILD_DIR into WORK_DIR/prefix, builds the program of SOURCE_DIR against it and runs both builds.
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
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${Prefix} "-DCMAKE_CXX_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 2)
foreach(Program by_find_package by_pkg_config)
  run(${WORK_DIR}/build/${Program} ${WORK_DIR})
endforeach()
