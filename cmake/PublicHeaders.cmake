# The headers a library gives the programs built on it, from one list per library: installed under
# include/quillot2/ with their folders below the library's source folder kept (so the headers
# keep finding each other by their quoted relative names), and mirrored in the build tree as
# forwarding headers under <build>/include/quillot2/, so that a program of this tree (examples/)
# includes them as <quillot2/X.h> just as a program outside it does.
include(GNUInstallDirs)
set(QUILLOT2_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

function(quillot2_public_headers Target)
  foreach(Header IN LISTS ARGN)
    get_filename_component(Folder ${Header} DIRECTORY)
    install(FILES ${Header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillot2/${Folder}
            COMPONENT quillot2_client)
    set(Forward ${QUILLOT2_BUILD_INCLUDE_DIR}/quillot2/${Header})
    file(GENERATE OUTPUT ${Forward}
         CONTENT "#pragma once\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${Header}\"\n")
  endforeach()
  target_include_directories(${Target} PUBLIC $<BUILD_INTERFACE:${QUILLOT2_BUILD_INCLUDE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()
