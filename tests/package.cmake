# The menu entry and the AppStream data as the desktop's tools read them, and the Debian packages
# as dpkg sees them. The validators are run where they are installed (scripts/setup.sh installs
# them); where one is missing its test is skipped, saying so.
set(_packaging_bin ${PROJECT_BINARY_DIR}/packaging)
set(_app_id org.tquillot2.TQuillot2)
find_program(QUILLOT2_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(QUILLOT2_APPSTREAMCLI appstreamcli)
foreach(_check desktop-entry appstream)
  if(_check STREQUAL desktop-entry)
    set(_tool ${QUILLOT2_DESKTOP_FILE_VALIDATE})
    set(_args ${PROJECT_SOURCE_DIR}/packaging/${_app_id}.desktop)
  else()
    set(_tool ${QUILLOT2_APPSTREAMCLI})
    set(_args validate --no-net --pedantic ${_packaging_bin}/${_app_id}.metainfo.xml)
  endif()
  if(_tool)
    add_test(NAME package.${_check} COMMAND ${_tool} ${_args})
  else()
    add_test(NAME package.${_check}
             COMMAND sh -c "echo 'SKIP: the validator is not installed (scripts/setup.sh installs it)'; exit 77")
    set_tests_properties(package.${_check} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  set_tests_properties(package.${_check} PROPERTIES LABELS package)
endforeach()

# The two packages, made by CPack into a scratch folder and read with dpkg-deb; the programs run
# from the unpacked tree. Needs both programs; it packs the whole installed tree, so it takes a
# minute or two.
# A sanitizer build is no build to package: there the test is skipped, saying so.
if(QUILLOT2_SANITIZE)
  add_test(NAME package.debian
           COMMAND sh -c "echo 'SKIP: packages are made from a build without sanitizers'; exit 77")
  set_tests_properties(package.debian PROPERTIES LABELS package SKIP_RETURN_CODE 77)
elseif(QUILLOT2_BUILD_DESKTOP AND QUILLOT2_BUILD_CLI)
  add_test(NAME package.debian
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/PackageTest.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_INSTALL_LIBDIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/package-work ${CMAKE_CPACK_COMMAND})
  set_tests_properties(package.debian PROPERTIES LABELS package TIMEOUT 900)
endif()
