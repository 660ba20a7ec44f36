add_executable(core_tests
  EncodingTest.cpp
)
target_link_libraries(core_tests PRIVATE quillot2::client GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60)
