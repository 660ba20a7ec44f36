# CPack: one Debian package per install component. The run-time dependencies of the ELF files are
# computed by dpkg-shlibdeps; the libraries the programs load themselves at run time (libcurl at the
# first request, libsecret at the first keyring question, Qt's X11 platform plugin) are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tquillot2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TQuillot2 maintainers")
set(CPACK_PACKAGE_CONTACT "TQuillot2 maintainers <maintainers@tquillot2.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's own placement and compression of what the install rules put down (see the script).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebianLayout.cmake)

# Each package's description is its component's: the first line its summary.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tquillot2 quillot2_client)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TQUILLOT2_PACKAGE_NAME tquillot2)
set(CPACK_DEBIAN_TQUILLOT2_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TQUILLOT2_PACKAGE_DEPENDS "libcurl4, libsecret-1-0, qt6-qpa-plugins")
# Without a keyring the token files' key lives in a 0600 file of the user's; without
# bash-completion bash never loads the completion the package installs.
set(CPACK_DEBIAN_TQUILLOT2_PACKAGE_RECOMMENDS "gnome-keyring, bash-completion")
set(CPACK_COMPONENT_TQUILLOT2_DESCRIPTION
    "Twitter API sign-in and posting, in a window and on the command line
TQuillot2 connects an application registered on the Twitter developer portal to
a user's account: OAuth 1.0a with a PIN for API 1.1 and OAuth 2.0 with PKCE for
API 2.0. It keeps the keys and tokens between runs, their secrets protected for
the user, refreshes the OAuth 2.0 tokens and posts tweets with images.
.
The package holds the window program TQuillot2Demo, with its menu entry, and
the command-line program tquillot2; both share the per-user folder
~/.config/tquillot2.")

set(CPACK_DEBIAN_QUILLOT2_CLIENT_PACKAGE_NAME libquillot2-dev)
set(CPACK_DEBIAN_QUILLOT2_CLIENT_PACKAGE_SECTION libdevel)
# What the headers include and a program linking the static library needs; libcurl is loaded at
# run time.
set(CPACK_DEBIAN_QUILLOT2_CLIENT_PACKAGE_DEPENDS "libssl-dev, zlib1g-dev, rapidjson-dev, libutf8proc-dev, libcurl4")
set(CPACK_COMPONENT_QUILLOT2_CLIENT_DESCRIPTION
    "Twitter API client component of TQuillot2 (static library)
The C++ class TQuillot2: OAuth 1.0a PIN and OAuth 2.0 PKCE sign-in, token
refresh, media upload and posting over HTTPS. This package holds the static
library, its headers, a pkg-config file (quillot2) and a CMake package
(find_package(quillot2), target quillot2::client).")

include(CPack)
