# The component's core: encoding and digests, request signing, token and JSON texts, date texts.
add_executable(core_tests
  EncodingTest.cpp
  SigningTest.cpp
  TokenJsonTest.cpp
  JsonTextTest.cpp
  DateTextTest.cpp
  ControlTextTest.cpp
)
target_link_libraries(core_tests PRIVATE quillot2::client GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
