// tquillot2 login v1 (OAuth 1.0a with a PIN) and login v2 (OAuth 2.0 with PKCE, the browser sent
// back to a loopback listener).
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "CommandParts.h"
#include "Commands.h"
#include "Defaults.h"
#include "LoopbackListener.h"
#include "Messages.h"
#include "Output.h"
#include "SystemBrowser.h"
#include "Terminal.h"
#include "TokenFiles.h"

namespace quillot2::cli {

using namespace session;

namespace {

constexpr std::chrono::minutes kRedirectWait{5};

void OfferAddress(const std::string& Url, const char* What) {
  Say(std::string(What) + " If no browser opens, open this address yourself:");
  Say("  " + Url);
  const TBrowserLaunch Launch = OpenInBrowser(Url);
  if (!Launch.Started)
    Say("(no browser opened: " + Launch.Detail + ")");
  ReapBrowser(Launch);
}

// Keeps the authorization address the client shows (its browser window's part) in Address.
void CatchAddress(TQuillot2& Client, std::string& Address) {
  Client.BrowserFormShow([&Address](const std::string& Url, const std::string&) {
    if (!Url.empty())
      Address = Url;
  });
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

// Ends a sign-in that a signal interrupted. Tokens that came before it are stored first
// (Store), since the service may already have let the earlier ones go.
[[noreturn]] void EndInterruptedLogin(TInterruptWatch& Watch, bool Authorized,
                                      const std::function<std::string()>& Store) {
  Say(Authorized ? "tquillot2: interrupted; the tokens that had come are stored in " + Store()
                 : std::string("tquillot2: interrupted; nothing stored"));
  Watch.EndAsInterrupted();
}

}  // namespace

int Login_v1(const TArguments& A, TTokenFolder& Folder, TInterruptWatch& Watch) {
  const TTokens_v1& V1 = Folder.V1();
  if (V1.Get(tm1ConsumerKey).empty() || V1.Get(tm1ConsumerKeySecret).empty())
    return Usage("login v1 needs the consumer key and secret, which " + Folder.PathOf(kV1File) +
                     " does not hold: tquillot2 set consumer-key, tquillot2 set consumer-secret",
                 "login");
  if (const int Failed = TakeFolder(A, Folder, &Watch))
    return Failed;
  const auto Made = MakeClient(A, Folder);
  TQuillot2& Client = *Made;
  // A signal cancels the request under way, which then ends within about a second.
  const TInterruptRelay Relay(Watch, [&Client] { Client.Cancel(); });
  auto Store = [&] {
    Folder.Write(TTokens_v1(Client.v1_Tokens()));
    return Folder.PathOf(kV1File);
  };
  std::string Address;
  CatchAddress(Client, Address);
  Client.Authorize_v1();
  if (Watch.Pending())
    EndInterruptedLogin(Watch, false, Store);
  if (Client.AuthState_v1() != osInProcess || Address.empty())
    return FailWithLastError(Client, Folder,
                             "the service gave no request token; nothing stored: try again later");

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
      return Fail(
          "standard input cannot be read; nothing stored: start again with tquillot2 "
          "login v1");
    default:
      return Usage("login v1: no PIN on standard input; nothing stored", "login");
  }
  Pin = Trimmed(Pin);
  if (Pin.empty())
    return Usage("login v1: the PIN is empty; nothing stored", "login");

  Client.GetAccessToken_v1(Pin);
  if (Watch.Pending())
    EndInterruptedLogin(Watch, Client.AuthState_v1() == osAuthorized, Store);
  if (Client.AuthState_v1() != osAuthorized)
    return FailWithLastError(Client, Folder,
                             "the service gave no access token; nothing stored: start again "
                             "with tquillot2 login v1");
  Say("API 1.1 authorized; tokens stored in " + Store());
  TellAccount(Client, av11, Folder);
  return kExitOk;
}

namespace {

// True for an address a pasted sign-in may name as its redirect: http or https, a host, no
// blanks or controls. The service checks it against the registered ones.
bool IsRedirectAddress(const std::string& Url) {
  const std::size_t Scheme = Url.rfind("https://", 0) == 0  ? 8
                             : Url.rfind("http://", 0) == 0 ? 7
                                                            : 0;
  if (Scheme == 0 || Url.size() == Scheme || Url[Scheme] == '/')
    return false;
  for (unsigned char C : Url)
    if (C <= ' ' || C >= 0x7F || C == '#')
      return false;
  return true;
}

}  // namespace

int Login_v2(const TArguments& A, TTokenFolder& Folder, TInterruptWatch& Watch) {
  const TTokens_v2& V2 = Folder.V2();
  if (V2.Get(tm2ClientId).empty())
    return Usage("login v2 needs the client ID (and secret), which " + Folder.PathOf(kV2File) +
                     " does not hold: tquillot2 set client-id, tquillot2 set client-secret",
                 "login");
  // The listener serves loopback addresses only; a pasted sign-in may use any registered one.
  TLoopbackAddress Address;
  std::string Why;
  const auto Usable = [&](const std::string& Url) {
    return A.Paste ? IsRedirectAddress(Url) : ParseLoopbackAddress(Url, Address, Why);
  };
  std::string Redirect = A.Redirect;
  if (!A.HasRedirect) {
    // The stored address when it serves; another (the window program's web address, say) is
    // not ours to catch.
    const std::string Stored = V2.Get(tm2RedirectUrl);
    Redirect = Usable(Stored) ? Stored : kDefaultLoopbackRedirect;
  }
  if (!Usable(Redirect))
    return Usage(
        "--redirect: " +
            (A.Paste ? "'" + Printable(Redirect) + "' is no http:// or https:// address" : Why),
        "login");
  std::string Scopes = A.HasScopes ? A.Scopes : V2.Get(tm2Scopes);
  if (Scopes.empty())
    Scopes = kDefaultScopes;
  if (!HasScope(Scopes, "offline.access"))
    return Usage(
        "the scopes must include offline.access: without it the service gives no "
        "refresh token and the tokens cannot be kept",
        "login");

  // The port is taken before the browser is sent anywhere.
  std::optional<TLoopbackListener> Listener;
  if (!A.Paste) {
    try {
      Listener.emplace(Address.Port, Address.Path, Address.Host);
    } catch (const std::runtime_error& E) {
      return Fail(std::string(E.what()) +
                  ": end the program that uses the port, or register another loopback address "
                  "and pass it with --redirect");
    }
  }
  // The outcome goes to the terminal and, when the browser waits for it, to its page too.
  const auto Failed = [&](int Exit, const std::string& Title, const std::string& Message) {
    if (Listener)
      Listener->Reply(false, Title, Message);
    return FailWith(Exit, Message);
  };

  if (const int Busy = TakeFolder(A, Folder, &Watch))
    return Busy;
  const auto Made = MakeClient(A, Folder);
  TQuillot2& Client = *Made;
  const TInterruptRelay Relay(Watch, [&Client] { Client.Cancel(); });
  Client.v2_Scopes = Scopes;
  Client.v2_RedirectURL = Redirect;
  Client.v2_ChallengeMethod = "S256";
  std::string AuthorizeUrl;
  CatchAddress(Client, AuthorizeUrl);
  Client.Authorize_v2();
  if (Client.AuthState_v2() != osInProcess || AuthorizeUrl.empty())
    return FailWithLastError(Client, Folder,
                             "the authorization address could not be made: check the client ID "
                             "(tquillot2 status) and the redirect address");

  std::string Url;
  if (A.Paste) {
    Say("Open this address in a browser, on this machine or any other, sign in and authorize "
        "the application:");
    Say("  " + AuthorizeUrl);
    Say("The browser is then sent to " + Redirect +
        "?state=...&code=...; that page may fail to load. Copy the whole address from the "
        "browser's address bar and paste it here.");
    if (InputIsTerminal())
      std::fputs("Address: ", stderr);
    switch (ReadInputLine(Url, false, Watch, 8192)) {
      case TLineResult::Line:
        break;
      case TLineResult::Interrupted:
        Say("tquillot2: interrupted; nothing stored");
        Watch.EndAsInterrupted();
      case TLineResult::Failed:
        return Fail(
            "standard input cannot be read; nothing stored: start again with tquillot2 "
            "login v2 --paste");
      case TLineResult::TooLong:
        return Usage("login v2: the pasted address is too long; nothing stored", "login");
      case TLineResult::EndOfInput:
        return Usage("login v2: no address on standard input; nothing stored", "login");
    }
    Url = Trimmed(Url);
    std::string State;
    if (Url.empty())
      return Usage("login v2: the pasted address is empty; nothing stored", "login");
    if (!QueryMember(Url, "state", State) || State != Client.v2_State)
      return Fail(
          "the pasted address does not belong to this sign-in (its state differs, or it has "
          "none); nothing stored: paste the address the browser was sent to after this sign-in, "
          "or start again with tquillot2 login v2 --paste");
  } else {
    OfferAddress(AuthorizeUrl, "Sign in and authorize the application in the browser.");
    Say("Waiting for the browser to come back to " + Redirect +
        " (at most 5 minutes; Ctrl-C stops)...");
    const auto Result =
        Listener->Wait(Client.v2_State, kRedirectWait, Watch.Fd(),
                       [](const std::string& Notice) { Say("tquillot2: " + Notice); });
    if (Result.Outcome == TLoopbackListener::Interrupted || Watch.Pending()) {
      Listener->Reply(false, "Sign-in interrupted",
                      "tquillot2 was interrupted; nothing was stored.");
      Say("tquillot2: interrupted; the listener is closed and nothing was stored");
      Watch.EndAsInterrupted();
    }
    if (Result.Outcome == TLoopbackListener::TimedOut)
      return Fail("no answer came to " + Redirect +
                  " within 5 minutes; nothing stored: start again with tquillot2 login v2");
    Url = Result.Url;
  }

  std::string Error;
  if (QueryMember(Url, "error", Error)) {
    std::string Description;
    QueryMember(Url, "error_description", Description);
    return Failed(kExitFailed, "Sign-in refused",
                  "the service refused the authorization: " + Decoded(Error) +
                      (Description.empty() ? "" : " (" + Decoded(Description) + ")") +
                      "; nothing stored: start again with tquillot2 login v2 and allow the "
                      "access");
  }
  std::string Answer;
  try {
    Answer = Client.GetAccessToken_v2(Url);
  } catch (const EUriError& E) {
    return Failed(kExitFailed, "Not signed in",
                  std::string(E.what()) + "; nothing stored: start again with tquillot2 login v2");
  }
  auto Store = [&] {
    Folder.Write(TTokens_v2(Client.v2_Tokens()));
    return Folder.PathOf(kV2File);
  };
  if (Watch.Pending()) {
    if (Listener)
      Listener->Reply(false, "Sign-in interrupted", "tquillot2 was interrupted.");
    EndInterruptedLogin(Watch, Client.AuthState_v2() == osAuthorized, Store);
  }
  if (Client.AuthState_v2() != osAuthorized) {
    if (!Client.LastError().empty() || Answer.empty()) {
      const TUserFailure F = ExplainClientError(
          Client.LastErrorCode(), Client.LastError(),
          "the service gave no tokens; nothing stored: start again with tquillot2 login v2",
          Folder.Folder());
      return Failed(F.Exit, "Not signed in", F.Message);
    }
    return Failed(kExitFailed, "Not signed in",
                  "the service's answer holds no refresh token; nothing stored: start again "
                  "with tquillot2 login v2, with the scope offline.access");
  }
  std::string File;
  try {
    File = Store();
  } catch (const std::exception& E) {
    return Failed(kExitFailed, "Not signed in",
                  std::string("the tokens could not be stored: ") + E.what());
  }
  if (Listener)
    Listener->Reply(true, {}, {});
  Say("API 2.0 authorized; tokens stored in " + File);
  TellAccount(Client, av20, Folder);
  return kExitOk;
}

}  // namespace quillot2::cli
