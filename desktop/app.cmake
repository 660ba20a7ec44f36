# The windows of TQuillot2Demo live in a static library so that the window tests link the very
# same code; the program itself is a thin main.cpp on top.
find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)

add_library(quillot2_desktop_ui STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/Controls.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Controls.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TwitterAuthorizeUnit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/FmxBrowserFormUnit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FmxBrowserFormUnit.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Program.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Program.h
)
add_library(quillot2::desktop_ui ALIAS quillot2_desktop_ui)
set_target_properties(quillot2_desktop_ui PROPERTIES AUTOMOC ON)
target_include_directories(quillot2_desktop_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quillot2_desktop_ui
  PUBLIC quillot2::client quillot2_desktop_core quillot2_options Qt6::Widgets
         Qt6::WebEngineWidgets)

add_executable(TQuillot2Demo ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(TQuillot2Demo PRIVATE quillot2_desktop_ui)
