# Every fuzz target built with a plain main that replays its seeds (fuzz/ReplayMain.cpp), so that
# the ordinary test run builds each harness and checks each seed, the known bypasses of the
# traffic log's masking among them, without clang or libFuzzer.
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
foreach(name ${QUILLOT2_FUZZ_TARGETS})
  add_executable(fuzz_${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp
                                     ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(fuzz_${name}_replay PRIVATE quillot2::client quillot2_fake)
  # Some targets write a traffic log into the working folder: one folder each.
  set(_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/${name})
  file(MAKE_DIRECTORY ${_work})
  add_test(NAME fuzz.replay.${name}
           COMMAND fuzz_${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name}
           WORKING_DIRECTORY ${_work})
endforeach()

# The wire harnesses' fake and clients end before OpenSSL's clean-up at exit (FuzzWire.h).
add_executable(fuzz_wire_exit_test FuzzWireExitTest.cpp)
target_include_directories(fuzz_wire_exit_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_link_libraries(fuzz_wire_exit_test PRIVATE quillot2::client quillot2_fake)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/wire_exit)
add_test(NAME fuzz.wire_exit COMMAND fuzz_wire_exit_test
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-replay/wire_exit)
set_tests_properties(fuzz.wire_exit PROPERTIES TIMEOUT 60)

# The component, the session layer, the command line's sources, the fake and the fuzz targets as
# clang compiles them (fuzz/run.sh builds with clang): a construct only GCC takes fails here.
add_test(NAME clang.compile
         COMMAND ${PROJECT_SOURCE_DIR}/tests/ClangCheck.sh ${PROJECT_SOURCE_DIR} clang++)
# Sources, not a build: the sanitizer builds of .ci/run leave it to the plain one (label clang).
set_tests_properties(clang.compile PROPERTIES TIMEOUT 1800 LABELS clang)
