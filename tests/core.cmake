# The component's core: encoding and digests, request signing, token JSON and date texts.
add_executable(core_tests
  EncodingTest.cpp
  SigningTest.cpp
  TokenJsonTest.cpp
  DateTextTest.cpp
  ControlTextTest.cpp
)
target_link_libraries(core_tests PRIVATE quillot2::client GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
