# The OAuth 1.0a PIN flow and the OAuth 2.0 PKCE flow with refresh, run against the loopback fake
# and its own authorization server (quillot2_oauth_fake: signature, PKCE and Basic checks made on
# the fake's side).
find_package(OpenSSL REQUIRED)

add_executable(flow_tests OAuth1FlowTest.cpp OAuth2FlowTest.cpp OAuth2RefreshTest.cpp
                          LastErrorTest.cpp LogFolderTest.cpp CredentialIntakeTest.cpp
                          AccountTest.cpp)
target_link_libraries(flow_tests PRIVATE quillot2::client quillot2_oauth_fake OpenSSL::Crypto
                                         GTest::gtest_main)
gtest_discover_tests(flow_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
