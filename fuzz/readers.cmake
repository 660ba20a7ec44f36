# libFuzzer targets for the readers of what the service and the browser send: the OAuth 1.0a token
# answer, ParseTokens_v2, the media id, the redirected address's query, the traffic log's masking
# filter, and the two properties that tie the readers and the requests to the masking. Included by
# fuzz/CMakeLists.txt, whose client flags (coverage, ignore list) these share. The one wire target
# talks to the loopback fake of the tests (quillot2_fake, from tests/fake); the property targets share
# tests/MaskProperty.h with the tests.
set(QUILLOT2_READER_FUZZ_TARGETS
  fuzz_token_answer_v1 fuzz_parse_tokens_v2 fuzz_media_id fuzz_redirect_query fuzz_mask_filter
  fuzz_answer_masking fuzz_request_masking fuzz_answer_wire)
foreach(target ${QUILLOT2_READER_FUZZ_TARGETS})
  add_executable(${target} ${target}.cpp)
  target_link_libraries(${target} PRIVATE quillot2::client quillot2_fake)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${_ignorelist})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
