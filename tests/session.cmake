# Tests of the session library: token files, their intake, typed token access and the per-user key.
if(TARGET quillot2_session)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILLOT2_TEST_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

  # The token-file cases start a child writer from their own program (its own main).
  add_executable(session_tests TokenFilesTest.cpp TokenTextTest.cpp TokenFolderTest.cpp
                               UserFolderTest.cpp)
  target_link_libraries(session_tests PRIVATE quillot2::session GTest::gtest)
  gtest_discover_tests(session_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

  # The keyring cases also talk to the Secret Service themselves, to look at what was stored.
  add_executable(session_keystore_tests SecretStoreTest.cpp)
  target_link_libraries(session_keystore_tests
    PRIVATE quillot2::session PkgConfig::QUILLOT2_TEST_LIBSECRET GTest::gtest_main)
  # The keyring cases run only as the session_keyring.* tests below.
  gtest_discover_tests(session_keystore_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-KeyringTest.*")

  # Each keyring case runs against a real gnome-keyring daemon of its own, on a private session
  # bus, with HOME and the XDG folders in a scratch folder: the user's own keyring and
  # configuration are never touched. Without gnome-keyring-daemon the cases are skipped (77).
  set(_keyring_script [=[
    command -v gnome-keyring-daemon >/dev/null 2>&1 || {
      echo "SKIPPED: gnome-keyring-daemon is not installed; the keyring cases need it"; exit 77; }
    command -v dbus-run-session >/dev/null 2>&1 || {
      echo "dbus-run-session is missing (package dbus)"; exit 1; }
    T=$(mktemp -d) || exit 1
    trap 'rm -rf "$T"' EXIT
    mkdir -p "$T/home/data" "$T/home/config" "$T/run" && chmod 700 "$T/run" || exit 1
    export HOME="$T/home" XDG_DATA_HOME="$T/home/data" XDG_CONFIG_HOME="$T/home/config"
    export XDG_RUNTIME_DIR="$T/run" QUILLOT2_TEST_KEYRING=1
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
    dbus-run-session -- sh -c '
      printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
      exec "$0" --gtest_filter="$1"' "$1" "$2"
  ]=])
  # GIO 2.74 leaks a few bytes on each D-Bus call it makes (libsecret's own calls in the test
  # show it too); the leak checker of the sanitizer build is told to pass over that library,
  # with full stacks so it can see the library (GLib is built without frame pointers).
  set(_lsan_supp ${CMAKE_CURRENT_BINARY_DIR}/session_keyring.lsan)
  file(WRITE ${_lsan_supp} "leak:libgio-2.0.so\n")
  foreach(_case FreshKeyringGetsTheKey KeyFileKeyMovesIntoKeyring KeyFileKeyStillReadable
                LockedKeyringFallsBackToKeyFile)
    add_test(NAME session_keyring.${_case}
             COMMAND sh -c "${_keyring_script}" sh $<TARGET_FILE:session_keystore_tests>
                     KeyringTest.${_case})
    set_tests_properties(session_keyring.${_case} PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${_lsan_supp};ASAN_OPTIONS=fast_unwind_on_malloc=0"
      SKIP_RETURN_CODE 77 TIMEOUT 60 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|Running 0 tests")
  endforeach()
endif()
