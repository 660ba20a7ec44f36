# Run by CPack on the staged files of each package, before it is packed: Debian wants manual pages
# and changelogs compressed (gzip -9n: no name or time stamp, so the package is reproducible), and
# its zsh looks for the completions of packaged programs in vendor-completions.
# Each component's files are staged in <temporary folder>/<component>/<prefix>.
set(_staged "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB _pages LIST_DIRECTORIES false "${_staged}/share/man/man*/*")
file(GLOB _changelogs LIST_DIRECTORIES false "${_staged}/share/doc/*/changelog")
foreach(_file IN LISTS _pages _changelogs)
  if(NOT _file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${_file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
file(GLOB _zsh LIST_DIRECTORIES false "${_staged}/share/zsh/site-functions/*")
foreach(_file IN LISTS _zsh)
  get_filename_component(_share "${_file}/../../.." ABSOLUTE)
  get_filename_component(_name "${_file}" NAME)
  file(MAKE_DIRECTORY "${_share}/zsh/vendor-completions")
  file(RENAME "${_file}" "${_share}/zsh/vendor-completions/${_name}")
  file(GLOB _left "${_share}/zsh/site-functions/*")
  if(NOT _left)
    file(REMOVE_RECURSE "${_share}/zsh/site-functions")
  endif()
endforeach()
