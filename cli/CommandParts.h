// The commands of tquillot2 and the set-up they share. Each command checks what it can before it
// takes the folder's lock, and makes the client (which writes its logs) only once those checks
// passed. Every command works in its folder (the working directory once the run has entered it),
// whose absolute path the token folder holds for the messages.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Arguments.h"
#include "Interrupt.h"
#include "Messages.h"
#include "TQuillot2ClassUnit.h"
#include "TokenFolder.h"

namespace quillot2::cli {

// Checks that Path is a regular file this user can read (NonEmpty: and not empty), without
// waiting on a FIFO or a device in its place. "" or the reason.
std::string CheckReadableFile(const std::string& Path, bool NonEmpty);

// "tquillot2: Message" on standard error; gives Exit.
int FailWith(int Exit, const std::string& Message);

// Takes the folder's lock for a command that writes: first checks that the folder can be written
// (before a browser opens or a PIN is asked), then takes the lock, waiting up to A.WaitSeconds for
// the window program (or another tquillot2) to let go, since either would undo our writes with
// its next one, or we its. A Ctrl-C meanwhile ends the run as interrupted (through Watch, or a
// watch of its own when Watch is null). Gives kExitOk, or the status of the failure it told.
int TakeFolder(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch* Watch);

// Says on standard error which of Client's logs could not be written (TQuillot2::LogFailures),
// each file once a run: "tquillot2: <Lead><path> could not be written (<reason>)", and, without a
// Lead, that the requests ran without it. Gives how many it told now.
std::size_t TellLogFailures(const TQuillot2& Client, const session::TTokenFolder& Folder,
                            const std::string& Lead = {});

// Ends a command's client: tells the logs it could not write that the command has not told.
struct TClientEnd {
  const session::TTokenFolder* Folder = nullptr;
  void operator()(TQuillot2* Client) const;
};
using TClientPtr = std::unique_ptr<TQuillot2, TClientEnd>;

// The client for a command whose checks passed: aimed at the hosts of the command line and
// holding both token texts.
TClientPtr MakeClient(const TArguments& A, session::TTokenFolder& Folder);

// Tells why a request operation failed (ExplainClientError: the client's last error in the
// user's words, or Otherwise) and gives its exit status.
int FailWithLastError(const TQuillot2& Client, const session::TTokenFolder& Folder,
                      const std::string& Otherwise, const TPostContext& Post = {});

int Status(const TArguments& A, session::TTokenFolder& Folder);
// tquillot2 accounts: the accounts kept in the folder Top (CommandAccount.cpp).
int Accounts(const TArguments& A, const std::string& Top);
// tquillot2 init: the first set-up, step by step (CommandInit.cpp).
int Init(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int WhoAmI(const TArguments& A, session::TTokenFolder& Folder);
int Logout(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);

class TJsonObject;
// The account of a generation's tokens (CommandAccount.cpp), asked of the service by Client:
// "@name (id N)" or "unknown: " and the reason, for status; the same as a JSON object (username
// and id, or error); and "signed in as @name" (or why not) on standard error, after a sign-in.
// A failure never ends the command.
std::string AccountText(TQuillot2& Client, TAPIVersion Api, const session::TTokenFolder& Folder);
TJsonObject AccountJson(TQuillot2& Client, TAPIVersion Api, const session::TTokenFolder& Folder);
void TellAccount(TQuillot2& Client, TAPIVersion Api, const session::TTokenFolder& Folder);
// Asks the service for the account of Api's tokens, and keeps a known one beside the token files
// (KnownAccount.h) for status and accounts, which ask nothing.
TAccount AskAccount(TQuillot2& Client, TAPIVersion Api, const session::TTokenFolder& Folder);
// Forgets the kept account of Api's tokens once they are gone.
void ForgetAccount(TAPIVersion Api, const session::TTokenFolder& Folder);
int Set(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Login_v1(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Login_v2(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch& Watch);
int Post(const TArguments& A, session::TTokenFolder& Folder);
// The progress line of a post's upload on a terminal: "uploading clip.mp4 12.0/48.3 MiB", then
// "processing 40%".
std::string ProgressText(const TPostProgress& P);
// tquillot2 thread: each text a post replying to the one before (CommandPost.cpp).
int Thread(const TArguments& A, session::TTokenFolder& Folder);
// tquillot2 delete ID|ADDRESS (CommandPost.cpp).
int Delete(const TArguments& A, session::TTokenFolder& Folder);

}  // namespace quillot2::cli
