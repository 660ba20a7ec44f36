/*
 * Holds the token texts of both generations in memory beside their files. V1() and V2() read a
 * file through TakeIn at the first ask, while Write, StoreAppKey and the handlers set by Keep all
 * end in Store, which saves first and then updates the held text. A slot of flags for each
 * generation records whether its text was read, whether that was under the lock, and whether it
 * still waits for a file. The lock, once taken, stays with the object until it is destroyed.
 */
#include "TokenFolder.h"

#include <stdexcept>
#include <utility>

#include "TokenFiles.h"

namespace quillot2::session {

namespace {

// Where each application key lives, and whether it names the application.
struct TAppKeyPlace {
  TAPIVersion Api;
  std::uint8_t Member;
  bool NamesApplication;
};
// Indexed by the value of TAppKey, so the rows must stay in the order of its enumerators:
// akClientId is 2 and finds the tm2ClientId row.
constexpr TAppKeyPlace kAppKeys[] = {
    {av11, tm1ConsumerKey, true},
    {av11, tm1ConsumerKeySecret, false},
    {av20, tm2ClientId, true},
    {av20, tm2ClientIdSecret, false},
};

}  // namespace

TAPIVersion ApiOf(TAppKey Key) {
  return kAppKeys[Key].Api;
}

TTokenFolder::TTokenFolder(TNotice Notice, std::string Folder)
    : FNotice(std::move(Notice)), FFolder(std::move(Folder)) {}

TTokenFolder::~TTokenFolder() = default;

std::string TTokenFolder::PathOf(const char* Name) const {
  return FFolder == "." ? std::string(Name) : FFolder + "/" + Name;
}

bool TTokenFolder::TakeLock() {
  // A failed try leaves FLock null, so the next call tries again.
  if (!FLock)
    FLock = TFolderLock::TryTake(FFolder);
  return FLock != nullptr;
}

template <class TText>
void TTokenFolder::TakeIn(TText& Text, TSlot& Slot) {
  const std::string File = PathOf(TokenFileName(TText::Api));
  const TTokenFileIntake In = TakeInTokenFile(File);
  if (!In.Problem.empty() && FNotice)
    FNotice(File, In);
  if (In.Json) {
    Text = TText(*In.Json);
    // Json together with a Problem means the file was put aside but some values survived; they now
    // exist only in memory.
    Slot.NotWritten = !In.Problem.empty();
  } else if (!Slot.NotWritten) {
    // No file; or one put aside whole. Values of a file put aside earlier in this run, which no
    // fresh file holds yet, are still the run's.
    Text = TText();
  }
  Slot.Read = true;
  Slot.ReadLocked = FLock != nullptr;
  // Store gets a copy because its source and its target would otherwise be the same object. When
  // the lock is taken only here, Store also corrects ReadLocked, set to false just above.
  if (Slot.NotWritten && TakeLock())
    Store(TText(Text), Slot, Text);
}

template <class TText>
void TTokenFolder::Store(const TText& Text, TSlot& Slot, TText& Held) {
  // The save comes first: if it throws, the held text and the slot's flags stay as they were.
  SaveTokenFile(PathOf(TokenFileName(TText::Api)), Text.Json());
  Held = Text;
  Slot.Read = true;
  Slot.ReadLocked = FLock != nullptr;
  Slot.NotWritten = false;
}

const TTokens_v1& TTokenFolder::V1() {
  if (!FSlot1.Read)
    TakeIn(FV1, FSlot1);
  return FV1;
}

const TTokens_v2& TTokenFolder::V2() {
  if (!FSlot2.Read)
    TakeIn(FV2, FSlot2);
  return FV2;
}

bool TTokenFolder::Lock() {
  if (!TakeLock())
    return false;
  // Checked for each slot even if the lock was held before this call, since TakeIn or a Keep
  // handler may have taken it after the other slot was read without it. A slot not read yet is
  // left to its first ask.
  if (FSlot1.Read && !FSlot1.ReadLocked)
    TakeIn(FV1, FSlot1);
  if (FSlot2.Read && !FSlot2.ReadLocked)
    TakeIn(FV2, FSlot2);
  return true;
}

void TTokenFolder::Write(const TTokens_v1& Text) {
  Store(Text, FSlot1, FV1);
}

void TTokenFolder::Write(const TTokens_v2& Text) {
  Store(Text, FSlot2, FV2);
}

void TTokenFolder::GiveTo(TQuillot2& Client) {
  Client.v1_Tokens(V1().Json());
  Client.v2_Tokens(V2().Json());
}

void TTokenFolder::Keep(TQuillot2& Client, TKeepFailure OnFailure) {
  // One writer for both generations: under the lock, or not at all, so that a program holding the
  // folder never has its files replaced beneath it.
  auto Writer = [this, OnFailure](TAPIVersion Api) {
    return [this, OnFailure, Api](const std::string& Json) {
      const std::string File = PathOf(TokenFileName(Api));
      try {
        // Thrown inside the try, so a busy folder reaches OnFailure the same way as a failed save
        // or a Json that is not an object.
        if (!TakeLock())
          throw std::runtime_error("the folder's token files are in use by another program");
        if (Api == av11)
          Write(TTokens_v1(Json));
        else
          Write(TTokens_v2(Json));
      } catch (const std::exception& E) {
        if (OnFailure)
          OnFailure(File, E.what());
      }
    };
  };
  Client.SetJsonEvent_v1(Writer(av11));
  Client.SetJsonEvent_v2(Writer(av20));
}

std::string TTokenFolder::AppKey(TAppKey Key) {
  const TAppKeyPlace& P = kAppKeys[Key];
  return P.Api == av11 ? V1().Get(static_cast<TTokenMember_v1>(P.Member))
                       : V2().Get(static_cast<TTokenMember_v2>(P.Member));
}

template <class TText>
bool TTokenFolder::StoreKey(TText Text, typename TText::TMemberType Member,
                            const std::string& Value, bool NamesApplication) {
  // Text is a copy, so the held text changes only once Write has succeeded.
  Text.Set(Member, Value);
  // For a secret the && stops before DropUserTokens: the user tokens stay and the result is false.
  const bool Dropped = NamesApplication && Text.DropUserTokens();
  Write(Text);
  return Dropped;
}

bool TTokenFolder::StoreAppKey(TAppKey Key, const std::string& Value) {
  const TAppKeyPlace& P = kAppKeys[Key];
  return P.Api == av11
             ? StoreKey(V1(), static_cast<TTokenMember_v1>(P.Member), Value, P.NamesApplication)
             : StoreKey(V2(), static_cast<TTokenMember_v2>(P.Member), Value, P.NamesApplication);
}

}  // namespace quillot2::session
