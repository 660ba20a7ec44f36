# The tests of the loopback fake itself, the HTTP client, the traffic log and the file logs.
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)

add_executable(http_tests FakeServiceTest.cpp HttpClientTest.cpp HttpAnswerTest.cpp TlsSessionTest.cpp
                          TrafficLogTest.cpp FileLogTest.cpp TrafficLogBoundsTest.cpp
                          RequestDeadlineTest.cpp ProxyTest.cpp TrafficLogMediaTest.cpp)
target_link_libraries(http_tests PRIVATE quillot2::client quillot2_fake CURL::libcurl ZLIB::ZLIB
                                         OpenSSL::Crypto
                                         GTest::gtest_main)
gtest_discover_tests(http_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
