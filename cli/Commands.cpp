#include "Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Arguments.h"
#include "FolderLock.h"
#include "Interrupt.h"
#include "JsonText.h"
#include "LoopbackListener.h"
#include "SystemBrowser.h"
#include "TQuillot2ClassUnit.h"
#include "Terminal.h"
#include "TokenStore.h"

namespace quillot2::cli {

namespace {

constexpr const char* kDefaultRedirect = "http://127.0.0.1:8080/callback";
constexpr const char* kDefaultScopes =
    "tweet.read tweet.write users.read offline.access media.write";
constexpr std::chrono::minutes kRedirectWait{5};
// The component refreshes OAuth 2.0 tokens older than this before a post.
constexpr std::int64_t kTokenAgeLimitMs = 7000000;

// --- Output ------------------------------------------------------------------------------------

// Text from outside (the service's status line, a file name) made safe for a terminal: control
// characters would let it move the cursor or rewrite what the user sees.
std::string Printable(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (unsigned char C : Text)
    Out += (C < 0x20 || C == 0x7F) ? '?' : static_cast<char>(C);
  return Out;
}

void Say(const std::string& Line) {
  std::fputs((Printable(Line) + "\n").c_str(), stderr);
}

int Fail(const std::string& Message) {
  Say("tquillot2: " + Message);
  return kExitFailed;
}

int Usage(const std::string& Message, const std::string& Command = {}) {
  Say("tquillot2: " + Message);
  Say("usage: tquillot2 " + (Command.empty() ? std::string("COMMAND") : Command) +
      " ...  (tquillot2 help" + (Command.empty() ? std::string() : " " + Command) + " tells more)");
  return kExitUsage;
}

const char* const kGeneralHelp =
    "usage: tquillot2 COMMAND [ARGUMENTS] [OPTIONS]\n"
    "Signs in to the Twitter API and posts, from a terminal or a script.\n"
    "\n"
    "Commands:\n"
    "  status                   what is authorized, the scopes and the age of the tokens\n"
    "  set NAME                 store a key read from standard input; NAME is consumer-key,\n"
    "                           consumer-secret, client-id or client-secret\n"
    "  login v1                 API 1.1 sign-in (OAuth 1.0a with a PIN)\n"
    "  login v2 [--scopes S] [--redirect URL]\n"
    "                           API 2.0 sign-in (OAuth 2.0 with PKCE) through the browser\n"
    "  post TEXT [--image FILE] post a tweet; prints its id\n"
    "  help [COMMAND]           this text, or a command's own\n"
    "\n"
    "Options of every command:\n"
    "  --dir DIR          folder of the token files and logs (default: the current folder)\n"
    "  --api-host HOST    --upload-host HOST    --web-host HOST\n"
    "                     the service's hosts, each may carry :port\n"
    "  --ca-file FILE     PEM file of trusted roots used instead of the system's\n"
    "\n"
    "Exit status: 0 done; 1 the service refused or the network or a file failed (the reason\n"
    "on standard error); 2 wrong usage or missing set-up. Only the result goes to standard\n"
    "output.\n";

std::string CommandHelp(const std::string& Command) {
  if (Command == "status")
    return "usage: tquillot2 status\n"
           "Shows for API 1.1 and API 2.0 whether they are authorized, the keys (first 4\n"
           "characters and their length; secrets only whether they are set), the scopes, the\n"
           "redirect address and how old the OAuth 2.0 tokens are. Never shows a secret.\n";
  if (Command == "set")
    return "usage: tquillot2 set consumer-key|consumer-secret|client-id|client-secret\n"
           "Reads the value from standard input (not echoed on a terminal), so it never lands\n"
           "in the shell's history or the process list, and stores it in the token file:\n"
           "  printf %s \"$SECRET\" | tquillot2 set client-secret\n"
           "A new consumer key or client ID drops the user tokens of that API, which belong to\n"
           "the old application.\n";
  if (Command == "login")
    return "usage: tquillot2 login v1\n"
           "       tquillot2 login v2 [--scopes \"tweet.read tweet.write users.read "
           "offline.access media.write\"]\n"
           "                          [--redirect http://127.0.0.1:8080/callback]\n"
           "v1: prints the authorization address, opens it in the browser, reads the PIN the\n"
           "    service shows from standard input and stores the API 1.1 tokens.\n"
           "v2: listens on 127.0.0.1 at the redirect address's port, opens the authorization\n"
           "    address in the browser and waits (at most 5 minutes, Ctrl-C ends the wait) for\n"
           "    the service to send the browser back; then trades the code for the tokens and\n"
           "    stores them. Register the redirect address with the application in the\n"
           "    developer portal. The scopes must include offline.access. Without the options\n"
           "    the stored scopes and loopback redirect address are used, else the defaults.\n"
           "The browser is the command in BROWSER, else xdg-open when a desktop session runs;\n"
           "without either, open the printed address yourself.\n";
  if (Command == "post")
    return "usage: tquillot2 post TEXT [--image FILE]\n"
           "Posts TEXT through API 2.0 (refreshing tokens older than 1 h 56 min 40 s first)\n"
           "and prints the new tweet's id. --image uploads FILE (PNG, JPEG, WEBP, BMP up to\n"
           "5 MB, GIF up to 15 MB) first: through API 2.0 when the stored scopes include\n"
           "media.write, else through API 1.1, which needs 'login v1' and a service that still\n"
           "serves it. A text that begins with '-' goes after '--'.\n";
  return kGeneralHelp;
}

// --- Set-up shared by the commands ---------------------------------------------------------------

// A path given on the command line, made absolute before the working folder changes to --dir.
std::string Absolute(const std::string& Path) {
  if (Path.empty() || Path[0] == '/')
    return Path;
  char Buffer[4096];
  if (!::getcwd(Buffer, sizeof Buffer))
    return Path;
  return std::string(Buffer) + "/" + Path;
}

// Checks that Path is a regular file this user can read. "" or the reason.
std::string CheckReadableFile(const std::string& Path, bool NonEmpty) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return std::strerror(errno);
  struct stat St {};
  std::string Why;
  if (::fstat(Fd, &St) != 0)
    Why = std::strerror(errno);
  else if (!S_ISREG(St.st_mode))
    Why = "not a regular file";
  else if (NonEmpty && St.st_size == 0)
    Why = "the file is empty";
  ::close(Fd);
  return Why;
}

void Configure(TQuillot2& Client, const TArguments& A) {
  if (!A.ApiHost.empty())
    Client.ApiHost = A.ApiHost;
  if (!A.UploadHost.empty())
    Client.UploadHost = A.UploadHost;
  if (!A.WebHost.empty())
    Client.WebHost = A.WebHost;
  Client.CaFile = A.CaFile;
}

// The folder's lock, held from the moment a command starts on the token files it writes until
// the program ends: the window program (or another tquillot2) working on the same folder would
// undo our writes with its next one, or we its.
std::unique_ptr<session::TFolderLock> FolderLock;

// Takes the folder's lock (once). False when another program holds it.
bool TakeFolder() {
  if (!FolderLock)
    FolderLock = session::TFolderLock::TryTake(".");
  return FolderLock != nullptr;
}

int FolderInUse() {
  return Fail(
      "the token files here are in use by TQuillot2Demo or another tquillot2; nothing "
      "changed");
}

// The client for a command whose checks passed: aimed at the hosts of the command line and
// holding both token files. Made only then, since making one opens the traffic log.
std::unique_ptr<TQuillot2> MakeClient(const TArguments& A) {
  auto Client = std::make_unique<TQuillot2>();
  Configure(*Client, A);
  LoadTokens(*Client);
  return Client;
}

// The error to show after a request operation: the error-log line's message, or Otherwise.
int FailWithLastError(const TQuillot2& Client, const std::string& Otherwise) {
  const std::string Last = Client.LastError();
  return Fail(Last.empty() ? Otherwise : Last + " (see HttpError.log)");
}

// Counts code points, and gives the first Keep of them.
std::string Shown(const std::string& Key, std::size_t Keep, std::size_t& Count) {
  std::string Head;
  Count = 0;
  for (std::size_t I = 0; I < Key.size(); ++I) {
    const bool Starts = (static_cast<unsigned char>(Key[I]) & 0xC0) != 0x80;
    if (Starts)
      ++Count;
    if (Count <= Keep)
      Head += Key[I];
  }
  return Head;
}

std::string KeyText(const std::string& Key) {
  if (Key.empty())
    return "not set";
  std::size_t Count = 0;
  const std::string Head = Shown(Key, 4, Count);
  return Head + "... (" + std::to_string(Count) + " characters)";
}

std::string SecretText(const std::string& Secret) {
  if (Secret.empty())
    return "not set";
  std::size_t Count = 0;
  Shown(Secret, 0, Count);
  return "set (" + std::to_string(Count) + " characters)";
}

std::string Duration(std::int64_t Ms) {
  std::int64_t S = Ms / 1000;
  const std::int64_t Days = S / 86400;
  const std::int64_t Hours = S % 86400 / 3600;
  const std::int64_t Minutes = S % 3600 / 60;
  const std::int64_t Seconds = S % 60;
  std::string Out;
  if (Days)
    Out += std::to_string(Days) + " d ";
  if (Days || Hours)
    Out += std::to_string(Hours) + " h ";
  if (!Days)
    Out += std::to_string(Minutes) + " min ";
  if (!Days && !Hours)
    Out += std::to_string(Seconds) + " s ";
  Out.pop_back();
  return Out;
}

std::int64_t NowUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- status --------------------------------------------------------------------------------------

int Status() {
  const std::string V1 = ReadTokenText(kV1File);
  const std::string V2 = ReadTokenText(kV2File);
  auto M1 = [&](const char* Name) { return TokenMember(V1, Name); };
  auto M2 = [&](const char* Name) { return TokenMember(V2, Name); };

  std::string Out;
  auto Line = [&](const char* Label, const std::string& Value) {
    Out += std::string("  ") + Label + std::string(18 - std::strlen(Label), ' ') +
           Printable(Value) + "\n";
  };
  // The same rule as the client's: both tokens of a generation make it authorized.
  const bool V1Authorized = !M1("access_token").empty() && !M1("access_token_secret").empty();
  Out += std::string("API 1.1 (OAuth 1.0a; images): ") +
         (V1Authorized ? "authorized" : "not authorized") + "\n";
  Line("consumer key", KeyText(M1("consumer_key")));
  Line("consumer secret", SecretText(M1("consumer_key_secret")));
  Line("access token", M1("access_token").empty() ? "not set" : "set");

  const bool V2Authorized = !M2("refresh_token").empty() && !M2("bearer_token").empty();
  Out += std::string("API 2.0 (OAuth 2.0; tweets, images with media.write): ") +
         (V2Authorized ? "authorized" : "not authorized") + "\n";
  Line("client id", KeyText(M2("client_id")));
  Line("client secret", SecretText(M2("client_id_secret")));
  Line("scopes", M2("scopes").empty() ? "not set" : M2("scopes"));
  Line("redirect address", M2("redirect_url").empty() ? "not set" : M2("redirect_url"));
  if (V2Authorized) {
    TDateTime ObtainedAt = 0;
    const std::string Text = M2("bearer_token_obtained_at");
    if (!Text.empty() && TextToDateTime(Text, ObtainedAt) && ObtainedAt != 0) {
      const std::int64_t Age = UtcMsToLocal(NowUtcMs()) - ObtainedAt;
      std::string Value = Text + " (" + (Age < 0 ? "in the future" : Duration(Age) + " ago");
      if (Age > kTokenAgeLimitMs)
        Value += "; refreshed before the next post";
      Line("tokens obtained", Value + ")");
    } else {
      Line("tokens obtained", "unknown (refreshed before the next post)");
    }
  }
  std::fputs(Out.c_str(), stdout);
  return kExitOk;
}

// --- set -----------------------------------------------------------------------------------------

struct TSetting {
  const char* Name;
  const char* File;
  const char* Member;
  const char* Label;
  // Set when the value names the application: the user tokens of the old one are dropped.
  std::vector<std::string> DropOnChange;
};

int Set(const std::string& Name, TInterruptWatch& Watch) {
  static const TSetting Settings[] = {
      {"consumer-key",
       kV1File,
       "consumer_key",
       "consumer key",
       {"access_token", "access_token_secret"}},
      {"consumer-secret", kV1File, "consumer_key_secret", "consumer secret", {}},
      {"client-id", kV2File, "client_id", "client ID", {"refresh_token", "bearer_token"}},
      {"client-secret", kV2File, "client_id_secret", "client secret", {}},
  };
  const TSetting* S = nullptr;
  for (const auto& Each : Settings)
    if (Name == Each.Name)
      S = &Each;
  if (!S)
    return Usage("set: unknown name '" + Name + "'", "set");

  if (!TakeFolder())
    return FolderInUse();
  const std::string Old = ReadTokenText(S->File);
  if (InputIsTerminal())
    std::fputs((std::string(S->Label) + " (typing is not shown): ").c_str(), stderr);
  std::string Value;
  switch (ReadInputLine(Value, true, Watch)) {
    case TLineResult::Line:
      break;
    case TLineResult::Interrupted:
      Say("tquillot2: interrupted; nothing stored");
      Watch.EndAsInterrupted();
    case TLineResult::EndOfInput:
      return Usage("set: no value on standard input; nothing stored", "set");
    case TLineResult::TooLong:
      return Usage("set: the value is too long; nothing stored", "set");
    case TLineResult::Failed:
      return Fail("set: standard input cannot be read; nothing stored");
  }
  const std::size_t B = Value.find_first_not_of(" \t");
  const std::size_t E = Value.find_last_not_of(" \t");
  Value = B == std::string::npos ? std::string() : Value.substr(B, E - B + 1);
  if (Value.empty())
    return Usage("set: the value is empty; nothing stored", "set");
  for (unsigned char C : Value)
    if (C < 0x20 || C == 0x7F)
      return Usage("set: the value holds control characters; nothing stored", "set");

  const std::string Current = TokenMember(Old, S->Member);
  if (Current == Value) {
    Say(std::string(S->Label) + " unchanged");
    return kExitOk;
  }
  std::vector<std::pair<std::string, std::string>> Changes = {{S->Member, Value}};
  bool Dropped = false;
  for (const auto& Member : S->DropOnChange) {
    Dropped = Dropped || !TokenMember(Old, Member.c_str()).empty();
    Changes.emplace_back(Member, "");
  }
  const bool IsV1 = std::strcmp(S->File, kV1File) == 0;
  WriteTokenText(S->File,
                 WithTokenMembers(Old, IsV1 ? EmptyTokenText_v1() : EmptyTokenText_v2(), Changes));
  Say(std::string(S->Label) + " stored in " + S->File);
  if (Dropped)
    Say(std::string("the ") + (IsV1 ? "API 1.1" : "API 2.0") +
        " tokens of the previous application were dropped: run tquillot2 login " +
        (IsV1 ? "v1" : "v2"));
  return kExitOk;
}

// --- login ---------------------------------------------------------------------------------------

void OfferAddress(const std::string& Url, const char* What) {
  Say(std::string(What) + " If no browser opens, open this address yourself:");
  Say("  " + Url);
  const TBrowserLaunch Launch = OpenInBrowser(Url);
  if (!Launch.Started)
    Say("(no browser opened: " + Launch.Detail + ")");
  ReapBrowser(Launch);
}

int Login_v1(const TArguments& A, TInterruptWatch& Watch) {
  const std::string V1 = ReadTokenText(kV1File);
  if (TokenMember(V1, "consumer_key").empty() || TokenMember(V1, "consumer_key_secret").empty())
    return Usage(
        "login v1 needs the consumer key and secret: tquillot2 set consumer-key, "
        "tquillot2 set consumer-secret",
        "login");
  if (!TakeFolder())
    return FolderInUse();
  const auto Made = MakeClient(A);
  TQuillot2& Client = *Made;
  std::string Address;
  Client.BrowserFormShow([&](const std::string& Url, const std::string&) {
    if (!Url.empty())
      Address = Url;
  });
  Client.Authorize_v1();
  if (Client.AuthState_v1() != osInProcess || Address.empty())
    return FailWithLastError(Client, "the service gave no request token; nothing stored");

  OfferAddress(Address, "Sign in and authorize the application; the service then shows a PIN.");
  if (InputIsTerminal())
    std::fputs("PIN: ", stderr);
  std::string Pin;
  switch (ReadInputLine(Pin, false, Watch, 256)) {
    case TLineResult::Line:
      break;
    case TLineResult::Interrupted:
      Say("tquillot2: interrupted; nothing stored");
      Watch.EndAsInterrupted();
    case TLineResult::Failed:
      return Fail("standard input cannot be read; nothing stored");
    default:
      return Usage("login v1: no PIN on standard input; nothing stored", "login");
  }
  const std::size_t B = Pin.find_first_not_of(" \t");
  const std::size_t E = Pin.find_last_not_of(" \t");
  Pin = B == std::string::npos ? std::string() : Pin.substr(B, E - B + 1);
  if (Pin.empty())
    return Usage("login v1: the PIN is empty; nothing stored", "login");

  Client.GetAccessToken_v1(Pin);
  if (Watch.Pending()) {
    Say("tquillot2: interrupted; nothing stored");
    Watch.EndAsInterrupted();
  }
  if (Client.AuthState_v1() != osAuthorized)
    return FailWithLastError(Client, "the service gave no access token; nothing stored");
  WriteTokenText(kV1File, Client.v1_Tokens());
  Say(std::string("API 1.1 authorized; tokens stored in ") + kV1File);
  return kExitOk;
}

bool HasWord(const std::string& Words, const std::string& Word) {
  std::size_t Pos = 0;
  while (Pos < Words.size()) {
    const std::size_t Start = Words.find_first_not_of(' ', Pos);
    if (Start == std::string::npos)
      break;
    std::size_t End = Words.find(' ', Start);
    if (End == std::string::npos)
      End = Words.size();
    if (Words.compare(Start, End - Start, Word) == 0)
      return true;
    Pos = End;
  }
  return false;
}

// A query value of the redirect, decoded for a message.
std::string Decoded(const std::string& Value) {
  std::string Out;
  for (std::size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] == '+') {
      Out += ' ';
    } else if (Value[I] == '%' && I + 2 < Value.size() &&
               std::isxdigit(static_cast<unsigned char>(Value[I + 1])) &&
               std::isxdigit(static_cast<unsigned char>(Value[I + 2]))) {
      Out += static_cast<char>(std::stoi(Value.substr(I + 1, 2), nullptr, 16));
      I += 2;
    } else {
      Out += Value[I];
    }
  }
  return Out.substr(0, 300);
}

int Login_v2(const TArguments& A, TInterruptWatch& Watch) {
  const std::string V2 = ReadTokenText(kV2File);
  if (TokenMember(V2, "client_id").empty())
    return Usage(
        "login v2 needs the client ID (and secret): tquillot2 set client-id, "
        "tquillot2 set client-secret",
        "login");
  std::string Redirect = A.Redirect;
  TLoopbackAddress Address;
  std::string Why;
  if (!A.HasRedirect) {
    // The stored address when the listener can serve it; another (the window program's web
    // address, say) is not ours to catch.
    const std::string Stored = TokenMember(V2, "redirect_url");
    Redirect = ParseLoopbackAddress(Stored, Address, Why) ? Stored : kDefaultRedirect;
  }
  if (!ParseLoopbackAddress(Redirect, Address, Why))
    return Usage("--redirect: " + Why, "login");
  std::string Scopes = A.HasScopes ? A.Scopes : TokenMember(V2, "scopes");
  if (Scopes.empty())
    Scopes = kDefaultScopes;
  if (!HasWord(Scopes, "offline.access"))
    return Usage(
        "the scopes must include offline.access: without it the service gives no "
        "refresh token and the tokens cannot be kept",
        "login");

  // The port is taken before the browser is sent anywhere.
  TLoopbackListener Listener(Address.Port, Address.Path);

  if (!TakeFolder())
    return FolderInUse();
  const auto Made = MakeClient(A);
  TQuillot2& Client = *Made;
  Client.v2_Scopes = Scopes;
  Client.v2_RedirectURL = Redirect;
  Client.v2_ChallengeMethod = "S256";
  std::string AuthorizeUrl;
  Client.BrowserFormShow([&](const std::string& Url, const std::string&) {
    if (!Url.empty())
      AuthorizeUrl = Url;
  });
  Client.Authorize_v2();
  if (Client.AuthState_v2() != osInProcess || AuthorizeUrl.empty())
    return FailWithLastError(Client, "the authorization address could not be made");

  OfferAddress(AuthorizeUrl, "Sign in and authorize the application in the browser.");
  Say("Waiting for the browser to come back to " + Redirect +
      " (at most 5 minutes; Ctrl-C stops)...");
  const auto Result = Listener.Wait(Client.v2_State, kRedirectWait, Watch.Fd(),
                                    [](const std::string& Notice) { Say("tquillot2: " + Notice); });
  if (Result.Outcome == TLoopbackListener::Interrupted || Watch.Pending()) {
    Say("tquillot2: interrupted; the listener is closed and nothing was stored");
    Watch.EndAsInterrupted();
  }
  if (Result.Outcome == TLoopbackListener::TimedOut)
    return Fail("no answer came to " + Redirect + " within 5 minutes; nothing stored");

  std::string Error;
  if (QueryMember(Result.Url, "error", Error)) {
    std::string Description;
    QueryMember(Result.Url, "error_description", Description);
    return Fail("the service refused the authorization: " + Decoded(Error) +
                (Description.empty() ? "" : " (" + Decoded(Description) + ")") +
                "; nothing stored");
  }
  std::string Answer;
  try {
    Answer = Client.GetAccessToken_v2(Result.Url);
  } catch (const EUriError& E) {
    return Fail(std::string(E.what()) + "; nothing stored");
  }
  if (Watch.Pending()) {
    Say("tquillot2: interrupted; nothing stored");
    Watch.EndAsInterrupted();
  }
  if (Client.AuthState_v2() != osAuthorized) {
    if (!Client.LastError().empty() || Answer.empty())
      return FailWithLastError(Client, "the service gave no tokens; nothing stored");
    return Fail("the service's answer holds no refresh token; nothing stored");
  }
  WriteTokenText(kV2File, Client.v2_Tokens());
  Say(std::string("API 2.0 authorized; tokens stored in ") + kV2File);
  return kExitOk;
}

// --- post ----------------------------------------------------------------------------------------

// The main thread's side of the post's delivery: the worker hands the work over here and this
// thread runs it, as a window's event loop would.
class TMainQueue {
 public:
  void Put(std::function<void()> Work) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FWork.push_back(std::move(Work));
    }
    FCv.notify_one();
  }
  // Runs handed-over work until the client is no longer busy.
  void RunUntilIdle(const TQuillot2& Client) {
    while (Client.Busy()) {
      std::deque<std::function<void()>> Now;
      {
        std::unique_lock<std::mutex> Lock(FMutex);
        FCv.wait_for(Lock, std::chrono::milliseconds(50), [&] { return !FWork.empty(); });
        Now.swap(FWork);
      }
      for (auto& Work : Now)
        Work();
    }
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::deque<std::function<void()>> FWork;
};

// The client's rule: a generation is authorized when both its tokens are there.
bool Authorized(const std::string& Json, const char* Token, const char* Other) {
  return !TokenMember(Json, Token).empty() && !TokenMember(Json, Other).empty();
}

int Post(const TArguments& A, const std::string& Text) {
  if (!Authorized(ReadTokenText(kV2File), "refresh_token", "bearer_token"))
    return Usage("API 2.0 is not authorized: run tquillot2 login v2", "post");
  if (A.HasImage) {
    const std::string Why = CheckReadableFile(A.Image, true);
    if (!Why.empty())
      return Usage("--image: cannot read " + A.Image + ": " + Why + "; nothing posted", "post");
    // The client's own choice: API 2.0 with media.write, else API 1.1.
    if (!HasWord(TokenMember(ReadTokenText(kV2File), "scopes"), "media.write") &&
        !Authorized(ReadTokenText(kV1File), "access_token", "access_token_secret"))
      return Usage(
          "--image needs the scope media.write (tquillot2 login v2, whose default scopes "
          "include it) or API 1.1 (tquillot2 login v1); nothing posted",
          "post");
  }

  if (!TakeFolder())
    return FolderInUse();
  const auto Made = MakeClient(A);
  TQuillot2& Client = *Made;
  TMainQueue Main;
  Client.RunOnMainThread = [&Main](std::function<void()> Work) { Main.Put(std::move(Work)); };
  std::string Response;
  bool Delivered = false;
  std::string TokenWriteError;
  Client.SetJsonEvent_v2([&](const std::string& Json) {
    try {
      WriteTokenText(kV2File, Json);
    } catch (const std::exception& E) {
      TokenWriteError = E.what();
    }
  });
  Client.PostTweet(Text, A.HasImage ? A.Image : std::string(), [&](const std::string& R) {
    Response = R;
    Delivered = true;
  });
  Main.RunUntilIdle(Client);
  const std::string Last = Client.LastError();
  if (!TokenWriteError.empty())
    Fail("the refreshed tokens could not be stored: " + TokenWriteError);
  if (!Delivered || Response.empty())
    return FailWithLastError(Client, "the post failed");

  rapidjson::Document Doc;
  std::string Id;
  if (ParseJson(Response, Doc) && Doc.IsObject() && Doc.HasMember("data") && Doc["data"].IsObject())
    TryGetJsonString(Doc["data"], "id", Id);
  if (Id.empty())
    return Fail("the service's answer holds no tweet id");
  std::fputs((Printable(Id) + "\n").c_str(), stdout);
  if (A.HasImage && Last.rfind("TQuillot2.UploadImage", 0) == 0)
    return Fail("the image was not uploaded, the tweet went out without it: " + Last);
  if (!Last.empty())
    Say("tquillot2: note: " + Last);
  return TokenWriteError.empty() ? kExitOk : kExitFailed;
}

int RunCommand(TArguments& A) {
  if (A.Command == "help") {
    std::fputs((A.Words.empty() ? std::string(kGeneralHelp) : CommandHelp(A.Words[0])).c_str(),
               stdout);
    return kExitOk;
  }
  if (A.Help) {
    std::fputs(CommandHelp(A.Command).c_str(), stdout);
    return kExitOk;
  }

  // Paths of the command line are the caller's, relative to where it stands.
  if (!A.CaFile.empty()) {
    A.CaFile = Absolute(A.CaFile);
    const std::string Why = CheckReadableFile(A.CaFile, true);
    if (!Why.empty())
      return Usage("--ca-file: cannot read " + A.CaFile + ": " + Why, A.Command);
  }
  if (A.HasImage)
    A.Image = Absolute(A.Image);
  if (!A.Dir.empty() && ::chdir(A.Dir.c_str()) != 0)
    return Usage("--dir: cannot enter " + A.Dir + ": " + std::strerror(errno), A.Command);

  if (A.Command == "status")
    return Status();

  TInterruptWatch Watch;
  if (A.Command == "set")
    return Set(A.Words[0], Watch);

  if (A.Command == "login")
    return A.Words[0] == "v1" ? Login_v1(A, Watch) : Login_v2(A, Watch);
  return Post(A, A.Words[0]);
}

}  // namespace

int Run(int Argc, const char* const* Argv) {
  TArguments A;
  const std::string Wrong = ParseArguments(Argc, Argv, A);
  if (!Wrong.empty()) {
    const bool Known =
        A.Command == "status" || A.Command == "set" || A.Command == "login" || A.Command == "post";
    return Usage(Wrong, Known ? A.Command : std::string());
  }
  try {
    return RunCommand(A);
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}

}  // namespace quillot2::cli
