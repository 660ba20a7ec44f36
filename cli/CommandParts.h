// The commands of tquillot2 and the set-up they share. Each command checks what it can before it
// takes the folder's lock, and makes the client (which writes its logs) only once those checks
// passed.
#pragma once

#include <memory>
#include <string>

#include "Arguments.h"
#include "Interrupt.h"
#include "TQuillot2ClassUnit.h"
#include "TokenFolder.h"

namespace quillot2::cli {

// Checks that Path is a regular file this user can read (NonEmpty: and not empty). "" or the
// reason.
std::string CheckReadableFile(const std::string& Path, bool NonEmpty);

// The message for a folder whose lock another program holds (TTokenFolder::Lock gave false): the
// window program (or another tquillot2) would undo our writes with its next one, or we its. Gives
// kExitFailed.
int FolderInUse();

// The client for a command whose checks passed: aimed at the hosts of the command line and
// holding both token texts.
std::unique_ptr<TQuillot2> MakeClient(const TArguments& A, session::TTokenFolder& Folder);

// The error to show after a request operation: the error-log line's message, or Otherwise.
int FailWithLastError(const TQuillot2& Client, const std::string& Otherwise);

int Status(session::TTokenFolder& Folder);
int Set(const std::string& Name, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Login_v1(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Login_v2(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Post(const TArguments& A, session::TTokenFolder& Folder);

}  // namespace quillot2::cli
