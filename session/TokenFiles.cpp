#include "TokenFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <stdexcept>

#include "FileUtil.h"
#include "SecretStore.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/FileWrite.h"

namespace quillot2::session {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr std::size_t kBomSize = 3;
// A save writes, syncs and renames its temporary file within moments; one older than this was left
// by a save that never finished.
constexpr std::time_t kTemporaryLifetime = 60;

std::string StringOf(const rapidjson::Value& V) {
  return std::string(V.GetString(), V.GetStringLength());
}

// The text a member's value stands for, as the token JSON lookup gives it.
std::string TextOf(const rapidjson::Value& V) {
  if (V.IsString())
    return StringOf(V);
  if (V.IsNumber())
    return JsonWriteCompact(V);
  if (V.IsBool())
    return V.GetBool() ? "true" : "false";
  if (V.IsNull())
    return "null";
  return {};
}

std::string ValueText(const rapidjson::Value& V) {
  return V.IsString() ? JsonQuoteToken(StringOf(V)) : JsonWriteCompact(V);
}

// True when the old file holds something this user cannot turn back, or cannot be read at all:
// replacing it then would lose tokens for good. Only a regular file holds tokens: a symbolic
// link is replaced itself (its target stays), a folder in the way makes the rename fail.
bool NeedsKeeping(const std::string& FileName) {
  struct stat St {};
  if (::lstat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode))
    return false;
  std::optional<std::string> Old;
  try {
    Old = fileutil::ReadSmallFile(FileName, kMaxTokenFileSize);
  } catch (const std::exception&) {
    return true;
  }
  return Old && HoldsValuesNotTurnedBack(*Old);
}

}  // namespace

bool HoldsValuesNotTurnedBack(const std::string& FileText) {
  std::string Text =
      FileText.compare(0, kBomSize, kBom) == 0 ? FileText.substr(kBomSize) : FileText;
  rapidjson::Document D;
  if (!ParseJson(Text, D) || !D.IsObject())
    return false;
  // Read through const iterators: comparing rapidjson's mutable ones is ambiguous in C++20.
  const rapidjson::Value& Obj = D;
  for (auto M = Obj.MemberBegin(); M != Obj.MemberEnd(); ++M) {
    if (!M->name.IsString() || !M->value.IsString())
      continue;
    std::string Name = StringOf(M->name), Value = StringOf(M->value);
    if (IsSecretTokenMember(Name) && IsProtectedValue(Value) && !UnprotectValue(Value, Name))
      return true;
  }
  return false;
}

std::string KeepUnreadableCopy(const std::string& FileName) {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  std::array<char, 32> Stamp{};
  std::strftime(Stamp.data(), Stamp.size(), "%Y%m%d%H%M%S", &Local);
  const std::string Base = FileName + ".unreadable-" + Stamp.data();
  for (int I = 1; I <= 100; ++I) {
    const std::string Copy = I == 1 ? Base : Base + "-" + std::to_string(I);
    if (fileutil::KeepCopy(FileName, Copy))
      return Copy;
  }
  throw std::runtime_error("cannot keep a copy of " + FileName + ": too many copies");
}

const char* TokenFileName(TAPIVersion Api) {
  return Api == av11 ? kV1File : kV2File;
}

bool IsSecretTokenMember(const std::string& Name) {
  return quillot2::IsSecretTokenMember(Name);
}

void RemoveStaleTemporaries(const std::string& FileName) {
  const std::string Dir = DirectoryOf(FileName);
  const std::string BaseName = FileName.substr(FileName.rfind('/') + 1);
  const int DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0)
    return;
  DIR* Listing = ::fdopendir(DirFd);
  if (!Listing) {
    ::close(DirFd);
    return;
  }
  const std::time_t StaleBefore = std::time(nullptr) - kTemporaryLifetime;
  while (const dirent* Entry = ::readdir(Listing)) {
    if (!IsTempNameOf(BaseName, Entry->d_name))
      continue;
    struct stat St {};
    // Looked at and removed by name inside the folder, never through a symbolic link.
    if (::fstatat(DirFd, Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode) ||
        St.st_uid != ::geteuid() || St.st_mtime >= StaleBefore)
      continue;
    ::unlinkat(DirFd, Entry->d_name, 0);
  }
  ::closedir(Listing);
}

std::optional<std::string> LoadTokenFile(const std::string& FileName) {
  RemoveStaleTemporaries(FileName);
  auto Raw = fileutil::ReadSmallFile(FileName, kMaxTokenFileSize);
  if (!Raw)
    return std::nullopt;
  std::string Text = Raw->compare(0, kBomSize, kBom) == 0 ? Raw->substr(kBomSize) : *Raw;
  rapidjson::Document D;
  if (!ParseJson(Text, D) || !D.IsObject())
    return Text;
  bool AnyProtected = false;
  std::string Out = "{";
  // Read through const iterators: comparing rapidjson's mutable ones is ambiguous in C++20.
  const rapidjson::Value& Obj = D;
  for (auto M = Obj.MemberBegin(); M != Obj.MemberEnd(); ++M) {
    if (M != Obj.MemberBegin())
      Out += ',';
    Out += ValueText(M->name);
    Out += ':';
    const std::string Name = M->name.IsString() ? StringOf(M->name) : std::string();
    if (IsSecretTokenMember(Name) && M->value.IsString() && IsProtectedValue(StringOf(M->value))) {
      AnyProtected = true;
      // A value this user cannot turn back leaves its field empty; the file itself is kept
      // when it is next replaced.
      Out += JsonQuoteToken(UnprotectValue(StringOf(M->value), Name).value_or(""));
    } else {
      Out += ValueText(M->value);
    }
  }
  Out += '}';
  // A file without protected values is handed on exactly as written.
  return AnyProtected ? Out : Text;
}

void SaveTokenFile(const std::string& FileName, const std::string& Json) {
  rapidjson::Document D;
  if (!ParseJson(Json, D) || !D.IsObject())
    throw std::runtime_error("cannot write " + FileName + ": the tokens are not a JSON object");
  std::string Out = kBom;
  Out += '{';
  // Read through const iterators: comparing rapidjson's mutable ones is ambiguous in C++20.
  const rapidjson::Value& Obj = D;
  for (auto M = Obj.MemberBegin(); M != Obj.MemberEnd(); ++M) {
    if (M != Obj.MemberBegin())
      Out += ',';
    Out += ValueText(M->name);
    Out += ':';
    const std::string Name = M->name.IsString() ? StringOf(M->name) : std::string();
    if (IsSecretTokenMember(Name)) {
      std::string Plain = TextOf(M->value);
      // An empty value tells nothing and stays readable by hand.
      Out += JsonQuoteToken(Plain.empty() ? Plain : ProtectValue(Plain, Name));
    } else {
      Out += ValueText(M->value);
    }
  }
  Out += '}';
  fileutil::ReplaceFile(FileName, Out, [&] {
    if (NeedsKeeping(FileName))
      KeepUnreadableCopy(FileName);
  });
}

}  // namespace quillot2::session
