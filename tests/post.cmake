# Media upload and tweet posting against the loopback fake (quillot2_fake, from fake/).
find_package(OpenSSL REQUIRED)

add_executable(post_tests UploadTest.cpp PostTweetTest.cpp MediaUploadV2Test.cpp PostChecks.cpp
                          RateLimitMessageTest.cpp OutsideTextTest.cpp LargeAnswerTest.cpp
                          PostCancelTest.cpp UserContextPostTest.cpp ServiceReasonTest.cpp
                          PostRequestTest.cpp MediaPostTest.cpp
                          PostRequestPostTest.cpp KeptConnectionTest.cpp
                          PostOptionsTest.cpp PostOutcomeTest.cpp)
target_link_libraries(post_tests PRIVATE quillot2::client quillot2_oauth_fake OpenSSL::Crypto
                                         GTest::gtest_main)
# A hang is a failure, not a stuck suite.
gtest_discover_tests(post_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
