// The token files of the folder a program works in, for one run of the command line: each file
// taken in once by the intake policy the window program applies at its start (a file that cannot
// be taken in is put aside, the run is told and goes on), the folder's lock, and the writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FolderLock.h"
#include "TQuillot2ClassUnit.h"
#include "TokenFileIntake.h"
#include "TokenText.h"

namespace quillot2::session {

// The application's keys from the developer portal, which a user enters by hand.
enum TAppKey : std::uint8_t { akConsumerKey, akConsumerSecret, akClientId, akClientSecret };

// The generation whose token text holds Key.
TAPIVersion ApiOf(TAppKey Key);

class TTokenFolder {
 public:
  // Told of each file put aside: its path and what the intake found (TTokenFileIntake: Problem,
  // KeptAs, and Json when values could still be taken from it).
  using TNotice = std::function<void(const std::string& File, const TTokenFileIntake& Intake)>;

  // Folder: "." for the working directory (the files are then named without a folder), or a path.
  explicit TTokenFolder(TNotice Notice, std::string Folder = ".");
  ~TTokenFolder();
  TTokenFolder(const TTokenFolder&) = delete;
  TTokenFolder& operator=(const TTokenFolder&) = delete;

  // The folder as given.
  const std::string& Folder() const { return FFolder; }
  // A file's path in the folder (the bare name for ".").
  std::string PathOf(const char* Name) const;

  // A generation's text, taken in at the first ask (TakeInTokenFile). Values taken from a file that
  // was put aside are written to a fresh file as soon as the run holds the folder's lock (taken
  // for it when free), so the folder keeps them, as the window program keeps them by writing its
  // files at its end. Throws std::runtime_error, the file's name first, when the file can neither
  // be taken in nor put aside, or when the fresh file cannot be written.
  const TTokens_v1& V1();
  const TTokens_v2& V2();

  // Takes the folder's lock for the rest of the run (TFolderLock); false when another program
  // holds it. The texts taken in before are taken in again, since another program may have
  // written them before it let go. Throws std::runtime_error when the lock file cannot be opened.
  bool Lock();

  // Writes a generation's text to its file (SaveTokenFile) and holds it from then on. Call with
  // the lock held. Throws std::runtime_error; the old file then stays as it was.
  void Write(const TTokens_v1& Text);
  void Write(const TTokens_v2& Text);

  // Gives a client both texts through its token properties, which also set its authorization
  // states (as the window program's start does).
  void GiveTo(TQuillot2& Client);

  // Told when Keep could not write a new token text: the file and why (the folder's lock is held
  // by another program, a file error). The text then lives in the client only.
  using TKeepFailure = std::function<void(const std::string& File, const std::string& Why)>;

  // Keeps the folder's files up with Client: installs its token events (SetJsonEvent_v1 and _v2,
  // replacing handlers set before), so that every new token text it hands over (a rotation during
  // a post, a sign-in, a sign-out) is written to its file at once, under the folder's lock (taken
  // then when it is free), atomically and readable by this user only, its secrets protected. The
  // handlers run on the thread the client hands its events to (RunOnMainThread during a post) and
  // never throw; a write that fails goes to OnFailure. The folder must outlive the client, or the
  // client's events must be replaced before the folder goes.
  void Keep(TQuillot2& Client, TKeepFailure OnFailure = {});

  // The value of an application key.
  std::string AppKey(TAppKey Key);
  // Writes Value as Key to its file. A new consumer key or client ID names another application:
  // the user tokens of that generation, which belong to the old one, are emptied with it; gives
  // true when there were any. Call with the lock held; throws as Write.
  bool StoreAppKey(TAppKey Key, const std::string& Value);

 private:
  // What the run knows of one generation's file.
  struct TSlot {
    bool Read = false;        // taken in at least once
    bool ReadLocked = false;  // last taken in (or written) while the lock was held
    bool NotWritten = false;  // holds values of a file put aside that no fresh file holds yet
  };
  template <class TText>
  void TakeIn(TText& Text, TSlot& Slot);
  template <class TText>
  void Store(const TText& Text, TSlot& Slot, TText& Held);
  template <class TText>
  bool StoreKey(TText Text, typename TText::TMemberType Member, const std::string& Value,
                bool NamesApplication);
  bool TakeLock();

  TNotice FNotice;
  std::string FFolder;
  std::unique_ptr<TFolderLock> FLock;
  TTokens_v1 FV1;
  TTokens_v2 FV2;
  TSlot FSlot1, FSlot2;
};

}  // namespace quillot2::session
