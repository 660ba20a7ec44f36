# The installed library as a program outside this tree uses it: the component is installed into a
# scratch prefix, and a small program is configured and built against it twice, once through
# find_package(quillot2) and once through pkg-config, then run.
include(GNUInstallDirs)
set(_consumer_flags "")
if(QUILLOT2_SANITIZE)
  # The installed library carries the sanitizers' calls: its users link their run-times.
  string(REPLACE ";" "," _san "${QUILLOT2_SANITIZE}")
  set(_consumer_flags "-fsanitize=${_san}")
endif()
add_test(NAME install.consumer
         COMMAND ${CMAKE_COMMAND}
                 -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install/consumer
                 -DEXAMPLES_DIR=${PROJECT_SOURCE_DIR}/examples
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-consumer
                 -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                 -DCXX=${CMAKE_CXX_COMPILER}
                 -DFLAGS=${_consumer_flags}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/ConsumerTest.cmake)
# examples.installed posts with the programs it built.
set_tests_properties(install.consumer PROPERTIES TIMEOUT 300 FIXTURES_SETUP quillot2_installed)
