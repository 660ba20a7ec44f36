# tquillot2, the command-line front end: its argument rules, listener, addresses, browser commands,
# messages and generated manual page and completions in process, its bash completion in bash, and
# every command end to end, the built program run against the loopback fake.
if(TARGET tquillot2)
  add_executable(cli_unit_tests
    cli/LoopbackListenerTest.cpp cli/ArgumentsTest.cpp cli/MessagesTest.cpp cli/DocsTest.cpp)
  target_include_directories(cli_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(cli_unit_tests PRIVATE quillot2_cli_core GTest::gtest_main)
  # The manual page and the completions the build made, README's table, the project's version.
  target_compile_definitions(cli_unit_tests PRIVATE
    QUILLOT2_CLI_DOCS_DIR="${PROJECT_BINARY_DIR}/cli"
    QUILLOT2_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLOT2_PROJECT_VERSION="${PROJECT_VERSION}")
  add_dependencies(cli_unit_tests tquillot2_doc_files)
  gtest_discover_tests(cli_unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

  add_test(NAME cli.completion.bash
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/CompletionTest.sh
                   ${PROJECT_BINARY_DIR}/cli/tquillot2.bash)
  set_tests_properties(cli.completion.bash PROPERTIES TIMEOUT 60)

  # The browser is played by a script with curl.
  find_program(QUILLOT2_CURL_PROGRAM curl REQUIRED)
  add_executable(cli_tests cli/CliTest.cpp cli/CliSignInPostTest.cpp cli/CliFolderTest.cpp
                           cli/CliScriptingTest.cpp cli/CliEndingTest.cpp cli/CliAccountTest.cpp
                           cli/CliProxyTest.cpp cli/CliUserContextTest.cpp cli/CliMediaPostTest.cpp
                           cli/CliLogFailureTest.cpp cli/CliAccountsTest.cpp
                           cli/ChildProcess.cpp)
  target_include_directories(cli_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli)
  target_link_libraries(cli_tests
    PRIVATE quillot2::session quillot2_oauth_fake quillot2_fake GTest::gtest_main)
  target_compile_definitions(cli_tests PRIVATE
    QUILLOT2_TQUILLOT2="$<TARGET_FILE:tquillot2>"
    QUILLOT2_CLI_DOCS_DIR="${PROJECT_BINARY_DIR}/cli"
    QUILLOT2_PROJECT_VERSION="${PROJECT_VERSION}")
  add_dependencies(cli_tests tquillot2 tquillot2_doc_files)
  gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endif()
