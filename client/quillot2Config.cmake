# find_package(quillot2): the static libraries quillot2::client and quillot2::session (the token
# folder) and what a program linking them needs.
# libcurl is loaded at run time (libcurl.so.4), so it is no dependency here.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(OpenSSL)
find_dependency(ZLIB)
# The public headers include RapidJSON, which has no target: its folder joins the library's.
find_dependency(RapidJSON)
include(${CMAKE_CURRENT_LIST_DIR}/quillot2Targets.cmake)
set_property(TARGET quillot2::client APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                                                     ${RAPIDJSON_INCLUDE_DIRS})
