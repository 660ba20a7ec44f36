# Window tests of TQuillot2Demo (QtTest). They run the real windows, so they need a display:
# test.sh runs ctest under xvfb-run.
if(TARGET quillot2_desktop_ui)
  find_package(Qt6 REQUIRED COMPONENTS Test Network)
  find_package(OpenSSL REQUIRED)

  add_library(quillot2_desktop_testsupport STATIC desktop/DesktopTestSupport.cpp)
  set_target_properties(quillot2_desktop_testsupport PROPERTIES AUTOMOC ON)
  target_include_directories(quillot2_desktop_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/desktop)
  target_link_libraries(quillot2_desktop_testsupport
    PUBLIC quillot2_desktop_ui quillot2_fake quillot2_oauth_fake Qt6::Test Qt6::Network
    PRIVATE OpenSSL::Crypto)
  target_compile_definitions(quillot2_desktop_testsupport
    PUBLIC QUILLOT2_BROWSER_MODULE="$<TARGET_FILE:quillot2_browser>")

  # The browser engine (Chromium inside QtWebEngineCore, built without the sanitizer) frees some
  # of its own objects through a base of another size and keeps others until the process ends;
  # the address sanitizer would stop every test that starts the engine on that, though it is none
  # of this program's doing. Those tests keep every other address check; the window tests without
  # the engine keep the leak check too.
  set(_engine_tests BrowserWindowTest FlowWindowTest ToolsTabTest)
  # The tests that need their window active (keyboard focus).
  set(_focus_tests WindowKeysTest ScopePickerTest AccountWindowTest)

  foreach(_name MainWindowTest WindowLayoutTest WindowKeysTest ScopePickerTest BrowserWindowTest
                FlowWindowTest AccountWindowTest ToolsTabTest ScreenshotTest PostSignInTest PostMediaWindowTest ProgramStartTest
                ProgramProcessTest)
    add_executable(desktop_${_name} desktop/${_name}.cpp)
    set_target_properties(desktop_${_name} PROPERTIES AUTOMOC ON)
    target_link_libraries(desktop_${_name} PRIVATE quillot2_desktop_testsupport)
    if(_name IN_LIST _focus_tests)
      # Keyboard focus is one per display: a window that another test shows at the same moment
      # on the shared display takes it, and the key presses go astray. These get a display of
      # their own, one of them at a time (xvfb-run -a could pick the same free number twice).
      add_test(NAME desktop.${_name}
        COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:desktop_${_name}>)
      set_tests_properties(desktop.${_name} PROPERTIES RESOURCE_LOCK private_display)
    else()
      add_test(NAME desktop.${_name} COMMAND desktop_${_name})
    endif()
    # Each test program gets a scratch home: the per-user key file and the browser engine's
    # caches go there, never into the user's own folders. Without a session bus the token files'
    # key lives in the key file, so no keyring prompt can stall a test. No proxy of the user's
    # stands between the window and the loopback fake.
    set(_home ${CMAKE_CURRENT_BINARY_DIR}/desktop-home/${_name})
    set(_asan "")
    if(_name IN_LIST _engine_tests)
      set(_asan "new_delete_type_mismatch=0:detect_leaks=0")
    endif()
    file(MAKE_DIRECTORY ${_home} ${_home}/Pictures)
    set_tests_properties(desktop.${_name} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "HOME=${_home};XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"
      ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=unset:;XDG_RUNTIME_DIR=unset:;ASAN_OPTIONS=string_append::${_asan};https_proxy=unset:;HTTPS_PROXY=unset:;all_proxy=unset:;ALL_PROXY=unset:;no_proxy=unset:;NO_PROXY=unset:")
  endforeach()

  # The signal and second-copy checks run the built program itself.
  target_compile_definitions(desktop_ProgramProcessTest
    PRIVATE QUILLOT2_DEMO_PROGRAM="$<TARGET_FILE:TQuillot2Demo>")
  add_dependencies(desktop_ProgramProcessTest TQuillot2Demo)
endif()
