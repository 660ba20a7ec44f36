// The traffic log "HttpLog.txt" and the masking of credentials in it.
//
// Masking works on the stream of one direction of one connection, octet by octet, and decides
// from what came before: a value begins right after "Authorization:" at the start of a line,
// after the "=" of a form pair with a credential's name, or at the opening quote of a JSON string
// whose member has a credential's name. The mask goes out in place of the value at once and the
// rest of the value is swallowed, in this record and the following ones, until the value ends.
// So nothing of a value ever reaches the file, however the records split it, and nothing needs to
// be held back.
#include "TrafficLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileLog.h"

namespace quillot2 {

namespace {

constexpr const char* kFormNames[] = {"oauth_token",  "oauth_token_secret", "oauth_verifier",
                                      "access_token", "refresh_token",      "code_verifier",
                                      "code"};
constexpr const char* kJsonNames[] = {"oauth_token",  "oauth_token_secret", "oauth_verifier",
                                      "access_token", "refresh_token",      "code_verifier"};
// Enough look-back for the longest name with its quotes, colon and some white space around it.
constexpr std::size_t kLookBack = 256;

bool EndsWithAt(const std::string& S, std::size_t End, const std::string& Tail) {
  return End >= Tail.size() && S.compare(End - Tail.size(), Tail.size(), Tail) == 0;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

}  // namespace

// The masking state of one direction of one connection.
class TMaskStream {
 public:
  std::string Feed(const std::string& In) {
    std::string Out;
    Out.reserve(In.size() + 16);
    for (char C : In) {
      Step(C, Out);
      FSeen.push_back(C);
      if (FSeen.size() > 2 * kLookBack) {
        FSeen.erase(0, FSeen.size() - kLookBack);
        FTrimmed = true;
      }
    }
    return Out;
  }

 private:
  enum TMode { Plain, AfterAuthColon, InHeaderValue, InFormValue, InJsonValue, InJsonEscape };
  TMode FMode = Plain;
  std::string FSeen;  // the raw octets seen last, before C
  bool FTrimmed = false;

  // True when the name just seen starts the stream or a line, or follows Seps.
  bool NameStartsPair(const std::string& Name, const char* Seps) const {
    if (!EndsWithAt(FSeen, FSeen.size(), Name))
      return false;
    std::size_t Before = FSeen.size() - Name.size();
    if (Before == 0)
      return !FTrimmed;
    char P = FSeen[Before - 1];
    return P == '\n' || std::strchr(Seps, P) != nullptr;
  }

  bool AuthorizationNameBefore() const {
    static const std::string kName = "authorization";
    if (FSeen.size() < kName.size())
      return false;
    std::size_t Start = FSeen.size() - kName.size();
    for (std::size_t I = 0; I < kName.size(); ++I)
      if (std::tolower(static_cast<unsigned char>(FSeen[Start + I])) != kName[I])
        return false;
    return Start == 0 ? !FTrimmed : FSeen[Start - 1] == '\n';
  }

  bool FormNameBefore() const {
    for (const char* N : kFormNames)
      if (NameStartsPair(N, "&?"))
        return true;
    return false;
  }

  // At a quote: is it the opening quote of the value of a credential member ("name" : ")?
  bool JsonNameBefore() const {
    std::size_t End = FSeen.size();
    while (End > 0 && IsBlank(FSeen[End - 1]))
      --End;
    if (End == 0 || FSeen[End - 1] != ':')
      return false;
    --End;
    while (End > 0 && IsBlank(FSeen[End - 1]))
      --End;
    if (End == 0 || FSeen[End - 1] != '"')
      return false;
    --End;
    for (const char* N : kJsonNames) {
      std::string Name(N);
      if (EndsWithAt(FSeen, End, Name) && End > Name.size() && FSeen[End - Name.size() - 1] == '"')
        return true;
    }
    return false;
  }

  void Step(char C, std::string& Out) {
    switch (FMode) {
      case InHeaderValue:
        if (C == '\r' || C == '\n') {
          FMode = Plain;
          Out += C;
        }
        return;
      case InFormValue:
        // A form value is percent-encoded: any of these ends it.
        if (C == '&' || C == ' ' || C == '\r' || C == '\n' || C == '#' || C == '"') {
          FMode = Plain;
          Out += C;
        }
        return;
      case InJsonValue:
        if (C == '\\') {
          FMode = InJsonEscape;
        } else if (C == '"') {
          FMode = Plain;
          Out += C;
        }
        return;
      case InJsonEscape:
        FMode = InJsonValue;
        return;
      case AfterAuthColon:
        if (C == ' ') {
          Out += C;
          Out += TTrafficLog::kMask;
          FMode = InHeaderValue;
        } else if (C == '\r' || C == '\n') {
          Out += TTrafficLog::kMask;
          Out += C;
          FMode = Plain;
        } else {
          Out += TTrafficLog::kMask;
          FMode = InHeaderValue;
        }
        return;
      case Plain:
        Out += C;
        if (C == '=' && FormNameBefore()) {
          Out += TTrafficLog::kMask;
          FMode = InFormValue;
        } else if (C == ':' && AuthorizationNameBefore()) {
          FMode = AfterAuthColon;
        } else if (C == '"' && JsonNameBefore()) {
          Out += TTrafficLog::kMask;
          FMode = InJsonValue;
        }
        return;
    }
  }
};

std::string MaskCredentials(const std::string& Text) {
  TMaskStream S;
  return S.Feed(Text);
}

struct TTrafficLog::TImpl {
  std::string FileName;
  int Fd = -1;
  mutable std::mutex Mutex;
  TMaskStream Sent;
  TMaskStream Received;

  // Writes one record; a failing write loses the record, never the request.
  void Write(const std::string& Record) {
    const char* P = Record.data();
    std::size_t Left = Record.size();
    while (Left > 0) {
      ssize_t N = ::write(Fd, P, Left);
      if (N < 0 && errno == EINTR)
        continue;
      if (N <= 0)
        return;
      P += N;
      Left -= static_cast<std::size_t>(N);
    }
  }

  void Data(const char* Label, TMaskStream& Stream, const std::string& Octets) {
    std::lock_guard<std::mutex> L(Mutex);
    if (Fd < 0 || Octets.empty())
      return;
    const std::string Masked = Stream.Feed(Octets);
    std::string Record = Label + LocalTimeStamp() + ": ";
    Record.reserve(Record.size() + Masked.size() + 16);
    for (std::size_t I = 0; I < Masked.size(); ++I) {
      char C = Masked[I];
      if (C == '\r' && I + 1 < Masked.size() && Masked[I + 1] == '\n') {
        Record += "<EOL>";
        ++I;
      } else if (C == '\r') {
        Record += "<CR>";
      } else if (C == '\n') {
        Record += "<LF>";
      } else {
        Record += C;
      }
    }
    Record += "\r\n";
    Write(Record);
  }

  void Stat(const char* Note) {
    std::lock_guard<std::mutex> L(Mutex);
    // Each connection starts with a clean masking state in both directions.
    Sent = TMaskStream();
    Received = TMaskStream();
    if (Fd < 0)
      return;
    Write(std::string("Stat ") + Note + "\r\n");
  }
};

TTrafficLog::TTrafficLog(std::string FileName) : FImpl(new TImpl) {
  FImpl->FileName = std::move(FileName);
}

TTrafficLog::~TTrafficLog() {
  Deactivate();
  delete FImpl;
}

bool TTrafficLog::Activate() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  if (FImpl->Fd >= 0)
    return true;
  // Private to the user: masked as it is, the traffic still tells whom the user talks to.
  int Fd = ::open(FImpl->FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0)
    return false;
  // Held for writing while active: a second writer (another instance) finds it locked and runs
  // without a traffic log rather than interleaving records.
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(Fd);
    return false;
  }
  FImpl->Fd = Fd;
  return true;
}

void TTrafficLog::Deactivate() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  if (FImpl->Fd < 0)
    return;
  ::flock(FImpl->Fd, LOCK_UN);
  ::close(FImpl->Fd);
  FImpl->Fd = -1;
}

bool TTrafficLog::Active() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Fd >= 0;
}

void TTrafficLog::ConnectionOpened() {
  FImpl->Stat("Connected.");
}
void TTrafficLog::ConnectionClosed() {
  FImpl->Stat("Disconnected.");
}
void TTrafficLog::DataSent(const std::string& Octets) {
  FImpl->Data("Sent ", FImpl->Sent, Octets);
}
void TTrafficLog::DataReceived(const std::string& Octets) {
  FImpl->Data("Recv ", FImpl->Received, Octets);
}

}  // namespace quillot2
