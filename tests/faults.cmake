# Evidence suites: every request operation against every fault of the service or the network,
# and the audit of a whole session for secrets in the clear. (The kill -9 of a token-file writer
# is among the session library's tests.)
find_package(ZLIB REQUIRED)

add_executable(fault_tests FaultSuiteTest.cpp)
target_link_libraries(fault_tests
  PRIVATE quillot2::client quillot2_fake ZLIB::ZLIB GTest::gtest_main)
gtest_discover_tests(fault_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

add_executable(secret_audit_tests SecretAuditTest.cpp)
target_link_libraries(secret_audit_tests
  PRIVATE quillot2::client quillot2_oauth_fake GTest::gtest_main)
if(TARGET quillot2_session)
  target_link_libraries(secret_audit_tests PRIVATE quillot2::session)
  target_compile_definitions(secret_audit_tests PRIVATE QUILLOT2_HAVE_SESSION=1)
endif()
gtest_discover_tests(secret_audit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
