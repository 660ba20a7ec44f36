// The manual page and the shell completions of tquillot2, made when it is built from the texts
// and tables the program itself uses (Help.h, Arguments.h), so they cannot drift apart from it.
#pragma once

#include <string>

namespace quillot2::cli {

// tquillot2.1: the general help and each command's help, word for word, in man(7) form.
std::string ManPage();

// The bash completion (for .../bash-completion/completions/tquillot2): commands, options, the
// names "set" and "login" take, file names after the options that take a file, folders after
// --dir.
std::string BashCompletion();

// The zsh completion (_tquillot2, for a folder of fpath): the same as the bash one.
std::string ZshCompletion();

}  // namespace quillot2::cli
