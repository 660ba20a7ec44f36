// The help texts of tquillot2, for standard output.
#pragma once

#include <string>

namespace quillot2::cli {

// The general help: the commands and the options of every command.
std::string GeneralHelp();

// A command's own help; the general help for a name that is no command.
std::string CommandHelp(const std::string& Command);

}  // namespace quillot2::cli
