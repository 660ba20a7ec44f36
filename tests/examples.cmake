# The example programs (examples/) run against the loopback fake with a folder tquillot2 signed in
# to; examples.installed runs the same test on the programs install.consumer built outside the
# tree against the installed component (find_package and plain pkg-config).
if(TARGET tquillot2)
  add_executable(example_tests cli/ExamplesTest.cpp cli/ChildProcess.cpp)
  target_include_directories(example_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli)
  target_link_libraries(example_tests
    PRIVATE quillot2::session quillot2_oauth_fake quillot2_fake GTest::gtest_main)
  set(_examples $<TARGET_FILE:post_image>)
  add_dependencies(example_tests tquillot2 post_image)
  if(TARGET qt_post)
    string(APPEND _examples ":$<TARGET_FILE:qt_post>")
    add_dependencies(example_tests qt_post)
  endif()
  target_compile_definitions(example_tests PRIVATE
    QUILLOT2_TQUILLOT2="$<TARGET_FILE:tquillot2>"
    QUILLOT2_PROJECT_VERSION="${PROJECT_VERSION}"
    QUILLOT2_EXAMPLES="${_examples}")
  add_test(NAME examples.tree COMMAND example_tests)
  set(_installed ${CMAKE_CURRENT_BINARY_DIR}/install-consumer)
  add_test(NAME examples.installed COMMAND example_tests)
  set_tests_properties(examples.installed PROPERTIES
    FIXTURES_REQUIRED quillot2_installed
    ENVIRONMENT "QUILLOT2_INSTALLED_EXAMPLES=${_installed}/build/post_by_find_package:${_installed}/post_by_pkg_config")
  set_tests_properties(examples.tree examples.installed PROPERTIES TIMEOUT 300)
endif()
