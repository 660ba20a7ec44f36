# The windows of TQuillot2Demo live in a static library so that the window tests link the very
# same code; the program itself is a thin main.cpp on top. The browser engine is not linked: it
# sits in the module TQuillot2Browser.so beside the program, loaded at the first page shown.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)

add_library(quillot2_desktop_ui STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/AccountLine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AccountLine.h
  ${CMAKE_CURRENT_SOURCE_DIR}/AccountTabs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Addresses.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Addresses.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Controls.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Controls.h
  ${CMAKE_CURRENT_SOURCE_DIR}/EmbeddedBrowser.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/EmbeddedBrowser.h
  ${CMAKE_CURRENT_SOURCE_DIR}/FormBuilder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FormBuilder.h
  ${CMAKE_CURRENT_SOURCE_DIR}/MediaField.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/MediaField.h
  ${CMAKE_CURRENT_SOURCE_DIR}/QtText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUi.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUi.h
  ${CMAKE_CURRENT_SOURCE_DIR}/SetTokensTab.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Api11Tab.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Api20Tab.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ToolsTab.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScopePicker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ScopePicker.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUnit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/FmxBrowserFormUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FmxBrowserFormUnit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Program.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Program.h
  ${CMAKE_CURRENT_SOURCE_DIR}/SignalNotifier.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SignalNotifier.h
)
add_library(quillot2::desktop_ui ALIAS quillot2_desktop_ui)
# The installed program finds its browser module through this path relative to its own folder;
# the window shows the project's version.
include(GNUInstallDirs)
set(QUILLOT2_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/tquillot2)
file(RELATIVE_PATH _module_from_bin /${CMAKE_INSTALL_BINDIR} /${QUILLOT2_INSTALL_MODULEDIR})
target_compile_definitions(quillot2_desktop_ui PRIVATE
  QUILLOT2_BROWSER_MODULE_DIR="${_module_from_bin}" QUILLOT2_VERSION="${PROJECT_VERSION}")
set_target_properties(quillot2_desktop_ui PROPERTIES AUTOMOC ON)
target_include_directories(quillot2_desktop_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillot2_desktop_ui
  PUBLIC quillot2::client quillot2_session quillot2_options Qt6::Widgets)

add_library(quillot2_browser MODULE ${CMAKE_CURRENT_SOURCE_DIR}/browser/WebEngineBrowser.cpp)
set_target_properties(quillot2_browser PROPERTIES
  OUTPUT_NAME TQuillot2Browser
  PREFIX ""
  AUTOMOC ON
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(quillot2_browser PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillot2_browser PRIVATE quillot2_options Qt6::WebEngineWidgets)
# Whatever links the windows also needs the module to show a page.
add_dependencies(quillot2_desktop_ui quillot2_browser)

add_executable(TQuillot2Demo ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(TQuillot2Demo PRIVATE quillot2_desktop_ui)
