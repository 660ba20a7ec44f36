// The traffic log "HttpLog.txt"; the masking of credentials in it is MaskStream.h.
//
// The file stays bounded: of each body only the first kMaxLoggedBody octets are logged (a line
// then tells how many were left out; they are neither masked nor copied), and the file is moved
// aside to its one previous generation once it has passed kRotateOctets. Every record has its
// line breaks spelled out and its other control characters escaped, so that one record is one
// line and nothing in it can drive the terminal that shows the file.
#include "log/TrafficLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <openssl/evp.h>

#include "log/FileLog.h"
#include "log/MaskStream.h"
#include "token/TokenMembers.h"
#include "util/Ascii.h"
#include "util/ControlText.h"
#include "util/Hex.h"
#include "util/LogFile.h"

namespace quillot2 {

namespace {

// SHA-256 of octets that come in pieces; the digest of none until the first piece.
class TSha256 {
 public:
  void Update(std::string_view Octets) {
    if (!FCtx) {
      FCtx.reset(EVP_MD_CTX_new());
      if (!FCtx || EVP_DigestInit_ex(FCtx.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    }
    EVP_DigestUpdate(FCtx.get(), Octets.data(), Octets.size());
  }
  // The digest in lower-case hexadecimal; starts anew after it.
  std::string FinalHex() {
    if (!FCtx)
      Update({});
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Size = 0;
    EVP_DigestFinal_ex(FCtx.get(), Digest, &Size);
    FCtx.reset();
    std::string Hex;
    for (unsigned int I = 0; I < Size; ++I) {
      Hex += HexDigit(Digest[I] >> 4, true);
      Hex += HexDigit(Digest[I], true);
    }
    return Hex;
  }

 private:
  struct TFree {
    void operator()(EVP_MD_CTX* C) const { EVP_MD_CTX_free(C); }
  };
  std::unique_ptr<EVP_MD_CTX, TFree> FCtx;
};

}  // namespace

std::string MaskCredentials(const std::string& Text) {
  TMaskStream S;
  return S.Feed(std::string_view(Text));
}

TCredentialMask::TCredentialMask() : FStream(std::make_unique<TMaskStream>()) {}
TCredentialMask::~TCredentialMask() = default;
void TCredentialMask::Feed(std::string_view In, std::string& Out) {
  FStream->Feed(In, Out);
}

struct TTrafficLog::TImpl {
  // One direction of the connection: its masking, and the octets of its body not logged yet
  // told of.
  struct TDirection {
    TMaskStream Stream;
    std::uint64_t LeftOut = 0;
    std::uint64_t BodyAt = 0;  // octets of the body gone through, media included
    TSha256 Digest;            // of the media octets so far
  };

  std::string FileName;
  int Fd = -1;
  bool Asked = false;    // Activate or ActivateAt was called
  bool Stopped = false;  // a full log could not be moved aside: not opened again in this run
  mutable std::mutex Mutex;
  TDirection Sent;
  TDirection Received;
  // The media octets of every request body sent (SentMedia); MediaSize 0: none.
  std::uint64_t MediaAt = 0;
  std::uint64_t MediaSize = 0;
  // Kept between records so that a stream of pieces does not allocate for each.
  std::string Masked;
  std::string Record;
  TFailureHook Failed;

  // Tells the host that the log's file could not be opened or written: the log is a diagnostic,
  // so the request goes on, but the user is to learn that its traffic is not recorded.
  void Tell(const char* What, const std::string& Why) {
    if (!Failed)
      return;
    try {
      Failed(FileName, LogFileFailure(What, FileName, Why));
    } catch (...) {
      // The host's bookkeeping cannot stop a request.
    }
  }

  // Opens FileName anew (OpenLocked) and tells a failure other than another writer's lock.
  void OpenFile() {
    Fd = OpenLocked(FileName);
    if (Fd == kLogFileSkipped)
      Tell("Cannot open file", kNotARegularFile);
    else if (Fd == kLogFileRefused)
      Tell("Cannot open file", RefusedLogFile(FileName));
    else if (Fd == -1)
      Tell("Cannot open file", std::strerror(errno));
  }

  void Close() {
    if (Fd < 0)
      return;
    ::flock(Fd, LOCK_UN);
    ::close(Fd);
    Fd = -1;
  }

  // Moves a log that has passed kRotateOctets aside as its previous generation (replacing the
  // one before) and goes on in a new file of the same name. A log that cannot be moved aside is
  // no longer written in this run: better no log than a full disk.
  void RotateWhenFull() {
    const TMoveAside Moved = MoveAsideWhenFull(Fd, FileName, kRotateOctets);
    if (Moved == maNotFull)
      return;
    if (Moved == maFailed) {
      const int Err = errno;
      const std::string Previous = PreviousGeneration(FileName);
      Close();
      Stopped = true;
      std::fprintf(stderr, "TQuillot2: %s cannot be moved to %s (%s); it is not written any more\n",
                   EscapeControls(FileName).c_str(), EscapeControls(Previous).c_str(),
                   std::strerror(Err));
      Tell("Cannot move file",
           std::string(std::strerror(Err)) + "; it is full and not written any more in this run");
      return;
    }
    Close();
    OpenFile();
  }

  // Writes one record; a failing write loses the record, never the request.
  void Write(std::string_view Record) {
    if (Fd < 0)
      return;
    RotateWhenFull();
    const char* P = Record.data();
    std::size_t Left = Record.size();
    while (Fd >= 0 && Left > 0) {
      ssize_t N = ::write(Fd, P, Left);
      if (N < 0 && errno == EINTR)
        continue;
      if (N <= 0) {
        Tell("Cannot write file", N < 0 ? std::strerror(errno) : "nothing was written");
        return;
      }
      P += N;
      Left -= static_cast<std::size_t>(N);
    }
  }

  // Buffers that grew for one very large record are not kept.
  static void Release(std::string& Buffer) {
    constexpr std::size_t kKeepCapacity = 1u << 20;
    if (Buffer.capacity() > kKeepCapacity)
      std::string().swap(Buffer);
    else
      Buffer.clear();
  }

  // The line that tells how much of a direction's body was left out, once its body is over.
  void TellLeftOut(TDirection& D) {
    if (D.LeftOut == 0)
      return;
    Write("[" + std::to_string(D.LeftOut) + " more octets not logged]\r\n");
    D.LeftOut = 0;
  }

  // Writes the record of one send or receive: Label, the time, and Masked with its line breaks
  // spelled out so that a record stays one line (CR LF as <EOL>, a lone CR as <CR>, a lone LF as
  // <LF>) and its other control characters escaped (\x1b, \u202e).
  void WriteRecord(const char* Label) {
    Record.clear();
    Record += Label;
    Record += LocalTimeStamp();
    Record += ": ";
    Record.reserve(Record.size() + Masked.size() + Masked.size() / 4 + 16);
    const char* P = Masked.data();
    const char* const End = P + Masked.size();
    TNextOf<2> Break(End, "\r\n");
    while (P < End) {
      const char* B = Break.From(P);
      AppendEscapedControls(Record, std::string_view(P, static_cast<std::size_t>(B - P)));
      if (B == End)
        break;
      if (*B == '\r' && B + 1 < End && B[1] == '\n') {
        Record += "<EOL>";
        P = B + 2;
      } else {
        Record += *B == '\r' ? "<CR>" : "<LF>";
        P = B + 1;
      }
    }
    Record += "\r\n";
    Write(Record);
  }

  // Feeds Octets of the body of D, which follow D.BodyAt octets of it, up to the media octets
  // (when Media applies) into Masked; gives how many octets of Octets it went through and adds
  // those it took (within the body's cap) to Taken.
  std::size_t FeedBody(TDirection& D, std::string_view Octets, bool Media, std::size_t& Taken) {
    std::size_t N = Octets.size();
    if (Media && D.BodyAt < MediaAt)
      N = static_cast<std::size_t>(std::min<std::uint64_t>(N, MediaAt - D.BodyAt));
    const std::uint64_t LeftOut = D.Stream.Feed(Octets.substr(0, N), Masked, kMaxLoggedBody);
    D.LeftOut += LeftOut;
    Taken += N - static_cast<std::size_t>(LeftOut);
    D.BodyAt += N;
    return N;
  }

  // Sending: the octets go out in a request, whose body may carry media octets (SentMedia); those
  // are digested instead of logged, and the line that stands for them follows the record of what
  // came before them.
  void Data(const char* Label, TDirection& D, TDirection& Other, std::string_view Octets,
            bool Sending) {
    std::lock_guard<std::mutex> L(Mutex);
    if (Fd < 0 || Octets.empty())
      return;
    try {
      // The other direction's body is over when this one speaks (a request's when its answer
      // comes).
      TellLeftOut(Other);
      Masked.clear();
      std::size_t Taken = D.Stream.FeedHead(Octets, Masked);
      Octets.remove_prefix(Taken);
      const bool Media = Sending && MediaSize > 0;
      while (!Octets.empty()) {
        if (Media && D.BodyAt >= MediaAt && D.BodyAt < MediaAt + MediaSize) {
          const std::size_t N = static_cast<std::size_t>(
              std::min<std::uint64_t>(Octets.size(), MediaAt + MediaSize - D.BodyAt));
          D.Digest.Update(Octets.substr(0, N));
          D.BodyAt += N;
          Octets.remove_prefix(N);
          if (D.BodyAt == MediaAt + MediaSize) {
            if (Taken > 0)
              WriteRecord(Label);
            Masked.clear();
            Taken = 0;
            Write("[" + std::to_string(MediaSize) + " octets of media, sha256 " +
                  D.Digest.FinalHex() + "]\r\n");
          }
          continue;
        }
        Octets.remove_prefix(FeedBody(D, Octets, Media, Taken));
      }
      if (Taken > 0)
        WriteRecord(Label);
    } catch (...) {
      Release(Masked);
      Release(Record);
      throw;
    }
    Release(Masked);
    Release(Record);
  }

  // Open and Close run under Mutex.
  bool Open() {
    if (Fd < 0 && !Stopped)
      OpenFile();
    return Fd >= 0;
  }

  // Ends the bodies of the connection that is over.
  void EndConnection() {
    if (Fd >= 0) {
      TellLeftOut(Sent);
      TellLeftOut(Received);
    }
    Sent = TDirection();
    Received = TDirection();
  }

  void Stat(const char* Note) {
    std::lock_guard<std::mutex> L(Mutex);
    // Each connection starts with a clean masking state in both directions.
    EndConnection();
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

void TTrafficLog::OnFailure(TFailureHook Hook) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Failed = std::move(Hook);
}

bool TTrafficLog::Activate() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Asked = true;
  return FImpl->Open();
}

bool TTrafficLog::ActivateAt(const std::string& FileName) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Asked = true;
  if (FImpl->FileName != FileName) {
    FImpl->Close();
    FImpl->FileName = FileName;
  }
  return FImpl->Open();
}

bool TTrafficLog::Reactivate() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Asked && FImpl->Open();
}

void TTrafficLog::Deactivate() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->EndConnection();
  FImpl->Close();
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
void TTrafficLog::DataSent(std::string_view Octets) {
  FImpl->Data("Sent ", FImpl->Sent, FImpl->Received, Octets, true);
}
void TTrafficLog::DataReceived(std::string_view Octets) {
  FImpl->Data("Recv ", FImpl->Received, FImpl->Sent, Octets, false);
}
void TTrafficLog::SentMedia(std::uint64_t At, std::uint64_t Size) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->MediaAt = At;
  FImpl->MediaSize = Size;
}

}  // namespace quillot2
