// The log and answer files of the working folder ("HttpLog.txt", "HttpError.log", "Twitter.log"),
// opened for appending so that whatever sits in the folder under their names can neither hang the
// program nor take its writes elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace quillot2 {

// What OpenLogFile gives for a name that is no regular file: the file is left alone.
inline constexpr int kLogFileSkipped = -2;
// What OpenLocked gives when another writer (another instance) holds the file's lock.
inline constexpr int kLogFileLocked = -3;

// What OpenLogFile gives for a file it will not write (RefusedLogFile tells why): a file of
// another user that cannot be replaced, or a folder another user may plant files in.
inline constexpr int kLogFileRefused = -4;

// Opens FileName for appending, created with mode 0600 when missing (the logs hold traffic and
// answers of the service). Never through a symbolic link, never waiting for the reader of a FIFO,
// and only a regular file: a symbolic link, FIFO, socket or device of that name gives
// kLogFileSkipped, told once on stderr and not tried again in this run. Never into a file another
// user could read or have planted: the folder must be safe (SafeFolderProblem), and a file of
// another user is replaced by a new one of this user (0600), or, where the folder does not allow
// that (another user's file in a sticky folder), refused: kLogFileRefused. An existing file of
// this user that others may read or write is narrowed to the owner's bits. Gives the descriptor
// (close-on-exec, blocking writes); -1 with errno set on any other failure (a folder of that
// name, no permission).
int OpenLogFile(const std::string& FileName);

// Why OpenLogFile refused FileName (kLogFileRefused), for a message: "" when it would not.
std::string RefusedLogFile(const std::string& FileName);

// Why Folder is no place for this user's private files, as ssh judges the folders of its keys: it
// belongs to another user (but root), or others may write in it without the sticky bit, so they
// could put files of their own under our names. "" when it is safe (or cannot be looked at: the
// open that follows tells that).
std::string SafeFolderProblem(const std::string& Folder);

// The name of the previous generation of a log: ".1" before the extension of the file's own name
// ("HttpLog.txt" -> "HttpLog.1.txt"), or after a name without one ("traffic" -> "traffic.1").
std::string PreviousGeneration(const std::string& FileName);

// What MoveAsideWhenFull did.
enum TMoveAside { maNotFull, maMoved, maFailed };

// Moves the log open as Fd (named FileName) aside as its previous generation once it holds Limit
// octets or more, replacing the generation before; both stay private (0600). Only the file Fd is
// moved: whatever stands under its name now (after a move by someone else) is left where it is.
// maMoved: the caller goes on in a new file of the name (Fd still refers to the old one);
// maFailed: it could not be moved, errno set.
TMoveAside MoveAsideWhenFull(int Fd, const std::string& FileName, std::uint64_t Limit);

// Opens FileName as OpenLogFile does and takes the writer's lock on it (a second writer, another
// instance, then runs without that log rather than interleaving records). Gives the descriptor;
// kLogFileSkipped as OpenLogFile, kLogFileLocked when the lock is held, -1 with errno set when the
// file cannot be opened.
int OpenLocked(const std::string& FileName);

// Why a file of the client could not be written, in one form for every file: What, the name in
// quotes (its control characters escaped) and Why: "Cannot open file "HttpLog.txt": Is a
// directory".
std::string LogFileFailure(const char* What, const std::string& FileName, const std::string& Why);
// Why for a name that OpenLogFile left alone.
inline constexpr const char* kNotARegularFile = "not a regular file";

}  // namespace quillot2
