# libFuzzer targets for the readers of what the service and the browser send: the OAuth 1.0a token
# answer, ParseTokens_v2, the media id, the redirected address's query, and the traffic log's
# masking filter. Included by fuzz/CMakeLists.txt, whose client flags (coverage, ignore list) these
# share. The wire readers talk to the loopback fake of the tests (quillot2_fake, from tests/fake).
set(QUILLOT2_READER_FUZZ_TARGETS
  fuzz_token_answer_v1 fuzz_parse_tokens_v2 fuzz_media_id fuzz_redirect_query fuzz_mask_filter)
foreach(target ${QUILLOT2_READER_FUZZ_TARGETS})
  add_executable(${target} ${target}.cpp)
  target_link_libraries(${target} PRIVATE quillot2::client quillot2_fake)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${_ignorelist})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
