# The loopback HTTPS fake of the service (used by the test targets of every area) and the tests
# of the HTTP client, the traffic log and the file logs.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

add_library(quillot2_fake STATIC fake/FakeService.cpp fake/MediaServer.cpp)
target_include_directories(quillot2_fake PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                ${CMAKE_CURRENT_SOURCE_DIR}/fake)
target_compile_features(quillot2_fake PUBLIC cxx_std_20)
target_link_libraries(quillot2_fake
  PUBLIC quillot2_options Threads::Threads
  PRIVATE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)

set(_http_test_sources FakeServiceTest.cpp)
foreach(_src HttpClientTest.cpp TrafficLogTest.cpp FileLogTest.cpp)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_src})
    list(APPEND _http_test_sources ${_src})
  endif()
endforeach()
add_executable(http_tests ${_http_test_sources})
target_link_libraries(http_tests PRIVATE quillot2::client quillot2_fake CURL::libcurl ZLIB::ZLIB
                                         GTest::gtest_main)
gtest_discover_tests(http_tests DISCOVERY_TIMEOUT 60)
