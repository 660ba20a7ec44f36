// The help texts of tquillot2, for standard output; the manual page is made from the same texts
// (Docs.h).
#pragma once

#include <string>

namespace quillot2::cli {

// The general help: the commands, the options of every command, the folder, the exit statuses.
std::string GeneralHelp();

// The manual page's EXAMPLES and FILES.
std::string ExamplesText();
std::string FilesText();

// What "tquillot2" alone shows: the commands, one line each, and the first step.
std::string Overview();

// A command's own help, with the options that belong to it; the general help for a name that is
// no command.
std::string CommandHelp(const std::string& Command);

// "tquillot2 2.0\n": the program's name and the project's version.
std::string VersionText();

}  // namespace quillot2::cli
