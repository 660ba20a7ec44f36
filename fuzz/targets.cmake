# The fuzz targets, one harness fuzz/fuzz_<name>.cpp each, and the seed folder fuzz/seeds/<name>
# of each. Read by fuzz/CMakeLists.txt (libFuzzer builds, clang) and by the tests, which replay
# every target's seeds with any compiler (fuzz/ReplayMain.cpp). Every harness links the client
# and the loopback fake: the readers' harnesses share the fake's test helpers (TestAccess.h,
# MaskProperty.h), and a library nobody calls costs nothing.
set(QUILLOT2_FUZZ_TARGETS
  token_v1 token_v2 date_text json_writers
  token_answer_v1 parse_tokens_v2 media_id redirect_query mask_filter
  answer_masking request_masking answer_wire)
